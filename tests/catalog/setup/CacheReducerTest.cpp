// The cache catalog's cleaning: which folders' versions the size and age
// rules remove and everything that goes with them, the all-or-nothing
// deletion, the preview files on disk (which never leave the cache folder,
// whatever the stored names or the links say), the scheduled run with its
// counter and the purge of removed rows it leads to.
#include "../ManagerFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/setup/CacheReducer.h"
#include "catalog/engine/DbManager.h"
#include "core/state/Globals.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using namespace catalogtest;

namespace {

class CacheReducerTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->settings.clear();
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        ASSERT_TRUE(QDir().mkpath(cache()));
        m_spec = DbSpec(m_index, 0, BString(QStringLiteral("cachedb")), BString(QStringLiteral("cache")), QUuid(),
                        BString(folder()));
    }
    void TearDown() override
    {
        globals = m_saved;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        CatalogTest::TearDown();
    }

    QString cache() const { return m_dir.filePath(QStringLiteral("user/cache")); }
    qint64 nextId() { return m_nextId++; }
    qint64 count(const QString& table, const QString& where = QString())
    {
        return value(QStringLiteral("select count(*) from %1 %2").arg(table, where)).toLongLong();
    }

    // A browsed folder: its ContainerInfo row (viewed as given, NULL when
    // empty) and `versions` versions with masters, files, thumbnails, EXIF,
    // settings and browse rows. Its folder id.
    qint64 addFolder(const QString& viewed, int versions, qint64 pathId = 0, QList<qint64>* made = nullptr)
    {
        const qint64 folderId = nextId();
        exec(QStringLiteral("insert into ContainerInfo (id, pathID, viewed, remove) values (%1, %2, %3, 0)")
                 .arg(folderId)
                 .arg(pathId)
                 .arg(viewed.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + viewed + QLatin1Char('\'')));
        for (int i = 0; i < versions; ++i) {
            const qint64 master = nextId(), version = nextId(), thumb = nextId(), masterThumb = nextId(),
                         exif = nextId(), settings = nextId(), import = nextId();
            exec(QStringLiteral("insert into Master (id, exifID, thumbID, remove) values (%1, %2, %3, 0)")
                     .arg(master).arg(exif).arg(masterThumb));
            exec(QStringLiteral("insert into MasterFile (id, filename, pathId, fileDate, xmpDate, remove) "
                                "values (%1, 'f', 1, '', '', 0)").arg(master));
            exec(QStringLiteral("insert into Version (id, masterID, thumbID, settingID, importSettingID, remove) "
                                "values (%1, %2, %3, %4, %5, 0)")
                     .arg(version).arg(master).arg(thumb).arg(settings).arg(import));
            for (const qint64 t : {thumb, masterThumb})
                exec(QStringLiteral("insert into thumbDb.Thumb (id, remove, thumb) values (%1, 0, x'00')").arg(t));
            exec(QStringLiteral("insert into Exif (id, remove, exif) values (%1, 0, x'00')").arg(exif));
            for (const qint64 s : {settings, import}) {
                exec(QStringLiteral("insert into settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                                    "values (%1, 0, 'a', '1', 0)").arg(s));
                exec(QStringLiteral("insert into settingsDb.NewSettingsMulti (settingsID, layer, name, value, remove) "
                                    "values (%1, 0, 'a', '1', 0)").arg(s));
            }
            exec(QStringLiteral("insert into metaDb.Browse (id, childID, value, remove) values (1, %1, 'x', 0)")
                     .arg(version));
            exec(QStringLiteral("insert into Container (id, childID, type, master, remove) values (%1, %2, 2, %3, 0)")
                     .arg(folderId).arg(version).arg(master));
            if (made)
                made->append(version);
        }
        return folderId;
    }
    // Every row of the folder's versions, counted over the tables.
    qint64 rowsOf(const QList<qint64>& versions)
    {
        QStringList ids;
        for (const qint64 v : versions)
            ids << QString::number(v);
        const QString in = QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')');
        return count(QStringLiteral("Version"), QStringLiteral("where id in ") + in)
               + count(QStringLiteral("Master"), QStringLiteral("where id in (select masterID from Version where id in ") + in + ")")
               + count(QStringLiteral("metaDb.Browse"), QStringLiteral("where childID in ") + in)
               + count(QStringLiteral("Container"), QStringLiteral("where childID in ") + in)
               + count(QStringLiteral("thumbDb.Thumb"), QStringLiteral("where id in (select thumbID from Version where id in ") + in + ")")
               + count(QStringLiteral("settingsDb.NewSettings"),
                       QStringLiteral("where settingsID in (select settingID from Version where id in ") + in + ")");
    }
    static QString daysAgo(int days)
    {
        return QDateTime::currentDateTime().addDays(-days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    static void makeFile(const QString& path, int bytes = 10)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    // Sets the modification time of the entry itself (a link, not its target).
    static void age(const QString& path, int days)
    {
        const QDateTime when = QDateTime::currentDateTime().addDays(-days);
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    qint64 addPath(const QString& name, qint64 parent)
    {
        const qint64 id = nextId();
        BSqlQuery query(m_index, true);
        query.prepare(QStringLiteral("insert into Paths (id, nodeName, parentID, remove) values (?, ?, ?, 0)"));
        query.addBindValue(id);
        query.addBindValue(name);
        query.addBindValue(parent);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        return id;
    }

    std::unique_ptr<Globals> m_globals;
    Globals* m_saved = nullptr;
    DbSpec m_spec;
    qint64 m_nextId = 100;
};

} // namespace

TEST_F(CacheReducerTest, DeletingVersionsTakesEverythingAttachedAndNothingElse)
{
    QList<qint64> gone, kept;
    addFolder(daysAgo(1), 3, 0, &gone);
    addFolder(daysAgo(1), 2, 0, &kept);
    const qint64 keptRows = rowsOf(kept);
    ASSERT_GT(rowsOf(gone), 0);
    ASSERT_TRUE(CacheReducer::deleteVersions(gone, m_spec));
    EXPECT_EQ(rowsOf(gone), 0);
    EXPECT_EQ(count(QStringLiteral("MasterFile")), 2);
    EXPECT_EQ(count(QStringLiteral("Exif")), 2);
    EXPECT_EQ(count(QStringLiteral("settingsDb.NewSettingsMulti")), 4);
    EXPECT_EQ(count(QStringLiteral("ContainerInfo")), 1) << "the first folder's record went with its entries";
    EXPECT_EQ(rowsOf(kept), keptRows);
}

TEST_F(CacheReducerTest, AFailingDeleteLeavesEverything)
{
    QList<qint64> versions;
    addFolder(daysAgo(1), 3, 0, &versions);
    const qint64 before = rowsOf(versions);
    // The fifth delete (the version's settings rows) is refused.
    exec(QStringLiteral("create trigger settingsDb.refuse before delete on NewSettings begin "
                        "select raise(abort, 'refused'); end"));
    EXPECT_FALSE(CacheReducer::deleteVersions(versions, m_spec));
    EXPECT_EQ(rowsOf(versions), before);
    EXPECT_EQ(count(QStringLiteral("thumbDb.Thumb")), 6) << "the first deletes were rolled back too";
}

TEST_F(CacheReducerTest, TheSizeRuleRemovesWholeFoldersLeastRecentlyViewedFirst)
{
    QList<qint64> a, b, c, d, never;
    addFolder(daysAgo(9), 10, 0, &a);
    addFolder(daysAgo(8), 5, 0, &b);
    addFolder(daysAgo(7), 7, 0, &c);
    addFolder(daysAgo(1), 4, 0, &d);
    // Excess of 3 MB: 18 versions, so the first three folders (22) go.
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(3, m_spec));
    EXPECT_EQ(rowsOf(a) + rowsOf(b) + rowsOf(c), 0);
    EXPECT_GT(rowsOf(d), 0);
    // A folder never viewed goes before all others.
    addFolder(QString(), 2, 0, &never);
    EXPECT_TRUE(CacheReducer::reduceCacheBySize(0 + 1, m_spec));
    EXPECT_EQ(rowsOf(never), 0);
    EXPECT_EQ(rowsOf(d), 0) << "six versions per megabyte: the next folder too";
    EXPECT_FALSE(CacheReducer::reduceCacheBySize(1, m_spec)) << "nothing left";
}

TEST_F(CacheReducerTest, TheAgeRuleRemovesFoldersNotViewedWithinTheDaysAndOldPreviews)
{
    QList<qint64> old, recent, never;
    addFolder(daysAgo(20), 2, 0, &old);
    addFolder(daysAgo(3), 2, 0, &recent);
    addFolder(QString(), 2, 0, &never);
    const QString assets = cache() + QStringLiteral("/assets");
    makeFile(assets + QStringLiteral("/a/old.prv.noindex"));
    age(assets + QStringLiteral("/a/old.prv.noindex"), 30);
    makeFile(assets + QStringLiteral("/b/new.prv.noindex"));
    makeFile(assets + QStringLiteral("/b/other.txt"));
    age(assets + QStringLiteral("/b/other.txt"), 30);

    EXPECT_TRUE(CacheReducer::reduceCacheByAge(14, m_spec));
    EXPECT_EQ(rowsOf(old), 0);
    EXPECT_GT(rowsOf(recent), 0);
    EXPECT_GT(rowsOf(never), 0) << "never viewed: not by age";
    EXPECT_FALSE(QFileInfo::exists(assets + QStringLiteral("/a"))) << "emptied and removed";
    EXPECT_TRUE(QFileInfo::exists(assets + QStringLiteral("/b/new.prv.noindex")));
    EXPECT_TRUE(QFileInfo::exists(assets + QStringLiteral("/b/other.txt")));
    EXPECT_FALSE(CacheReducer::reduceCacheByAge(14, m_spec)) << "nothing selected";
}

TEST_F(CacheReducerTest, PreviewPathsComeFromSafeNamesOnly)
{
    const qint64 top = addPath(QStringLiteral("/"), 0);
    const qint64 a = addPath(QStringLiteral("a"), top);
    const qint64 b = addPath(QStringLiteral("b"), a);
    EXPECT_EQ(CacheReducer::getPreviewsAt(top, QString(), m_spec), QString(""));
    EXPECT_FALSE(CacheReducer::getPreviewsAt(top, QString(), m_spec).isNull());
    EXPECT_EQ(CacheReducer::getPreviewsAt(a, QString(), m_spec), QStringLiteral("/a"));
    EXPECT_EQ(CacheReducer::getPreviewsAt(b, QStringLiteral("/x"), m_spec), QStringLiteral("/a/b/x"));
    for (const char* name : {"..", ".", "", "a/b", "../.."})
        EXPECT_TRUE(CacheReducer::getPreviewsAt(addPath(QLatin1String(name), a), QString(), m_spec).isNull()) << name;
    // A chain that loops, and one deeper than any folder could be.
    const qint64 loopA = addPath(QStringLiteral("p"), 0);
    const qint64 loopB = addPath(QStringLiteral("q"), loopA);
    exec(QStringLiteral("update Paths set parentID = %1 where id = %2").arg(loopB).arg(loopA));
    EXPECT_TRUE(CacheReducer::getPreviewsAt(loopB, QString(), m_spec).isNull());
    qint64 deep = a;
    for (int i = 0; i < 300; ++i)
        deep = addPath(QStringLiteral("d"), deep);
    EXPECT_TRUE(CacheReducer::getPreviewsAt(deep, QString(), m_spec).isNull());
}

TEST_F(CacheReducerTest, PreviewFilesGoButNothingOutsideTheCacheChanges)
{
    const qint64 top = addPath(QStringLiteral("/"), 0);
    const qint64 photos = addPath(QStringLiteral("photos"), top);
    const qint64 linked = addPath(QStringLiteral("linked"), top);
    const qint64 climbing = addPath(QStringLiteral(".."), photos);
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    makeFile(outside + QStringLiteral("/keep.prv.noindex"));
    makeFile(outside + QStringLiteral("/.cache.noindex/keep.prv.noindex"));
    makeFile(cache() + QStringLiteral("/photos/.cache.noindex/one.prv.noindex"));
    makeFile(cache() + QStringLiteral("/photos/.cache.noindex/sub/stays.prv.noindex"));
    // A link in the preview folder to a file outside, and a preview folder
    // that is itself a link to an outside folder.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.prv.noindex"),
                            cache() + QStringLiteral("/photos/.cache.noindex/link.prv.noindex")));
    QDir().mkpath(cache() + QStringLiteral("/linked"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/.cache.noindex"), cache() + QStringLiteral("/linked/.cache.noindex")));

    CacheReducer::killPreviews({photos, linked, climbing}, m_spec);
    EXPECT_FALSE(QFileInfo::exists(cache() + QStringLiteral("/photos/.cache.noindex/one.prv.noindex")));
    EXPECT_FALSE(QFileInfo(cache() + QStringLiteral("/photos/.cache.noindex/link.prv.noindex")).isSymLink())
        << "the link itself goes";
    EXPECT_TRUE(QFileInfo::exists(cache() + QStringLiteral("/photos/.cache.noindex/sub/stays.prv.noindex")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.prv.noindex")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/.cache.noindex/keep.prv.noindex")));
}

TEST_F(CacheReducerTest, OldFilesAreFoundWithoutFollowingLinks)
{
    const QString assets = cache() + QStringLiteral("/assets");
    const QString outside = m_dir.filePath(QStringLiteral("elsewhere"));
    makeFile(outside + QStringLiteral("/old.prv.noindex"));
    age(outside + QStringLiteral("/old.prv.noindex"), 40);
    QDir().mkpath(assets);
    ASSERT_TRUE(QFile::link(outside, assets + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/old.prv.noindex"), assets + QStringLiteral("/l.prv.noindex")));
    age(assets + QStringLiteral("/l.prv.noindex"), 40);
    // A link back into the walked tree must not make the walk endless.
    ASSERT_TRUE(QFile::link(assets, assets + QStringLiteral("/loop")));

    EXPECT_TRUE(CacheReducer::killOldFiles(QString(), QDateTime::currentDateTime().addDays(-14)));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/old.prv.noindex")));
    EXPECT_FALSE(QFileInfo(assets + QStringLiteral("/l.prv.noindex")).isSymLink());
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("/out")).isSymLink());
    EXPECT_GT(CacheReducer::folderSize(QString(), 0), 0ul);
}

TEST_F(CacheReducerTest, SizesCountFilesAndAFolderEach)
{
    makeFile(cache() + QStringLiteral("/x/a"), 100);
    makeFile(cache() + QStringLiteral("/x/y/b"), 50);
    makeFile(cache() + QStringLiteral("/c"), 7);
    EXPECT_EQ(CacheReducer::folderSize(QString(), 0), 157ul + 2 * 4096);
    EXPECT_EQ(CacheReducer::folderSize(QString(), 3), 160ul + 2 * 4096);
    EXPECT_GT(CacheReducer::availableDiskSpace(QString()), 0ul);
}

TEST_F(CacheReducerTest, TheScheduledCleaningAndThePurgeItLeadsTo)
{
    QStringList shown;
    DbManager::installStatusMessage([&](const QString& text, int ms) {
        shown << text;
        EXPECT_EQ(ms, 4000);
    });
    QList<qint64> old;
    addFolder(daysAgo(30), 1, 0, &old);
    exec(QStringLiteral("insert into Root (id, remove) values (1, 1), (2, 0)"));
    exec(QStringLiteral("insert into Paths (id, nodeName, parentID, remove) values (7, 'gone', 0, 1), "
                        "(8, 'kept', 0, NULL)"));
    QSettings& settings = globals->settings;

    // Not due: first start (counter 0 < 1), and sessions 0.
    settings.setValue(QStringLiteral("/Preferences/Cache/runsSinceClean"), 0);
    EXPECT_TRUE(DbManager::instance()->purgeRemoved(m_spec));
    settings.setValue(QStringLiteral("/Preferences/Cache/runsSinceClean"), 50);
    settings.setValue(QStringLiteral("/Preferences/Cache/sessions"), 0);
    EXPECT_TRUE(DbManager::instance()->purgeRemoved(m_spec));
    EXPECT_EQ(shown.size(), 2) << "shown whether due or not";
    EXPECT_EQ(shown.first(), QStringLiteral("Scheduled cache cleaning"));
    EXPECT_EQ(count(QStringLiteral("Root")), 2);
    EXPECT_GT(rowsOf(old), 0);

    // Due, but nothing old enough: nothing purged, the counter stays.
    settings.setValue(QStringLiteral("/Preferences/Cache/sessions"), 1);
    settings.setValue(QStringLiteral("/Preferences/Cache/time"), 60);
    EXPECT_TRUE(DbManager::instance()->purgeRemoved(m_spec));
    EXPECT_EQ(count(QStringLiteral("Root")), 2);
    EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Cache/runsSinceClean")).toInt(), 50);

    // Due in weeks (2 weeks) and removing: the rows marked removed go too,
    // and the counter starts again.
    settings.setValue(QStringLiteral("/Preferences/Cache/time"), 2);
    settings.setValue(QStringLiteral("/Preferences/Cache/timeUnits"), 1);
    EXPECT_TRUE(DbManager::instance()->purgeRemoved(m_spec));
    EXPECT_EQ(rowsOf(old), 0);
    EXPECT_EQ(count(QStringLiteral("Root")), 1);
    EXPECT_EQ(count(QStringLiteral("Paths"), QStringLiteral("where id in (7, 8)")), 1);
    EXPECT_EQ(settings.value(QStringLiteral("/Preferences/Cache/runsSinceClean")).toInt(), 0);

    // A table that cannot be purged fails the purge, the others are purged.
    addFolder(daysAgo(30), 1, 0, &old);
    exec(QStringLiteral("insert into Root (id, remove) values (3, 1)"));
    exec(QStringLiteral("drop table Exif"));
    exec(QStringLiteral("create table Exif (id INTEGER PRIMARY KEY, exif BLOB)"));
    settings.setValue(QStringLiteral("/Preferences/Cache/runsSinceClean"), 1);
    LogCapture log;
    EXPECT_FALSE(DbManager::instance()->purgeRemoved(m_spec));
    EXPECT_EQ(rowsOf(old), 0);
    EXPECT_EQ(count(QStringLiteral("Root"), QStringLiteral("where id = 3")), 0) << "purged after the failure";
    EXPECT_GE(log.count(QStringLiteral("delete from Exif where remove != 0;")), 1);
    DbManager::installStatusMessage(nullptr);
}
