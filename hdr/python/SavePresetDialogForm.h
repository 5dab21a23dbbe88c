// The widgets of the save preset dialog, laid out as the form gives them.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

class Ui_SavePresetDialog
{
public:
    QLabel* labelincludes;
    QTreeWidget* treeWidget;
    QWidget* widget;
    QWidget* gridLayoutWidget;
    QGridLayout* gridLayout;
    QLabel* label_1;
    QLineEdit* presetNameLineEdit;
    QPushButton* okPushButton;
    QLabel* labelAuthor;
    QPushButton* cancelPushButton;
    QPushButton* optionsPushButton;
    QLineEdit* authorLineEdit;
    QWidget* horizontalLayoutWidget;
    QHBoxLayout* horizontalLayout;
    QLabel* labelCopyright;
    QLineEdit* copyrightLineEdit;
    QWidget* horizontalLayoutWidget_2;
    QHBoxLayout* horizontalLayout_2;
    QLabel* labelDescription;
    QLineEdit* descriptionLineEdit;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("SavePresetDialog"));
        dialog->resize(450, 349);
        labelincludes = named<QLabel>(dialog, "labelincludes");
        labelincludes->setGeometry(QRect(9, 161, 431, 16));
        labelincludes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        treeWidget = named<QTreeWidget>(dialog, "treeWidget");
        treeWidget->setGeometry(QRect(9, 180, 432, 160));
        treeWidget->headerItem()->setText(0, QStringLiteral("1"));
        treeWidget->header()->setVisible(false);
        widget = named<QWidget>(dialog, "widget");
        widget->setGeometry(QRect(9, 9, 435, 90));
        widget->setMinimumSize(QSize(0, 90));
        widget->setMaximumSize(QSize(16777215, 90));
        gridLayoutWidget = named<QWidget>(widget, "gridLayoutWidget");
        gridLayoutWidget->setGeometry(QRect(2, 0, 431, 83));
        gridLayout = new QGridLayout(gridLayoutWidget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);
        label_1 = named<QLabel>(gridLayoutWidget, "label_1");
        label_1->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        gridLayout->addWidget(label_1, 0, 0);
        presetNameLineEdit = named<QLineEdit>(gridLayoutWidget, "presetNameLineEdit");
        presetNameLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        gridLayout->addWidget(presetNameLineEdit, 0, 1);
        okPushButton = named<QPushButton>(gridLayoutWidget, "okPushButton");
        okPushButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        gridLayout->addWidget(okPushButton, 0, 2);
        labelAuthor = named<QLabel>(gridLayoutWidget, "labelAuthor");
        labelAuthor->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        labelAuthor->setLayoutDirection(Qt::RightToLeft);
        gridLayout->addWidget(labelAuthor, 2, 0);
        cancelPushButton = named<QPushButton>(gridLayoutWidget, "cancelPushButton");
        cancelPushButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        gridLayout->addWidget(cancelPushButton, 1, 2);
        optionsPushButton = named<QPushButton>(gridLayoutWidget, "optionsPushButton");
        optionsPushButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        optionsPushButton->setLayoutDirection(Qt::RightToLeft);
        gridLayout->addWidget(optionsPushButton, 2, 2);
        authorLineEdit = named<QLineEdit>(gridLayoutWidget, "authorLineEdit");
        authorLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        authorLineEdit->setLayoutDirection(Qt::RightToLeft);
        gridLayout->addWidget(authorLineEdit, 2, 1);
        horizontalLayoutWidget = named<QWidget>(dialog, "horizontalLayoutWidget");
        horizontalLayoutWidget->setGeometry(QRect(9, 105, 431, 22));
        horizontalLayout = row(horizontalLayoutWidget, "horizontalLayout", labelCopyright, "labelCopyright",
                               copyrightLineEdit, "copyrightLineEdit");
        horizontalLayoutWidget_2 = named<QWidget>(dialog, "horizontalLayoutWidget_2");
        horizontalLayoutWidget_2->setGeometry(QRect(9, 133, 431, 22));
        horizontalLayout_2 = row(horizontalLayoutWidget_2, "horizontalLayout_2", labelDescription, "labelDescription",
                                 descriptionLineEdit, "descriptionLineEdit");
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(tr("Save Preset"));
        labelincludes->setText(tr("&Preset includes:"));
        label_1->setText(tr("Preset &name:"));
        okPushButton->setText(tr("OK"));
        labelAuthor->setText(tr("&Author:"));
        cancelPushButton->setText(tr("Cancel"));
        optionsPushButton->setText(tr("&Options<<<"));
        optionsPushButton->setShortcut(QKeySequence(tr("Alt+O")));
        labelCopyright->setText(tr("&Copyright:"));
        labelDescription->setText(tr("&Description:"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("SavePresetDialog", text); }

    template <typename T>
    static T* named(QWidget* parent, const char* name)
    {
        T* child = new T(parent);
        child->setObjectName(QLatin1String(name));
        return child;
    }

    static QHBoxLayout* row(QWidget* parent, const char* layoutName, QLabel*& label, const char* labelName,
                            QLineEdit*& edit, const char* editName)
    {
        QHBoxLayout* layout = new QHBoxLayout(parent);
        layout->setObjectName(QLatin1String(layoutName));
        layout->setContentsMargins(0, 0, 0, 0);
        label = named<QLabel>(parent, labelName);
        edit = named<QLineEdit>(parent, editName);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->setStretch(0, 1);
        layout->setStretch(1, 6);
        return layout;
    }
};
