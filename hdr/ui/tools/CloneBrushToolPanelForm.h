// The clone brush panel's form: presets and the tip button, the shape
// buttons, the tip and laying-down boxes, the blend list, the stroke button
// and the two preset flags.
#pragma once

#include "ui/widgets/controls/ComboSpinBox.h"
#include "ui/widgets/controls/ToolPopButton.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_CloneBrushToolPanel
{
public:
    QGridLayout* gridLayout;
    QLabel* label;
    ToolPopButton* presetsPushButton;
    ToolPopButton* brushPreviewPushButton;
    QLabel* label_2;
    QPushButton* roundShapePushButton;
    QPushButton* squareShapePushButton;
    QLabel* label_3;
    ComboSpinBox* sizeComboSpinBox;
    QLabel* label_4;
    ComboSpinBox* hardnessComboSpinBox;
    QLabel* label_5;
    ComboSpinBox* opacityComboSpinBox;
    QLabel* label_7;
    ComboSpinBox* stepComboSpinBox;
    QLabel* label_6;
    ComboSpinBox* densityComboSpinBox;
    QLabel* label_8;
    ComboSpinBox* thicknessComboSpinBox;
    QLabel* label_9;
    ComboSpinBox* rotationComboSpinBox;
    QLabel* label_10;
    QComboBox* blendModeComboBox;
    QLabel* label_11;
    QPushButton* strokePushButton;
    QCheckBox* continuousCheckBox;
    QCheckBox* AlignedModecheckBox;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("CloneBrushToolPanel"));
        panel->resize(275, 292);
        panel->setMinimumSize(241, 292);
        panel->setMaximumSize(300, 292);
        gridLayout = new QGridLayout(panel);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setHorizontalSpacing(8);
        gridLayout->setVerticalSpacing(5);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setColumnStretch(0, 10);
        gridLayout->setColumnStretch(1, 10);
        gridLayout->setColumnStretch(2, 5);
        auto column = [this](const char* name, int spacing, int row, int col, int colSpan) {
            auto* v = new QVBoxLayout();
            v->setObjectName(QString::fromLatin1(name));
            if (spacing >= 0)
                v->setSpacing(spacing);
            gridLayout->addLayout(v, row, col, 1, colSpan);
            return v;
        };
        auto labelled = [panel](QVBoxLayout* v, const char* name) {
            auto* l = new QLabel(panel);
            l->setObjectName(QString::fromLatin1(name));
            v->addWidget(l);
            return l;
        };
        auto box = [panel](QVBoxLayout* v, const char* name) {
            auto* b = new ComboSpinBox(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setFixedSize(65, 26);
            b->setFrameShape(QFrame::StyledPanel);
            b->setFrameShadow(QFrame::Raised);
            v->addWidget(b);
            return b;
        };
        QVBoxLayout* v2 = column("verticalLayout_2", 0, 0, 0, 2);
        label = labelled(v2, "label");
        label->setMinimumWidth(75);
        label->setMaximumWidth(200);
        label->setMinimumHeight(13);
        auto* h1 = new QHBoxLayout();
        h1->setObjectName(QStringLiteral("horizontalLayout"));
        presetsPushButton = new ToolPopButton(panel);
        presetsPushButton->setObjectName(QStringLiteral("presetsPushButton"));
        presetsPushButton->setFixedSize(40, 24);
        presetsPushButton->setFlat(true);
        h1->addWidget(presetsPushButton);
        brushPreviewPushButton = new ToolPopButton(panel);
        brushPreviewPushButton->setObjectName(QStringLiteral("brushPreviewPushButton"));
        brushPreviewPushButton->setFixedSize(56, 24);
        brushPreviewPushButton->setFlat(true);
        h1->addWidget(brushPreviewPushButton);
        h1->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        v2->addLayout(h1);
        QVBoxLayout* v1 = column("verticalLayout", -1, 0, 2, 1);
        label_2 = labelled(v1, "label_2");
        auto* h2 = new QHBoxLayout();
        h2->setObjectName(QStringLiteral("horizontalLayout_2"));
        auto shape = [panel, h2](const char* name) {
            auto* b = new QPushButton(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setFixedSize(24, 24);
            b->setFlat(true);
            b->setCheckable(true);
            b->setStyleSheet(QStringLiteral("QPushButton:pressed, QPushButton:checked { background: #9f9f9f; } "
                                            "QPushButton:hover { background: #7f7f7f; }"));
            h2->addWidget(b);
            return b;
        };
        roundShapePushButton = shape("roundShapePushButton");
        roundShapePushButton->setChecked(true);
        squareShapePushButton = shape("squareShapePushButton");
        v1->addLayout(h2);
        QVBoxLayout* v3 = column("verticalLayout_3", 3, 1, 0, 1);
        label_3 = labelled(v3, "label_3");
        sizeComboSpinBox = box(v3, "sizeComboSpinBox");
        QVBoxLayout* v4 = column("verticalLayout_4", 3, 1, 1, 1);
        label_4 = labelled(v4, "label_4");
        hardnessComboSpinBox = box(v4, "hardnessComboSpinBox");
        QVBoxLayout* v5 = column("verticalLayout_5", 3, 1, 2, 1);
        label_5 = labelled(v5, "label_5");
        opacityComboSpinBox = box(v5, "opacityComboSpinBox");
        QVBoxLayout* v7 = column("verticalLayout_7", 3, 3, 0, 1);
        label_7 = labelled(v7, "label_7");
        stepComboSpinBox = box(v7, "stepComboSpinBox");
        QVBoxLayout* v6 = column("verticalLayout_6", 3, 3, 1, 1);
        label_6 = labelled(v6, "label_6");
        densityComboSpinBox = box(v6, "densityComboSpinBox");
        QVBoxLayout* v8 = column("verticalLayout_8", 3, 4, 0, 1);
        label_8 = labelled(v8, "label_8");
        thicknessComboSpinBox = box(v8, "thicknessComboSpinBox");
        QVBoxLayout* v9 = column("verticalLayout_9", 3, 4, 1, 1);
        label_9 = labelled(v9, "label_9");
        rotationComboSpinBox = box(v9, "rotationComboSpinBox");
        QVBoxLayout* v10 = column("verticalLayout_10", 3, 5, 0, 2);
        label_10 = labelled(v10, "label_10");
        blendModeComboBox = new QComboBox(panel);
        blendModeComboBox->setObjectName(QStringLiteral("blendModeComboBox"));
        blendModeComboBox->setMinimumWidth(165);
        blendModeComboBox->view()->setFixedWidth(170);
        v10->addWidget(blendModeComboBox);
        QVBoxLayout* v11 = column("verticalLayout_11", -1, 5, 2, 1);
        label_11 = labelled(v11, "label_11");
        strokePushButton = new QPushButton(panel);
        strokePushButton->setObjectName(QStringLiteral("strokePushButton"));
        strokePushButton->setFixedSize(16, 16);
        strokePushButton->setFlat(true);
        strokePushButton->setEnabled(false);
        v11->addWidget(strokePushButton);
        QVBoxLayout* v12 = column("verticalLayout_12", 8, 6, 0, 3);
        v12->setContentsMargins(0, 5, 0, 0);
        continuousCheckBox = new QCheckBox(panel);
        continuousCheckBox->setObjectName(QStringLiteral("continuousCheckBox"));
        v12->addWidget(continuousCheckBox);
        AlignedModecheckBox = new QCheckBox(panel);
        AlignedModecheckBox->setObjectName(QStringLiteral("AlignedModecheckBox"));
        AlignedModecheckBox->setChecked(true);
        v12->addWidget(AlignedModecheckBox);
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("CloneBrushToolPanel", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Presets:"));
        label_2->setText(tr("Shape:"));
        roundShapePushButton->setToolTip(tr("Round"));
        squareShapePushButton->setToolTip(tr("Square"));
        label_3->setText(tr("Size:"));
        label_4->setText(tr("Hardness:"));
        label_5->setText(tr("Opacity:"));
        label_7->setText(tr("Step:"));
        label_6->setText(tr("Density:"));
        label_8->setText(tr("Thickness:"));
        label_9->setText(tr("Rotation:"));
        label_10->setText(tr("Blend mode:"));
        label_11->setText(tr("Stroke:"));
        strokePushButton->setToolTip(tr("New Stroke"));
        continuousCheckBox->setText(tr("Continuous"));
        AlignedModecheckBox->setText(tr("Aligned mode"));
    }
};
