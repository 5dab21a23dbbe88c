// The batch tray tool bar's form: "Add Photos" and "Refresh" on the left,
// the photo count on the right.
#pragma once

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

class Ui_ThumbnailToolBar
{
public:
    QHBoxLayout* horizontalLayout;
    QPushButton* importImgPushButton;
    QPushButton* refreshPushButton;
    QSpacerItem* horizontalSpacer;
    QLabel* numOfPhotosLabel;

    void setupUi(QWidget* bar)
    {
        if (bar->objectName().isEmpty())
            bar->setObjectName(QStringLiteral("ThumbnailToolBar"));
        bar->resize(509, 35);
        QSizePolicy barPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        bar->setSizePolicy(barPolicy);
        bar->setMinimumHeight(35);
        bar->setMaximumHeight(35);
        horizontalLayout = new QHBoxLayout(bar);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(6, 0, 0, 0);
        const auto button = [bar](char const* name) {
            auto* b = new QPushButton(bar);
            b->setObjectName(QLatin1String(name));
            b->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
            b->setMinimumHeight(26);
            b->setFlat(true);
            return b;
        };
        importImgPushButton = button("importImgPushButton");
        horizontalLayout->addWidget(importImgPushButton);
        refreshPushButton = button("refreshPushButton");
        horizontalLayout->addWidget(refreshPushButton);
        horizontalSpacer = new QSpacerItem(57, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        numOfPhotosLabel = new QLabel(bar);
        numOfPhotosLabel->setObjectName(QStringLiteral("numOfPhotosLabel"));
        numOfPhotosLabel->setMinimumSize(265, 24);
        numOfPhotosLabel->setMaximumHeight(24);
        numOfPhotosLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        numOfPhotosLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        horizontalLayout->addWidget(numOfPhotosLabel);

        retranslateUi(bar);
        QMetaObject::connectSlotsByName(bar);
    }

    void retranslateUi(QWidget* bar)
    {
        bar->setWindowTitle(QCoreApplication::translate("ThumbnailToolBar", "Form"));
        importImgPushButton->setText(QCoreApplication::translate("ThumbnailToolBar", "Add Photos"));
        refreshPushButton->setText(QCoreApplication::translate("ThumbnailToolBar", "Refresh"));
        numOfPhotosLabel->setText(QString());
    }
};
