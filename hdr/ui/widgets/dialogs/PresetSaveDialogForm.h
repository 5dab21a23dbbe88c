// The preset save dialog's form: the name field over OK and Cancel.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

class Ui_PresetSaveDialog
{
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLineEdit* presetNameTextEdit;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* pushButton;
    QPushButton* pushButton_2;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("PresetSaveDialog"));
        dialog->resize(370, 112);
        dialog->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
        dialog->setMinimumSize(QSize(370, 112));
        dialog->setMaximumSize(QSize(400, 112));
        dialog->setModal(true);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(10);
        verticalLayout->setContentsMargins(20, 15, 23, 10);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(8);
        const QMargins defaults = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(0, defaults.top(), defaults.right(), defaults.bottom());
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        horizontalLayout->addWidget(label);
        presetNameTextEdit = new QLineEdit(dialog);
        presetNameTextEdit->setObjectName(QStringLiteral("presetNameTextEdit"));
        presetNameTextEdit->setMinimumHeight(26);
        presetNameTextEdit->setMaximumSize(QSize(249, 26));
        presetNameTextEdit->setMaxLength(256);
        presetNameTextEdit->setStyleSheet(QStringLiteral("background-color: rgba(255,255,255,255);color: rgba(0,0,0,255);\n"
                                                         "    selection-color: rgba(255,255,255,255);\n"
                                                         "    selection-background-color: rgba(0,102,255,255);"));
        horizontalLayout->addWidget(presetNameTextEdit);
        verticalLayout->addLayout(horizontalLayout);
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(10);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton = newButton(dialog, QStringLiteral("pushButton"));
        horizontalLayout_2->addWidget(pushButton);
        pushButton_2 = newButton(dialog, QStringLiteral("pushButton_2"));
        horizontalLayout_2->addWidget(pushButton_2);
        verticalLayout->addLayout(horizontalLayout_2);
        retranslateUi(dialog);
        QObject::connect(pushButton, &QPushButton::clicked, dialog, &QDialog::accept);
        QObject::connect(pushButton_2, &QPushButton::clicked, dialog, &QDialog::reject);
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("PresetSaveDialog", "Save Preset"));
        label->setText(QCoreApplication::translate("PresetSaveDialog", "Preset name:"));
        pushButton->setText(QCoreApplication::translate("PresetSaveDialog", "OK"));
        pushButton_2->setText(QCoreApplication::translate("PresetSaveDialog", "Cancel"));
    }

private:
    static QPushButton* newButton(QDialog* dialog, QString const& name)
    {
        auto* button = new QPushButton(dialog);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
        button->setMinimumWidth(72);
        button->setMaximumWidth(85);
        return button;
    }
};
