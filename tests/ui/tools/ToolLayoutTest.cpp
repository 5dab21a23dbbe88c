// The tools panel's layout: the built-in table, the user's override file and
// where the plug-ins' forms go.
#include "ui/tools/ToolLayout.h"

#include "common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ToolLayout::FormMap;
using ToolLayout::Layout;
using ToolLayout::TabList;

// A form map in the order the panel reads it: tab names ascending, each
// tab's entries newest first, as "tab|position|form".
QStringList layoutEntries(const FormMap& forms)
{
    QStringList out;
    for (auto it = forms.cbegin(); it != forms.cend(); ++it)
        out << QStringLiteral("%1|%2|%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
    return out;
}

QStringList layoutTabs(const TabList& list)
{
    QStringList out;
    for (const auto& tab : list)
        out << QStringLiteral("%1@%2").arg(tab.first).arg(tab.second);
    return out;
}

// A device whose reads fail after `good` bytes, as a file on a failing disk.
class LayoutFailingDevice : public QIODevice
{
public:
    LayoutFailingDevice(QByteArray data, qint64 good) : m_data(std::move(data)), m_good(good) { open(ReadOnly); }
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        if (m_at >= m_good)
            return -1;
        const qint64 n = std::min(size, m_good - m_at);
        memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_good;
    qint64 m_at = 0;
};

TEST(ToolLayoutTest, BuiltInTabsAndFormsFollowTheSmallInterfaceChoice)
{
    const Layout normal = ToolLayout::builtIn(QStringLiteral("/s/tools"), false);
    EXPECT_EQ(layoutTabs(normal.tabs),
              QStringList({"Standard@0", "Color@1", "Tone@2", "Detail@3", "Metadata@4"}));
    const Layout small = ToolLayout::builtIn(QStringLiteral("/s/tools"), true);
    EXPECT_EQ(layoutTabs(small.tabs), QStringList({"Std@0", "Color@1", "Tone@2", "Dtl@3", "Meta@4"}));

    // Newest first within a tab: the table's order reversed per tab.
    EXPECT_EQ(layoutEntries(normal.forms), QStringList({
                                         "Color|4|/s/tools/Advanced/ColorManagement.ui",
                                         "Color|3|/s/tools/Advanced/WhiteBalance.ui",
                                         "Color|2|/s/tools/ColorBalance.ui",
                                         "Color|1|/s/tools/SelectiveColor/SelectiveColorWidget.ui",
                                         "Color|0|/s/tools/Advanced/Curves.ui",
                                         "Detail|6|/s/tools/MirrorInvert.ui",
                                         "Detail|5|/s/tools/Advanced/LensCorrection.ui",
                                         "Detail|4|/s/tools/PerfectlyClearNoise.ui",
                                         "Detail|1|/s/tools/Advanced/RAWNoise.ui",
                                         "Detail|0|/s/tools/Advanced/Sharpen.ui",
                                         "Metadata|2|/s/tools/Keywords/KeywordSets.ui",
                                         "Metadata|1|/s/tools/Keywords.ui",
                                         "Metadata|0|/s/tools/Metadata.ui",
                                         "Standard|2|/s/tools/Presets.ui",
                                         "Standard|1|/s/tools/BasicTools.ui",
                                         "Standard|0|/s/tools/Histogram.ui",
                                         "Tone|0|/s/tools/Advanced/Exposure.ui",
                                     }));
    EXPECT_EQ(small.forms.count(QStringLiteral("Dtl")), 5);
}

struct LayoutCustomCase
{
    const char* name;
    const char* text;
    bool smallUI;
    QStringList tabs;
    QStringList forms; // "%T" stands for the tools folder
    bool inUse;
    QStringList logged; // parts of log lines, "%P" for the file's path
};

TEST(ToolLayoutTest, OverrideFileLinesPlaceFormsOrAreReported)
{
    const QStringList plugin{QStringLiteral("com.example.kit")};
    const LayoutCustomCase cases[] = {
        {"comments and blanks only", "# mine\n\n   \n  # indented comment\n", false, {}, {}, false, {}},
        {"fields trimmed, long name", "Tone, T, Advanced/Exposure.ui\n", false, {"Tone@0"},
         {"Tone|0|%T/Advanced/Exposure.ui"}, true, {}},
        {"short name with small UI", "  Tone ,T ,  Advanced/Exposure.ui  \n", true, {"T@0"},
         {"T|0|%T/Advanced/Exposure.ui"}, true, {}},
        {"tabs in order of first line, forms in line order",
         "B,b,one.ui\nA,a,two.ui\nB,b,three.ui\n", false, {"B@0", "A@1"},
         {"A|0|%T/two.ui", "B|1|%T/three.ui", "B|0|%T/one.ui"}, true, {}},
        {"two commas in a row leave two fields", "Tone,,x.ui\nTone,T,y.ui\n", false, {"Tone@0"},
         {"Tone|0|%T/y.ui"}, true,
         {"Error parsing \"%P\" on line \"Tone,,x.ui\"  - incorrect number of commas"}},
        {"four fields", "a,b,c,d\n", false, {}, {}, false,
         {"Error parsing \"%P\" on line \"a,b,c,d\"  - incorrect number of commas"}},
        {"same form twice: the first keeps its place", "A,a,x.ui\nB,b,x.ui\nA,a,y.ui\n", false, {"A@0"},
         {"A|1|%T/y.ui", "A|0|%T/x.ui"}, true, {"duplicate ui \"%T/x.ui\" found in \"%P\""}},
        {"a plug-in identifier stays as written", "P,p,com.example.kit\nP,p,com.example.other\n", false,
         {"P@0"}, {"P|1|%T/com.example.other", "P|0|com.example.kit"}, true, {}},
        {"names that leave the tools folder", "A,a,../x\nA,a,/etc/passwd\nA,a,sub/../../x.ui\nA,a,ok.ui\n",
         false, {"A@0"}, {"A|0|%T/ok.ui"}, true,
         {"ui file missing: \"../x\"", "ui file missing: \"/etc/passwd\"", "ui file missing: \"sub/../../x.ui\""}},
        {"only bad lines", "x\nA,a\n", false, {}, {}, false,
         {"on line \"x\"  - incorrect number of commas", "on line \"A,a\"  - incorrect number of commas"}},
    };
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString path = QStringLiteral("/home/u/customToolsUI.txt");
    for (const LayoutCustomCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text(c.text);
        QBuffer file(&text);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        testsupport::LogCapture log;
        const ToolLayout::CustomLayout read = ToolLayout::readCustom(file, path, tools.path(), c.smallUI, plugin);
        EXPECT_EQ(layoutTabs(read.layout.tabs), c.tabs);
        QStringList expected;
        for (const QString& form : c.forms)
            expected << QString(form).replace(QLatin1String("%T"), tools.path());
        EXPECT_EQ(layoutEntries(read.layout.forms), expected);
        EXPECT_EQ(read.inUse, c.inUse);
        for (const QString& part : c.logged) {
            const QString line = QString(part).replace(QLatin1String("%P"), path).replace(QLatin1String("%T"), tools.path());
            EXPECT_EQ(log.count(line), 1) << qPrintable(line) << "\n" << qPrintable(log.lines().join('\n'));
        }
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join('\n'));
        }
    }
}

TEST(ToolLayoutTest, AFailedReadDiscardsTheWholeFile)
{
    const QByteArray text("A,a,one.ui\nB,b,two.ui\nC,c,three.ui\n");
    LayoutFailingDevice file(text, text.indexOf("C,c"));
    testsupport::LogCapture log;
    const ToolLayout::CustomLayout read =
        ToolLayout::readCustom(file, QStringLiteral("/u/customToolsUI.txt"), QStringLiteral("/s/tools"), false, {});
    EXPECT_FALSE(read.inUse);
    EXPECT_TRUE(read.layout.tabs.isEmpty());
    EXPECT_TRUE(read.layout.forms.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Fatal Error parsing \"/u/customToolsUI.txt\" near line \"B,b,two.ui\"")), 1)
        << qPrintable(log.lines().join('\n'));
}

ToolLayout::PluginForms layoutPluginForms(const QString& id, int count)
{
    ToolLayout::PluginForms plugin{id, {}};
    for (int i = 0; i < count; ++i)
        plugin.forms << QStringLiteral("%1-%2").arg(id).arg(i);
    return plugin;
}

TEST(ToolLayoutTest, PluginFormsFillTabsOfFive)
{
    // Twelve forms from three plug-ins (one without identifier, ignored).
    Layout layout = ToolLayout::builtIn(QStringLiteral("/s"), false);
    ToolLayout::addPluginForms(layout,
                               {layoutPluginForms("a", 4), layoutPluginForms("", 3), layoutPluginForms("b", 6), layoutPluginForms("c", 2)},
                               false, false);
    EXPECT_EQ(layoutTabs(layout.tabs).mid(5), QStringList({"Plugins 1@6", "Plugins 2@7", "Plugins 3@8"}));
    auto tab = [&](const QString& name) {
        QStringList out;
        for (auto it = layout.forms.find(name); it != layout.forms.end() && it.key() == name; ++it)
            out.prepend(QStringLiteral("%1:%2").arg(it.value().first).arg(it.value().second));
        return out;
    };
    EXPECT_EQ(tab("Plugins 1"), QStringList({"0:a-0", "1:a-1", "2:a-2", "3:a-3", "4:b-0"}));
    EXPECT_EQ(tab("Plugins 2"), QStringList({"1:b-1", "2:b-2", "3:b-3", "4:b-4", "5:b-5"}));
    EXPECT_EQ(tab("Plugins 3"), QStringList({"1:c-0", "2:c-1"}));

    Layout small = ToolLayout::builtIn(QStringLiteral("/s"), true);
    ToolLayout::addPluginForms(small, {layoutPluginForms("a", 1)}, false, true);
    EXPECT_EQ(layoutTabs(small.tabs).last(), QStringLiteral("P1@6"));
}

TEST(ToolLayoutTest, APluginNamedInTheOverrideFileTakesThatPlace)
{
    QByteArray text("Mine,m,first.ui\nMine,m,kit\nMine,m,last.ui\nOther,o,other.ui\n");
    QBuffer file(&text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ToolLayout::CustomLayout read =
        ToolLayout::readCustom(file, QStringLiteral("c.txt"), QStringLiteral("/s"), false, {"kit", "solo"});
    ASSERT_TRUE(read.inUse);
    ToolLayout::addPluginForms(read.layout, {layoutPluginForms("kit", 3), layoutPluginForms("solo", 1)}, true, false);
    QStringList mine;
    for (auto it = read.layout.forms.find("Mine"); it != read.layout.forms.end() && it.key() == "Mine"; ++it)
        mine << QStringLiteral("%1:%2").arg(it.value().first).arg(it.value().second);
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(mine, QStringList({"0:/s/first.ui", "1:kit-0", "2:kit-1", "3:kit-2", "4:/s/last.ui"}));
    // The plug-in the file does not name goes to the plug-in tabs.
    EXPECT_EQ(layoutTabs(read.layout.tabs), QStringList({"Mine@0", "Other@1", "Plugins 1@3"}));
    EXPECT_EQ(layoutEntries(read.layout.forms).filter("Plugins 1"), QStringList({"Plugins 1|0|solo-0"}));

    // A named plug-in without forms leaves nothing in place of its line.
    QByteArray again("Mine,m,kit\nMine,m,x.ui\n");
    QBuffer second(&again);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    read = ToolLayout::readCustom(second, QStringLiteral("c.txt"), QStringLiteral("/s"), false, {"kit"});
    ToolLayout::addPluginForms(read.layout, {layoutPluginForms("kit", 0)}, true, false);
    EXPECT_EQ(layoutEntries(read.layout.forms), QStringList({"Mine|1|/s/x.ui"}));
}

TEST(ToolLayoutTest, WidgetReferencesNameThePluginAndIndex)
{
    EXPECT_EQ(ToolLayout::widgetReference(QStringLiteral("com.x"), 2), QStringLiteral("##widget##||com.x||2"));
}

} // namespace
