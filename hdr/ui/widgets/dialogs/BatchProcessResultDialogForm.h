// The batch result dialog's form: the result text over "Go to files" and
// "Close".
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

class Ui_BatchProcessResultDialog
{
public:
    QVBoxLayout* verticalLayout;
    QTextBrowser* resultTextBrowser;
    QHBoxLayout* horizontalLayout;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* openDirPushButton;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* closePushButton;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("BatchProcessResultDialog"));
        dialog->setFixedSize(400, 200);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 6);
        resultTextBrowser = new QTextBrowser(dialog);
        resultTextBrowser->setObjectName(QStringLiteral("resultTextBrowser"));
        resultTextBrowser->setFrameShape(QFrame::NoFrame);
        verticalLayout->addWidget(resultTextBrowser);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(6);
        const QMargins defaults = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(defaults.left(), 10, 6, 10);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        openDirPushButton = newButton(dialog, QStringLiteral("openDirPushButton"));
        horizontalLayout_2->addWidget(openDirPushButton);
        horizontalLayout->addLayout(horizontalLayout_2);
        horizontalLayout_3 = new QHBoxLayout;
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        closePushButton = newButton(dialog, QStringLiteral("closePushButton"));
        horizontalLayout_3->addWidget(closePushButton);
        horizontalLayout->addLayout(horizontalLayout_3);
        verticalLayout->addLayout(horizontalLayout);
        retranslateUi(dialog);
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("BatchProcessResultDialog", "Batch Merge"));
        openDirPushButton->setText(QCoreApplication::translate("BatchProcessResultDialog", "Go to files"));
        closePushButton->setText(QCoreApplication::translate("BatchProcessResultDialog", "Close"));
    }

private:
    static QPushButton* newButton(QDialog* dialog, QString const& name)
    {
        auto* button = new QPushButton(dialog);
        button->setObjectName(name);
        button->setMinimumSize(QSize(120, 28));
        button->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        return button;
    }
};
