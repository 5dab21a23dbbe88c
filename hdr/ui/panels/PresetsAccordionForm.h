// The presets accordion's form: the title row (toggle, save, options) over
// the presets view.
#pragma once

#include "ui/panels/PresetsAccordion.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

class Ui_PresetsAccordion
{
public:
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QToolButton* accordionToolButton;
    QPushButton* savePushButton;
    QPushButton* optPushButton;
    PresetsView* accordionGraphicsView;

    void setupUi(QWidget* accordion)
    {
        if (accordion->objectName().isEmpty())
            accordion->setObjectName(QStringLiteral("PresetsAccordion"));
        accordion->resize(255, 355);
        accordion->setMinimumSize(QSize(220, 24));
        accordion->setMaximumSize(QSize(255, 65535));
        verticalLayout = new QVBoxLayout(accordion);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        const QMargins defaults = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(defaults.left(), 3, defaults.right(), 3);
        accordionToolButton = new QToolButton(accordion);
        accordionToolButton->setObjectName(QStringLiteral("accordionToolButton"));
        accordionToolButton->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
        accordionToolButton->setCheckable(true);
        accordionToolButton->setChecked(true);
        accordionToolButton->setPopupMode(QToolButton::InstantPopup);
        accordionToolButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        accordionToolButton->setArrowType(Qt::DownArrow);
        horizontalLayout->addWidget(accordionToolButton);
        savePushButton = newSquareButton(accordion, QStringLiteral("savePushButton"));
        horizontalLayout->addWidget(savePushButton);
        optPushButton = newSquareButton(accordion, QStringLiteral("optPushButton"));
        horizontalLayout->addWidget(optPushButton);
        verticalLayout->addLayout(horizontalLayout);
        accordionGraphicsView = new PresetsView(accordion);
        accordionGraphicsView->setObjectName(QStringLiteral("accordionGraphicsView"));
        accordionGraphicsView->setStyleSheet(QString());
        accordionGraphicsView->setBackgroundBrush(QBrush(Qt::NoBrush));
        accordionGraphicsView->setForegroundBrush(QBrush(Qt::NoBrush));
        verticalLayout->addWidget(accordionGraphicsView);
        retranslateUi(accordion);
        QMetaObject::connectSlotsByName(accordion);
    }

    void retranslateUi(QWidget* accordion)
    {
        accordion->setWindowTitle(QCoreApplication::translate("PresetsAccordion", "Form"));
        accordionToolButton->setText(QCoreApplication::translate("PresetsAccordion", "Presets"));
        optPushButton->setToolTip(QCoreApplication::translate("PresetsAccordion", "Preset Options"));
    }

private:
    static QPushButton* newSquareButton(QWidget* parent, QString const& name)
    {
        auto* button = new QPushButton(parent);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        button->setFixedSize(20, 20);
        button->setIconSize(QSize(20, 20));
        button->setFlat(true);
        return button;
    }
};
