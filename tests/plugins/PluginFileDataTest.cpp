#include "PluginTestSupport.h"

#include "common/HostileXml.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeManifest(const QString& folder, const QMap<QString, QVariant>& properties)
{
    QDir().mkpath(folder);
    writeFile(folder + "/Info.qmpxml", manifestText(properties));
}

TEST(PluginFileData, MissingVersionsReadAsDefaultsAndLoadEmitsOnce)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/A.qmplugin";
    writeManifest(bundle, {{"name", "A"}, {"identifier", "org.a"}, {"uiFiles", QStringList{"ui/one.ui", "ui/two.ui"}}});
    PluginFileData data;
    data.setMajorVersion(7);
    QSignalSpy changed(&data, &PluginFileData::dataChanged);
    ASSERT_TRUE(data.loadBundle(bundle));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(data.displayableVersion(), "1.0.0");
    EXPECT_EQ(data.sdkVersion(), 8);
    EXPECT_EQ(data.dataVersion(), 1);
    EXPECT_EQ(data.name(), "A");
    EXPECT_EQ(data.uiFiles(), (QStringList{"ui/one.ui", "ui/two.ui"}));
    EXPECT_EQ(data.bundlePath(), bundle);
    EXPECT_EQ(data.absoluteUiFiles().first(), QDir(bundle).absoluteFilePath("ui/one.ui"));

    // From a stream the bundle path is empty.
    QByteArray text = manifestText({{"name", "S"}, {"minorVersion", 4}});
    QBuffer buffer(&text);
    ASSERT_TRUE(data.load(&buffer));
    EXPECT_TRUE(data.bundlePath().isEmpty());
    EXPECT_EQ(data.displayableVersion(), "1.4.0");
    EXPECT_FALSE(buffer.isOpen());
}

TEST(PluginFileData, RefusedManifestsLeaveTheObjectUnchanged)
{
    QTemporaryDir dir;
    PluginFileData data;
    data.setName("kept");

    writeManifest(dir.path() + "/New.qmplugin", {{"name", "N"}, {"dataVersion", 2}});
    LogCapture log;
    EXPECT_FALSE(data.loadBundle(dir.path() + "/New.qmplugin"));
    EXPECT_TRUE(log.contains("Data version is newer than I expected: 2, Expected: 1"));

    writeFile(dir.path() + "/Bad.qmplugin/Info.qmpxml", "<not xml");
    EXPECT_FALSE(data.loadBundle(dir.path() + "/Bad.qmplugin"));
    EXPECT_FALSE(data.loadBundle(dir.path() + "/Missing.qmplugin"));
    QDir().mkpath(dir.path() + "/Empty.qmplugin");
    EXPECT_FALSE(data.loadBundle(dir.path() + "/Empty.qmplugin"));
    EXPECT_FALSE(data.load(nullptr));
    EXPECT_EQ(data.name(), "kept");
}

TEST(PluginFileData, HostileBundleManifestsAreRefusedWithinBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int made = 0;
    for (const hostilexml::Document& hostile : hostilexml::documents()) {
        SCOPED_TRACE(hostile.name);
        const QString bundle = dir.filePath(QString("B%1.qmplugin").arg(++made));
        ASSERT_TRUE(QDir().mkpath(bundle));
        ASSERT_TRUE(hostilexml::make(hostile.kind, bundle + '/' + PluginFileData::kManifestName));
        const hostilexml::Outcome outcome = hostilexml::run([&bundle] { return PluginFileData().loadBundle(bundle); });
        ASSERT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_LT(outcome.milliseconds, hostilexml::kMaxMilliseconds);
        EXPECT_LT(outcome.peakGrowthKb, hostilexml::kMaxPeakGrowthKb);
    }
}

TEST(PluginFileData, ValidationReportsEveryProblemInOrder)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/A.qmplugin";
    writeFile(bundle + "/ui/present.ui");
    writeManifest(bundle, {{"name", "A"}, {"uiFiles", QStringList{"ui/present.ui", "ui/missing.ui"}}});
    PluginFileData data;
    ASSERT_TRUE(data.loadBundle(bundle));
    QStringList problems{"earlier"};
    EXPECT_FALSE(data.isValid(problems));
    EXPECT_EQ(problems, (QStringList{"earlier", "Plugin Identifier is empty.", "UI file missing: ui/missing.ui"}));

    data.setIdentifier("org.a");
    data.setUiFiles({"ui/present.ui"});
    data.setResourcesPath("ui/present.ui");
    data.setWindowsLibFile("win/a.dll");
    problems.clear();
    EXPECT_FALSE(data.isValid(problems));
    EXPECT_EQ(problems, (QStringList{"Resources folder does not exist or is not a folder: ui/present.ui",
                                     "Library file missing: win/a.dll"}));
    data.setResourcesPath("ui");
    data.setWindowsLibFile(QString());
    problems.clear();
    EXPECT_TRUE(data.isValid(problems));
    EXPECT_TRUE(problems.isEmpty());
}

// Entries from a manifest never reach outside the bundle, whatever exists
// there.
TEST(PluginFileData, EntriesOutsideTheBundleAreRefused)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/A.qmplugin";
    writeFile(dir.path() + "/outside.so");
    writeFile(bundle + "/inside.so");
    QDir().mkpath(bundle + "/sub");
    QFile::link(dir.path() + "/outside.so", bundle + "/out.so");
    QFile::link(dir.path(), bundle + "/sub/up");
    QFile::link(bundle + "/inside.so", bundle + "/alias.so");
    writeManifest(bundle, {{"name", "A"}, {"identifier", "org.a"}});
    PluginFileData data;
    ASSERT_TRUE(data.loadBundle(bundle));

    const QStringList outside{dir.path() + "/outside.so", "../outside.so", "sub/../../outside.so", "out.so",
                              "sub/up/outside.so"};
    for (const QString& entry : outside) {
        SCOPED_TRACE(entry.toStdString());
        data.setLinuxLibFile(entry);
        QStringList problems;
        EXPECT_FALSE(data.isValid(problems));
        EXPECT_EQ(problems, QStringList{"File entry is outside the plugin bundle: " + entry});
        EXPECT_TRUE(data.absolutePath(entry).isEmpty());
    }
    for (const QString& entry : {QString("inside.so"), QString("sub/../inside.so"), QString("alias.so")}) {
        data.setLinuxLibFile(entry);
        QStringList problems;
        EXPECT_TRUE(data.isValid(problems)) << problems.join(';').toStdString();
        EXPECT_FALSE(data.absolutePath(entry).isEmpty());
    }
}

TEST(PluginFileData, VersionsAndDescription)
{
    struct Case
    {
        int a[3];
        int b[3];
        bool newer;
    };
    const Case cases[] = {{{1, 2, 0}, {1, 1, 9}, true},  {{1, 2, 0}, {1, 2, 0}, false}, {{2, 0, 0}, {1, 9, 9}, true},
                          {{1, 1, 9}, {1, 2, 0}, false}, {{1, 2, 1}, {1, 2, 0}, true},  {{0, 9, 9}, {1, 0, 0}, false}};
    for (const Case& c : cases) {
        PluginFileData a;
        PluginFileData b;
        a.setMajorVersion(c.a[0]);
        a.setMinorVersion(c.a[1]);
        a.setBugfixVersion(c.a[2]);
        b.setMajorVersion(c.b[0]);
        b.setMinorVersion(c.b[1]);
        b.setBugfixVersion(c.b[2]);
        EXPECT_EQ(a.isNewerVersionThan(b), c.newer) << a.displayableVersion().toStdString() << " vs "
                                                    << b.displayableVersion().toStdString();
    }

    PluginFileData only;
    only.setName("Glow");
    EXPECT_EQ(only.dialogInfoString(), "Name:\tGlow\nVersion:\t1.0.0\n");
    only.setWebsite("https://example.org");
    only.setAuthor("Someone");
    EXPECT_EQ(only.dialogInfoString(), "Name:\tGlow\nAuthor:\tSomeone\nWebsite:\thttps://example.org\nVersion:\t1.0.0\n");

    PluginFileData copy;
    copy.copy(&only);
    EXPECT_EQ(copy.dialogInfoString(), only.dialogInfoString());
}

TEST(PluginFileData, DeleteFilesStopsAtTheFirstMissingFile)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/A.qmplugin";
    writeFile(bundle + "/ui/a.ui");
    writeFile(bundle + "/ui/b.ui");
    writeFile(bundle + "/lib/a.so");
    writeFile(bundle + "/Resources/keep.png");
    writeFile(bundle + "/unlisted.txt");
    writeManifest(bundle, {{"name", "A"},
                           {"uiFiles", QStringList{"ui/a.ui", "ui/b.ui"}},
                           {"localeFiles", QStringList{"locale/gone_de.qm"}},
                           {"linuxLibFile", "lib/a.so"}});
    PluginFileData data;
    ASSERT_TRUE(data.loadBundle(bundle));
    try {
        data.deleteFiles();
        FAIL() << "no exception";
    } catch (const QString& reason) {
        EXPECT_EQ(reason, "Unable to delete " + QDir(bundle).absoluteFilePath("locale/gone_de.qm"));
    }
    EXPECT_FALSE(QFile::exists(bundle + "/Info.qmpxml"));
    EXPECT_FALSE(QFile::exists(bundle + "/ui/a.ui"));
    EXPECT_FALSE(QFile::exists(bundle + "/ui/b.ui"));
    EXPECT_TRUE(QFile::exists(bundle + "/lib/a.so"));
    EXPECT_TRUE(QFile::exists(bundle + "/Resources/keep.png"));
    EXPECT_TRUE(QFile::exists(bundle + "/unlisted.txt"));

    PluginFileData none;
    none.deleteFiles(); // no bundle path: nothing happens
    data.setLocaleFiles({});
    QDir(bundle).removeRecursively();
    EXPECT_THROW(data.deleteFiles(), QString);
}

TEST(PluginFileData, DeleteFilesRemovesListedLinksButNeverLeavesTheBundle)
{
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/A.qmplugin";
    writeFile(dir.path() + "/victim.txt");
    QDir().mkpath(bundle);
    QFile::link(dir.path() + "/victim.txt", bundle + "/link.so");
    QFile::link(dir.path(), bundle + "/up");

    writeManifest(bundle, {{"name", "A"}, {"linuxLibFile", "link.so"}});
    PluginFileData data;
    ASSERT_TRUE(data.loadBundle(bundle));
    data.deleteFiles();
    EXPECT_FALSE(QFileInfo(bundle + "/link.so").isSymLink());
    EXPECT_TRUE(QFile::exists(dir.path() + "/victim.txt"));

    for (const QString& entry : {QString("../victim.txt"), QString("up/victim.txt"), dir.path() + "/victim.txt"}) {
        SCOPED_TRACE(entry.toStdString());
        writeManifest(bundle, {{"name", "A"}, {"linuxLibFile", entry}});
        ASSERT_TRUE(data.loadBundle(bundle));
        EXPECT_THROW(data.deleteFiles(), QString);
        EXPECT_TRUE(QFile::exists(dir.path() + "/victim.txt"));
    }
}

} // namespace
