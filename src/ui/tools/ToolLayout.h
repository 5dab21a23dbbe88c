// Which tool forms the tools panel shows, in which tabs and in which order:
// the built-in table, the user's override file "customToolsUI.txt" and the
// plug-ins' forms. Pure functions over their inputs, so every rule of the
// layout can be checked without a panel, a plug-in or a file on disk.
#pragma once

#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QString>
#include <QStringList>

class QIODevice;

namespace ToolLayout {

// (tab name, tab position) in the order the tabs are added.
using TabList = QList<QPair<QString, int>>;
// Tab name -> (form position, form path or plug-in widget reference).
using FormMap = QMultiMap<QString, QPair<int, QString>>;

struct Layout
{
    TabList tabs;
    FormMap forms;
};

// The name of the override file in the user data folder.
QString customFileName();

// The five built-in tabs and their forms below `toolsFolder`.
Layout builtIn(const QString& toolsFolder, bool smallUI);

struct CustomLayout
{
    Layout layout;
    // At least one form was placed and reading did not fail.
    bool inUse = false;
};

// Reads the override file's lines from `file` (opened for reading; `path`
// names it in the log). A form field that is one of `pluginIds` stays as it
// is; any other becomes a path inside `toolsFolder`. A name that would
// leave that folder is logged and skipped.
CustomLayout readCustom(QIODevice& file, const QString& path, const QString& toolsFolder, bool smallUI,
                        const QStringList& pluginIds);

// One loaded plug-in's forms: its bundle's form files, the files it hands
// the host, then one "##widget##" reference per tool widget.
struct PluginForms
{
    QString identifier;
    QStringList forms;
};

// "##widget##||<identifier>||<index>"
QString widgetReference(const QString& identifier, int index);

// Places the plug-ins' forms: where the override file (when in use) names a
// plug-in, its forms take that entry's place; all others fill plug-in tabs
// of five forms each.
void addPluginForms(Layout& layout, const QList<PluginForms>& plugins, bool customInUse, bool smallUI);

} // namespace ToolLayout
