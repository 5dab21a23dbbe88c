// The "Create Brush Tip" dialog's form: the tip's preview, its name, author,
// copyright and description, and the buttons.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

class Ui_BrushTipCreateDialog
{
public:
    QGridLayout* gridLayout;
    QLabel* preview;
    QVBoxLayout* verticalLayout_2;
    QLabel* Name;
    QLineEdit* nameLineEdit;
    QCheckBox* saveVarianceCheckBox;
    QLabel* label;
    QLineEdit* autorLineEdit;
    QLabel* label_2;
    QLineEdit* copyrightLineEdit;
    QLabel* label_3;
    QLineEdit* descriptionLineEdit;
    QVBoxLayout* verticalLayout;
    QPushButton* oKPushButton;
    QPushButton* cancelPushButton;
    QPushButton* editPathsPushButton;
    QPushButton* helpPushButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("BrushTipCreateDialog"));
        dialog->resize(434, 188);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        gridLayout = new QGridLayout(dialog);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        preview = new QLabel(dialog);
        preview->setObjectName(QStringLiteral("preview"));
        preview->setMinimumSize(77, 77);
        preview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
        gridLayout->addWidget(preview, 0, 0);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        Name = new QLabel(dialog);
        Name->setObjectName(QStringLiteral("Name"));
        verticalLayout_2->addWidget(Name);
        nameLineEdit = new QLineEdit(dialog);
        nameLineEdit->setObjectName(QStringLiteral("nameLineEdit"));
        verticalLayout_2->addWidget(nameLineEdit);
        saveVarianceCheckBox = new QCheckBox(dialog);
        saveVarianceCheckBox->setObjectName(QStringLiteral("saveVarianceCheckBox"));
        verticalLayout_2->addWidget(saveVarianceCheckBox);
        verticalLayout_2->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        gridLayout->addLayout(verticalLayout_2, 0, 1);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        gridLayout->addWidget(label, 1, 0);
        autorLineEdit = new QLineEdit(dialog);
        autorLineEdit->setObjectName(QStringLiteral("autorLineEdit"));
        gridLayout->addWidget(autorLineEdit, 1, 1);
        label_2 = new QLabel(dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        gridLayout->addWidget(label_2, 2, 0);
        copyrightLineEdit = new QLineEdit(dialog);
        copyrightLineEdit->setObjectName(QStringLiteral("copyrightLineEdit"));
        gridLayout->addWidget(copyrightLineEdit, 2, 1, 1, 2);
        label_3 = new QLabel(dialog);
        label_3->setObjectName(QStringLiteral("label_3"));
        gridLayout->addWidget(label_3, 3, 0);
        descriptionLineEdit = new QLineEdit(dialog);
        descriptionLineEdit->setObjectName(QStringLiteral("descriptionLineEdit"));
        gridLayout->addWidget(descriptionLineEdit, 3, 1, 1, 2);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        auto button = [dialog, this](const char* name) {
            auto* b = new QPushButton(dialog);
            b->setObjectName(QString::fromLatin1(name));
            verticalLayout->addWidget(b);
            return b;
        };
        oKPushButton = button("oKPushButton");
        cancelPushButton = button("cancelPushButton");
        editPathsPushButton = button("editPathsPushButton");
        helpPushButton = button("helpPushButton");
        gridLayout->addLayout(verticalLayout, 0, 2, 2, 1);
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("BrushTipCreateDialog", text); };
        dialog->setWindowTitle(tr("Create Brush Tip"));
        Name->setText(tr("Name:"));
        saveVarianceCheckBox->setText(tr("Save Variance"));
        label->setText(tr("Author:"));
        label_2->setText(tr("Copyright:"));
        label_3->setText(tr("Description:"));
        oKPushButton->setText(tr("OK"));
        cancelPushButton->setText(tr("Cancel"));
        editPathsPushButton->setText(tr("Edit Paths..."));
        helpPushButton->setText(tr("Help"));
    }
};
