// The program's own sidecar: written for every version of a master, read
// back for the first version's settings and for the versions of an import,
// checked with exiftool; writes stay whole when they are killed or race.

#include "OwnSidecarSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/SettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "core/base/PathLock.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/base/PresetsHome.h"
#include "library/versions/SettingsAsset.h"
#include "library/sidecars/XmpWriterAsset.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace sidecartest;

namespace {

class OwnSidecarTest : public SidecarFixture
{
protected:
    // The versions' names as their rows hold them, in list order.
    QStringList versionNames(const QList<DbID>& ids)
    {
        QStringList names;
        for (const DbID& id : ids) {
            VersionTableItem row;
            row.id = id;
            EXPECT_TRUE(CatalogTables::instance().versionTable().getItem(row));
            names.append(row.name.toQString());
        }
        return names;
    }
    // The entries of a container: (child, name) in handle order.
    QList<ContainerChildItem> members(const DbID& container)
    {
        ContainerItem item;
        item.id = container;
        EXPECT_TRUE(CatalogTables::instance().containerTable().getItem(item));
        return item.childItemMap().values();
    }
};

TEST_F(OwnSidecarTest, WritesEveryVersionAndKeepsWhatOthersWrote)
{
    const Master m = master(jpeg(QStringLiteral("IMG_0001.jpg")));
    ASSERT_TRUE(m);
    const QString path = imagePath(QStringLiteral("IMG_0001.jpg.xmp"));
    // Five items from an earlier write, a plain-text settings field in item
    // 2, a plug-in's options in item 1 and another program's property.
    QList<SidecarItem> old;
    for (int n = 1; n <= 5; ++n)
        old.append(SidecarItem{QStringLiteral("old%1").arg(n), exposureSettings(n)});
    TXMPMeta<XQString> meta = buildSidecar(old);
    meta.DeleteProperty(kXmpNsDmf, "versions[2]/dmfversion:settings");
    meta.SetProperty(kXmpNsDmf, "versions[2]/dmfversion:settings", "plain text");
    const QString options = optionsStructPath(meta, 1);
    ASSERT_FALSE(options.isEmpty());
    meta.SetProperty(kXmpNsDmf, (options + QStringLiteral("/jopt:Nowhere.depth")).toUtf8().constData(), "12");
    meta.SetProperty(kXmpNsPhotoshop, "City", "Lyon");
    writeMeta(path, meta);

    const QList<Version> versions{addNamedVersion(m, QStringLiteral("first"), 0.25),
                                  addNamedVersion(m, QStringLiteral("second"), 0.5),
                                  addNamedVersion(m, QStringLiteral("third"), 0.75)};
    ASSERT_TRUE(m->justWrite());

    TXMPMeta<XQString> written = parseFile(path);
    EXPECT_EQ(property(written, kXmpNsDmf, "versionCount"), QStringLiteral("3"));
    EXPECT_EQ(written.CountArrayItems(kXmpNsDmf, "versions"), 5);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(property(written, kXmpNsDmf, QStringLiteral("versions[%1]/dmfversion:versionName").arg(n)),
                  (QStringList{"first", "second", "third"}.at(n - 1)));
        EXPECT_DOUBLE_EQ(exposureIn(written, n), 0.25 * n);
    }
    // Items 4 and 5 stay as they were.
    EXPECT_EQ(property(written, kXmpNsDmf, "versions[4]/dmfversion:versionName"), QStringLiteral("old4"));
    EXPECT_DOUBLE_EQ(exposureIn(written, 5), 5.0);
    EXPECT_EQ(property(written, kXmpNsPhotoshop, "City"), QStringLiteral("Lyon"));
    EXPECT_EQ(property(written, kXmpNsDmf, (optionsStructPath(written, 1) + "/jopt:Nowhere.depth")),
              QStringLiteral("12"));

    // The catalog knows the file as written: its date on the rows.
    const MasterFileTableItem row = CatalogTables::instance().masterFileTable().getItem(m->id());
    MasterFileTableItem now;
    now.setXmpDate(MasterFileTable::readFileDate(BString(path)));
    EXPECT_EQ(row.xmpDate.toQString(), now.xmpDate.toQString());
    EXPECT_FALSE(m->isStale(false));
    for (const Version& v : versions) {
        SettingsTableItem settingsRow;
        settingsRow.id = v->versionItem.settingID;
        ASSERT_TRUE(CatalogTables::instance().settingsTable().getItem(settingsRow));
        EXPECT_EQ(settingsRow.modifiedDate.toQString(), now.xmpDate.toQString());
    }

    // exiftool reads it without a warning and sees our values.
    const ToolRun check = runExiftool(QStringList{QStringLiteral("-validate"), QStringLiteral("-warning"),
                                               QStringLiteral("-a"), QStringLiteral("-XMP-photoshop:City"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("Warning"))) << check.output.toStdString();
    EXPECT_TRUE(check.output.contains(QStringLiteral("Lyon"))) << check.output.toStdString();

    // The read back of the same file into a new master makes three versions.
    copyFile(path, imagePath(QStringLiteral("copy.jpg.xmp")));
    const Master copy = master(jpeg(QStringLiteral("copy.jpg")));
    ASSERT_EQ(wait(copy->exifAsset()), 0);
    QFileInfo copyFile(copy->filePathName().toQString());
    const DbID stack = copy->read(copyFile, folderContainer(), QString());
    EXPECT_TRUE(stack.isComplete());
    EXPECT_EQ(versionNames(copy->versions), (QStringList{"copy.jpg", "second", "third"}));
}

TEST_F(OwnSidecarTest, UnchangedContentIsNotWrittenAgain)
{
    const Master m = master(jpeg(QStringLiteral("same.jpg")));
    addNamedVersion(m, QStringLiteral("one"), 0.5);
    ASSERT_TRUE(m->justWrite());
    const QString path = imagePath(QStringLiteral("same.jpg.xmp"));
    struct stat before {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);
    QThread::msleep(20);
    ASSERT_TRUE(m->justWrite());
    struct stat after {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_FALSE(m->isStale(false));
    // A change is written: a new file (renamed over the old one).
    {
        const AssetPtr<SettingsAsset> settings = m->versions.isEmpty() ? AssetPtr<SettingsAsset>()
                                                                       : findVersion(m->versions.first())->settingsAsset();
        ASSERT_TRUE(settings);
        setExposure(settings, 1.5);
    }
    ASSERT_TRUE(m->justWrite());
    struct stat changed {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &changed), 0);
    EXPECT_NE(changed.st_ino, before.st_ino);
    EXPECT_DOUBLE_EQ(exposureIn(parseFile(path), 1), 1.5);
    EXPECT_EQ(PathLock::liveCount(), 0);
}

TEST_F(OwnSidecarTest, ACorruptSidecarIsNotOverwritten)
{
    const Master m = master(jpeg(QStringLiteral("bad.jpg")));
    addNamedVersion(m, QStringLiteral("one"), 0.5);
    const QByteArray garbage("<x:xmpmeta><rdf:RDF><unclosed");
    writeFile(QStringLiteral("bad.jpg.xmp"), garbage);
    EXPECT_FALSE(m->justWrite());
    QFile file(imagePath(QStringLiteral("bad.jpg.xmp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_images).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("bad.jpg.xmp")).size(), 1);
}

TEST_F(OwnSidecarTest, LayerZeroIsReadFromEitherSpellingAndOnlyWhenOurs)
{
    const Master m = master(jpeg(QStringLiteral("IMG_0002.jpg")));
    QFileInfo image(m->filePathName().toQString());
    const QString upper = imagePath(QStringLiteral("IMG_0002.jpg.XMP"));
    struct Case
    {
        const char* label;
        qint64 count;
        const char* softwareVersion;
        int result;
    };
    for (const Case& c : {Case{"count 0, item 1 valid", 0, "2008.1", 0}, Case{"our item", 1, "2008.1", 0},
                          Case{"another version", 1, "2009.2", -1}}) {
        SidecarItem item{QStringLiteral("v"), exposureSettings(2.0)};
        item.softwareVersion = QLatin1String(c.softwareVersion);
        writeMeta(upper, buildSidecar({item}, c.count));
        Settings settings(false);
        EXPECT_EQ(m->readLayerZeroSettings(image, &settings), c.result) << c.label;
        if (c.result == 0) {
            SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId);
            ASSERT_TRUE(base && base->options) << c.label;
            EXPECT_DOUBLE_EQ(base->options->getDouble(QStringLiteral("exposureval")), 2.0) << c.label;
        }
    }
    // Without a count the file is not ours.
    TXMPMeta<XQString> noCount = buildSidecar({SidecarItem{QStringLiteral("v"), exposureSettings(1.0)}});
    noCount.DeleteProperty(kXmpNsDmf, "versionCount");
    writeMeta(upper, noCount);
    Settings settings(false);
    EXPECT_EQ(m->readLayerZeroSettings(image, &settings), -1);
    QFile::remove(upper);
    EXPECT_EQ(m->readLayerZeroSettings(image, &settings), -1);

    // The writer always writes the lower-case name.
    writeMeta(upper, buildSidecar({SidecarItem{QStringLiteral("v"), exposureSettings(1.0)}}));
    addNamedVersion(m, QStringLiteral("mine"), 0.5);
    ASSERT_TRUE(m->justWrite());
    EXPECT_TRUE(QFileInfo::exists(imagePath(QStringLiteral("IMG_0002.jpg.xmp"))));
    EXPECT_DOUBLE_EQ(exposureIn(parseFile(upper), 1), 1.0);
}

TEST_F(OwnSidecarTest, ReadMakesVersionsInAStackOrInTheFolder)
{
    const QList<SidecarItem> three{SidecarItem{QStringLiteral("a"), exposureSettings(0.1)},
                                   SidecarItem{QStringLiteral("b"), exposureSettings(0.2)},
                                   SidecarItem{QStringLiteral("c"), exposureSettings(0.3)}};
    struct Case
    {
        const char* label;
        QList<SidecarItem> items;
        QString name;
        QStringList names;
        bool stack;
    };
    SidecarItem foreign{QStringLiteral("other"), exposureSettings(0.4)};
    foreign.software = QStringLiteral("elsewhere");
    const QList<Case> cases{
        {"three, renamed", three, QStringLiteral("IMG_0001.CR2"), {"IMG_0001.CR2", "IMG_0001_v2", "IMG_0001_v3"}, true},
        {"three, stored names", three, QString(), {"file2.jpg", "b", "c"}, true},
        {"one", {three.first()}, QString(), {"file3.jpg"}, false},
        {"second foreign", {three.first(), foreign}, QString(), {"file4.jpg"}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("file%1.jpg").arg(++n);
        writeMeta(imagePath(name + QStringLiteral(".xmp")), buildSidecar(c.items));
        const Master m = master(jpeg(name));
        ASSERT_EQ(wait(m->exifAsset()), 0);
        QFileInfo image(m->filePathName().toQString());
        const DbID folder = folderContainer();
        const DbID result = m->read(image, folder, c.name);
        ASSERT_TRUE(result.isComplete()) << c.label;
        EXPECT_EQ(versionNames(m->versions), c.names) << c.label;
        const QList<ContainerChildItem> entries = members(c.stack ? result : folder);
        QList<DbID> children;
        for (const ContainerChildItem& entry : entries)
            if (entry.master == m->id())
                children.append(entry.childID);
        EXPECT_EQ(children, m->versions) << c.label;
        if (c.stack) {
            ContainerItem stack;
            stack.id = result;
            ASSERT_TRUE(CatalogTables::instance().containerInfoTable().getItem(stack)) << c.label;
            EXPECT_EQ(stack.parentID, folder) << c.label;
            EXPECT_TRUE(stack.open) << c.label;
        } else {
            EXPECT_EQ(result, m->versions.first()) << c.label;
        }
        // The master's top version is the member of the first one.
        ContainerChildItem top;
        {
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            top.hid = m->masterItem.masterVersionHID;
        }
    }
        ASSERT_TRUE(CatalogTables::instance().containerTable().getItemByHid(top)) << c.label;
        EXPECT_EQ(top.childID, m->versions.first()) << c.label;
        // Settings came with the versions.
        EXPECT_DOUBLE_EQ(exposureOfVersion(m->versions.first()), 0.1) << c.label;
        // A master with versions reads nothing more.
        EXPECT_EQ(m->read(image, folder, c.name), DbID()) << c.label;
    }
}

TEST_F(OwnSidecarTest, ReadAddsImportKeywordsAndThePresetsOnce)
{
    ASSERT_TRUE(QDir().mkpath(PresetsHome::folder() + QStringLiteral("/mine")));
    writePreset(PresetsHome::folder() + QStringLiteral("/mine/warm.xmp"), QStringLiteral("shadowval"), 0.625);
    writePreset(PresetsHome::folder() + QStringLiteral("/mine/bright.xmp"), QStringLiteral("exposureval"), 1.25);
    // A preset outside the presets folder is refused.
    const QString outside = m_dir.path() + QStringLiteral("/evil.xmp");
    writePreset(outside, QStringLiteral("exposureval"), -3.0);
    const QString up = QDir(QFileInfo(PresetsHome::folder()).absolutePath()).relativeFilePath(outside);
    ASSERT_TRUE(up.startsWith(QStringLiteral("..")));

    Settings sun = exposureSettings(0.0);
    sun.layerByID(0)->options->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("sun"));
    writeMeta(imagePath(QStringLiteral("beach.jpg.xmp")),
              buildSidecar({SidecarItem{QStringLiteral("a"), sun}, SidecarItem{QStringLiteral("b"), exposureSettings(0.0)}}));
    const Master m = master(jpeg(QStringLiteral("beach.jpg")));
    ASSERT_EQ(wait(m->exifAsset()), 0);
    m->importKeywords = BString(QStringLiteral("beach"));
    const QString base = QStringLiteral("Presets/mine/");
    m->importPresets = {base + "bright", base + "warm", base + "bright", up.left(up.size() - 4),
                        QStringLiteral("Presets/../../evil")};
    QFileInfo image(m->filePathName().toQString());
    ASSERT_TRUE(m->read(image, folderContainer(), QString()).isComplete());
    ASSERT_EQ(m->versions.size(), 2);
    EXPECT_TRUE(m->importPresets.isEmpty());
    EXPECT_TRUE(m->importKeywords.isEmpty());
    EXPECT_EQ(optionOfVersion(m->versions.at(0), QStringLiteral("keywordlist")), QStringLiteral("sun,beach"));
    EXPECT_EQ(optionOfVersion(m->versions.at(1), QStringLiteral("keywordlist")), QStringLiteral("beach"));
    // The first version got both presets, the refused ones not at all.
    EXPECT_DOUBLE_EQ(exposureOfVersion(m->versions.at(0)), 1.25);
    EXPECT_DOUBLE_EQ(numberOfVersion(m->versions.at(0), QStringLiteral("shadowval")), 0.625);
    EXPECT_DOUBLE_EQ(exposureOfVersion(m->versions.at(1)), 0.0);
}

TEST_F(OwnSidecarTest, AHugeCountReadsOnlyTheItemsThere)
{
    writeMeta(imagePath(QStringLiteral("huge.jpg.xmp")),
              buildSidecar({SidecarItem{QStringLiteral("a"), exposureSettings(0.1)},
                            SidecarItem{QStringLiteral("b"), exposureSettings(0.2)}},
                           qint64(1) << 31));
    const Master m = master(jpeg(QStringLiteral("huge.jpg")));
    ASSERT_EQ(wait(m->exifAsset()), 0);
    QFileInfo image(m->filePathName().toQString());
    EXPECT_TRUE(m->read(image, folderContainer(), QString()).isComplete());
    EXPECT_EQ(m->versions.size(), 2);
}

TEST_F(OwnSidecarTest, ANamedLensReachesTheExifList)
{
    Settings lens = exposureSettings(0.0);
    lens.layerByID(0)->options->setString(QStringLiteral("lens"), 0, QStringLiteral("Test 50mm f/1.8"));
    writeMeta(imagePath(QStringLiteral("lens.jpg.xmp")), buildSidecar({SidecarItem{QStringLiteral("a"), lens}}));
    const Master m = master(jpeg(QStringLiteral("lens.jpg")));
    const AssetPtr<ExifAsset> exif = m->exifAsset();
    ASSERT_EQ(wait(exif), 0);
    bool ok = false;
    ASSERT_TRUE(exif->exifList->getString(ExifList::kTIFFTAG_LENS, 0, ok).isEmpty());
    QFileInfo image(m->filePathName().toQString());
    ASSERT_TRUE(m->read(image, folderContainer(), QString()).isComplete());
    EXPECT_EQ(exif->exifList->getString(ExifList::kTIFFTAG_LENS, 0, ok).toQString(), QStringLiteral("Test 50mm f/1.8"));
}

// ---- writes that are killed or race ----

// Run by the test below in a child process: adds versions to a master and
// writes its sidecar after each, reporting each finished write, until it is
// killed.
class DISABLED_OwnSidecarChild : public OwnSidecarTest
{
};

TEST_F(DISABLED_OwnSidecarChild, RewritesUntilKilled)
{
    const QString folder = qEnvironmentVariable("ZANDREL_SIDECAR_CHILD");
    ASSERT_FALSE(folder.isEmpty()) << "runs only as the child of KilledWritesLeaveAWholeFile";
    // This process's catalog knows the parent's image folder: the sidecar
    // written is the parent's file.
    useFolder(folder);
    const Master m = master(QStringLiteral("killed.jpg"));
    ASSERT_TRUE(m);
    for (int n = 1;; ++n) {
        addNamedVersion(m, QStringLiteral("v%1").arg(n), 0.01 * n);
        ASSERT_TRUE(m->justWrite());
        printf("wrote %d\n", n);
        fflush(stdout);
    }
}

TEST_F(OwnSidecarTest, KilledWritesLeaveAWholeFile)
{
    jpeg(QStringLiteral("killed.jpg"));
    const QString sidecar = imagePath(QStringLiteral("killed.jpg.xmp"));
    QRandomGenerator random(20261219);
    int previous = 0;
    // A killed child never removes its fixture's folder: it makes it in one this test removes.
    QTemporaryDir childTemp;
    ASSERT_TRUE(childTemp.isValid());
    for (int round = 0; round < 30; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZANDREL_SIDECAR_CHILD"), m_images);
        env.insert(QStringLiteral("TMPDIR"), childTemp.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=DISABLED_OwnSidecarChild.RewritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        // Wait for the first write, then kill at a seeded moment.
        QByteArray out;
        while (!out.contains("wrote") && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(2000, 60000));
        const qint64 pid = child.processId();
        ASSERT_EQ(child.state(), QProcess::Running) << out.constData() << child.readAllStandardError().constData();
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), SIGKILL);
        child.waitForFinished();
        out += child.readAllStandardOutput();
        const QList<QByteArray> lines = out.split('\n');
        int reported = 0;
        for (const QByteArray& line : lines)
            if (line.startsWith("wrote "))
                reported = line.mid(6).toInt();
        ASSERT_GT(reported, 0) << out.constData();
        // Whole and parsable, with the count of the last write finished or
        // of the one under way.
        const TXMPMeta<XQString> meta = parseFile(sidecar);
        const int count = property(meta, kXmpNsDmf, "versionCount").toInt();
        EXPECT_TRUE(count == reported || count == reported + 1)
            << "round " << round << ": count " << count << ", reported " << reported;
        EXPECT_GE(meta.CountArrayItems(kXmpNsDmf, "versions"), count);
        previous = count;
    }
    EXPECT_GT(previous, 0);
    // No temporary file was left that a later listing would take as a
    // sidecar: only the sidecar is named after the image.
    EXPECT_EQ(QDir(m_images).entryList({QStringLiteral("killed.jpg.xmp")}, QDir::Files).size(), 1);
}

TEST_F(OwnSidecarTest, ConcurrentWritesByBothRoutesStayWhole)
{
    const Master m = master(jpeg(QStringLiteral("race.jpg")));
    QList<AssetPtr<SettingsAsset>> settings;
    for (int n = 0; n < 3; ++n)
        settings.append(addNamedVersion(m, QStringLiteral("v%1").arg(n), 0.0)->settingsAsset());
    const QString path = imagePath(QStringLiteral("race.jpg.xmp"));
    ASSERT_TRUE(m->justWrite());

    std::atomic<bool> stop{false};
    std::atomic<int> parsed{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!stop.load()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            try {
                TXMPMeta<XQString> meta(bytes.constData(), XMP_StringLen(bytes.size()));
                parsed.fetch_add(1);
            } catch (const XMP_Error&) {
                broken.fetch_add(1);
            }
        }
    });
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                setExposure(settings.at((t + i) % 3), 0.125 * (t + 1));
                bool ok = true;
                if (t % 2 == 0) {
                    ok = m->justWrite();
                } else {
                    AssetPtr<XmpWriterAsset> writer(new XmpWriterAsset(m->id(), true));
                    ok = wait(writer) == 0 && writer->valid();
                }
                if (!ok)
                    failed.fetch_add(1);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(parsed.load(), 0);
    const TXMPMeta<XQString> meta = parseFile(path);
    EXPECT_EQ(property(meta, kXmpNsDmf, "versionCount"), QStringLiteral("3"));
    EXPECT_EQ(PathLock::liveCount(), 0);
    // The last write saw the final settings of every version.
    ASSERT_TRUE(m->justWrite());
    for (int n = 1; n <= 3; ++n) {
        SettingsDataLocker locker(settings.at(n - 1).get());
        EXPECT_DOUBLE_EQ(exposureIn(parseFile(path), n),
                         settings.at(n - 1)->settings.layerByID(0)->options->getDouble(QStringLiteral("exposureval")));
    }
}

} // namespace
