// The makeover panel's form: five tool buttons in a row, the strength and
// brush size boxes under their labels, all at fixed places.
#pragma once

#include "ui/widgets/controls/ComboSpinBox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class Ui_MakeOverToolWidget
{
public:
    QWidget* layoutWidget;
    QGridLayout* gridLayout;
    QPushButton* fixerPushButton;
    QPushButton* toothPushButton;
    QPushButton* dropPushButton;
    QPushButton* suntanPushButton;
    QPushButton* thinifyPushButton;
    QLabel* label;
    QLabel* label_2;
    ComboSpinBox* frame;
    ComboSpinBox* frame_2;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("MakeOverToolWidget"));
        panel->resize(281, 157);
        layoutWidget = new QWidget(panel);
        layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
        layoutWidget->setGeometry(9, 20, 201, 37);
        gridLayout = new QGridLayout(layoutWidget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);
        auto button = [this](const char* name, const char* icon, int column) {
            auto* b = new QPushButton(layoutWidget);
            b->setObjectName(QString::fromLatin1(name));
            b->setIcon(QIcon(QString::fromLatin1(icon)));
            b->setMinimumSize(35, 35);
            b->setCheckable(true);
            gridLayout->addWidget(b, 0, column);
            return b;
        };
        fixerPushButton = button("fixerPushButton", ":/resources/images/Blemish_remover.png", 0);
        fixerPushButton->setChecked(true);
        toothPushButton = button("toothPushButton", ":/resources/images/ToothBrush.png", 1);
        dropPushButton = button("dropPushButton", ":/resources/images/EyeDrop.png", 2);
        suntanPushButton = button("suntanPushButton", ":/resources/images/Suntan.png", 3);
        thinifyPushButton = button("thinifyPushButton", ":/resources/images/thinify.png", 4);
        label = new QLabel(panel);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(5, 70, 91, 16);
        label_2 = new QLabel(panel);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setGeometry(96, 70, 181, 16);
        frame = new ComboSpinBox(panel);
        frame->setObjectName(QStringLiteral("frame"));
        frame->move(5, 90);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frame_2 = new ComboSpinBox(panel);
        frame_2->setObjectName(QStringLiteral("frame_2"));
        frame_2->move(96, 90);
        frame_2->setFrameShape(QFrame::StyledPanel);
        frame_2->setFrameShadow(QFrame::Raised);
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("MakeOverToolWidget", text); };
        panel->setWindowTitle(tr("Form"));
        fixerPushButton->setToolTip(tr("Blemish Fixer"));
        toothPushButton->setToolTip(tr("Toothbrush"));
        dropPushButton->setToolTip(tr("Eye Drop"));
        suntanPushButton->setToolTip(tr("Suntan"));
        thinifyPushButton->setToolTip(tr("Thinify"));
        label->setText(tr("Strength:"));
        label_2->setText(tr("Brush Size:"));
    }
};
