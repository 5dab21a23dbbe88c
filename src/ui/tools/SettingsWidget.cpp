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

void SettingsWidget::slotResetLensProfile()
{
    if (SettingsReceiver* r = receiver())
        r->slotResetLensProfile(sender());
}

void SettingsWidget::slotBrowseForNinjaProfile()
{
    if (SettingsReceiver* r = receiver())
        r->slotBrowseForNinjaProfile(sender());
}

void SettingsWidget::slotGenerateNinjaProfile()
{
    if (SettingsReceiver* r = receiver())
        r->slotGenerateNinjaProfile(sender());
}

void SettingsWidget::slotUncalibratedLens(QString link)
{
    if (SettingsReceiver* r = receiver())
        r->slotUncalibratedLens(link);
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
