// The merge control panel's form: its widgets, their layout and texts.
#pragma once

#include "ui/widgets/controls/ColorPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

class Ui_MergeControlPanel
{
public:
    QVBoxLayout* verticalLayout;
    QLabel* label;
    QLabel* label_2;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_2;
    QLabel* label_3;
    QComboBox* curveProfileComboBox;
    QHBoxLayout* horizontalLayout;
    QLabel* evIntervalLabel;
    QDoubleSpinBox* evIntervalDoubleSpinBox;
    QSlider* evIntervalHSlider;
    QFrame* frame;
    QLabel* label_4;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_5;
    QComboBox* methodComboBox;
    QHBoxLayout* horizontalLayout_2;
    QCheckBox* autoCropCheckBox;
    QPushButton* alignPushButton;
    QFrame* frame_2;
    QLabel* label_6;
    QLabel* label_7;
    QWidget* widget;
    QGridLayout* gridLayout;
    QPushButton* autoBrushPushButton;
    QPushButton* brushInPushButton;
    ColorPickerButton* brushInButton;
    QPushButton* brushOutPushButton;
    ColorPickerButton* brushOutButton;
    QPushButton* eraserPushButton;
    QPushButton* clearPushButton;
    QHBoxLayout* horizontalLayout_5;
    QLabel* label_8;
    QSpinBox* brushSizeSpinBox;
    QSlider* brushSize_slider;
    QCheckBox* brushstrokesCheckBox;
    QCheckBox* previewAliCheckBox;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("MergeControlPanel"));
        panel->resize(291, 725);
        panel->setAutoFillBackground(false);
        verticalLayout = new QVBoxLayout(panel);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(10);
        verticalLayout->setContentsMargins(0, 8, 0, 0);

        label = named<QLabel>(panel, "label");
        QFont bold = label->font();
        bold.setWeight(75);
        bold.setBold(true);
        bold.setStyleStrategy(QFont::PreferAntialias);
        label->setFont(bold);
        label->setIndent(10);
        verticalLayout->addWidget(label);

        label_2 = named<QLabel>(panel, "label_2");
        label_2->setStyleSheet(QStringLiteral("background-color: rgb(60, 60, 60);\ncolor: rgb(170,170,170);"));
        label_2->setWordWrap(true);
        label_2->setMargin(15);
        verticalLayout->addWidget(label_2);

        scrollArea = named<QScrollArea>(panel, "scrollArea");
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = named<QWidget>(nullptr, "scrollAreaWidgetContents");
        scrollAreaWidgetContents->setGeometry(0, 0, 273, 649);
        scrollAreaWidgetContents->setAutoFillBackground(true);
        verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        const QMargins defaults = verticalLayout_2->contentsMargins();
        verticalLayout_2->setContentsMargins(4, defaults.top(), 11, defaults.bottom());

        QWidget* c = scrollAreaWidgetContents;
        label_3 = named<QLabel>(c, "label_3");
        label_3->setWordWrap(true);
        verticalLayout_2->addWidget(label_3);
        curveProfileComboBox = named<QComboBox>(c, "curveProfileComboBox");
        curveProfileComboBox->setMinimumHeight(23);
        curveProfileComboBox->setContextMenuPolicy(Qt::ActionsContextMenu);
        for (int k = 0; k < 11; ++k)
            curveProfileComboBox->addItem(QString());
        verticalLayout_2->addWidget(curveProfileComboBox);

        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        evIntervalLabel = named<QLabel>(c, "evIntervalLabel");
        evIntervalDoubleSpinBox = named<QDoubleSpinBox>(c, "evIntervalDoubleSpinBox");
        evIntervalDoubleSpinBox->setInputMethodHints(Qt::ImhDigitsOnly);
        evIntervalDoubleSpinBox->setDecimals(1);
        evIntervalDoubleSpinBox->setRange(0.0, 10.0);
        evIntervalDoubleSpinBox->setSingleStep(1.0);
        evIntervalDoubleSpinBox->setValue(1.0);
        horizontalLayout->addWidget(evIntervalLabel);
        horizontalLayout->addWidget(evIntervalDoubleSpinBox);
        horizontalLayout->setStretch(0, 9);
        horizontalLayout->setStretch(1, 4);
        verticalLayout_2->addLayout(horizontalLayout);
        evIntervalHSlider = named<QSlider>(c, "evIntervalHSlider");
        evIntervalHSlider->setOrientation(Qt::Horizontal);
        evIntervalHSlider->setRange(0, 100);
        evIntervalHSlider->setSingleStep(1);
        evIntervalHSlider->setPageStep(20);
        evIntervalHSlider->setValue(10);
        evIntervalHSlider->setTracking(false);
        evIntervalHSlider->setAcceptDrops(false);
        evIntervalHSlider->setTickPosition(QSlider::NoTicks);
        verticalLayout_2->addWidget(evIntervalHSlider);

        frame = line(c, "frame");
        verticalLayout_2->addWidget(frame);
        label_4 = named<QLabel>(c, "label_4");
        verticalLayout_2->addWidget(label_4);
        horizontalLayout_3 = new QHBoxLayout;
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(2);
        label_5 = named<QLabel>(c, "label_5");
        horizontalLayout_3->addWidget(label_5);
        horizontalLayout_3->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        methodComboBox = named<QComboBox>(c, "methodComboBox");
        methodComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        methodComboBox->setMinimumSize(106, 23);
        methodComboBox->addItem(QString());
        methodComboBox->addItem(QString());
        horizontalLayout_3->addWidget(methodComboBox);
        verticalLayout_2->addLayout(horizontalLayout_3);
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        autoCropCheckBox = named<QCheckBox>(c, "autoCropCheckBox");
        alignPushButton = named<QPushButton>(c, "alignPushButton");
        alignPushButton->setCheckable(true);
        alignPushButton->setFocusPolicy(Qt::NoFocus);
        alignPushButton->setMinimumHeight(26);
        horizontalLayout_2->addWidget(autoCropCheckBox);
        horizontalLayout_2->addWidget(alignPushButton);
        horizontalLayout_2->setStretch(0, 3);
        horizontalLayout_2->setStretch(1, 2);
        verticalLayout_2->addLayout(horizontalLayout_2);

        frame_2 = line(c, "frame_2");
        frame_2->setMidLineWidth(0);
        verticalLayout_2->addWidget(frame_2);
        label_6 = named<QLabel>(c, "label_6");
        verticalLayout_2->addWidget(label_6);
        label_7 = named<QLabel>(c, "label_7");
        label_7->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        label_7->setStyleSheet(QStringLiteral("color:rgb(170,170,170)"));
        label_7->setWordWrap(true);
        verticalLayout_2->addWidget(label_7);
        verticalLayout_2->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed));

        widget = named<QWidget>(c, "widget");
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        gridLayout = new QGridLayout(widget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setVerticalSpacing(6);
        gridLayout->setContentsMargins(0, 3, 0, gridLayout->contentsMargins().bottom());
        autoBrushPushButton = tool(widget, "autoBrushPushButton", ":/resources/images/AutoBrush.png", false);
        autoBrushPushButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        autoBrushPushButton->setFocusPolicy(Qt::NoFocus);
        autoBrushPushButton->setFlat(false);
        brushInPushButton = tool(widget, "brushInPushButton", ":/resources/images/BrushIn.png", true);
        brushOutPushButton = tool(widget, "brushOutPushButton", ":/resources/images/BrushOut.png", true);
        eraserPushButton = tool(widget, "eraserPushButton", ":/resources/images/ArtEraser.png", true);
        clearPushButton = tool(widget, "clearPushButton", ":/resources/images/Clear.png", false);
        brushInButton = colour(widget, "brushInButton", 20);
        brushOutButton = colour(widget, "brushOutButton", 18);
        gridLayout->addWidget(autoBrushPushButton, 0, 0);
        gridLayout->addItem(new QSpacerItem(20, 31, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
        gridLayout->addWidget(brushInPushButton, 1, 0);
        gridLayout->addWidget(brushInButton, 1, 1);
        gridLayout->addWidget(brushOutPushButton, 2, 0);
        gridLayout->addWidget(brushOutButton, 2, 1);
        gridLayout->addWidget(eraserPushButton, 3, 0);
        gridLayout->addItem(new QSpacerItem(20, 31, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
        gridLayout->addWidget(clearPushButton, 4, 0);
        gridLayout->addItem(new QSpacerItem(20, 31, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
        verticalLayout_2->addWidget(widget);
        verticalLayout_2->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed));

        horizontalLayout_5 = new QHBoxLayout;
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        label_8 = named<QLabel>(c, "label_8");
        brushSizeSpinBox = named<QSpinBox>(c, "brushSizeSpinBox");
        brushSizeSpinBox->setRange(5, 600);
        brushSizeSpinBox->setValue(200);
        horizontalLayout_5->addWidget(label_8);
        horizontalLayout_5->addWidget(brushSizeSpinBox);
        horizontalLayout_5->setStretch(0, 9);
        horizontalLayout_5->setStretch(1, 4);
        verticalLayout_2->addLayout(horizontalLayout_5);
        brushSize_slider = named<QSlider>(c, "brushSize_slider");
        brushSize_slider->setOrientation(Qt::Horizontal);
        brushSize_slider->setRange(5, 600);
        brushSize_slider->setValue(200);
        verticalLayout_2->addWidget(brushSize_slider);
        brushstrokesCheckBox = named<QCheckBox>(c, "brushstrokesCheckBox");
        verticalLayout_2->addWidget(brushstrokesCheckBox);
        previewAliCheckBox = named<QCheckBox>(c, "previewAliCheckBox");
        verticalLayout_2->addWidget(previewAliCheckBox);
        verticalLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout->addWidget(scrollArea);

        retranslateUi(panel);
        QObject::connect(brushSize_slider, &QSlider::valueChanged, brushSizeSpinBox, &QSpinBox::setValue);
        QObject::connect(brushSizeSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), brushSize_slider,
                         &QSlider::setValue);
    }

    void retranslateUi(QWidget* panel)
    {
        auto tr = [](char const* text) { return QCoreApplication::translate("MergeControlPanel", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Step 1: Merge"));
        label_2->setText(tr("Combine two or more photos of the same scene to create a beautifully exposed high "
                            "dynamic range (HDR) image.\n\nFor best results, vary only the shutter speed and keep "
                            "the camera steady between shots."));
        label_3->setText(tr("Camera response curve profile:"));
        char const* curves[] = {"Auto Select", "Canon",  "Casio",   "FujiFilm",  "Kodak", "Konica Minolta",
                                "Leica",       "Nikon",  "Olympus", "Panasonic", "Sony"};
        for (int k = 0; k < 11; ++k)
            curveProfileComboBox->setItemText(k, tr(curves[k]));
        evIntervalLabel->setText(tr("EV interval:"));
        label_4->setText(tr("Alignment:"));
        label_5->setText(tr("Method:"));
        methodComboBox->setItemText(0, tr("Edge-based"));
        methodComboBox->setItemText(1, tr("Feature-based"));
        autoCropCheckBox->setText(tr("Auto crop"));
        alignPushButton->setText(tr("Align"));
        label_6->setText(tr("Custom editing:"));
        label_7->setText(tr("Click a thumbnail in the tray and brush in or brush out areas in the preview window. "
                            "Use the Eraser to refine or remove a brushstroke."));
        autoBrushPushButton->setText(tr("Auto brush"));
        autoBrushPushButton->setShortcut(QKeySequence());
        brushInPushButton->setText(tr("Brush in"));
        brushOutPushButton->setText(tr("Brush out"));
        eraserPushButton->setText(tr("Eraser"));
        clearPushButton->setText(tr("Clear"));
        label_8->setText(tr("Brush size:"));
        brushstrokesCheckBox->setText(tr("Show brushstrokes"));
        previewAliCheckBox->setText(tr("Preview Alignment"));
    }

private:
    template <typename W>
    static W* named(QWidget* parent, char const* name)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    static QFrame* line(QWidget* parent, char const* name)
    {
        auto* f = named<QFrame>(parent, name);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setLineWidth(0);
        f->setMaximumHeight(1);
        f->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        f->setStyleSheet(QStringLiteral("background-color:rgb(30,30,30)"));
        return f;
    }
    static QPushButton* tool(QWidget* parent, char const* name, char const* icon, bool checkable)
    {
        auto* b = named<QPushButton>(parent, name);
        b->setCheckable(checkable);
        b->setFixedHeight(31);
        b->setIcon(QIcon(QString::fromLatin1(icon)));
        b->setStyleSheet(QStringLiteral("QPushButton{\npadding-left: 27px;\ntext-align: left;\n}"));
        return b;
    }
    static ColorPickerButton* colour(QWidget* parent, char const* name, int iconSide)
    {
        auto* b = named<ColorPickerButton>(parent, name);
        b->setFixedSize(45, 31);
        b->setIconSize(QSize(iconSide, iconSide));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setArrowType(Qt::NoArrow);
        return b;
    }
};
