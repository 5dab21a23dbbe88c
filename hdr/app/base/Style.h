// Style sheets of the shell (resources under ":/resources/style/"), the
// application style, and the frameless pieces the step windows build.
#pragma once

#include <QProxyStyle>
#include <QString>

class QDockWidget;
class QMainWindow;
class QWidget;

class Style
{
public:
    static const QString DEFAULT_STYLE_SHEET_PATH;
    // Sets the sheet at `path` on `widget`; an unreadable path changes nothing.
    static void applyStyleSheet(QWidget* widget, QString const& path);
};

// Fusion, with combo boxes that open a plain list.
class HDRProxyStyle : public QProxyStyle
{
public:
    HDRProxyStyle();
    int styleHint(StyleHint hint, QStyleOption const* option = nullptr, QWidget const* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

class UIUtils
{
public:
    // A dock widget that cannot be moved, floated or closed, without title.
    static QDockWidget* createCustomizedDockWidget(QWidget* parent);
    // A main window whose bottom-left corner belongs to the left dock area.
    static QMainWindow* createCustomizedMainWindow(QWidget* parent, Qt::WindowFlags flags);
};
