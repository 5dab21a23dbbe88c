// The program's dark look: one style object serves a style sheet, a fixed
// palette and two CSS font fragments. It is not the application's style;
// each widget that wants the look calls applyTo() on itself. Start-up makes
// the one object with makePlatformStyle() and keeps it in `globals->style`.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QString>

namespace ZandrelStyle {

// Fusion with etched and dithered disabled text switched off; metrics and
// every other hint are Fusion's. The sheet is read once from the resources
// (an unreadable sheet reads as empty, once), the palette once from its form.
class Style : public QProxyStyle
{
    Q_OBJECT

public:
    Style();

    // A new platform style; the caller owns it.
    static Style* makePlatformStyle();

    // Style sheet, then palette, then this style, on `widget`.
    void applyTo(QWidget* widget);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    // The tool-bar extension arrows come from the first request for each
    // direction; every other icon from the base style.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    virtual QString styleSheet();
    virtual QPalette palette();
    // CSS declarations (not fonts) for headings and tool-bar text.
    virtual QString headingFont() const;
    virtual QString toolbarFont() const;

private:
    QString m_styleSheet;
    QPalette m_palette;
    bool m_paletteLoaded = false;
    mutable QHash<int, QIcon> m_extensionIcons;
};

// Appends the font-size rule to the sheet and gives sized font fragments,
// all following the small-interface preference at the time of the call.
class MacStyle : public Style
{
    Q_OBJECT

public:
    QString styleSheet() override;
    QString headingFont() const override;
    QString toolbarFont() const override;
};

class LinuxStyle : public Style
{
    Q_OBJECT

public:
    QString styleSheet() override;
    QString headingFont() const override;
    QString toolbarFont() const override;
};

// The plain sheet and empty font fragments.
class WindowsStyle : public Style
{
    Q_OBJECT
};

} // namespace ZandrelStyle
