// The batch window's right dock: the control panel over Cancel and Process,
// which give way to Stop while anything is processed.
#pragma once

#include "ui/panels/BatchProcessControlPanel.h"
#include "ui/widgets/controls/ShadowWidget.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

class Ui_BatchProcessRightDockWidget
{
public:
    QWidget* dockWidgetContents;
    QVBoxLayout* verticalLayout;
    BatchProcessControlPanel* controlPanel;
    ShadowWidget* shadowWidget;
    QStackedWidget* stackedWidget;
    QWidget* process;
    QHBoxLayout* horizontalLayout;
    QPushButton* cancelPushButton;
    QPushButton* processButton;
    QWidget* stop;
    QHBoxLayout* horizontalLayout_2;
    QSpacerItem* horizontalSpacer;
    QPushButton* stopPushButton;

    void setupUi(QDockWidget* dock)
    {
        if (dock->objectName().isEmpty())
            dock->setObjectName(QStringLiteral("BatchProcessRightDockWidget"));
        dock->resize(290, 600);
        dock->setMinimumSize(290, 94);
        dock->setMaximumWidth(290);
        dockWidgetContents = new QWidget;
        dockWidgetContents->setObjectName(QStringLiteral("dockWidgetContents"));
        dockWidgetContents->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
        verticalLayout = new QVBoxLayout(dockWidgetContents);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(3);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        controlPanel = new BatchProcessControlPanel(dockWidgetContents);
        controlPanel->setObjectName(QStringLiteral("controlPanel"));
        controlPanel->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
        verticalLayout->addWidget(controlPanel);
        shadowWidget = new ShadowWidget(dockWidgetContents);
        shadowWidget->setObjectName(QStringLiteral("shadowWidget"));
        shadowWidget->setMinimumHeight(10);
        shadowWidget->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum));
        verticalLayout->addWidget(shadowWidget);
        stackedWidget = new QStackedWidget(dockWidgetContents);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        stackedWidget->setFixedHeight(40);

        process = new QWidget;
        process->setObjectName(QStringLiteral("process"));
        horizontalLayout = new QHBoxLayout(process);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        {
            const QMargins m = horizontalLayout->contentsMargins();
            horizontalLayout->setContentsMargins(m.left(), 0, m.right(), 9);
        }
        cancelPushButton = new QPushButton(process);
        cancelPushButton->setObjectName(QStringLiteral("cancelPushButton"));
        cancelPushButton->setFixedSize(130, 23);
        horizontalLayout->addWidget(cancelPushButton);
        processButton = new QPushButton(process);
        processButton->setObjectName(QStringLiteral("processButton"));
        processButton->setFixedSize(130, 23);
        horizontalLayout->addWidget(processButton);
        stackedWidget->addWidget(process);

        stop = new QWidget;
        stop->setObjectName(QStringLiteral("stop"));
        horizontalLayout_2 = new QHBoxLayout(stop);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        {
            const QMargins m = horizontalLayout_2->contentsMargins();
            horizontalLayout_2->setContentsMargins(m.left(), 0, m.right(), m.bottom());
        }
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer);
        stopPushButton = new QPushButton(stop);
        stopPushButton->setObjectName(QStringLiteral("stopPushButton"));
        stopPushButton->setFixedSize(130, 23);
        horizontalLayout_2->addWidget(stopPushButton);
        stackedWidget->addWidget(stop);
        verticalLayout->addWidget(stackedWidget);
        dock->setWidget(dockWidgetContents);

        retranslateUi(dock);
        stackedWidget->setCurrentIndex(0);
        QMetaObject::connectSlotsByName(dock);
    }

    void retranslateUi(QDockWidget* dock)
    {
        const auto tr = [](char const* text) {
            return QCoreApplication::translate("BatchProcessRightDockWidget", text);
        };
        dock->setWindowTitle(tr("DockWidget"));
        cancelPushButton->setText(tr("Cancel"));
        processButton->setText(tr("Process"));
        stopPushButton->setText(tr("Stop"));
    }
};
