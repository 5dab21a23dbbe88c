// The straighten panel's form: presets and mode, the crop flag and the
// angle, then Apply and Reset.
#pragma once

#include "ui/widgets/controls/ComboSpinBox.h"
#include "ui/widgets/controls/ToolPopButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_StraightenToolPanel
{
public:
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout_4;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QLabel* label;
    ToolPopButton* presetsPushButton;
    QVBoxLayout* verticalLayout_2;
    QLabel* label_2;
    QComboBox* modeComboBox;
    QHBoxLayout* horizontalLayout_5;
    QHBoxLayout* horizontalLayout_2;
    QCheckBox* cropImageCheckBox;
    QVBoxLayout* verticalLayout_3;
    QVBoxLayout* verticalLayout_4;
    QLabel* label_3;
    QVBoxLayout* verticalLayout_6;
    ComboDoubleSpinBox* comboDoubleSpinBox;
    QHBoxLayout* horizontalLayout_6;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* applyPushButton;
    QPushButton* resetPushButton;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("StraightenToolPanel"));
        panel->resize(300, 151);
        gridLayout = new QGridLayout(panel);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setVerticalSpacing(9);
        gridLayout->setContentsMargins(0, 3, 0, 3);

        horizontalLayout_4 = new QHBoxLayout();
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(20);
        horizontalLayout->setSizeConstraint(QLayout::SetMinimumSize);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        label = new QLabel(panel);
        label->setObjectName(QStringLiteral("label"));
        label->setMinimumWidth(45);
        verticalLayout->addWidget(label);
        presetsPushButton = new ToolPopButton(panel);
        presetsPushButton->setObjectName(QStringLiteral("presetsPushButton"));
        presetsPushButton->setFixedSize(40, 24);
        presetsPushButton->setFlat(true);
        verticalLayout->addWidget(presetsPushButton);
        horizontalLayout->addLayout(verticalLayout);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        label_2 = new QLabel(panel);
        label_2->setObjectName(QStringLiteral("label_2"));
        verticalLayout_2->addWidget(label_2);
        modeComboBox = new QComboBox(panel);
        modeComboBox->setObjectName(QStringLiteral("modeComboBox"));
        modeComboBox->setFixedHeight(20);
        modeComboBox->setMinimumWidth(100);
        verticalLayout_2->addWidget(modeComboBox);
        horizontalLayout->addLayout(verticalLayout_2);
        horizontalLayout_4->addLayout(horizontalLayout);
        horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout_4, 0, 0);

        horizontalLayout_5 = new QHBoxLayout();
        horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(15);
        cropImageCheckBox = new QCheckBox(panel);
        cropImageCheckBox->setObjectName(QStringLiteral("cropImageCheckBox"));
        cropImageCheckBox->setFixedHeight(20);
        cropImageCheckBox->setMinimumWidth(80);
        cropImageCheckBox->setMaximumWidth(9999);
        horizontalLayout_2->addWidget(cropImageCheckBox);
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_4 = new QVBoxLayout();
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        label_3 = new QLabel(panel);
        label_3->setObjectName(QStringLiteral("label_3"));
        verticalLayout_4->addWidget(label_3);
        verticalLayout_4->addItem(new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Fixed));
        verticalLayout_6 = new QVBoxLayout();
        verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
        comboDoubleSpinBox = new ComboDoubleSpinBox(panel);
        comboDoubleSpinBox->setObjectName(QStringLiteral("comboDoubleSpinBox"));
        comboDoubleSpinBox->setFixedSize(65, 26);
        comboDoubleSpinBox->setFrameShape(QFrame::StyledPanel);
        comboDoubleSpinBox->setFrameShadow(QFrame::Raised);
        verticalLayout_6->addWidget(comboDoubleSpinBox);
        verticalLayout_4->addLayout(verticalLayout_6);
        verticalLayout_3->addLayout(verticalLayout_4);
        horizontalLayout_2->addLayout(verticalLayout_3);
        horizontalLayout_5->addLayout(horizontalLayout_2);
        horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout_5, 1, 0);

        horizontalLayout_6 = new QHBoxLayout();
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setContentsMargins(0, 10, 0, 0);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        auto wide = [panel](const char* name, const char* icon) {
            auto* b = new QPushButton(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setIcon(QIcon(QString::fromLatin1(icon)));
            b->setMinimumWidth(96);
            b->setMaximumWidth(150);
            b->setFixedHeight(20);
            return b;
        };
        applyPushButton = wide("applyPushButton", ":/resources/images/Apply.png");
        horizontalLayout_3->addWidget(applyPushButton);
        horizontalLayout_3->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        resetPushButton = wide("resetPushButton", ":/resources/images/Reset.png");
        resetPushButton->setFlat(false);
        horizontalLayout_3->addWidget(resetPushButton);
        horizontalLayout_6->addLayout(horizontalLayout_3);
        horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout_6, 2, 0);
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("StraightenToolPanel", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Presets:"));
        label_2->setText(tr("Mode:"));
        cropImageCheckBox->setText(tr("Crop image"));
        label_3->setText(tr("Angle:"));
        applyPushButton->setText(tr("Apply"));
        resetPushButton->setText(tr("Reset"));
    }
};
