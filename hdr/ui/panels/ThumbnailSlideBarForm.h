// The slide bar's form: the button column before the slide view.
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class Ui_ThumbnailSlideBar
{
public:
    QHBoxLayout* horizontalLayout;
    QWidget* widget;
    QVBoxLayout* verticalLayout;
    QPushButton* importThumbnailPushButton;
    QPushButton* removeThumbnailPushButton;

    void setupUi(QWidget* bar)
    {
        bar->setObjectName(QStringLiteral("ThumbnailSlideBar"));
        bar->resize(400, 100);
        bar->setMinimumHeight(98);
        bar->setMaximumHeight(100);
        horizontalLayout = new QHBoxLayout(bar);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(bar);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        widget->setMinimumSize(36, 98);
        widget->setMaximumSize(36, 98);
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(3, 0, 0, 0);
        importThumbnailPushButton = new QPushButton(widget);
        importThumbnailPushButton->setObjectName(QStringLiteral("importThumbnailPushButton"));
        importThumbnailPushButton->setEnabled(true);
        importThumbnailPushButton->setFixedSize(26, 26);
        importThumbnailPushButton->setFlat(true);
        verticalLayout->addWidget(importThumbnailPushButton);
        removeThumbnailPushButton = new QPushButton(widget);
        removeThumbnailPushButton->setObjectName(QStringLiteral("removeThumbnailPushButton"));
        removeThumbnailPushButton->setEnabled(false);
        removeThumbnailPushButton->setFixedSize(26, 26);
        removeThumbnailPushButton->setFlat(true);
        verticalLayout->addWidget(removeThumbnailPushButton);
        horizontalLayout->addWidget(widget);
        retranslateUi(bar);
    }

    void retranslateUi(QWidget* bar)
    {
        bar->setWindowTitle(QCoreApplication::translate("ThumbnailSlideBar", "Form"));
        importThumbnailPushButton->setToolTip(QCoreApplication::translate("ThumbnailSlideBar", "Add Photos"));
        importThumbnailPushButton->setText(QString());
        removeThumbnailPushButton->setToolTip(QCoreApplication::translate("ThumbnailSlideBar", "Remove Photos"));
        removeThumbnailPushButton->setText(QString());
    }
};
