#include "PluginTestSupport.h"

#include "plugins/PluginLibrary.h"
#include "plugins/PluginManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray libraryBytes(const QString& target)
{
    QFile file(testPluginFile(target));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PluginInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders.user = dir.path() + "/user/Plugins (64-bit)";
        hooks.restart = [this] { ++restarts; };
        hooks.unzipLimits.maxEntryBytes = 4 << 20;
    }

    PluginManager& manager()
    {
        if (!m_manager)
            m_manager.reset(new PluginManager(folders, hooks));
        return *m_manager;
    }

    // A plug-in archive holding the bundle `bundle` with the Alpha library.
    QString pluginArchive(const QString& bundle, QMap<QString, QVariant> properties, QList<ZipEntry> extra = {})
    {
        if (!properties.contains("name"))
            properties.insert("name", "Alpha");
        if (!properties.contains("identifier"))
            properties.insert("identifier", "org.alpha");
        if (!properties.contains("linuxLibFile"))
            properties.insert("linuxLibFile", "lib/alpha.so");
        QList<ZipEntry> entries{{bundle + "/Info.qmpxml", manifestText(properties)},
                                {bundle + "/lib/alpha.so", libraryBytes("plugin_alpha")}};
        entries += extra;
        const QString path = dir.path() + QString("/p%1.qmzplug").arg(++m_count);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }

    QString target(const QString& bundle = "Alpha.qmplugin") const { return folders.user + '/' + bundle; }

    QStringList treeOf(const QString& folder) const
    {
        QStringList files;
        const QDir base(folder);
        std::function<void(const QString&)> walk = [&](const QString& path) {
            for (const QFileInfo& info :
                 QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
                files.append(base.relativeFilePath(info.filePath()));
                if (info.isDir() && !info.isSymLink())
                    walk(info.filePath());
            }
        };
        walk(folder);
        return files;
    }

    QTemporaryDir dir;
    PluginManager::Folders folders;
    PluginManager::Hooks hooks;
    int restarts = 0;
    int m_count = 0;
    std::unique_ptr<PluginManager> m_manager;
};

// Each broken archive ends in the error message with its reason; nothing is
// asked or written.
TEST_F(PluginInstallTest, BrokenArchivesReportTheirReason)
{
    writeFile(dir.path() + "/junk.qmzplug", "not a zip");
    QString deep = dir.path() + "/deep.qmzplug";
    writeZip(deep, {{"Outer/Alpha.qmplugin/Info.qmpxml", manifestText({{"name", "A"}, {"linuxLibFile", "a.so"}})}});
    QString plain = dir.path() + "/plain.qmzplug";
    writeZip(plain, {{"Alpha/Info.qmpxml", manifestText({{"name", "A"}, {"linuxLibFile", "a.so"}})}});
    QString none = dir.path() + "/none.qmzplug";
    writeZip(none, {{"Alpha.qmplugin/readme.txt", "hi"}});
    QString big = dir.path() + "/big.qmzplug";
    writeZip(big, {{"Alpha.qmplugin/Info.qmpxml", QByteArray((1 << 20) + 10, ' ')}});
    // A few hundred bytes that unpack to a manifest nested 30,000 deep: a
    // tree parser recursing once per level runs out of stack on it.
    QString nested = dir.path() + "/nested.qmzplug";
    writeZip(nested, {{"Alpha.qmplugin/Info.qmpxml", QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000)}});
    EXPECT_LT(QFileInfo(nested).size(), 1024);

    const QList<QPair<QString, QString>> cases{
        {dir.path() + "/missing.qmzplug", "Error opening plugin archive: -1000"},
        {dir.path() + "/junk.qmzplug", "Error opening plugin archive: -"},
        {pluginArchive("", {}), "Plugin was not packaged properly as a bundle."},
        {deep, "Plugin was not packaged properly as a bundle."},
        {plain, "Plugin was not packaged properly as a bundle."},
        {none, "The selected plugin is not supported on this platform."},
        {big, "Error reading plugin manifest file from archive."},
        {nested, "Error reading plugin manifest file from archive."},
        {pluginArchive("Alpha.qmplugin", {{"linuxLibFile", ""}}),
         "The selected plugin is not supported on this platform."},
        {pluginArchive("Alpha.qmplugin", {{"sdkVersion", 7}, {"website", "https://alpha.example"}}),
         "Plugin was packaged with an unsupported SDK: 7. The plugin should be built and packaged with the current "
         "SDK."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        ScriptedPrompt prompt;
        prompt.answers = {true, true};
        manager().installPlugin(c.first);
        EXPECT_TRUE(prompt.questions.isEmpty());
        ASSERT_EQ(prompt.messages.size(), 1);
        EXPECT_TRUE(prompt.messages.first().startsWith("There was an error installing the plugin:|" + c.first +
                                                       "\n\n" + c.second))
            << prompt.messages.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(folders.user));
    }
    ScriptedPrompt prompt;
    manager().installPlugin(cases.last().first);
    EXPECT_TRUE(prompt.messages.first().endsWith("Please contact the plugin author (https://alpha.example)."));
}

TEST_F(PluginInstallTest, NewPluginIsConfirmedUnpackedAndLoadsAfterRestart)
{
    const QString archive = pluginArchive("Alpha.qmplugin", {{"author", "Ann"}},
                                          {{"Stray/evil.txt", "outside the bundle"}, {"top.txt", "top"}});
    {
        ScriptedPrompt prompt;
        prompt.answers = {false};
        manager().installPlugin(archive);
        ASSERT_EQ(prompt.questions.size(), 1);
        const UserPrompt::Question& q = prompt.questions.first();
        EXPECT_EQ(q.title, "Install plugin: Alpha?");
        EXPECT_EQ(q.warningKey, "plugin.install.install");
        EXPECT_EQ(q.acceptLabel, "Install");
        EXPECT_FALSE(q.suppressible); // installing code is always confirmed
        EXPECT_EQ(q.text, "Name:\tAlpha\nAuthor:\tAnn\nVersion:\t1.0.0\n");
        EXPECT_FALSE(QFileInfo::exists(folders.user));
    }
    {
        ScriptedPrompt prompt;
        prompt.answers = {true, true}; // install, restart later
        manager().installPlugin(archive);
        EXPECT_EQ(prompt.titles(), (QStringList{"Install plugin: Alpha?", "Plugin Successfully Installed"}));
        const UserPrompt::Question& done = prompt.questions.last();
        EXPECT_EQ(done.text, "Plugin \"Alpha\" was successfully installed.\n\nRestart the application to apply the "
                             "plugin changes. Restart now?");
        EXPECT_EQ(done.acceptLabel, "Restart Later");
        EXPECT_EQ(done.cancelLabel, "Restart Now");
        EXPECT_EQ(restarts, 0);
        EXPECT_TRUE(prompt.messages.isEmpty());
    }
    EXPECT_EQ(treeOf(folders.user), (QStringList{"Alpha.qmplugin", "Alpha.qmplugin/Info.qmpxml",
                                                 "Alpha.qmplugin/lib", "Alpha.qmplugin/lib/alpha.so"}));

    PluginManager loaded(folders, PluginManager::Hooks());
    loaded.init();
    ASSERT_NE(loaded.lib("Alpha"), nullptr);
    EXPECT_EQ(loaded.lib("Alpha")->path(), target());
}

TEST_F(PluginInstallTest, RestartNowRestartsAndHeadlessNeverDoes)
{
    {
        ScriptedPrompt prompt;
        prompt.answers = {true, false};
        manager().installPlugin(pluginArchive("Alpha.qmplugin", {}));
        EXPECT_EQ(restarts, 1);
    }
    QDir(target()).removeRecursively();
    manager().installPlugin(pluginArchive("Alpha.qmplugin", {}));
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_EQ(restarts, 1);
}

TEST_F(PluginInstallTest, UpgradeDeletesTheOldListedFilesFirst)
{
    makeBundle(folders.user, "Alpha.qmplugin", "org.alpha", QString(),
               {{"minorVersion", 2}, {"uiFiles", QStringList{"ui/old.ui"}}, {"linuxLibFile", "lib/alpha.so"}});
    writeFile(target() + "/ui/old.ui");
    writeFile(target() + "/lib/alpha.so", "old library");
    writeFile(target() + "/notes.txt", "unlisted");
    const QString archive =
        pluginArchive("Alpha.qmplugin", {{"minorVersion", 3}, {"name", "Alpha Pro"}, {"website", "https://a.example"}});
    ScriptedPrompt prompt;
    prompt.answers = {true, true};
    manager().installPlugin(archive);
    ASSERT_EQ(prompt.questions.size(), 2);
    const UserPrompt::Question& q = prompt.questions.first();
    EXPECT_EQ(q.title, "Upgrade existing plugin: Alpha?");
    EXPECT_EQ(q.warningKey, "plugin.install.upgrade");
    EXPECT_EQ(q.acceptLabel, "Upgrade");
    EXPECT_FALSE(q.suppressible);
    EXPECT_EQ(q.text, "Would you like to upgrade the Alpha plugin (1.2.0) to version 1.3.0?\n\n"
                      "Name:\tAlpha Pro\nWebsite:\thttps://a.example\nVersion:\t1.3.0\n");
    EXPECT_EQ(treeOf(target()), (QStringList{"Info.qmpxml", "lib", "lib/alpha.so", "notes.txt", "ui"}));
    EXPECT_EQ(libraryBytes("plugin_alpha"), [&] {
        QFile file(target() + "/lib/alpha.so");
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());
}

TEST_F(PluginInstallTest, SameOrOlderVersionAsksToReplace)
{
    for (int minor : {2, 1}) {
        SCOPED_TRACE(minor);
        makeBundle(folders.user, "Alpha.qmplugin", "org.alpha", QString(),
                   {{"minorVersion", 2}, {"linuxLibFile", "lib/alpha.so"}});
        writeFile(target() + "/lib/alpha.so", "old library");
        ScriptedPrompt prompt;
        manager().installPlugin(pluginArchive("Alpha.qmplugin", {{"minorVersion", minor}}));
        ASSERT_EQ(prompt.questions.size(), 1);
        const UserPrompt::Question& q = prompt.questions.first();
        EXPECT_EQ(q.title, "Replace existing plugin: Alpha?");
        EXPECT_EQ(q.warningKey, "plugin.install.replace");
        EXPECT_FALSE(q.suppressible);
        EXPECT_EQ(q.text, QString("The same or newer version (1.2.0) of this plugin is already installed. Do you want "
                                  "to replace the current version with this one (1.%1.0)?\n\nName:\tAlpha\n"
                                  "Version:\t1.%1.0\n")
                              .arg(minor));
        // Declined: nothing changed.
        QFile lib(target() + "/lib/alpha.so");
        lib.open(QIODevice::ReadOnly);
        EXPECT_EQ(lib.readAll(), "old library");
    }
}

TEST_F(PluginInstallTest, DamagedTargetIsRemovedWholeBeforeUnpacking)
{
    writeFile(target() + "/leftover.txt");
    writeFile(dir.path() + "/elsewhere/keep.txt");
    QFile::link(dir.path() + "/elsewhere", target() + "/linked");
    ScriptedPrompt prompt;
    prompt.answers = {true, true};
    manager().installPlugin(pluginArchive("Alpha.qmplugin", {}));
    ASSERT_EQ(prompt.questions.size(), 2);
    EXPECT_EQ(prompt.questions.first().title, "Replace damaged plugin: Alpha.qmplugin?");
    EXPECT_EQ(prompt.questions.first().warningKey, "plugin.install.replaceDamaged");
    EXPECT_TRUE(prompt.questions.first().text.startsWith(
        "There appears to be an existing plugin that is damaged. Do you want to replace it?\n\nAll existing files "
        "will be deleted in " +
        target() + "\n\n."));
    EXPECT_EQ(treeOf(target()), (QStringList{"Info.qmpxml", "lib", "lib/alpha.so"}));
    EXPECT_TRUE(QFile::exists(dir.path() + "/elsewhere/keep.txt"));
}

// A bundle that is itself a link, or holds a link out, never lets the
// installer write outside the plug-in folder.
TEST_F(PluginInstallTest, PlantedLinksAreNeverFollowed)
{
    const QString outside = dir.path() + "/outside";
    writeFile(outside + "/Info.qmpxml", manifestText({{"name", "Alpha"}, {"linuxLibFile", "lib/alpha.so"}}));
    writeFile(outside + "/lib/alpha.so", "precious");
    QDir().mkpath(folders.user);
    QFile::link(outside, target());
    {
        ScriptedPrompt prompt;
        prompt.answers = {true, true};
        manager().installPlugin(pluginArchive("Alpha.qmplugin", {{"minorVersion", 5}}));
        EXPECT_EQ(prompt.questions.first().title, "Replace damaged plugin: Alpha.qmplugin?");
        EXPECT_EQ(treeOf(outside), (QStringList{"Info.qmpxml", "lib", "lib/alpha.so"}));
        EXPECT_FALSE(QFileInfo(target()).isSymLink());
    }
    // An installed bundle whose library folder links out.
    QDir(target()).removeRecursively();
    makeBundle(folders.user, "Alpha.qmplugin", "org.alpha", QString(), {{"linuxLibFile", "alpha.so"}});
    writeFile(target() + "/alpha.so");
    QFile::link(outside + "/lib", target() + "/lib");
    ScriptedPrompt prompt;
    prompt.answers = {true, true};
    manager().installPlugin(pluginArchive("Alpha.qmplugin", {{"minorVersion", 5}}));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().contains("Unable to extract plugin files to " + target()));
    QFile precious(outside + "/lib/alpha.so");
    precious.open(QIODevice::ReadOnly);
    EXPECT_EQ(precious.readAll(), "precious");
}

TEST_F(PluginInstallTest, EachArchiveOfAListIsInstalledOnItsOwn)
{
    hooks.unzipLimits.maxEntryBytes = libraryBytes("plugin_alpha").size();
    const QString bomb = dir.path() + "/bomb.qmzplug";
    writeZip(bomb, {{"Bomb.qmplugin/Info.qmpxml", manifestText({{"name", "Bomb"}, {"linuxLibFile", "b.so"}})},
                    {"Bomb.qmplugin/b.so", QByteArray(8 << 20, '\0')}});
    const QString good = pluginArchive("Alpha.qmplugin", {});
    ScriptedPrompt prompt;
    prompt.answers = {true, true, true};
    manager().installPlugins({bomb, good});
    EXPECT_EQ(prompt.titles(),
              (QStringList{"Install plugin: Bomb?", "Install plugin: Alpha?", "Plugin Successfully Installed"}));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].contains("Unable to extract plugin files to " + target("Bomb.qmplugin")));
    EXPECT_FALSE(QFile::exists(target("Bomb.qmplugin") + "/b.so"));
    EXPECT_TRUE(QFile::exists(target() + "/lib/alpha.so"));
}

} // namespace
