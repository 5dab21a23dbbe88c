#include "ui/tools/ToolLayout.h"

#include "core/files/ConfinedPath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>

namespace ToolLayout {

namespace {

QString quotedForLog(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

struct BuiltInTab
{
    const char* longName;
    const char* shortName;
};

// In tab-position order.
const BuiltInTab kBuiltInTabs[] = {
    {QT_TRANSLATE_NOOP("SettingsWindow", "Standard"), QT_TRANSLATE_NOOP("SettingsWindow", "Std")},
    {QT_TRANSLATE_NOOP("SettingsWindow", "Color"), QT_TRANSLATE_NOOP("SettingsWindow", "Color")},
    {QT_TRANSLATE_NOOP("SettingsWindow", "Tone"), QT_TRANSLATE_NOOP("SettingsWindow", "Tone")},
    {QT_TRANSLATE_NOOP("SettingsWindow", "Detail"), QT_TRANSLATE_NOOP("SettingsWindow", "Dtl")},
    {QT_TRANSLATE_NOOP("SettingsWindow", "Metadata"), QT_TRANSLATE_NOOP("SettingsWindow", "Meta")},
};

struct BuiltInForm
{
    int tab;
    int position;
    const char* file;
};

// The Detail tab leaves positions 2 and 3 free.
const BuiltInForm kBuiltInForms[] = {
    {0, 0, "Histogram.ui"},
    {0, 1, "BasicTools.ui"},
    {0, 2, "Presets.ui"},
    {1, 0, "Advanced/Curves.ui"},
    {1, 1, "SelectiveColor/SelectiveColorWidget.ui"},
    {1, 2, "ColorBalance.ui"},
    {1, 3, "Advanced/WhiteBalance.ui"},
    {1, 4, "Advanced/ColorManagement.ui"},
    {2, 0, "Advanced/Exposure.ui"},
    {3, 0, "Advanced/Sharpen.ui"},
    {3, 1, "Advanced/RAWNoise.ui"},
    {3, 4, "PerfectlyClearNoise.ui"},
    {3, 5, "Advanced/LensCorrection.ui"},
    {3, 6, "MirrorInvert.ui"},
    {4, 0, "Metadata.ui"},
    {4, 1, "Keywords.ui"},
    {4, 2, "Keywords/KeywordSets.ui"},
};

QString builtInTabName(const BuiltInTab& tab, bool smallUI)
{
    return QCoreApplication::translate("SettingsWindow", smallUI ? tab.shortName : tab.longName);
}

bool formMapHolds(const FormMap& forms, const QString& form)
{
    for (auto it = forms.cbegin(); it != forms.cend(); ++it) {
        if (it.value().second == form)
            return true;
    }
    return false;
}

bool tabListHolds(const TabList& tabs, const QString& name)
{
    for (const auto& tab : tabs) {
        if (tab.first == name)
            return true;
    }
    return false;
}

} // namespace

QString customFileName()
{
    return QStringLiteral("customToolsUI.txt");
}

Layout builtIn(const QString& toolsFolder, bool smallUI)
{
    Layout layout;
    int position = 0;
    for (const BuiltInTab& tab : kBuiltInTabs)
        layout.tabs.append({builtInTabName(tab, smallUI), position++});
    for (const BuiltInForm& form : kBuiltInForms) {
        layout.forms.insert(builtInTabName(kBuiltInTabs[form.tab], smallUI),
                            {form.position, toolsFolder + QLatin1Char('/') + QString::fromLatin1(form.file)});
    }
    return layout;
}

CustomLayout readCustom(QIODevice& file, const QString& path, const QString& toolsFolder, bool smallUI,
                        const QStringList& pluginIds)
{
    CustomLayout result;
    Layout& layout = result.layout;
    // Every name a line gives is joined below the tools folder; one that
    // climbs out of it (or is absolute) names no tool form.
    const tarvel::ConfinedFolder tools(toolsFolder);
    QString lastLine;
    bool placed = false;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        // A line always brings at least its end: nothing read before the
        // end of the file means the read failed, and the whole file counts
        // as unusable.
        if (raw.isEmpty()) {
            qDebug().noquote() << "Fatal Error parsing" << quotedForLog(path) << "near line" << quotedForLog(lastLine);
            return CustomLayout();
        }
        const QString line = QString::fromUtf8(raw).trimmed();
        lastLine = line;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList fields = line.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() != 3) {
            qDebug().noquote() << "Error parsing" << quotedForLog(path) << "on line" << quotedForLog(line)
                               << " - incorrect number of commas";
            continue;
        }
        for (QString& field : fields)
            field = field.trimmed();
        const QString tab = smallUI ? fields.at(1) : fields.at(0);
        QString form = fields.at(2);
        if (!pluginIds.contains(form)) {
            const QString joined = tools.join(form);
            if (joined.isEmpty()) {
                qDebug().noquote() << "SettingsWindow::defaultSetup() - ui file missing:" << quotedForLog(form);
                continue;
            }
            form = joined;
        }
        if (formMapHolds(layout.forms, form)) {
            qDebug().noquote() << "duplicate ui" << quotedForLog(form) << "found in" << quotedForLog(path);
            continue;
        }
        if (!tabListHolds(layout.tabs, tab))
            layout.tabs.append({tab, layout.tabs.size()});
        layout.forms.insert(tab, {layout.forms.count(tab), form});
        placed = true;
    }
    result.inUse = placed;
    return result;
}

QString widgetReference(const QString& identifier, int index)
{
    return QStringLiteral("##widget##||%1||%2").arg(identifier).arg(index);
}

void addPluginForms(Layout& layout, const QList<PluginForms>& plugins, bool customInUse, bool smallUI)
{
    const QString prefix = smallUI ? QCoreApplication::translate("SettingsWindow", "P")
                                   : QCoreApplication::translate("SettingsWindow", "Plugins ");
    const int builtInTabs = layout.tabs.size();
    int tabNumber = 1;
    int position = 0;
    int lastTabAdded = 0;
    for (const PluginForms& plugin : plugins) {
        if (plugin.identifier.isEmpty())
            continue;
        FormMap::iterator placeholder = layout.forms.end();
        if (customInUse) {
            for (auto it = layout.forms.begin(); it != layout.forms.end(); ++it) {
                if (it.value().second == plugin.identifier) {
                    placeholder = it;
                    break;
                }
            }
        }
        if (placeholder != layout.forms.end()) {
            const QString tab = placeholder.key();
            const int at = placeholder.value().first;
            layout.forms.erase(placeholder);
            const int count = plugin.forms.size();
            // Later forms of the tab move back so the file's order holds.
            if (count >= 2) {
                for (auto it = layout.forms.find(tab); it != layout.forms.end() && it.key() == tab; ++it) {
                    if (it.value().first > at)
                        it.value().first += count - 1;
                }
            }
            for (int i = 0; i < count; ++i)
                layout.forms.insert(tab, {at + i, plugin.forms.at(i)});
            continue;
        }
        for (const QString& form : plugin.forms) {
            const QString tab = prefix + QString::number(tabNumber);
            if (tabNumber != lastTabAdded) {
                layout.tabs.append({tab, builtInTabs + tabNumber});
                lastTabAdded = tabNumber;
            }
            layout.forms.insert(tab, {position, form});
            if (layout.forms.count(tab) % 5 == 0) {
                ++tabNumber;
                position = 1;
            } else {
                ++position;
            }
        }
    }
}

} // namespace ToolLayout
