// The batch control panel's form: title and hint, the presets, the output
// folder and format, the grouping of the tray, alignment, and the progress
// widgets of a run.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

class Ui_BatchProcessControlPanel
{
public:
    QVBoxLayout* verticalLayout_2;
    QLabel* label;
    QLabel* label_2;
    QWidget* presetsWidget;
    QGridLayout* presetLayout;
    QFrame* frame;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout;
    QLabel* label_3;
    QHBoxLayout* horizontalLayout;
    QLineEdit* pathLineEdit;
    QPushButton* browsePushButton;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_4;
    QComboBox* saveAsComboBox;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_5;
    QSpinBox* qualitySpinBox;
    QSlider* qualitySlider;
    QCheckBox* saveFileCheckBox;
    QLabel* label_6;
    QComboBox* groupByComboBox;
    QWidget* groupBySetWidget;
    QHBoxLayout* horizontalLayout_8;
    QComboBox* photoCountComboBox;
    QLabel* label_7;
    QWidget* groupByTimeWidget;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_9;
    QLineEdit* lineEdit;
    QLabel* label_9;
    QSlider* secPerGroupSlider;
    QFrame* frame_2;
    QCheckBox* autoAlignCheckBox;
    QHBoxLayout* horizontalLayout_5;
    QLabel* label_8;
    QComboBox* methodComboBox;
    QCheckBox* autoCropCheckBox;
    QSpacerItem* verticalSpacer;
    QWidget* processingWidget;
    QGridLayout* gridLayout_2;
    QProgressBar* progressBar;
    QHBoxLayout* horizontalLayout_7;
    QLabel* currentFileLabel;
    QLabel* currentCountLabel;
    QSpacerItem* horizontalSpacer;
    QLabel* stopNextLabel;

    void setupUi(QWidget* panel)
    {
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("BatchProcessControlPanel"));
        panel->resize(314, 583);
        verticalLayout_2 = new QVBoxLayout(panel);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        {
            const QMargins m = verticalLayout_2->contentsMargins();
            verticalLayout_2->setContentsMargins(5, m.top(), m.right(), 0);
        }
        label = new QLabel(panel);
        label->setObjectName(QStringLiteral("label"));
        QFont bold;
        bold.setBold(true);
        bold.setWeight(75);
        bold.setStyleStrategy(QFont::PreferAntialias);
        label->setFont(bold);
        label->setMargin(8);
        verticalLayout_2->addWidget(label);
        label_2 = new QLabel(panel);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setStyleSheet(QStringLiteral("background-color: rgb(74, 74, 74);\ncolor: rgb(170,170,170)"));
        label_2->setWordWrap(true);
        label_2->setMargin(10);
        verticalLayout_2->addWidget(label_2);
        presetsWidget = new QWidget(panel);
        presetsWidget->setObjectName(QStringLiteral("presetsWidget"));
        presetsWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
        presetLayout = new QGridLayout(presetsWidget);
        presetLayout->setObjectName(QStringLiteral("presetLayout"));
        presetLayout->setSpacing(0);
        presetLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout_2->addWidget(presetsWidget);
        frame = line(panel, "frame");
        verticalLayout_2->addWidget(frame);

        scrollArea = new QScrollArea(panel);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget;
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        verticalLayout = new QVBoxLayout(scrollAreaWidgetContents);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        {
            const QMargins m = verticalLayout->contentsMargins();
            verticalLayout->setContentsMargins(4, m.top(), m.right(), m.bottom());
        }
        QWidget* c = scrollAreaWidgetContents;
        label_3 = new QLabel(c);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setWordWrap(true);
        verticalLayout->addWidget(label_3);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        pathLineEdit = new QLineEdit(c);
        pathLineEdit->setObjectName(QStringLiteral("pathLineEdit"));
        pathLineEdit->setReadOnly(true);
        horizontalLayout->addWidget(pathLineEdit);
        browsePushButton = new QPushButton(c);
        browsePushButton->setObjectName(QStringLiteral("browsePushButton"));
        browsePushButton->setFlat(true);
        browsePushButton->setIcon(QIcon(QStringLiteral(":/resources/images/Open-16.png")));
        horizontalLayout->addWidget(browsePushButton);
        verticalLayout->addLayout(horizontalLayout);

        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        label_4 = new QLabel(c);
        label_4->setObjectName(QStringLiteral("label_4"));
        horizontalLayout_2->addWidget(label_4);
        saveAsComboBox = new QComboBox(c);
        saveAsComboBox->setObjectName(QStringLiteral("saveAsComboBox"));
        saveAsComboBox->addItems({QString(), QString(), QString()});
        saveAsComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        horizontalLayout_2->addWidget(saveAsComboBox);
        horizontalLayout_2->setStretch(0, 4);
        horizontalLayout_2->setStretch(1, 3);
        verticalLayout->addLayout(horizontalLayout_2);

        horizontalLayout_3 = new QHBoxLayout;
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        label_5 = new QLabel(c);
        label_5->setObjectName(QStringLiteral("label_5"));
        horizontalLayout_3->addWidget(label_5);
        qualitySpinBox = new QSpinBox(c);
        qualitySpinBox->setObjectName(QStringLiteral("qualitySpinBox"));
        qualitySpinBox->setMinimum(1);
        qualitySpinBox->setMaximum(99);
        qualitySpinBox->setValue(80);
        horizontalLayout_3->addWidget(qualitySpinBox);
        horizontalLayout_3->setStretch(0, 6);
        horizontalLayout_3->setStretch(1, 2);
        verticalLayout->addLayout(horizontalLayout_3);
        qualitySlider = new QSlider(c);
        qualitySlider->setObjectName(QStringLiteral("qualitySlider"));
        qualitySlider->setOrientation(Qt::Horizontal);
        qualitySlider->setMinimum(1);
        qualitySlider->setMaximum(99);
        qualitySlider->setValue(80);
        verticalLayout->addWidget(qualitySlider);
        saveFileCheckBox = new QCheckBox(c);
        saveFileCheckBox->setObjectName(QStringLiteral("saveFileCheckBox"));
        verticalLayout->addWidget(saveFileCheckBox);

        label_6 = new QLabel(c);
        label_6->setObjectName(QStringLiteral("label_6"));
        verticalLayout->addWidget(label_6);
        groupByComboBox = new QComboBox(c);
        groupByComboBox->setObjectName(QStringLiteral("groupByComboBox"));
        groupByComboBox->addItems({QString(), QString()});
        verticalLayout->addWidget(groupByComboBox);
        char const* const dimmed = "color: rgb(165, 165, 165);\nbackground: #353535;";
        groupBySetWidget = new QWidget(c);
        groupBySetWidget->setObjectName(QStringLiteral("groupBySetWidget"));
        horizontalLayout_8 = new QHBoxLayout(groupBySetWidget);
        horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
        horizontalLayout_8->setSpacing(9);
        horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
        photoCountComboBox = new QComboBox(groupBySetWidget);
        photoCountComboBox->setObjectName(QStringLiteral("photoCountComboBox"));
        for (int n = 2; n <= 9; ++n)
            photoCountComboBox->addItem(QString::number(n));
        photoCountComboBox->setFixedWidth(60);
        horizontalLayout_8->addWidget(photoCountComboBox);
        label_7 = new QLabel(groupBySetWidget);
        label_7->setObjectName(QStringLiteral("label_7"));
        label_7->setStyleSheet(QLatin1String(dimmed));
        label_7->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
        horizontalLayout_8->addWidget(label_7);
        verticalLayout->addWidget(groupBySetWidget);

        groupByTimeWidget = new QWidget(c);
        groupByTimeWidget->setObjectName(QStringLiteral("groupByTimeWidget"));
        verticalLayout_4 = new QVBoxLayout(groupByTimeWidget);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setContentsMargins(0, 0, 0, 0);
        horizontalLayout_9 = new QHBoxLayout;
        horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
        horizontalLayout_9->setSpacing(9);
        lineEdit = new QLineEdit(groupByTimeWidget);
        lineEdit->setObjectName(QStringLiteral("lineEdit"));
        lineEdit->setReadOnly(true);
        lineEdit->setMaxLength(5);
        lineEdit->setFixedWidth(60);
        horizontalLayout_9->addWidget(lineEdit);
        label_9 = new QLabel(groupByTimeWidget);
        label_9->setObjectName(QStringLiteral("label_9"));
        label_9->setStyleSheet(QLatin1String(dimmed));
        label_9->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
        horizontalLayout_9->addWidget(label_9);
        verticalLayout_4->addLayout(horizontalLayout_9);
        secPerGroupSlider = new QSlider(groupByTimeWidget);
        secPerGroupSlider->setObjectName(QStringLiteral("secPerGroupSlider"));
        secPerGroupSlider->setOrientation(Qt::Horizontal);
        secPerGroupSlider->setRange(1, 87);
        secPerGroupSlider->setSingleStep(1);
        secPerGroupSlider->setPageStep(17);
        secPerGroupSlider->setValue(10);
        secPerGroupSlider->setTracking(true);
        verticalLayout_4->addWidget(secPerGroupSlider);
        verticalLayout->addWidget(groupByTimeWidget);

        frame_2 = line(c, "frame_2");
        verticalLayout->addWidget(frame_2);
        autoAlignCheckBox = new QCheckBox(c);
        autoAlignCheckBox->setObjectName(QStringLiteral("autoAlignCheckBox"));
        verticalLayout->addWidget(autoAlignCheckBox);
        horizontalLayout_5 = new QHBoxLayout;
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        label_8 = new QLabel(c);
        label_8->setObjectName(QStringLiteral("label_8"));
        horizontalLayout_5->addWidget(label_8);
        methodComboBox = new QComboBox(c);
        methodComboBox->setObjectName(QStringLiteral("methodComboBox"));
        methodComboBox->addItems({QString(), QString()});
        methodComboBox->setEnabled(false);
        methodComboBox->setStyleSheet(
            QStringLiteral("QComboBox:disabled\n{color: #a5a5a5;background-color: #777777;}"));
        horizontalLayout_5->addWidget(methodComboBox);
        horizontalLayout_5->setStretch(0, 4);
        horizontalLayout_5->setStretch(1, 3);
        verticalLayout->addLayout(horizontalLayout_5);
        autoCropCheckBox = new QCheckBox(c);
        autoCropCheckBox->setObjectName(QStringLiteral("autoCropCheckBox"));
        autoCropCheckBox->setEnabled(false);
        verticalLayout->addWidget(autoCropCheckBox);
        verticalSpacer = new QSpacerItem(20, 1, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);
        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout_2->addWidget(scrollArea);

        processingWidget = new QWidget(panel);
        processingWidget->setObjectName(QStringLiteral("processingWidget"));
        gridLayout_2 = new QGridLayout(processingWidget);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setHorizontalSpacing(0);
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        progressBar = new QProgressBar(processingWidget);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setFixedSize(228, 20);
        progressBar->setValue(0);
        progressBar->setTextVisible(false);
        gridLayout_2->addWidget(progressBar, 0, 0);
        horizontalLayout_7 = new QHBoxLayout;
        horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
        currentFileLabel = new QLabel(processingWidget);
        currentFileLabel->setObjectName(QStringLiteral("currentFileLabel"));
        currentFileLabel->setMaximumWidth(116);
        currentFileLabel->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
        horizontalLayout_7->addWidget(currentFileLabel);
        currentCountLabel = new QLabel(processingWidget);
        currentCountLabel->setObjectName(QStringLiteral("currentCountLabel"));
        currentCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        horizontalLayout_7->addWidget(currentCountLabel);
        gridLayout_2->addLayout(horizontalLayout_7, 1, 0);
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        gridLayout_2->addItem(horizontalSpacer, 1, 1);
        stopNextLabel = new QLabel(processingWidget);
        stopNextLabel->setObjectName(QStringLiteral("stopNextLabel"));
        gridLayout_2->addWidget(stopNextLabel, 2, 0);
        verticalLayout_2->addWidget(processingWidget);

        retranslateUi(panel);
        photoCountComboBox->setCurrentIndex(1);
        QObject::connect(qualitySlider, &QSlider::valueChanged, qualitySpinBox, &QSpinBox::setValue);
        QObject::connect(qualitySpinBox, QOverload<int>::of(&QSpinBox::valueChanged), qualitySlider,
                         &QSlider::setValue);
        QMetaObject::connectSlotsByName(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        const auto tr = [](char const* text) { return QCoreApplication::translate("BatchProcessControlPanel", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Batch Process"));
        label_2->setText(tr("You can group photos by number or by shooting time and batch process the groups with "
                            "the selected HDR preset."));
        label_3->setText(tr("Save processed files in:"));
        label_4->setText(tr("Save as:"));
        saveAsComboBox->setItemText(0, tr("JPEG"));
        saveAsComboBox->setItemText(1, tr("8 bit TIFF"));
        saveAsComboBox->setItemText(2, tr("16 bit TIFF"));
        label_5->setText(tr("JPEG quality:"));
        saveFileCheckBox->setText(tr("Save .hdr file"));
        label_6->setText(tr("Group photos by:"));
        groupByComboBox->setItemText(0, tr("Sets"));
        groupByComboBox->setItemText(1, tr("Time"));
        label_7->setText(tr("Photos per set"));
        lineEdit->setText(tr("1.0"));
        label_9->setText(tr("Seconds per group"));
        autoAlignCheckBox->setText(tr("Auto-align"));
        label_8->setText(tr("Method:"));
        methodComboBox->setItemText(0, tr("Edge-based"));
        methodComboBox->setItemText(1, tr("Feature-based"));
        autoCropCheckBox->setText(tr("Auto crop"));
        currentFileLabel->setText(tr("..."));
        currentCountLabel->setText(tr("1/1"));
        stopNextLabel->setText(tr("Stop at next set."));
    }

private:
    static QFrame* line(QWidget* parent, char const* name)
    {
        auto* f = new QFrame(parent);
        f->setObjectName(QLatin1String(name));
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setMaximumHeight(1);
        return f;
    }
};
