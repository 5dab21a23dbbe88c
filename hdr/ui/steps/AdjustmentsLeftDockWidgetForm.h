// The adjustments left dock's form: the control panel over a shadow and the
// buttons Back, "Create HDR file" and Process.
#pragma once

#include "ui/panels/AdjustmentsControlPanel.h"
#include "ui/widgets/controls/ShadowWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QGridLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_AdjustmentsLeftDockWidget
{
public:
    QWidget* dockWidgetContents;
    QVBoxLayout* verticalLayout_3;
    QVBoxLayout* verticalLayout;
    AdjustmentsControlPanel* controlPanel;
    ShadowWidget* widget;
    QWidget* widget_2;
    QGridLayout* gridLayout;
    QPushButton* backPushButton;
    QPushButton* createHDRFilePushButton;
    QPushButton* processPushButton;

    void setupUi(QDockWidget* dock)
    {
        if (dock->objectName().isEmpty())
            dock->setObjectName(QStringLiteral("AdjustmentsLeftDockWidget"));
        dock->resize(290, 359);
        dock->setMinimumSize(QSize(290, 119));
        dock->setMaximumWidth(290);
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dockWidgetContents = new QWidget;
        dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
        verticalLayout_3 = new QVBoxLayout(dockWidgetContents);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        controlPanel = new AdjustmentsControlPanel(dockWidgetContents);
        controlPanel->setObjectName(QStringLiteral("controlPanel"));
        controlPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        verticalLayout->addWidget(controlPanel);
        verticalLayout_3->addLayout(verticalLayout);
        widget = new ShadowWidget(dockWidgetContents);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setFixedHeight(10);
        verticalLayout_3->addWidget(widget);
        widget_2 = new QWidget(dockWidgetContents);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setFixedHeight(75);
        gridLayout = new QGridLayout(widget_2);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setHorizontalSpacing(4);
        gridLayout->setVerticalSpacing(9);
        const QMargins margins = gridLayout->contentsMargins();
        gridLayout->setContentsMargins(0, 0, 0, margins.bottom());
        backPushButton = new QPushButton(widget_2);
        backPushButton->setObjectName(QStringLiteral("backPushButton"));
        backPushButton->setMinimumSize(120, 24);
        backPushButton->setMaximumSize(135, 24);
        gridLayout->addWidget(backPushButton, 0, 0);
        createHDRFilePushButton = new QPushButton(widget_2);
        createHDRFilePushButton->setObjectName(QStringLiteral("createHDRFilePushButton"));
        createHDRFilePushButton->setMinimumSize(140, 24);
        createHDRFilePushButton->setMaximumSize(150, 24);
        gridLayout->addWidget(createHDRFilePushButton, 0, 1);
        processPushButton = new QPushButton(widget_2);
        processPushButton->setObjectName(QStringLiteral("processPushButton"));
        processPushButton->setMinimumHeight(24);
        processPushButton->setMaximumHeight(24);
        gridLayout->addWidget(processPushButton, 1, 0, 1, 2);
        verticalLayout_3->addWidget(widget_2);
        dock->setWidget(dockWidgetContents);
        retranslateUi(dock);
        QMetaObject::connectSlotsByName(dock);
    }

    void retranslateUi(QDockWidget* dock)
    {
        const auto tr = [](char const* text) { return QCoreApplication::translate("AdjustmentsLeftDockWidget", text); };
        dock->setWindowTitle(QString());
        backPushButton->setText(tr("Back"));
        createHDRFilePushButton->setText(tr("Create HDR file"));
        processPushButton->setText(tr("Process"));
    }
};
