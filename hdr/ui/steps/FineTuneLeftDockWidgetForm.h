// The fine-tune left dock's form: the control panel over a shadow and the
// row of Back and "Save and close".
#pragma once

#include "ui/panels/FineTuneControlPanel.h"
#include "ui/widgets/controls/ShadowWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_FineTuneLeftDockWidget
{
public:
    QWidget* dockWidgetContents;
    QVBoxLayout* verticalLayout;
    FineTuneControlPanel* controlPanel;
    ShadowWidget* widget;
    QWidget* widget_2;
    QHBoxLayout* horizontalLayout;
    QPushButton* backPushButton;
    QPushButton* saveClosePushButton;

    void setupUi(QDockWidget* dock)
    {
        if (dock->objectName().isEmpty())
            dock->setObjectName(QStringLiteral("FineTuneLeftDockWidget"));
        dock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        dock->setMaximumHeight(524287);
        dockWidgetContents = new QWidget();
        dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
        dockWidgetContents->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        verticalLayout = new QVBoxLayout(dockWidgetContents);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(2);
        verticalLayout->setContentsMargins(0, 0, 0, 3);
        controlPanel = new FineTuneControlPanel(dockWidgetContents);
        controlPanel->setObjectName(QStringLiteral("controlPanel"));
        controlPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        verticalLayout->addWidget(controlPanel);
        widget = new ShadowWidget(dockWidgetContents);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        widget->setFixedHeight(10);
        verticalLayout->addWidget(widget);
        widget_2 = new QWidget(dockWidgetContents);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        widget_2->setFixedHeight(55);
        horizontalLayout = new QHBoxLayout(widget_2);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(4);
        horizontalLayout->setContentsMargins(1, 0, 1, 0);
        backPushButton = button(widget_2, "backPushButton");
        horizontalLayout->addWidget(backPushButton);
        saveClosePushButton = button(widget_2, "saveClosePushButton");
        horizontalLayout->addWidget(saveClosePushButton);
        verticalLayout->addWidget(widget_2);
        dock->setWidget(dockWidgetContents);
        retranslateUi(dock);
        QMetaObject::connectSlotsByName(dock);
    }

    void retranslateUi(QDockWidget* dock)
    {
        dock->setWindowTitle(QCoreApplication::translate("FineTuneLeftDockWidget", "DockWidget"));
        backPushButton->setText(QCoreApplication::translate("FineTuneLeftDockWidget", "Back"));
        saveClosePushButton->setText(QCoreApplication::translate("FineTuneLeftDockWidget", "Save and close"));
    }

private:
    static QPushButton* button(QWidget* parent, char const* name)
    {
        auto* b = new QPushButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(120, 23);
        b->setMaximumSize(135, 23);
        return b;
    }
};
