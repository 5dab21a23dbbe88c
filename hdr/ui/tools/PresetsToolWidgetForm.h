// The presets widget's form: a category row above the preset list, with the
// save and reset buttons beside the list.
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_PresetsToolWidget
{
public:
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QComboBox* comboBox;
    QHBoxLayout* horizontalLayout_2;
    QListWidget* listWidget;
    QVBoxLayout* verticalLayout;
    QToolButton* savetoolButton;
    QToolButton* resetToolButton;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* widget)
    {
        widget->setObjectName(QStringLiteral("PresetsToolWidget"));
        widget->resize(273, 342);
        widget->setMinimumSize(249, 342);
        widget->setMaximumSize(360, 342);
        gridLayout = new QGridLayout(widget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        int top = 0, bottom = 0;
        gridLayout->getContentsMargins(nullptr, &top, nullptr, &bottom);
        gridLayout->setContentsMargins(6, top, 6, bottom);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(3);
        label = new QLabel(widget);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout->addWidget(label, 1);
        comboBox = new QComboBox(widget);
        comboBox->setObjectName(QStringLiteral("comboBox"));
        comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        comboBox->addItem(QString());
        comboBox->addItem(QString());
        horizontalLayout->addWidget(comboBox, 3);
        gridLayout->addLayout(horizontalLayout, 0, 0);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        listWidget = new QListWidget(widget);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        horizontalLayout_2->addWidget(listWidget);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        savetoolButton = new QToolButton(widget);
        savetoolButton->setObjectName(QStringLiteral("savetoolButton"));
        savetoolButton->setIcon(QIcon(QStringLiteral(":/resources/images/Save.png")));
        verticalLayout->addWidget(savetoolButton);
        resetToolButton = new QToolButton(widget);
        resetToolButton->setObjectName(QStringLiteral("resetToolButton"));
        resetToolButton->setIcon(QIcon(QStringLiteral(":/resources/images/Reset.png")));
        verticalLayout->addWidget(resetToolButton);
        verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);
        horizontalLayout_2->addLayout(verticalLayout);
        gridLayout->addLayout(horizontalLayout_2, 1, 0);
        retranslateUi(widget);
    }

    void retranslateUi(QWidget* widget)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("PresetsToolWidget", text); };
        widget->setWindowTitle(tr("Form"));
        label->setText(tr("Category:"));
        comboBox->setItemText(0, tr("All"));
        comboBox->setItemText(1, tr("Presets"));
        savetoolButton->setToolTip(tr("Save preset"));
        resetToolButton->setToolTip(tr("Reset to default"));
    }
};
