#include "ui/tools/SettingsWidget.h"

#include "core/state/Globals.h"
#include "ui/tools/SettingsForm.h"
#include "ui/tools/SettingsReceiver.h"

#include <QIcon>
#include <QPixmap>
#include <QStyle>

SettingsWidget::SettingsWidget(QWidget* parent) : QWidget(parent) {}

SettingsReceiver* SettingsWidget::receiver() const
{
    auto* form = qobject_cast<SettingsForm*>(parentWidget());
    return form ? form->receiver() : nullptr;
}

void SettingsWidget::setOption(int i)
{
    if (SettingsReceiver* r = receiver())
        r->setOption(i, sender(), false);
}

void SettingsWidget::setOption(QString s)
{
    if (SettingsReceiver* r = receiver())
        r->setOption(s, sender(), false);
}

void SettingsWidget::setOption(bool b)
{
    if (SettingsReceiver* r = receiver())
        r->setOption(b, sender(), false);
}

void SettingsWidget::setOption(QColor c)
{
    if (SettingsReceiver* r = receiver())
        r->setOption(c, sender(), false);
}

void SettingsWidget::clearOption()
{
    if (SettingsReceiver* r = receiver())
        r->clearOption(sender());
}

void SettingsWidget::buttonClick()
{
    if (SettingsReceiver* r = receiver())
        r->buttonClick(sender());
}

void SettingsWidget::buttonClickWhite()
{
    if (SettingsReceiver* r = receiver())
        r->buttonClickWhite(sender());
}

void SettingsWidget::slotPickProfile()
{
    if (SettingsReceiver* r = receiver())
        r->slotPickProfile(sender());
}

// The lens-correction and noise-profile slots of the receiver come with
// those forms; until then these relays have nothing to reach.
void SettingsWidget::slotResetLensProfile() {}

void SettingsWidget::slotBrowseForNinjaProfile() {}

void SettingsWidget::slotGenerateNinjaProfile() {}

void SettingsWidget::slotUncalibratedLens(QString link)
{
    Q_UNUSED(link);
}

ButtonWidget::ButtonWidget(QWidget* parent, const char* name, Qt::WindowFlags flags) : QToolButton(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (flags)
        setWindowFlags(windowFlags() | flags);
    const QString path = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/clickwhite.svg");
    QIcon icon;
    icon.addPixmap(QPixmap(path), QIcon::Normal, QIcon::Off);
    setIcon(icon);
    const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
    setIconSize(QSize(small, small));
}

void ButtonWidget::buttonClickWhite() {}
