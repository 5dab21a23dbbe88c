// The crop panel's form: the presets button and the keep-ratio switch, then
// the width, height and angle boxes.
#pragma once

#include "ui/widgets/controls/ComboSpinBox.h"
#include "ui/widgets/controls/ToolPopButton.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_CropToolWidget
{
public:
    QVBoxLayout* verticalLayout_4;
    QLabel* label;
    QVBoxLayout* verticalLayout_3;
    ToolPopButton* cropPushButton;
    QCheckBox* maintainCheckBox;
    QHBoxLayout* horizontalLayout;
    QGridLayout* gridLayout;
    QLabel* label_2;
    QLabel* label_3;
    ComboSpinBox* widthComboSpinBox;
    ComboSpinBox* heightComboSpinBox;
    QLabel* label_4;
    ComboDoubleSpinBox* angleComboSpinBox;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("CropToolWidget"));
        panel->resize(281, 249);
        verticalLayout_4 = new QVBoxLayout(panel);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(0);
        int top = 0, bottom = 0;
        verticalLayout_4->getContentsMargins(nullptr, &top, nullptr, &bottom);
        verticalLayout_4->setContentsMargins(0, top, 0, bottom);
        label = new QLabel(panel);
        label->setObjectName(QStringLiteral("label"));
        label->setMinimumWidth(90);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        verticalLayout_4->addWidget(label);
        verticalLayout_3 = new QVBoxLayout();
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        cropPushButton = new ToolPopButton(panel);
        cropPushButton->setObjectName(QStringLiteral("cropPushButton"));
        cropPushButton->setFixedWidth(40);
        cropPushButton->setIcon(QIcon(QStringLiteral(":/resources/images/Crop.png")));
        cropPushButton->setCheckable(true);
        cropPushButton->setFlat(true);
        verticalLayout_3->addWidget(cropPushButton);
        maintainCheckBox = new QCheckBox(panel);
        maintainCheckBox->setObjectName(QStringLiteral("maintainCheckBox"));
        maintainCheckBox->setMinimumHeight(30);
        verticalLayout_3->addWidget(maintainCheckBox);
        verticalLayout_3->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Minimum));
        verticalLayout_4->addLayout(verticalLayout_3);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setHorizontalSpacing(15);
        gridLayout->setVerticalSpacing(10);
        gridLayout->setContentsMargins(0, 6, 0, 0);
        label_2 = new QLabel(panel);
        label_2->setObjectName(QStringLiteral("label_2"));
        gridLayout->addWidget(label_2, 0, 0);
        label_3 = new QLabel(panel);
        label_3->setObjectName(QStringLiteral("label_3"));
        gridLayout->addWidget(label_3, 0, 1);
        auto box = [panel](const char* name) {
            auto* b = new ComboSpinBox(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setFrameShape(QFrame::StyledPanel);
            b->setFrameShadow(QFrame::Raised);
            return b;
        };
        widthComboSpinBox = box("widthComboSpinBox");
        gridLayout->addWidget(widthComboSpinBox, 1, 0);
        heightComboSpinBox = box("heightComboSpinBox");
        gridLayout->addWidget(heightComboSpinBox, 1, 1);
        label_4 = new QLabel(panel);
        label_4->setObjectName(QStringLiteral("label_4"));
        gridLayout->addWidget(label_4, 2, 0);
        angleComboSpinBox = new ComboDoubleSpinBox(panel);
        angleComboSpinBox->setObjectName(QStringLiteral("angleComboSpinBox"));
        angleComboSpinBox->setFrameShape(QFrame::StyledPanel);
        angleComboSpinBox->setFrameShadow(QFrame::Raised);
        gridLayout->addWidget(angleComboSpinBox, 3, 0);
        horizontalLayout->addLayout(gridLayout);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_4->addLayout(horizontalLayout);
        verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("CropToolWidget", text); };
        panel->setWindowTitle(tr("Form"));
        label->setText(tr("Presets:"));
        maintainCheckBox->setText(tr("Maintain aspect ratio"));
        label_2->setText(tr("Width:"));
        label_3->setText(tr("Height:"));
        label_4->setText(tr("Angle:"));
    }
};
