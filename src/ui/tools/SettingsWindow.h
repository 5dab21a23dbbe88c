// The tools panel: the dock on the main window's right that holds the tool
// forms in the tabs of a tool box. It floats as a frameless palette or sits
// docked without a title bar; the main window's menu commands reach it
// through four signals. The class also keeps the list of all panels (the
// controls' edits stop their search for plug-in properties at a panel) and
// the list of tool form files found at start-up.
#pragma once

#include "tasks/assets/AssetRequestor.h"
#include "ui/mainwindow/SettingsFile.h"
#include "ui/tools/ToolLayout.h"

#include <QDockWidget>
#include <QList>
#include <QSize>
#include <QString>

class BString;
class BToolBox;
class QContextMenuEvent;
class QEvent;
class QWheelEvent;

class SettingsWindow : public QDockWidget, public AssetRequestor
{
    Q_OBJECT

public:
    using TabList = ToolLayout::TabList;
    using FormMap = ToolLayout::FormMap;

    // The panel with its tool box and the layout's tabs and forms.
    SettingsWindow(QWidget* parent, const char* name, TabList tabs, FormMap forms,
                   Qt::WindowFlags flags = Qt::WindowFlags());
    // A bare dock: no tool box, not listed among the panels.
    explicit SettingsWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SettingsWindow() override;

    // Adds the tabs, then each form file or plug-in widget of `forms` to
    // its tab; problems are logged and the faulty entry skipped.
    void addTabs(TabList tabs, FormMap forms);

    // Scans "tools/" + `folder` in the support folder for form files into
    // s_tools. Always true.
    static bool init(const QString& folder);
    // Builds the program's one panel from the override file or the
    // built-in layout plus the plug-ins' forms and docks it in the main
    // window.
    static void defaultSetup();

    static SettingsWindow* findByName(const QString& name, bool byTitle);
    static SettingsWindow* findSimilarName(const QString& name, bool byTitle);
    // The first of "Tools", "Tools 1", "Tools 2", ... no panel is titled.
    static void makeToolsName(BString& name);
    void setupToolTips();
    void enableDocking() {}

    BToolBox* toolBox() const { return m_toolBox; }
    QObject* lastWidget() const { return m_lastWidget; }
    QString toolName() const { return m_toolName; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Every panel with a tool box, in order of construction.
    static QList<SettingsWindow*> s_settingsWindows;
    // The tool form files of the support folder, in scan order.
    static QList<SettingsFile> s_tools;

public slots:
    void dockLocationChanged(Qt::DockWidgetArea area);
    void childResized();
    void topLevelChanged(bool floating);
    void restoreDefaultPosition();
    void askedToFloat();
    void askedToShowHideFloating();
    void askedToBeVisible();
    void minimize();
    void maximize();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void wireCurvesForm(QWidget* form);

    BToolBox* m_toolBox = nullptr;
    QObject* m_lastWidget = nullptr;
    QString m_toolName;
    Qt::WindowFlags m_dockedFlags;
};
