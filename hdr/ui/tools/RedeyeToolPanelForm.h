// The red-eye panel's form: the size label above the size box.
#pragma once

#include "ui/widgets/controls/ComboSpinBox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

class Ui_RedeyeToolPanel
{
public:
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QLabel* label_2;
    ComboSpinBox* redEyeComboSpinBox;
    QSpacerItem* horizontalSpacer;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("RedeyeToolPanel"));
        panel->resize(246, 71);
        gridLayout = new QGridLayout(panel);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setSpacing(0);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label_2 = new QLabel(panel);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setMinimumHeight(31);
        verticalLayout->addWidget(label_2);
        redEyeComboSpinBox = new ComboSpinBox(panel);
        redEyeComboSpinBox->setObjectName(QStringLiteral("redEyeComboSpinBox"));
        redEyeComboSpinBox->setFixedSize(65, 26);
        redEyeComboSpinBox->setFrameShape(QFrame::StyledPanel);
        redEyeComboSpinBox->setFrameShadow(QFrame::Raised);
        verticalLayout->addWidget(redEyeComboSpinBox);
        horizontalLayout->addLayout(verticalLayout);
        horizontalSpacer = new QSpacerItem(20, 21, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        gridLayout->addLayout(horizontalLayout, 0, 0);
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        panel->setWindowTitle(QCoreApplication::translate("RedeyeToolPanel", "Form"));
        label_2->setText(QCoreApplication::translate("RedeyeToolPanel", "Size of Red-Eye:"));
    }
};
