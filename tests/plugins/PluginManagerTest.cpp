#include "PluginTestSupport.h"

#include "plugins/PluginLibrary.h"
#include "plugins/PluginManager.h"
#include "plugins/api/Plugin_0.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The built-in plug-in as the host sees it; reports through the hub like
// the test libraries.
class FakeBuiltin : public Plugin_0
{
public:
    explicit FakeBuiltin(FakeHub* hub) : m_hub(hub) {}
    int priority() override { return 0; }
    QString name() override { return "TarvelBuiltin"; }
    QString group() override { return "TarvelBuiltin"; }
    bool init(PluginHub_0*, int id, int groupId, QString const& path) override
    {
        m_hub->events.append(QString("init:TarvelBuiltin:%1:%2:%3").arg(id).arg(groupId).arg(path));
        return true;
    }
    bool registerFilters() override
    {
        m_hub->events.append("registerFilters:TarvelBuiltin");
        return true;
    }
    bool registerOptions() override { return true; }
    bool finish() override
    {
        m_hub->events.append("finish:TarvelBuiltin");
        return true;
    }
    PluginDependency* createDependency(QString const&) override { return nullptr; }
    void toolWidgetCreated(QWidget*) override {}
    QStringList toolFiles() override { return {}; }
    QList<QWidget*> toolWidgets() override { return {}; }

private:
    FakeHub* m_hub;
};

bool isMapped(const QString& file)
{
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

class PluginManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders.user = dir.path() + "/user/Plugins (64-bit)";
        folders.systemWide = dir.path() + "/wide/Zandrel/Plugins";
        folders.system = dir.path() + "/system/plugins";
    }

    PluginManager& manager(bool withBuiltin = true)
    {
        PluginManager::Hooks hooks;
        hooks.hub = [this] { return &hub; };
        if (withBuiltin)
            hooks.builtin = [this] { return &builtin; };
        m_manager.reset(new PluginManager(folders, hooks));
        m_manager->init();
        return *m_manager;
    }

    QStringList loadedNames() const
    {
        QStringList names;
        for (PluginLibrary* library : m_manager->libraries())
            names.append(library->plugin()->name());
        return names;
    }

    QTemporaryDir dir;
    PluginManager::Folders folders;
    FakeHub hub;
    FakeBuiltin builtin{&hub};
    std::unique_ptr<PluginManager> m_manager;
};

TEST_F(PluginManagerTest, NoBundlesLoadNothingNotEvenTheBuiltin)
{
    QDir().mkpath(folders.user);
    QDir().mkpath(folders.system + "/NotABundle");
    PluginManager& m = manager();
    EXPECT_TRUE(m.libraries().isEmpty());
    EXPECT_EQ(m.lib("TarvelBuiltin"), nullptr);
    EXPECT_FALSE(m.slowTiles());
    EXPECT_TRUE(hub.events.isEmpty());
}

TEST_F(PluginManagerTest, BuiltinComesFirstAndGroupsTakeTheirFirstLibrarysId)
{
    makeBundle(folders.system, "Beta.qmplugin", "org.beta", "plugin_beta");
    makeBundle(folders.system, "alpha.QMPLUGIN", "org.alpha", "plugin_alpha");
    makeBundle(folders.system, ".Hidden.qmplugin", "org.hidden", "plugin_glow");
    PluginManager& m = manager();
    EXPECT_EQ(loadedNames(), (QStringList{"TarvelBuiltin", "Alpha", "Beta"}));
    const QString alphaPath = QDir(folders.system).absoluteFilePath("alpha.QMPLUGIN");
    EXPECT_EQ(hub.events, (QStringList{"init:TarvelBuiltin:1:1:##builtin##", "init:Alpha:2:2:" + alphaPath,
                                       "init:Beta:3:2:" + QDir(folders.system).absoluteFilePath("Beta.qmplugin")}));
    EXPECT_EQ(m.groupId("Shared"), 2);
    EXPECT_EQ(m.groupName(2), "Shared");
    EXPECT_EQ(m.groupName(1), "TarvelBuiltin");
    EXPECT_EQ(m.groupName(3), QString());
    EXPECT_EQ(m.groupId("shared"), -1);
    EXPECT_EQ(m.libForIdentifier("org.beta"), m.lib("Beta"));
    EXPECT_EQ(m.libForIdentifier(QString()), m.lib("TarvelBuiltin"));
    EXPECT_TRUE(m.slowTiles()); // Alpha and Beta are not white-listed
}

TEST_F(PluginManagerTest, FirstCopyOfANameOrIdentifierWins)
{
    makeBundle(folders.user, "Alpha.qmplugin", "org.alpha.user", "plugin_alpha");
    makeBundle(folders.system, "Alpha.qmplugin", "org.alpha.system", "plugin_alpha");
    makeBundle(folders.system, "Glow.qmplugin", "org.alpha.user", "plugin_glow");
    LogCapture log;
    PluginManager& m = manager(false);
    EXPECT_EQ(loadedNames(), QStringList{"Alpha"});
    EXPECT_EQ(m.lib("Alpha")->path(), QDir(folders.user).absoluteFilePath("Alpha.qmplugin"));
    EXPECT_TRUE(log.contains("A plugin with the same name has already loaded."));
    EXPECT_TRUE(log.contains("Plugin identifier (org.alpha.user) is already in use."));
    EXPECT_TRUE(log.contains("Error loading plugin: " + QDir(folders.system).absoluteFilePath("Glow.qmplugin")));
    EXPECT_FALSE(isMapped(folders.system + "/Glow.qmplugin/lib/plugin_glow.so"));
}

// Refused plug-ins leave no trace in the tables and give their id to the
// next bundle; one whose init() ran stays mapped.
TEST_F(PluginManagerTest, RefusedPluginsLeaveTheTables)
{
    makeBundle(folders.system, "A1.qmplugin", "org.v2", "plugin_v2");
    makeBundle(folders.system, "A2.qmplugin", "org.v4", "plugin_v4");
    makeBundle(folders.system, "A3.qmplugin", "org.refuser", "plugin_initfail");
    makeBundle(folders.system, "A4.qmplugin", "org.silent", "plugin_nofactory");
    makeBundle(folders.system, "A5.qmplugin", "org.nolib", QString(), {{"linuxLibFile", "lib/missing.so"}});
    makeBundle(folders.system, "A6.qmplugin", "org.text", QString(), {{"linuxLibFile", "Info.qmpxml"}});
    makeBundle(folders.system, "A7.qmplugin", "org.glow", "plugin_glow");
    LogCapture log;
    PluginManager& m = manager();
    EXPECT_EQ(loadedNames(), (QStringList{"TarvelBuiltin", "ZandrelGlow"}));
    EXPECT_EQ(m.lib("ZandrelGlow")->libraryId(), 2);
    EXPECT_EQ(m.groupId("Glow"), 2);
    for (const char* name : {"OldKit", "NewKit", "Refuser", "Silent"})
        EXPECT_EQ(m.lib(QString::fromLatin1(name)), nullptr) << name;
    for (const char* group : {"OldKit", "NewKit", "Refuser"})
        EXPECT_EQ(m.groupId(QString::fromLatin1(group)), -1);
    EXPECT_EQ(m.libForIdentifier("org.refuser"), nullptr);
    EXPECT_TRUE(hub.events.contains("init:Refuser:2:2:" + QDir(folders.system).absoluteFilePath("A3.qmplugin")));
    EXPECT_FALSE(m.slowTiles()); // only white-listed plug-ins loaded

    const QString text = log.text();
    EXPECT_TRUE(text.contains("Invalid plugin version number: 2. Plugin must be recompiled against the current SDK."));
    EXPECT_TRUE(text.contains("Invalid plugin version number: 4."));
    EXPECT_TRUE(text.contains("Plugin reported an initialization error."));
    EXPECT_TRUE(text.contains("Plugin library contained no recognizable symbols."));
    EXPECT_TRUE(text.contains("Library file missing: lib/missing.so"));
    EXPECT_TRUE(text.contains("Plugin lib file is not a library: "));
    EXPECT_FALSE(isMapped(folders.system + "/A1.qmplugin/lib/plugin_v2.so"));
    EXPECT_FALSE(isMapped(folders.system + "/A4.qmplugin/lib/plugin_nofactory.so"));
    EXPECT_TRUE(isMapped(folders.system + "/A3.qmplugin/lib/plugin_initfail.so"));
}

TEST_F(PluginManagerTest, StagesComeInPriorityOrderLastLoadedFirstAmongEquals)
{
    makeBundle(folders.user, "A.qmplugin", "org.alpha", "plugin_alpha");
    makeBundle(folders.systemWide, "B.qmplugin", "org.beta", "plugin_beta");
    makeBundle(folders.system, "G.qmplugin", "org.glow", "plugin_glow");
    PluginManager& m = manager();
    EXPECT_EQ(loadedNames(), (QStringList{"TarvelBuiltin", "Alpha", "Beta", "ZandrelGlow"}));
    hub.events.clear();
    m.initializePlugins();
    EXPECT_EQ(hub.events, (QStringList{"registerFilters:TarvelBuiltin", "finish:TarvelBuiltin",
                                       "registerFilters:ZandrelGlow", "finish:ZandrelGlow", "registerFilters:Beta",
                                       "finish:Beta", "registerFilters:Alpha", "finish:Alpha"}));
}

TEST_F(PluginManagerTest, LocaleFilesOfLoadedPlugins)
{
    const QString bundle = makeBundle(folders.user, "A.qmplugin", "org.alpha", "plugin_alpha",
                                      {{"localeFiles", QStringList{"locale/a_de.qm", "locale/a_fr.qm"}}});
    writeFile(bundle + "/locale/a_de.qm");
    writeFile(bundle + "/locale/a_fr.qm");
    PluginManager& m = manager(false);
    EXPECT_EQ(m.localeFiles(), (QStringList{bundle + "/locale/a_de.qm", bundle + "/locale/a_fr.qm"}));
}

} // namespace
