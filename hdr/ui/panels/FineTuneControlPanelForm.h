// The fine-tune control panel's form: the histogram, the tool buttons and
// the scroll area with the tools area and the seven adjustment groups, their
// layout and texts. The panel reaches every widget through the member named
// like the widget's object name.
#pragma once

#include "ui/widgets/views/AreaChartView.h"
#include "ui/widgets/controls/HDRSlider.h"
#include "ui/widgets/controls/SamplingSlideWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QWidget>

class Ui_FineTuneControlPanel
{
public:
    QGridLayout* gridLayout_7;
    QLabel* label;
    AreaChartView* chartView;
    QHBoxLayout* horizontalLayout_6;
    QPushButton* cropPushButton;
    QFrame* frame_8;
    QPushButton* strainPushButton;
    QFrame* frame_9;
    QPushButton* redEyePushButton;
    QFrame* frame_10;
    QPushButton* makeOverPushButton;
    QFrame* frame_11;
    QPushButton* brushClonePushButton;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents_2;
    QGridLayout* gridLayout_12;
    QWidget* toolsWidget;
    QFrame* frame;
    QWidget* brivoraTitleWidget;
    QHBoxLayout* horizontalLayout_14;
    QPushButton* brivoraPushButton;
    QWidget* brivoraWidget;
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout_5;
    QPushButton* suggestSettingsPushButton;
    QLabel* label_2;
    QHBoxLayout* horizontalLayout;
    TickSlider* brightnessSlider;
    QSpinBox* BrightnessSpinBox;
    QLabel* label_3;
    QHBoxLayout* horizontalLayout_2;
    TickSlider* shadowsSlider;
    QSpinBox* shadowsSpinBox;
    QLabel* label_4;
    QHBoxLayout* horizontalLayout_3;
    TickSlider* highlightsSlider;
    QSpinBox* highlightsSpinBox;
    QLabel* label_5;
    QHBoxLayout* horizontalLayout_4;
    TickSlider* saturationSlider;
    QSpinBox* saturationSpinBox;
    SamplingSlideWidget* widget_4;
    QGridLayout* gridLayout_2;
    QLabel* label_6;
    QFrame* frame_2;
    QWidget* whiteBalanceTitleWidget;
    QHBoxLayout* horizontalLayout_13;
    QPushButton* whiteBalancePushButton;
    QWidget* whiteBalanceWidget;
    QGridLayout* gridLayout_3;
    QLabel* label_7;
    QSpinBox* temperatureSpinBox;
    TickSlider* temperatureSlider;
    QLabel* label_9;
    QLabel* label_10;
    QLabel* label_8;
    TickSlider* tineSlider;
    QSpinBox* tineSpinBox;
    QLabel* label_11;
    QLabel* label_12;
    QFrame* frame_7;
    QWidget* brightnessTitleWidget;
    QHBoxLayout* horizontalLayout_12;
    QPushButton* brightnessPushButton;
    QWidget* brightnessWidget;
    QGridLayout* gridLayout_4;
    QLabel* label_13;
    TickSlider* brightnessSlider_2;
    QSpinBox* brightnessSpinBox;
    QLabel* label_14;
    TickSlider* contrastSlider;
    QSpinBox* contrastSpinBox;
    QFrame* frame_6;
    QWidget* fillLightTitleWidget;
    QHBoxLayout* horizontalLayout_11;
    QPushButton* fillLightPushButton;
    QWidget* fillLightWidget;
    QGridLayout* gridLayout_5;
    QLabel* label_15;
    TickSlider* fillLightSlider;
    QSpinBox* fillLightSpinBox;
    QLabel* label_16;
    TickSlider* claritySlider;
    QSpinBox* claritySpinBox;
    QFrame* frame_5;
    QWidget* localToneTitleWidget;
    QHBoxLayout* horizontalLayout_10;
    QPushButton* localTonePushButton;
    QWidget* localToneWidget;
    QGridLayout* gridLayout_6;
    QLabel* label_17;
    TickSlider* strengthSlider;
    QSpinBox* strengthSpinBox_2;
    QLabel* label_18;
    TickSlider* blockSizeSlider;
    QSpinBox* blockSizeSpinBox;
    QFrame* frame_4;
    QWidget* highPassTitleWidget;
    QHBoxLayout* horizontalLayout_9;
    QPushButton* highPassPushButton;
    QWidget* highPassWidget;
    QGridLayout* gridLayout_11;
    QLabel* label_28;
    TickSlider* rediusSlider;
    QDoubleSpinBox* rediusDoubleSpinBox;
    QLabel* label_29;
    TickSlider* highPassStrengthSlider;
    QSpinBox* strengthSpinBox;
    QLabel* label_30;
    QHBoxLayout* horizontalLayout_16;
    QComboBox* blendMode_com_2;
    QFrame* frame_3;
    QWidget* digitalNoiseTitleWidget;
    QHBoxLayout* horizontalLayout_15;
    QPushButton* digitalNoisePushButton;
    QWidget* digitalNoiseWidget;
    QGridLayout* gridLayout_8;
    QLabel* label_22;
    TickSlider* detailSlider;
    QDoubleSpinBox* detailDoubleSpinBox;
    QLabel* label_23;
    TickSlider* correctionBlend_slider;
    QDoubleSpinBox* correctionBlendDoubleSpinBox;
    QLabel* label_24;
    TickSlider* sharpeningSlider;
    QDoubleSpinBox* sharpeningDoubleSpinBox;

    void setupUi(QWidget* panel)
    {
        setupPanel(panel);
        setupHistogram(panel);
        setupToolButtons(panel);
        QWidget* content = setupScrollContent(panel);
        setupToolsArea(content);
        setupBrivora(content);
        setupWhiteBalance(content);
        setupBrightnessContrast(content);
        setupFillLightClarity(content);
        setupLocalToneMapping(content);
        setupHighPassSharpen(content);
        setupDigitalNoiseRemoval(content);

        // Room below the last group, so the groups keep to the top when the
        // scroll area is taller than they are.
        gridLayout_12->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding), 22, 0);
        scrollArea->setWidget(scrollAreaWidgetContents_2);
        gridLayout_7->addWidget(scrollArea, 4, 0);

        retranslateUi(panel);
        coupleSlidersToBoxes();

        blendMode_com_2->setCurrentIndex(1);
        QMetaObject::connectSlotsByName(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Step 3: Fine-Tune"));
        toolTexts(cropPushButton, "Crop Tool (R)", "Crop Tool: Use to eliminate or crop areas of an image", "R");
        toolTexts(strainPushButton, "Straighten Tool", "Straighten Tool: Use to rotate or straighten images", "");
        toolTexts(redEyePushButton, "Red Eye Tool", "Red Eye Tool: Use to remove red eye", "");
        toolTexts(makeOverPushButton, "Makeover Tool", "Makeover Tool: Use to improve facial characteristics", "");
        toolTexts(brushClonePushButton, "Clone Brush (C)",
                  "Clone Brush: Use to create brush strokes that duplicate part of an image", "C");
        brivoraPushButton->setText(tr("Brivora"));
        suggestSettingsPushButton->setText(tr("Suggest Settings"));
        label_2->setText(tr("Brightness:"));
        label_3->setText(tr("Shadows:"));
        label_4->setText(tr("Highlights:"));
        label_5->setText(tr("Saturation:"));
        label_6->setText(tr("To remove a color cast,click on objects that should be black,white,or gray in the "
                            "image.To remove a sampling point,click on it."));
        whiteBalancePushButton->setText(tr("White Balance"));
        label_7->setText(tr("Temperature:"));
        label_9->setText(tr("Cooler"));
        label_10->setText(tr("Warmer"));
        label_8->setText(tr("Tine:"));
        label_11->setText(tr("Green"));
        label_12->setText(tr("Purple"));
        brightnessPushButton->setText(tr("Brightness/Contrast"));
        label_13->setText(tr("Brightness:"));
        label_14->setText(tr("Contrast:"));
        fillLightPushButton->setText(tr("Fill Light/Clarity"));
        label_15->setText(tr("Fill Light:"));
        label_16->setText(tr("Clarity:"));
        localTonePushButton->setText(tr("Local Tone Mapping"));
        label_17->setText(tr("Strength:"));
        label_18->setText(tr("Block Size:"));
        highPassPushButton->setText(tr("High Pass Sharpen"));
        label_28->setText(tr("Radius:"));
        label_29->setText(tr("Strength:"));
        label_30->setText(tr("Blend Mode:"));
        blendMode_com_2->clear();
        blendMode_com_2->insertItems(0, {tr("Overlay"), tr("Hard Light"), tr("Soft Light")});
        digitalNoisePushButton->setText(tr("Digital Noise Removal"));
        label_22->setText(tr("Detail:"));
        label_23->setText(tr("Correction blend:"));
        label_24->setText(tr("Sharpening:"));
    }

private:
    // The panel itself and its grid.
    void setupPanel(QWidget* panel)
    {
        if (panel->objectName().isEmpty())
            panel->setObjectName(QStringLiteral("FineTuneControlPanel"));
        panel->resize(308, 784);
        gridLayout_7 = new QGridLayout(panel);
        gridLayout_7->setObjectName(QStringLiteral("gridLayout_7"));
        gridLayout_7->setVerticalSpacing(6);
        int bottom = 0;
        gridLayout_7->getContentsMargins(nullptr, nullptr, nullptr, &bottom);
        gridLayout_7->setContentsMargins(4, 0, 5, bottom);
    }

    // The step title over the histogram.
    void setupHistogram(QWidget* panel)
    {
        label = named<QLabel>(panel, "label");
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setMinimumHeight(20);
        gridLayout_7->addWidget(label, 0, 0);

        chartView = named<AreaChartView>(panel, "chartView");
        chartView->setMinimumHeight(120);
        gridLayout_7->addWidget(chartView, 1, 0);
    }

    // The row of retouch tool buttons, divided by vertical lines.
    void setupToolButtons(QWidget* panel)
    {
        horizontalLayout_6 = new QHBoxLayout();
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        cropPushButton = toolButton(panel, "cropPushButton", ":/resources/images/Crop.png");
        cropPushButton->setChecked(false);
        frame_8 = verticalLine(panel, "frame_8");
        strainPushButton = toolButton(panel, "strainPushButton", ":/resources/images/Straighten.png");
        frame_9 = verticalLine(panel, "frame_9");
        redEyePushButton = toolButton(panel, "redEyePushButton", ":/resources/images/RedEye.png");
        frame_10 = verticalLine(panel, "frame_10");
        makeOverPushButton = toolButton(panel, "makeOverPushButton", ":/resources/images/Makeover.png");
        frame_11 = verticalLine(panel, "frame_11");
        brushClonePushButton = toolButton(panel, "brushClonePushButton", ":/resources/images/Clone.png");
        for (QWidget* w : {static_cast<QWidget*>(cropPushButton), static_cast<QWidget*>(frame_8),
                           static_cast<QWidget*>(strainPushButton), static_cast<QWidget*>(frame_9),
                           static_cast<QWidget*>(redEyePushButton), static_cast<QWidget*>(frame_10),
                           static_cast<QWidget*>(makeOverPushButton), static_cast<QWidget*>(frame_11),
                           static_cast<QWidget*>(brushClonePushButton)})
            horizontalLayout_6->addWidget(w);
        gridLayout_7->addLayout(horizontalLayout_6, 2, 0);
    }

    // The scroll area and the widget it scrolls, which holds the tools area and
    // the groups; returns that widget.
    QWidget* setupScrollContent(QWidget* panel)
    {
        scrollArea = named<QScrollArea>(panel, "scrollArea");
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollArea->setMinimumHeight(310);
        scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
        scrollAreaWidgetContents_2 = new QWidget();
        scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
        scrollAreaWidgetContents_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        scrollAreaWidgetContents_2->setStyleSheet(QStringLiteral(
            "QWidget[objectName=\"scrollAreaWidgetContents_2\"]{\n\tbackground-color:#2f2f2f ;\n}"));
        gridLayout_12 = new QGridLayout(scrollAreaWidgetContents_2);
        gridLayout_12->setObjectName(QStringLiteral("gridLayout_12"));
        gridLayout_12->setVerticalSpacing(0);
        gridLayout_12->setContentsMargins(0, 0, 0, 0);
        return scrollAreaWidgetContents_2;
    }

    // The area the chosen tool's options show in.
    void setupToolsArea(QWidget* content)
    {
        toolsWidget = named<QWidget>(content, "toolsWidget");
        toolsWidget->setMinimumHeight(310);
        toolsWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        gridLayout_12->addWidget(toolsWidget, 0, 0);
    }

    // The Brivora group: suggested settings, brightness, shadows, highlights and
    // saturation, and the black-point and white-point selector.
    void setupBrivora(QWidget* content)
    {
        frame = separator(content, "frame", 1);
        brivoraTitleWidget = header(content, "brivoraTitleWidget", "horizontalLayout_14", "brivoraPushButton",
                                    horizontalLayout_14, brivoraPushButton, 2);
        brivoraWidget = body(content, "brivoraWidget", "gridLayout", gridLayout, 3);
        horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        suggestSettingsPushButton = named<QPushButton>(brivoraWidget, "suggestSettingsPushButton");
        horizontalLayout_5->addWidget(suggestSettingsPushButton);
        horizontalLayout_5->addItem(new QSpacerItem(82, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_5->setStretch(0, 1);
        horizontalLayout_5->setStretch(1, 2);
        gridLayout->addLayout(horizontalLayout_5, 0, 0);
        label_2 = named<QLabel>(brivoraWidget, "label_2");
        gridLayout->addWidget(label_2, 1, 0);
        horizontalLayout = pairRow(brivoraWidget, "horizontalLayout", "brightnessSlider", "BrightnessSpinBox",
                                   brightnessSlider, BrightnessSpinBox, -100, 100);
        brightnessSlider->setPageStep(10);
        gridLayout->addLayout(horizontalLayout, 2, 0);
        label_3 = named<QLabel>(brivoraWidget, "label_3");
        gridLayout->addWidget(label_3, 3, 0);
        horizontalLayout_2 = pairRow(brivoraWidget, "horizontalLayout_2", "shadowsSlider", "shadowsSpinBox",
                                     shadowsSlider, shadowsSpinBox, -100, 100);
        gridLayout->addLayout(horizontalLayout_2, 4, 0);
        label_4 = named<QLabel>(brivoraWidget, "label_4");
        gridLayout->addWidget(label_4, 5, 0);
        horizontalLayout_3 = pairRow(brivoraWidget, "horizontalLayout_3", "highlightsSlider", "highlightsSpinBox",
                                     highlightsSlider, highlightsSpinBox, -100, 100);
        gridLayout->addLayout(horizontalLayout_3, 6, 0);
        label_5 = named<QLabel>(brivoraWidget, "label_5");
        gridLayout->addWidget(label_5, 7, 0);
        horizontalLayout_4 = pairRow(brivoraWidget, "horizontalLayout_4", "saturationSlider", "saturationSpinBox",
                                     saturationSlider, saturationSpinBox, -100, 100);
        gridLayout->addLayout(horizontalLayout_4, 8, 0);
        widget_4 = named<SamplingSlideWidget>(brivoraWidget, "widget_4");
        gridLayout_2 = new QGridLayout(widget_4);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout->addWidget(widget_4, 9, 0);
        label_6 = named<QLabel>(brivoraWidget, "label_6");
        label_6->setWordWrap(true);
        gridLayout->addWidget(label_6, 10, 0);
    }

    // The white balance group: temperature and tint, each between its two ends.
    void setupWhiteBalance(QWidget* content)
    {
        frame_2 = separator(content, "frame_2", 4);
        whiteBalanceTitleWidget = header(content, "whiteBalanceTitleWidget", "horizontalLayout_13",
                                         "whiteBalancePushButton", horizontalLayout_13, whiteBalancePushButton, 5);
        whiteBalanceWidget = body(content, "whiteBalanceWidget", "gridLayout_3", gridLayout_3, 6);
        gridLayout_3->setColumnStretch(0, 5);
        gridLayout_3->setColumnStretch(1, 5);
        gridLayout_3->setColumnStretch(2, 1);
        label_7 = named<QLabel>(whiteBalanceWidget, "label_7");
        gridLayout_3->addWidget(label_7, 0, 0);
        temperatureSpinBox = spinBox(whiteBalanceWidget, "temperatureSpinBox", 2000, 9500);
        temperatureSpinBox->setValue(5000);
        gridLayout_3->addWidget(temperatureSpinBox, 0, 2, 3, 1);
        temperatureSlider = slider(whiteBalanceWidget, "temperatureSlider", 2000, 9500);
        temperatureSlider->setValue(5750);
        temperatureSlider->setSliderPosition(5750);
        gridLayout_3->addWidget(temperatureSlider, 1, 0, 1, 2);
        label_9 = named<QLabel>(whiteBalanceWidget, "label_9");
        gridLayout_3->addWidget(label_9, 2, 0);
        label_10 = named<QLabel>(whiteBalanceWidget, "label_10");
        label_10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gridLayout_3->addWidget(label_10, 2, 1);
        label_8 = named<QLabel>(whiteBalanceWidget, "label_8");
        gridLayout_3->addWidget(label_8, 3, 0);
        tineSlider = slider(whiteBalanceWidget, "tineSlider", -100, 100);
        gridLayout_3->addWidget(tineSlider, 4, 0, 1, 2);
        tineSpinBox = spinBox(whiteBalanceWidget, "tineSpinBox", -100, 100);
        gridLayout_3->addWidget(tineSpinBox, 4, 2);
        label_11 = named<QLabel>(whiteBalanceWidget, "label_11");
        gridLayout_3->addWidget(label_11, 5, 0);
        label_12 = named<QLabel>(whiteBalanceWidget, "label_12");
        label_12->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gridLayout_3->addWidget(label_12, 5, 1);
    }

    // The brightness and contrast group.
    void setupBrightnessContrast(QWidget* content)
    {
        frame_7 = separator(content, "frame_7", 7);
        brightnessTitleWidget = header(content, "brightnessTitleWidget", "horizontalLayout_12", "brightnessPushButton",
                                       horizontalLayout_12, brightnessPushButton, 8);
        brightnessWidget = body(content, "brightnessWidget", "gridLayout_4", gridLayout_4, 9);
        label_13 = named<QLabel>(brightnessWidget, "label_13");
        gridLayout_4->addWidget(label_13, 0, 0);
        brightnessSlider_2 = slider(brightnessWidget, "brightnessSlider_2", -255, 255);
        gridLayout_4->addWidget(brightnessSlider_2, 1, 0);
        brightnessSpinBox = spinBox(brightnessWidget, "brightnessSpinBox", -255, 255);
        gridLayout_4->addWidget(brightnessSpinBox, 1, 1);
        label_14 = named<QLabel>(brightnessWidget, "label_14");
        gridLayout_4->addWidget(label_14, 2, 0);
        contrastSlider = slider(brightnessWidget, "contrastSlider", -100, 100);
        gridLayout_4->addWidget(contrastSlider, 3, 0);
        contrastSpinBox = spinBox(brightnessWidget, "contrastSpinBox", -100, 100);
        gridLayout_4->addWidget(contrastSpinBox, 3, 1);
    }

    // The fill light and clarity group.
    void setupFillLightClarity(QWidget* content)
    {
        frame_6 = separator(content, "frame_6", 10);
        fillLightTitleWidget = header(content, "fillLightTitleWidget", "horizontalLayout_11", "fillLightPushButton",
                                      horizontalLayout_11, fillLightPushButton, 11);
        fillLightWidget = body(content, "fillLightWidget", "gridLayout_5", gridLayout_5, 12);
        label_15 = named<QLabel>(fillLightWidget, "label_15");
        gridLayout_5->addWidget(label_15, 0, 0);
        // No range: the widgets' own 0 to 99.
        fillLightSlider = named<TickSlider>(fillLightWidget, "fillLightSlider");
        fillLightSlider->setOrientation(Qt::Horizontal);
        fillLightSlider->setTracking(false);
        gridLayout_5->addWidget(fillLightSlider, 1, 0);
        fillLightSpinBox = named<QSpinBox>(fillLightWidget, "fillLightSpinBox");
        fillLightSpinBox->setKeyboardTracking(false);
        gridLayout_5->addWidget(fillLightSpinBox, 1, 1);
        label_16 = named<QLabel>(fillLightWidget, "label_16");
        gridLayout_5->addWidget(label_16, 2, 0);
        claritySlider = slider(fillLightWidget, "claritySlider", -127, 127);
        gridLayout_5->addWidget(claritySlider, 3, 0);
        claritySpinBox = spinBox(fillLightWidget, "claritySpinBox", -127, 127);
        gridLayout_5->addWidget(claritySpinBox, 3, 1);
    }

    // The local tone mapping group: strength and block size.
    void setupLocalToneMapping(QWidget* content)
    {
        frame_5 = separator(content, "frame_5", 13);
        localToneTitleWidget = header(content, "localToneTitleWidget", "horizontalLayout_10", "localTonePushButton",
                                      horizontalLayout_10, localTonePushButton, 14);
        localToneWidget = body(content, "localToneWidget", "gridLayout_6", gridLayout_6, 15);
        label_17 = named<QLabel>(localToneWidget, "label_17");
        gridLayout_6->addWidget(label_17, 0, 0);
        strengthSlider = slider(localToneWidget, "strengthSlider", 0, 100);
        gridLayout_6->addWidget(strengthSlider, 1, 0);
        strengthSpinBox_2 = spinBox(localToneWidget, "strengthSpinBox_2", 0, 100);
        gridLayout_6->addWidget(strengthSpinBox_2, 1, 1);
        label_18 = named<QLabel>(localToneWidget, "label_18");
        gridLayout_6->addWidget(label_18, 2, 0);
        blockSizeSlider = slider(localToneWidget, "blockSizeSlider", 8, 50);
        gridLayout_6->addWidget(blockSizeSlider, 3, 0);
        blockSizeSpinBox = spinBox(localToneWidget, "blockSizeSpinBox", 8, 50);
        gridLayout_6->addWidget(blockSizeSpinBox, 3, 1);
    }

    // The high pass sharpen group: radius, strength and blend mode.
    void setupHighPassSharpen(QWidget* content)
    {
        frame_4 = separator(content, "frame_4", 16);
        highPassTitleWidget = header(content, "highPassTitleWidget", "horizontalLayout_9", "highPassPushButton",
                                     horizontalLayout_9, highPassPushButton, 17);
        highPassWidget = body(content, "highPassWidget", "gridLayout_11", gridLayout_11, 18);
        label_28 = named<QLabel>(highPassWidget, "label_28");
        gridLayout_11->addWidget(label_28, 0, 0);
        rediusSlider = slider(highPassWidget, "rediusSlider", 0, 250);
        rediusSlider->setValue(10);
        gridLayout_11->addWidget(rediusSlider, 1, 0);
        rediusDoubleSpinBox = doubleSpinBox(highPassWidget, "rediusDoubleSpinBox", 250.0);
        rediusDoubleSpinBox->setValue(10.0);
        gridLayout_11->addWidget(rediusDoubleSpinBox, 1, 1);
        label_29 = named<QLabel>(highPassWidget, "label_29");
        gridLayout_11->addWidget(label_29, 2, 0);
        highPassStrengthSlider = slider(highPassWidget, "highPassStrengthSlider", 0, 100);
        highPassStrengthSlider->setValue(70);
        gridLayout_11->addWidget(highPassStrengthSlider, 3, 0);
        strengthSpinBox = spinBox(highPassWidget, "strengthSpinBox", 0, 100);
        strengthSpinBox->setValue(70);
        gridLayout_11->addWidget(strengthSpinBox, 3, 1);
        label_30 = named<QLabel>(highPassWidget, "label_30");
        gridLayout_11->addWidget(label_30, 4, 0);
        horizontalLayout_16 = new QHBoxLayout();
        horizontalLayout_16->setObjectName(QStringLiteral("horizontalLayout_16"));
        blendMode_com_2 = named<QComboBox>(highPassWidget, "blendMode_com_2");
        horizontalLayout_16->addWidget(blendMode_com_2);
        horizontalLayout_16->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_16->setStretch(0, 1);
        horizontalLayout_16->setStretch(1, 2);
        gridLayout_11->addLayout(horizontalLayout_16, 5, 0, 1, 2);
    }

    // The digital noise removal group: detail, correction blend and sharpening.
    void setupDigitalNoiseRemoval(QWidget* content)
    {
        frame_3 = separator(content, "frame_3", 19);
        digitalNoiseTitleWidget = header(content, "digitalNoiseTitleWidget", "horizontalLayout_15",
                                         "digitalNoisePushButton", horizontalLayout_15, digitalNoisePushButton, 20);
        digitalNoiseWidget = body(content, "digitalNoiseWidget", "gridLayout_8", gridLayout_8, 21);
        label_22 = named<QLabel>(digitalNoiseWidget, "label_22");
        gridLayout_8->addWidget(label_22, 0, 0);
        detailSlider = slider(digitalNoiseWidget, "detailSlider", 0, 100);
        detailSlider->setValue(50);
        gridLayout_8->addWidget(detailSlider, 1, 0);
        detailDoubleSpinBox = doubleSpinBox(digitalNoiseWidget, "detailDoubleSpinBox", 100.0);
        detailDoubleSpinBox->setValue(50.0);
        gridLayout_8->addWidget(detailDoubleSpinBox, 1, 1);
        label_23 = named<QLabel>(digitalNoiseWidget, "label_23");
        gridLayout_8->addWidget(label_23, 2, 0);
        correctionBlend_slider = slider(digitalNoiseWidget, "correctionBlend_slider", 0, 100);
        correctionBlend_slider->setValue(70);
        gridLayout_8->addWidget(correctionBlend_slider, 3, 0);
        correctionBlendDoubleSpinBox = doubleSpinBox(digitalNoiseWidget, "correctionBlendDoubleSpinBox", 100.0);
        correctionBlendDoubleSpinBox->setValue(70.0);
        gridLayout_8->addWidget(correctionBlendDoubleSpinBox, 3, 1);
        label_24 = named<QLabel>(digitalNoiseWidget, "label_24");
        gridLayout_8->addWidget(label_24, 4, 0);
        sharpeningSlider = slider(digitalNoiseWidget, "sharpeningSlider", 0, 100);
        gridLayout_8->addWidget(sharpeningSlider, 5, 0);
        sharpeningDoubleSpinBox = doubleSpinBox(digitalNoiseWidget, "sharpeningDoubleSpinBox", 100.0);
        gridLayout_8->addWidget(sharpeningDoubleSpinBox, 5, 1);
    }

    // Each slider and its number box show the same value.
    void coupleSlidersToBoxes()
    {
        couple(brightnessSlider, BrightnessSpinBox);
        couple(shadowsSlider, shadowsSpinBox);
        couple(highlightsSlider, highlightsSpinBox);
        couple(saturationSlider, saturationSpinBox);
        couple(temperatureSlider, temperatureSpinBox);
        couple(tineSlider, tineSpinBox);
        couple(fillLightSlider, fillLightSpinBox);
        couple(claritySlider, claritySpinBox);
        couple(strengthSlider, strengthSpinBox_2);
        couple(blockSizeSlider, blockSizeSpinBox);
        couple(highPassStrengthSlider, strengthSpinBox);
        couple(brightnessSlider_2, brightnessSpinBox);
        couple(contrastSlider, contrastSpinBox);
    }

    static QString tr(char const* text)
    {
        return QCoreApplication::translate("FineTuneControlPanel", text);
    }

    template <typename W>
    static W* named(QWidget* parent, char const* name)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    static QPushButton* toolButton(QWidget* panel, char const* name, char const* icon)
    {
        QPushButton* b = named<QPushButton>(panel, name);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setIcon(QIcon(QString::fromLatin1(icon)));
        b->setCheckable(true);
        b->setFlat(true);
        return b;
    }

    static void toolTexts(QPushButton* b, char const* toolTip, char const* statusTip, char const* shortcut)
    {
        b->setToolTip(tr(toolTip));
        b->setStatusTip(tr(statusTip));
        b->setText(QString());
        b->setShortcut(*shortcut ? QKeySequence(tr(shortcut)) : QKeySequence());
    }

    static QFrame* verticalLine(QWidget* parent, char const* name)
    {
        QFrame* f = named<QFrame>(parent, name);
        f->setMaximumWidth(1);
        f->setFrameShape(QFrame::VLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }

    QFrame* separator(QWidget* parent, char const* name, int row)
    {
        QFrame* f = named<QFrame>(parent, name);
        f->setMaximumHeight(1);
        f->setStyleSheet(QStringLiteral("background-color:rgba(20,20,20,255);"));
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Plain);
        gridLayout_12->addWidget(f, row, 0);
        return f;
    }

    QWidget* header(QWidget* parent, char const* name, char const* layoutName, char const* buttonName,
                    QHBoxLayout*& layout, QPushButton*& button, int row)
    {
        QWidget* w = named<QWidget>(parent, name);
        w->setStyleSheet(QStringLiteral("background-color:rgba(47,47,47,255);"));
        layout = new QHBoxLayout(w);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setSpacing(0);
        int left = 0;
        int right = 0;
        layout->getContentsMargins(&left, nullptr, &right, nullptr);
        layout->setContentsMargins(left, 2, right, 2);
        button = named<QPushButton>(w, buttonName);
        QFont bold = button->font();
        bold.setWeight(75);
        bold.setStyleStrategy(QFont::PreferAntialias);
        button->setFont(bold);
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        layout->addWidget(button);
        layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout_12->addWidget(w, row, 0);
        return w;
    }

    QWidget* body(QWidget* parent, char const* name, char const* layoutName, QGridLayout*& layout, int row)
    {
        QWidget* w = named<QWidget>(parent, name);
        layout = new QGridLayout(w);
        layout->setObjectName(QString::fromLatin1(layoutName));
        int top = 0;
        int bottom = 0;
        layout->getContentsMargins(nullptr, &top, nullptr, &bottom);
        layout->setContentsMargins(15, top, 15, bottom);
        gridLayout_12->addWidget(w, row, 0);
        return w;
    }

    static TickSlider* slider(QWidget* parent, char const* name, int minimum, int maximum)
    {
        TickSlider* s = named<TickSlider>(parent, name);
        s->setRange(minimum, maximum);
        s->setOrientation(Qt::Horizontal);
        s->setTracking(false);
        return s;
    }

    static QSpinBox* spinBox(QWidget* parent, char const* name, int minimum, int maximum)
    {
        QSpinBox* b = named<QSpinBox>(parent, name);
        b->setRange(minimum, maximum);
        b->setKeyboardTracking(false);
        return b;
    }

    static QDoubleSpinBox* doubleSpinBox(QWidget* parent, char const* name, double maximum)
    {
        QDoubleSpinBox* b = named<QDoubleSpinBox>(parent, name);
        b->setDecimals(1);
        b->setRange(0.0, maximum);
        b->setKeyboardTracking(false);
        return b;
    }

    static QHBoxLayout* pairRow(QWidget* parent, char const* layoutName, char const* sliderName,
                                char const* boxName, TickSlider*& s, QSpinBox*& b, int minimum, int maximum)
    {
        auto* row = new QHBoxLayout();
        row->setObjectName(QString::fromLatin1(layoutName));
        int left = 0;
        int top = 0;
        int bottom = 0;
        row->getContentsMargins(&left, &top, nullptr, &bottom);
        row->setContentsMargins(left, top, 0, bottom);
        s = slider(parent, sliderName, minimum, maximum);
        b = spinBox(parent, boxName, minimum, maximum);
        row->addWidget(s);
        row->addWidget(b);
        row->setStretch(0, 3);
        row->setStretch(1, 1);
        return row;
    }

    static void couple(TickSlider* s, QSpinBox* b)
    {
        QObject::connect(s, &QSlider::valueChanged, b, &QSpinBox::setValue);
        QObject::connect(b, QOverload<int>::of(&QSpinBox::valueChanged), s, &QSlider::setValue);
    }
};
