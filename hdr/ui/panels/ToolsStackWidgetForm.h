// The tools stack's form: a fixed 270 x 310 area with no widgets of its own.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

class Ui_ToolsStackWidget
{
public:
    void setupUi(QWidget* stack)
    {
        if (stack->objectName().isEmpty())
            stack->setObjectName(QStringLiteral("ToolsStackWidget"));
        stack->resize(270, 310);
        stack->setMinimumSize(QSize(270, 310));
        stack->setMaximumSize(QSize(270, 310));
        retranslateUi(stack);
        QMetaObject::connectSlotsByName(stack);
    }

    void retranslateUi(QWidget* stack)
    {
        stack->setWindowTitle(QCoreApplication::translate("ToolsStackWidget", "Form"));
    }
};
