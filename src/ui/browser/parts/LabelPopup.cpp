#include "ui/browser/parts/LabelPopup.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/base/ZandrelStyle.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

const char* const kLabelPopupIcons[6] = {"/images/action-nolabel.svg", "/images/action-red.svg",
                                         "/images/action-yellow.svg",  "/images/action-green.svg",
                                         "/images/action-blue.svg",    "/images/action-purple.svg"};

} // namespace

QString LabelPopup::labelName(int value)
{
    switch (value) {
    case 1:
        return tr("Red");
    case 2:
        return tr("Yellow");
    case 3:
        return tr("Green");
    case 4:
        return tr("Blue");
    case 5:
        return tr("Purple");
    default:
        return tr("None");
    }
}

LabelPopup::LabelPopup(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    hide();
    if (globals && globals->style)
        globals->style->applyTo(this);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(44, 44, 44));
    setPalette(look);
    setAutoFillBackground(true);
    const QString support = globals ? globals->systemHome.toQString() : QString();
    for (int i = 0; i < 6; ++i) {
        m_icons[size_t(i)] = new QIcon(support + QLatin1String(kLabelPopupIcons[i]));
        auto* button = new QToolButton(this);
        layout->addWidget(button);
        auto* action = new QAction(*m_icons[size_t(i)], labelName(i), this);
        action->setData(i);
        action->setToolTip(tr("Label: %1").arg(labelName(i)));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->resize(20, 15);
        connect(button, &QToolButton::triggered, this, &LabelPopup::triggered);
        m_buttons[size_t(i)] = button;
    }
    setLayout(layout);
}

LabelPopup::~LabelPopup()
{
    for (QIcon* icon : m_icons)
        delete icon;
    for (QToolButton* button : m_buttons)
        delete button;
}

void LabelPopup::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    hide();
}

void LabelPopup::triggered(QAction* action)
{
    if (m_target == DbID()) {
        qDebug() << "Label popup triggered with no target";
        return;
    }
    hide();
    const int value = std::min(5, action->data().toInt());
    auto settings = std::make_unique<Settings>(true);
    settings->layerByID(Settings::kBaseLayerId)->options->setInt(QStringLiteral("label"), 0, value);
    QList<DbID> versions{m_target};
    const QString text = tr("Set Label: ") + labelName(value);
    // The command copies the settings.
    Commander::instance()->push(new BulkSettingsChangedCmd(versions, settings.get(), text, QString()));
}
