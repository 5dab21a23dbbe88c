#include "ui/base/ZandrelStyle.h"

#include "core/state/Globals.h"
#include "ui/base/DummyPaletteEditingWidget.h"
#include "ui/base/GlobalPreferences.h"
#include "ui/base/UiResources.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextStream>
#include <QWidget>

namespace ZandrelStyle {

namespace {

QString sizedSheet(const QString& base)
{
    return base + QStringLiteral("QWidget { font-size: %1px; }\n").arg(smallUIChosen() ? 9 : 11);
}

QString headingFragment()
{
    return QStringLiteral("font: bold %1px;").arg(smallUIChosen() ? 11 : 13);
}

QString toolbarFragment()
{
    return QStringLiteral("font-size: %1px;").arg(smallUIChosen() ? 11 : 13);
}

} // namespace

// Fusion is made for this style alone: the application's own style may be
// anything, and the proxy owns its base.
Style::Style() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

Style* Style::makePlatformStyle()
{
    return new MacStyle;
}

void Style::applyTo(QWidget* widget)
{
    // Style sheets cascade from every ancestor: a copy on a widget whose
    // ancestor already carries the sheet adds nothing but a second set of
    // rules every child is matched against, and a polish of the subtree each
    // time the widget moves.
    const QString sheet = styleSheet();
    bool inherited = false;
    for (const QWidget* each = widget; each && !inherited; each = each->parentWidget())
        inherited = each->styleSheet() == sheet;
    if (!inherited)
        widget->setStyleSheet(sheet);
    widget->setPalette(palette());
    widget->setStyle(this);
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QIcon Style::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Every tool bar and menu bar gives its extension button the arrow when
    // it is made and again at each change of orientation or style, and the
    // base style reads the arrow's picture files anew each time. The arrow
    // follows only the direction of the text.
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    const bool rightToLeft =
        (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    const int key = int(icon) * 2 + (rightToLeft ? 1 : 0);
    auto kept = m_extensionIcons.constFind(key);
    if (kept != m_extensionIcons.constEnd())
        return *kept;
    const QIcon made = QProxyStyle::standardIcon(icon, option, widget);
    m_extensionIcons.insert(key, made);
    return made;
}

int Style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                     QStyleHintReturn* returnData) const
{
    if (hint == SH_EtchDisabledText || hint == SH_DitherDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QString Style::styleSheet()
{
    if (m_styleSheet.isNull()) {
        ensureUiResources();
        QFile file(QStringLiteral(":/stylesheets/stylesheet.css"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream stream(&file);
            m_styleSheet = stream.readAll();
        }
        // Empty but not null: a sheet that cannot be read is not tried again.
        if (m_styleSheet.isNull())
            m_styleSheet = QLatin1String("");
    }
    return m_styleSheet;
}

QPalette Style::palette()
{
    if (!m_paletteLoaded) {
        DummyPaletteEditingWidget form;
        m_palette = form.palette();
        m_paletteLoaded = true;
    }
    return m_palette;
}

QString Style::headingFont() const
{
    return QString();
}

QString Style::toolbarFont() const
{
    return QString();
}

QString MacStyle::styleSheet()
{
    return sizedSheet(Style::styleSheet());
}

QString MacStyle::headingFont() const
{
    return headingFragment();
}

QString MacStyle::toolbarFont() const
{
    return toolbarFragment();
}

QString LinuxStyle::styleSheet()
{
    return sizedSheet(Style::styleSheet());
}

QString LinuxStyle::headingFont() const
{
    return headingFragment();
}

QString LinuxStyle::toolbarFont() const
{
    return toolbarFragment();
}

} // namespace ZandrelStyle
