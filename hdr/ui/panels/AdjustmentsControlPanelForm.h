// The adjustments control panel's form: the step title and the preview box,
// the presets accordion, Color / B&W, and in a scroll area the white
// balance, tone, vibrancy and detail controls with Reset.
#pragma once

#include "ui/panels/PresetsAccordion.h"
#include "ui/widgets/controls/HDRSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

class Ui_AdjustmentsControlPanel
{
public:
    QVBoxLayout* verticalLayout;
    QLabel* label;
    QWidget* widget_2;
    QVBoxLayout* verticalLayout_2;
    QLabel* label_2;
    QCheckBox* previewResultsCheckBox;
    QHBoxLayout* horizontalLayout_3;
    PresetsAccordion* presetWidget;
    QFrame* frame;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* colorPushButton;
    QPushButton* bwPushButton;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QGridLayout* gridLayout_3;
    QCheckBox* whiteBalanceCheckBox;
    QHBoxLayout* horizontalLayout;
    QPushButton* droperPushButton;
    QLabel* sampleColorLabel;
    QPushButton* autoPushButton;
    QGridLayout* gridLayout_2;
    QLabel* label_4;
    QSpinBox* temperatureSpinBox;
    HDRSlider* temperatureSlider;
    QLabel* label_5;
    QSpinBox* tineSpinBox;
    HDRSlider* tine_slider;
    QFrame* frame_2;
    QLabel* label_6;
    QSpinBox* contrastSpinBox;
    HDRSlider* contrastSlider;
    QLabel* label_7;
    QSpinBox* highlightsSpinBox;
    HDRSlider* highlightsSlider;
    QLabel* label_8;
    QSpinBox* midtonesSpinBox;
    HDRSlider* midtonesSlider;
    QLabel* label_9;
    QSpinBox* shadowsSpinBox;
    HDRSlider* shadowsSlider;
    QFrame* frame_3;
    QLabel* label_10;
    QSpinBox* vibrancySpinBox;
    HDRSlider* vibrancySlider;
    QFrame* frame_4;
    QComboBox* naturalDetail_com;
    QStackedWidget* stackedWidget;
    QWidget* page;
    QGridLayout* gridLayout;
    QLabel* label_11;
    QSpinBox* localHighlightsSpinBox;
    HDRSlider* localHighlightsSlider;
    QLabel* label_12;
    QSpinBox* localMidtonesSpinBox;
    HDRSlider* localMidtonesSlider;
    QLabel* label_13;
    QSpinBox* localShadowsSpinBox;
    HDRSlider* localShadowsSlider;
    QWidget* page_2;
    QGridLayout* gridLayout_5;
    QLabel* label_14;
    QSpinBox* strengthSpinBox_2;
    HDRSlider* strengthSlider_2;
    QLabel* label_15;
    QSpinBox* blockSpinBox_3;
    HDRSlider* blockSlider_3;
    QFrame* frame_5;
    QPushButton* resetPushButton;

    void setupUi(QWidget* panel)
    {
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("AdjustmentsControlPanel"));
        panel->resize(290, 715);
        panel->setMaximumWidth(290);
        verticalLayout = new QVBoxLayout(panel);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(4);
        verticalLayout->setContentsMargins(0, 4, 0, 5);

        label = new QLabel(panel);
        label->setObjectName(QStringLiteral("label"));
        QFont bold = label->font();
        bold.setWeight(75);
        bold.setBold(true);
        bold.setStyleStrategy(QFont::PreferAntialias);
        label->setFont(bold);
        label->setWordWrap(true);
        label->setIndent(12);
        verticalLayout->addWidget(label);

        widget_2 = new QWidget(panel);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setStyleSheet(QStringLiteral("background-color: rgb(60, 60, 60);"));
        verticalLayout_2 = new QVBoxLayout(widget_2);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        const QMargins margins = verticalLayout_2->contentsMargins();
        verticalLayout_2->setContentsMargins(9, margins.top(), 9, margins.bottom());
        label_2 = new QLabel(widget_2);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setStyleSheet(QStringLiteral("color: rgb(170,170,170)"));
        label_2->setWordWrap(true);
        label_2->setMargin(4);
        verticalLayout_2->addWidget(label_2);
        previewResultsCheckBox = new QCheckBox(widget_2);
        previewResultsCheckBox->setObjectName(QStringLiteral("previewResultsCheckBox"));
        previewResultsCheckBox->setChecked(true);
        previewResultsCheckBox->setMinimumHeight(30);
        verticalLayout_2->addWidget(previewResultsCheckBox);
        verticalLayout->addWidget(widget_2);

        horizontalLayout_3 = new QHBoxLayout;
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        presetWidget = new PresetsAccordion(panel);
        presetWidget->setObjectName(QStringLiteral("presetWidget"));
        horizontalLayout_3->addWidget(presetWidget);
        verticalLayout->addLayout(horizontalLayout_3);

        frame = newLine(panel, QStringLiteral("frame"));
        frame->setFrameShadow(QFrame::Sunken);
        frame->setMaximumHeight(1);
        verticalLayout->addWidget(frame);

        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        colorPushButton = newModeButton(panel, QStringLiteral("colorPushButton"), QStringLiteral("QPushButton{\n}"));
        horizontalLayout_2->addWidget(colorPushButton);
        horizontalLayout_2->addItem(new QSpacerItem(3, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        bwPushButton =
            newModeButton(panel, QStringLiteral("bwPushButton"), QStringLiteral("QPushButton{\nborder-left:1;\n}"));
        horizontalLayout_2->addWidget(bwPushButton);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout_2);

        scrollArea = new QScrollArea(panel);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget;
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setStyleSheet(
            QStringLiteral("QWidget[objectName=\"scrollAreaWidgetContents\"]{\n\tbackground-color:#2f2f2f ;\n}"));
        gridLayout_3 = new QGridLayout(scrollAreaWidgetContents);
        gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));

        whiteBalanceCheckBox = new QCheckBox(scrollAreaWidgetContents);
        whiteBalanceCheckBox->setObjectName(QStringLiteral("whiteBalanceCheckBox"));
        gridLayout_3->addWidget(whiteBalanceCheckBox, 0, 0);

        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        droperPushButton = new QPushButton(scrollAreaWidgetContents);
        droperPushButton->setObjectName(QStringLiteral("droperPushButton"));
        droperPushButton->setFixedSize(26, 26);
        droperPushButton->setCheckable(true);
        droperPushButton->setFlat(true);
        droperPushButton->setIcon(QIcon(QStringLiteral(":/resources/images/PickColor.png")));
        droperPushButton->setIconSize(QSize(26, 26));
        droperPushButton->setStyleSheet(
            QStringLiteral("QPushButton:pressed,QPushButton:checked\n{\n     background-color: #9f9f9f;\n}"));
        horizontalLayout->addWidget(droperPushButton);
        sampleColorLabel = new QLabel(scrollAreaWidgetContents);
        sampleColorLabel->setObjectName(QStringLiteral("sampleColorLabel"));
        sampleColorLabel->setFixedSize(26, 26);
        sampleColorLabel->setAutoFillBackground(true);
        horizontalLayout->addWidget(sampleColorLabel, 1);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        autoPushButton = new QPushButton(scrollAreaWidgetContents);
        autoPushButton->setObjectName(QStringLiteral("autoPushButton"));
        horizontalLayout->addWidget(autoPushButton, 2);
        horizontalLayout->setStretch(2, 1);
        horizontalLayout->setStretch(3, 2);
        horizontalLayout->setStretch(4, 2);
        gridLayout_3->addLayout(horizontalLayout, 1, 0);

        gridLayout_2 = new QGridLayout;
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setHorizontalSpacing(10);
        gridLayout_2->setVerticalSpacing(5);
        QWidget* contents = scrollAreaWidgetContents;
        addSetting(gridLayout_2, 0, contents, label_4, QStringLiteral("label_4"), temperatureSpinBox,
                   QStringLiteral("temperatureSpinBox"), temperatureSlider, QStringLiteral("temperatureSlider"), 2000,
                   13000, 6500);
        addSetting(gridLayout_2, 2, contents, label_5, QStringLiteral("label_5"), tineSpinBox,
                   QStringLiteral("tineSpinBox"), tine_slider, QStringLiteral("tine_slider"), -100, 100, 0);
        frame_2 = newLine(contents, QStringLiteral("frame_2"));
        gridLayout_2->addWidget(frame_2, 4, 0, 1, 3);
        addSetting(gridLayout_2, 5, contents, label_6, QStringLiteral("label_6"), contrastSpinBox,
                   QStringLiteral("contrastSpinBox"), contrastSlider, QStringLiteral("contrastSlider"), -100, 100, 0);
        addSetting(gridLayout_2, 7, contents, label_7, QStringLiteral("label_7"), highlightsSpinBox,
                   QStringLiteral("highlightsSpinBox"), highlightsSlider, QStringLiteral("highlightsSlider"), -100,
                   100, 0);
        addSetting(gridLayout_2, 9, contents, label_8, QStringLiteral("label_8"), midtonesSpinBox,
                   QStringLiteral("midtonesSpinBox"), midtonesSlider, QStringLiteral("midtonesSlider"), -100, 100, 0);
        addSetting(gridLayout_2, 11, contents, label_9, QStringLiteral("label_9"), shadowsSpinBox,
                   QStringLiteral("shadowsSpinBox"), shadowsSlider, QStringLiteral("shadowsSlider"), -100, 100, 0);
        frame_3 = newLine(contents, QStringLiteral("frame_3"));
        gridLayout_2->addWidget(frame_3, 13, 0, 1, 3);
        addSetting(gridLayout_2, 14, contents, label_10, QStringLiteral("label_10"), vibrancySpinBox,
                   QStringLiteral("vibrancySpinBox"), vibrancySlider, QStringLiteral("vibrancySlider"), -100, 100, 0);
        frame_4 = newLine(contents, QStringLiteral("frame_4"));
        gridLayout_2->addWidget(frame_4, 16, 0, 1, 3);
        naturalDetail_com = new QComboBox(contents);
        naturalDetail_com->setObjectName(QStringLiteral("naturalDetail_com"));
        naturalDetail_com->addItem(QString());
        naturalDetail_com->addItem(QString());
        gridLayout_2->addWidget(naturalDetail_com, 17, 0, 1, 3);

        stackedWidget = new QStackedWidget(contents);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        gridLayout = new QGridLayout(page);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        const QMargins pageMargins = gridLayout->contentsMargins();
        gridLayout->setContentsMargins(0, pageMargins.top(), 0, pageMargins.bottom());
        addPageSetting(gridLayout, 0, page, label_11, QStringLiteral("label_11"), localHighlightsSpinBox,
                       QStringLiteral("localHighlightsSpinBox"), localHighlightsSlider,
                       QStringLiteral("localHighlightsSlider"), -100, 100, 0);
        localHighlightsSpinBox->setFixedSize(78, 18);
        addPageSetting(gridLayout, 2, page, label_12, QStringLiteral("label_12"), localMidtonesSpinBox,
                       QStringLiteral("localMidtonesSpinBox"), localMidtonesSlider,
                       QStringLiteral("localMidtonesSlider"), -100, 100, 0);
        addPageSetting(gridLayout, 4, page, label_13, QStringLiteral("label_13"), localShadowsSpinBox,
                       QStringLiteral("localShadowsSpinBox"), localShadowsSlider, QStringLiteral("localShadowsSlider"),
                       -100, 100, 0);
        stackedWidget->addWidget(page);
        page_2 = new QWidget;
        page_2->setObjectName(QStringLiteral("page_2"));
        gridLayout_5 = new QGridLayout(page_2);
        gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
        addPageSetting(gridLayout_5, 0, page_2, label_14, QStringLiteral("label_14"), strengthSpinBox_2,
                       QStringLiteral("strengthSpinBox_2"), strengthSlider_2, QStringLiteral("strengthSlider_2"), 0,
                       100, 20);
        strengthSlider_2->setSingleStep(1);
        addPageSetting(gridLayout_5, 2, page_2, label_15, QStringLiteral("label_15"), blockSpinBox_3,
                       QStringLiteral("blockSpinBox_3"), blockSlider_3, QStringLiteral("blockSlider_3"), 8, 50, 8);
        gridLayout_5->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
        stackedWidget->addWidget(page_2);
        stackedWidget->setCurrentIndex(0);
        gridLayout_2->addWidget(stackedWidget, 18, 0, 1, 3);
        frame_5 = newLine(contents, QStringLiteral("frame_5"));
        gridLayout_2->addWidget(frame_5, 19, 0, 1, 3);
        resetPushButton = new QPushButton(contents);
        resetPushButton->setObjectName(QStringLiteral("resetPushButton"));
        gridLayout_2->addWidget(resetPushButton, 20, 0, 1, 3);
        gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 21, 0);
        gridLayout_3->addLayout(gridLayout_2, 2, 0);
        gridLayout_3->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 0);
        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout->addWidget(scrollArea);

        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        const auto tr = [](char const* text) { return QCoreApplication::translate("AdjustmentsControlPanel", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Step 2:HDR Adjustments"));
        label_2->setText(tr("Use the tools below to adjust the color and tone of your HDR image."));
        previewResultsCheckBox->setText(tr("Preview results"));
        colorPushButton->setText(tr("Color"));
        bwPushButton->setText(tr("B&&W"));
        whiteBalanceCheckBox->setText(tr("White Balance"));
        droperPushButton->setToolTip(tr("Dropper tool"));
        autoPushButton->setText(tr("Auto"));
        label_4->setText(tr("Temperature:"));
        label_5->setText(tr("Tint:"));
        label_6->setText(tr("Contrast:"));
        label_7->setText(tr("Highlights:"));
        label_8->setText(tr("Midtones:"));
        label_9->setText(tr("Shadows:"));
        label_10->setText(tr("Vibrancy:"));
        naturalDetail_com->setItemText(0, tr("Natural detail"));
        naturalDetail_com->setItemText(1, tr("Creative detail"));
        label_11->setText(tr("Local highlights:"));
        label_12->setText(tr("Local midtones:"));
        label_13->setText(tr("Local shadows:"));
        label_14->setText(tr("Strength:"));
        label_15->setText(tr("Blocks(x by x):"));
        resetPushButton->setText(tr("Reset"));
    }

private:
    static QFrame* newLine(QWidget* parent, QString const& name)
    {
        auto* line = new QFrame(parent);
        line->setObjectName(name);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }

    static QPushButton* newModeButton(QWidget* parent, QString const& name, QString const& css)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setFlat(false);
        button->setMinimumSize(55, 24);
        button->setMaximumSize(150, 24);
        button->setStyleSheet(css);
        return button;
    }

    // A spin box and its slider, coupled both ways.
    static void couple(QWidget* parent, QSpinBox*& box, QString const& boxName, HDRSlider*& slider,
                       QString const& sliderName, int minimum, int maximum, int value)
    {
        box = new QSpinBox(parent);
        box->setObjectName(boxName);
        box->setRange(minimum, maximum);
        box->setValue(value);
        box->setKeyboardTracking(false);
        slider = new HDRSlider(Qt::Horizontal, parent);
        slider->setObjectName(sliderName);
        slider->setRange(minimum, maximum);
        slider->setValue(value);
        slider->setPageStep(5);
        slider->setTracking(false);
        QObject::connect(box, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);
        QObject::connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    }

    static void addSetting(QGridLayout* grid, int row, QWidget* parent, QLabel*& label, QString const& labelName,
                           QSpinBox*& box, QString const& boxName, HDRSlider*& slider, QString const& sliderName,
                           int minimum, int maximum, int value)
    {
        label = new QLabel(parent);
        label->setObjectName(labelName);
        grid->addWidget(label, row, 0, 1, 2);
        couple(parent, box, boxName, slider, sliderName, minimum, maximum, value);
        grid->addWidget(box, row, 2);
        grid->addWidget(slider, row + 1, 0, 1, 3);
    }

    static void addPageSetting(QGridLayout* grid, int row, QWidget* parent, QLabel*& label, QString const& labelName,
                               QSpinBox*& box, QString const& boxName, HDRSlider*& slider, QString const& sliderName,
                               int minimum, int maximum, int value)
    {
        label = new QLabel(parent);
        label->setObjectName(labelName);
        grid->addWidget(label, row, 0);
        couple(parent, box, boxName, slider, sliderName, minimum, maximum, value);
        grid->addWidget(box, row, 1);
        grid->addWidget(slider, row + 1, 0, 1, 2);
    }
};
