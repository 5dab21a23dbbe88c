// The brush tip library's form: the category and view row, the tip table,
// the create row and OK and Cancel.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QWidget>

class Ui_BrushToolWidget
{
public:
    QGridLayout* gridLayout;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QComboBox* comboBox;
    QPushButton* viewTypePushButton;
    QTableWidget* tableWidget;
    QHBoxLayout* horizontalLayout_2;
    QCheckBox* checkBox;
    QPushButton* normalCreatePushButton;
    QPushButton* selectCreatePushButton;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* okPushButton;
    QPushButton* cancelPushButton;

    void setupUi(QWidget* widget)
    {
        widget->setObjectName(QStringLiteral("BrushToolWidget"));
        widget->resize(435, 415);
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        gridLayout = new QGridLayout(widget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        label = new QLabel(widget);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout->addWidget(label, 2);
        comboBox = new QComboBox(widget);
        comboBox->setObjectName(QStringLiteral("comboBox"));
        comboBox->addItem(QString());
        comboBox->addItem(QString());
        horizontalLayout->addWidget(comboBox, 3);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout->setStretch(2, 3);
        viewTypePushButton = new QPushButton(widget);
        viewTypePushButton->setObjectName(QStringLiteral("viewTypePushButton"));
        viewTypePushButton->setIcon(QIcon(QStringLiteral(":/resources/images/Grid.png")));
        horizontalLayout->addWidget(viewTypePushButton, 1);
        gridLayout->addLayout(horizontalLayout, 0, 0);
        tableWidget = new QTableWidget(widget);
        tableWidget->setObjectName(QStringLiteral("tableWidget"));
        tableWidget->setMinimumSize(402, 302);
        tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
        tableWidget->setShowGrid(false);
        tableWidget->horizontalHeader()->setVisible(false);
        tableWidget->verticalHeader()->setVisible(false);
        tableWidget->horizontalHeader()->setSortIndicatorShown(false);
        gridLayout->addWidget(tableWidget, 1, 0);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        checkBox = new QCheckBox(widget);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        checkBox->setChecked(true);
        horizontalLayout_2->addWidget(checkBox);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        normalCreatePushButton = new QPushButton(widget);
        normalCreatePushButton->setObjectName(QStringLiteral("normalCreatePushButton"));
        normalCreatePushButton->setIcon(QIcon(QStringLiteral(":/resources/images/TipCreate.bmp")));
        horizontalLayout_2->addWidget(normalCreatePushButton);
        selectCreatePushButton = new QPushButton(widget);
        selectCreatePushButton->setObjectName(QStringLiteral("selectCreatePushButton"));
        selectCreatePushButton->setIcon(QIcon(QStringLiteral(":/resources/images/TipFromSelection.bmp")));
        horizontalLayout_2->addWidget(selectCreatePushButton);
        gridLayout->addLayout(horizontalLayout_2, 2, 0);
        horizontalLayout_3 = new QHBoxLayout();
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        okPushButton = new QPushButton(widget);
        okPushButton->setObjectName(QStringLiteral("okPushButton"));
        horizontalLayout_3->addWidget(okPushButton);
        cancelPushButton = new QPushButton(widget);
        cancelPushButton->setObjectName(QStringLiteral("cancelPushButton"));
        horizontalLayout_3->addWidget(cancelPushButton);
        horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        gridLayout->addLayout(horizontalLayout_3, 3, 0);
        retranslateUi(widget);
    }

    void retranslateUi(QWidget* widget)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("BrushToolWidget", text); };
        widget->setWindowTitle(tr("Form"));
        label->setText(tr("Category:"));
        comboBox->setItemText(0, tr("All"));
        comboBox->setItemText(1, tr("Brushes"));
        comboBox->setToolTip(tr("Categories"));
        viewTypePushButton->setToolTip(tr("View Types"));
        checkBox->setText(tr("Load Variance"));
        normalCreatePushButton->setToolTip(tr("Create brush tip"));
        selectCreatePushButton->setToolTip(tr("Create brush tip from selection"));
        okPushButton->setText(tr("OK"));
        cancelPushButton->setText(tr("Cancel"));
    }
};
