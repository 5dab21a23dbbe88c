// The catalog manager: start-up on the user folder, opening, mounting and
// unmounting catalogs, lock files and the conversion of the single-file
// layout.
#include "../ManagerFixture.h"

#include "catalog/engine/CatalogLock.h"
#include "catalog/engine/ThreadDatabases.h"
#include "catalog/tables/InfoTable.h"
#include "core/base/BUuid.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace catalogtest;

namespace {

class ManagerTest : public ProgramTest
{
protected:
    QVariant rootValue(const QString& sql)
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), false);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }
    void rootExec(const QString& sql)
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    QString station() { return DbManager::instance()->stationId().toString(); }
    static QString lockOf(const QString& folder) { return folder + QStringLiteral("/zandrel.lock"); }
    // A catalog made by the manager in `folder`, mounted.
    DbIndex newCatalog(const QString& folder, const QString& name)
    {
        QDir().mkpath(folder);
        DbManager* manager = DbManager::instance();
        const DbIndex index = manager->open(name, name, BUuid::createUuid(), folder, true, false, true);
        manager->mount(index);
        return index;
    }
};

TEST_F(ManagerTest, FirstRunMakesRootCacheAndFirstCatalog)
{
    DbManager* manager = start();
    EXPECT_TRUE(QFileInfo(rootFile()).isFile());
    ASSERT_NE(DbManager::s_tmpDb, 0u);
    const DbSpec cache = manager->spec(DbManager::s_tmpDb);
    EXPECT_EQ(cache.url.toQString(), userFolder() + QStringLiteral("/cache"));
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'cachedbId'")).toULongLong(), cache.id);
    EXPECT_EQ(rootValue(QStringLiteral("select mounted from DB where id = %1").arg(cache.id)).toString(),
              QStringLiteral("false"));

    const DbSpec first = manager->firstSpec();
    ASSERT_NE(first, DbSpec::Invalid);
    EXPECT_EQ(first.url.toQString(), firstCatalog());
    EXPECT_EQ(first.name.toQString(), QFileInfo(firstCatalog()).fileName());
    EXPECT_EQ(manager->mountedIndices(), QList<DbIndex>{first.index});
    EXPECT_EQ(QString::fromLatin1(fileBytes(lockOf(firstCatalog()))), station());
    EXPECT_TRUE(QFileInfo(firstCatalog() + QStringLiteral("/assets")).isDir());

    // The next run mounts the same catalog and reopens the cache.
    const QUuid guid = first.guid;
    const QUuid cacheGuid = cache.guid;
    stop();
    EXPECT_FALSE(QFileInfo::exists(lockOf(firstCatalog())));
    manager = start();
    EXPECT_EQ(manager->firstSpec().guid, guid);
    EXPECT_EQ(manager->spec(DbManager::s_tmpDb).guid, cacheGuid);
    EXPECT_EQ(rootValue(QStringLiteral("select count(*) from DB")).toInt(), 2);
}

TEST_F(ManagerTest, RebuildMovesTheFirstCatalogAsideAndMakesANewCache)
{
    start();
    const QUuid cacheGuid = DbManager::instance()->spec(DbManager::s_tmpDb).guid;
    stop();
    QDir().mkpath(firstCatalog() + QStringLiteral("1"));
    globals->nuke = true;
    DbManager* manager = start();
    EXPECT_TRUE(QFileInfo(firstCatalog() + QStringLiteral("2/base")).isFile());
    EXPECT_TRUE(QFileInfo(firstCatalog() + QStringLiteral("/base")).isFile());
    EXPECT_NE(manager->spec(DbManager::s_tmpDb).guid, cacheGuid);
    EXPECT_EQ(rootValue(QStringLiteral("select count(*) from DB")).toInt(), 2);
}

TEST_F(ManagerTest, CacheHistoryIsFoldedIntoImportSettingsAtTheNextStart)
{
    start();
    const DbIndex cache = DbManager::s_tmpDb;
    {
        BSqlQuery query(cache, true);
        for (const char* sql :
             {"insert into Settings values (2000, 3, '2026-01-01 00:00:00.000', 0)",
              "insert into Settings values (2001, -1, '2026-01-01 00:00:00.000', 0)",
              "insert into Version (id, masterID, settingID, importSettingID, remove) values (3000, 1, 2000, 2002, 0)",
              "insert into Version (id, masterID, settingID, importSettingID, remove) values (3001, 1, 2001, 2003, 0)",
              "insert into ID values (2002, 3, 0, 0)",
              "insert into NewSettings values (2000, 0, 'Exposure', '1.5', 0)",
              "insert into NewSettings values (2002, 0, 'Exposure', '0', 0)",
              "insert into NewSettings values (2003, 0, 'Exposure', '9', 0)",
              "insert into History (settingsID, revision) values (2000, 1)",
              "insert into Revision (revision) values (1)"})
            ASSERT_TRUE(query.exec(QLatin1String(sql))) << sql << query.lastError().text().toStdString();
    }
    stop();
    start();
    ASSERT_EQ(DbManager::s_tmpDb, cache);
    BSqlQuery query(cache, false);
    auto one = [&query](const char* sql) {
        EXPECT_TRUE(query.exec(QLatin1String(sql))) << sql;
        return query.next() ? query.value(0).toString() : QString();
    };
    const QString newImport = one("select importSettingID from Version where id = 3000");
    EXPECT_NE(newImport, QStringLiteral("2002"));
    EXPECT_EQ(one("select type from ID where id = (select importSettingID from Version where id = 3000)"),
              QStringLiteral("3"));
    EXPECT_EQ(one("select group_concat(value) from NewSettings where settingsID = (select importSettingID from "
                  "Version where id = 3000)"),
              QStringLiteral("1.5"));
    EXPECT_EQ(one("select count(*) from NewSettings where settingsID = 2002"), QStringLiteral("0"));
    EXPECT_EQ(one("select count(*) from ID where id = 2002"), QStringLiteral("0"));
    EXPECT_EQ(one("select importSettingID from Version where id = 3001"), QStringLiteral("2003"));
    EXPECT_EQ(one("select count(*) from Settings where currentHistory != -1"), QStringLiteral("0"));
    EXPECT_EQ(one("select count(*) from History"), QStringLiteral("0"));
    EXPECT_EQ(one("select count(*) from Revision"), QStringLiteral("0"));
}

TEST_F(ManagerTest, RegistryLookUpsOpeningAndMounting)
{
    DbManager* manager = start();
    const DbSpec first = manager->firstSpec();
    QList<DbIndex> mounted;
    QList<DbIndex> unmounted;
    QObject::connect(manager, &DbManager::databaseMounted, [&mounted](DbIndex index) { mounted.append(index); });
    QObject::connect(manager, &DbManager::databaseUnmounted,
                     [&unmounted](DbIndex index) { unmounted.append(index); });

    EXPECT_EQ(manager->open(first.id), first.index);
    manager->mount(first.index);
    EXPECT_EQ(manager->mountedIndices(), QList<DbIndex>{first.index});
    EXPECT_EQ(mounted.count(), 0);

    manager->unmount(first.index);
    EXPECT_EQ(unmounted, QList<DbIndex>{first.index});
    EXPECT_EQ(manager->firstSpec(), DbSpec::Invalid);
    EXPECT_FALSE(QFileInfo::exists(lockOf(first.url.toQString())));
    EXPECT_EQ(rootValue(QStringLiteral("select mounted from DB where id = %1").arg(first.id)).toString(),
              QStringLiteral("false"));
    manager->mount(first.index);
    EXPECT_EQ(mounted, QList<DbIndex>{first.index});
    EXPECT_EQ(manager->firstSpec(), first);
    EXPECT_EQ(manager->connection(first.index), manager->connection(first.index));
    EXPECT_NE(manager->connection(first.index), nullptr);

    EXPECT_EQ(manager->spec(DbIndex(999)), DbSpec::Invalid);
    EXPECT_EQ(manager->spec(BUuid::createUuid()), DbSpec::Invalid);
    EXPECT_EQ(DbManager::indexOf(BUuid::createUuid()), 0u);
    EXPECT_EQ(DbManager::indexOf(first.guid), first.index);
    EXPECT_EQ(manager->connection(0), nullptr);
    EXPECT_EQ(manager->open(quint64(999)), 0u);
    // A registered descriptor differs from Invalid in every field.
    for (const DbSpec& spec : {first, manager->spec(DbManager::s_tmpDb)}) {
        EXPECT_NE(spec.index, DbSpec::Invalid.index);
        EXPECT_NE(spec.id, DbSpec::Invalid.id);
        EXPECT_NE(spec.guid, DbSpec::Invalid.guid);
        EXPECT_FALSE(spec.url.isEmpty() || spec.name.isEmpty() || spec.localName.isEmpty());
    }
}

TEST_F(ManagerTest, AReplacedCatalogFolderIsDroppedFromTheRegistry)
{
    start();
    const DbSpec first = DbManager::instance()->firstSpec();
    const QString other = m_dir.path() + QStringLiteral("/other");
    newCatalog(other, QStringLiteral("Other"));
    stop();
    // Another catalog now sits in the first one's folder.
    QDir(first.url.toQString()).removeRecursively();
    QDir().rename(other, first.url.toQString());
    QFile::remove(lockOf(first.url.toQString()));
    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_EQ(prompt.count(QStringLiteral("Catalog Not Found")), 1);
    EXPECT_EQ(rootValue(QStringLiteral("select count(*) from DB where id = %1").arg(first.id)).toInt(), 0);
    EXPECT_EQ(DbManager::indexOf(first.guid), 0u);
    // The failed opening took no lock with it.
    EXPECT_FALSE(QFileInfo::exists(lockOf(first.url.toQString())));
    (void)manager;
}

TEST_F(ManagerTest, ACacheCatalogReplacedUnderItsRowIsRemadeWithoutAWarning)
{
    start();
    const DbSpec cache = DbManager::instance()->spec(DbManager::s_tmpDb);
    stop();
    InfoTable info;
    rawExec(userFolder() + QStringLiteral("/cache/base"),
            QStringLiteral("update Info set value = '%1' where key = 'guid'").arg(BUuid::createUuid().toString()));
    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('\n').toStdString();
    ASSERT_NE(DbManager::s_tmpDb, 0u);
    EXPECT_NE(manager->spec(DbManager::s_tmpDb).guid, cache.guid);
    EXPECT_EQ(rootValue(QStringLiteral("select count(*) from DB where id = %1").arg(cache.id)).toInt(), 0);
}

TEST_F(ManagerTest, TwoCopiesOfOneCatalogOpenOnce)
{
    start();
    const DbSpec first = DbManager::instance()->firstSpec();
    const QString copy = m_dir.path() + QStringLiteral("/copy");
    QDir().mkpath(copy);
    for (const char* name : {"base", "thumbs", "settings", "meta"})
        QFile::copy(first.url.toQString() + QLatin1Char('/') + QLatin1String(name),
                    copy + QLatin1Char('/') + QLatin1String(name));
    {
        RecordingPrompt prompt;
        EXPECT_EQ(DbManager::instance()->open(BString(copy), true), first.index);
        EXPECT_EQ(prompt.count(QStringLiteral("Catalog in Use")), 1);
        EXPECT_FALSE(QFileInfo::exists(lockOf(copy)));
    }
    // At start-up the second row of the same catalog is refused and stored
    // as unmounted; its folder is left without a lock.
    rootExec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values ('c', 'c', '%1', '%2', "
                            "'true')")
                 .arg(first.guid.toString(), copy));
    stop();
    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_EQ(prompt.count(QStringLiteral("Catalog in Use")), 1);
    EXPECT_EQ(manager->mountedIndices().size(), 1);
    EXPECT_EQ(rootValue(QStringLiteral("select mounted from DB where url = '%1'").arg(copy)).toString(),
              QStringLiteral("false"));
    EXPECT_FALSE(QFileInfo::exists(lockOf(copy)));
    EXPECT_TRUE(QFileInfo::exists(lockOf(first.url.toQString())));
}

TEST_F(ManagerTest, LockFilesOfThisAndOtherStations)
{
    start();
    const DbSpec first = DbManager::instance()->firstSpec();
    const QString lock = lockOf(first.url.toQString());
    const QString own = station();
    const QString other = BUuid::createUuid().toString();
    const QString null = QUuid().toString();
    struct Case {
        const char* name;
        QByteArray content; // empty QByteArray(): no file
        bool opens;
        QString named; // the identifier the message names
    };
    const Case cases[] = {
        {"own lock left by a crash", own.toLatin1(), true, QString()},
        {"no lock", QByteArray(), true, QString()},
        {"another station", other.toLatin1() + "\nmore", false, other},
        {"empty", QByteArray(""), false, null},
        {"garbage", QByteArray("not an identifier"), false, null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        QFile::remove(lock);
        if (!c.content.isNull())
            writeBytes(lock, c.content);
        RecordingPrompt prompt;
        DbManager* manager = start();
        EXPECT_EQ(manager->firstSpec() != DbSpec::Invalid, c.opens);
        if (c.opens) {
            EXPECT_TRUE(prompt.messages.isEmpty());
            EXPECT_EQ(QString::fromLatin1(fileBytes(lock)), own);
        } else {
            ASSERT_EQ(prompt.count(QStringLiteral("Catalog in Use")), 1);
            EXPECT_TRUE(prompt.messages.first().contains(c.named));
            EXPECT_TRUE(prompt.messages.first().contains(QFileInfo(lock).absoluteFilePath()));
            EXPECT_EQ(fileBytes(lock), c.content); // another station's file stays as it is
            rootExec(QStringLiteral("update DB set mounted = 'true' where id = %1").arg(first.id));
        }
    }
}

// A catalog whose folder is on a read-only medium: a read-only bind mount of
// its folder, which root cannot write either. Mounting needs the right to;
// where the machine does not give it, the case is skipped.
TEST_F(ManagerTest, ACatalogOnAReadOnlyMediumIsRefusedAtItsLock)
{
    start();
    const DbSpec first = DbManager::instance()->firstSpec();
    const QString folder = first.url.toQString();
    stop();
    QFile::remove(lockOf(folder));
    QMap<QString, QByteArray> before;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        before.insert(file.fileName(), fileBytes(file.absoluteFilePath()));
    ASSERT_FALSE(before.isEmpty());
    const auto mountRun = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("mount"), args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!mountRun({QStringLiteral("--bind"), folder, folder}))
        GTEST_SKIP() << "this machine does not let the test mount a folder";
    struct Unmount {
        QString folder;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {folder}); }
    } unmount{folder};
    ASSERT_TRUE(mountRun({QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder}));
    ASSERT_FALSE(QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));

    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_EQ(manager->firstSpec(), DbSpec::Invalid);
    ASSERT_EQ(prompt.count(QStringLiteral("Catalog Unavailable")), 1) << prompt.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompt.messages.first().contains(folder));
    EXPECT_EQ(prompt.count(QStringLiteral("Catalog in Use")), 0);
    m_manager.reset();
    QMap<QString, QByteArray> after;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        after.insert(file.fileName(), fileBytes(file.absoluteFilePath()));
    EXPECT_EQ(after, before);
}

TEST_F(ManagerTest, ARefusedOpeningRemovesOnlyALockItMade)
{
    start();
    const DbSpec first = DbManager::instance()->firstSpec();
    const QString lock = lockOf(first.url.toQString());
    const QByteArray own = station().toLatin1();
    m_manager.reset(); // a crash: the lock stays
    rawExec(first.url.toQString() + QStringLiteral("/base"),
            QStringLiteral("update Info set value = '21' where key = 'SchemaVersion'"));
    for (bool lockedBefore : {true, false}) {
        SCOPED_TRACE(lockedBefore);
        if (!lockedBefore)
            QFile::remove(lock);
        rawExec(rootFile(), QStringLiteral("update DB set mounted = 'true' where id = %1").arg(first.id));
        RecordingPrompt prompt;
        DbManager* manager = start();
        EXPECT_EQ(prompt.count(QStringLiteral("Updated Catalog")), 1);
        EXPECT_EQ(manager->firstSpec(), DbSpec::Invalid);
        EXPECT_EQ(fileBytes(lock), lockedBefore ? own : QByteArray("<missing>"));
        m_manager.reset();
    }
}

TEST_F(ManagerTest, UnmountAndShutDownRemoveOnlyThisStationsLocks)
{
    DbManager* manager = start();
    const DbSpec first = manager->firstSpec();
    const QString second = m_dir.path() + QStringLiteral("/second");
    const DbIndex secondIndex = newCatalog(second, QStringLiteral("Second"));
    ASSERT_NE(secondIndex, 0u);
    // Another station took the second catalog over meanwhile.
    const QByteArray foreign = BUuid::createUuid().toString().toLatin1();
    writeBytes(lockOf(second), foreign);
    manager->unmount(secondIndex);
    EXPECT_EQ(fileBytes(lockOf(second)), foreign);
    manager->unlockAllCatalogs();
    EXPECT_EQ(fileBytes(lockOf(second)), foreign);
    EXPECT_FALSE(QFileInfo::exists(lockOf(first.url.toQString())));
    EXPECT_FALSE(QFileInfo::exists(lockOf(userFolder() + QStringLiteral("/cache"))));
}

// Threads that live as long as the crew does (a thread that ends closes its
// own Databases) and run each job on every one of them.
class Crew
{
public:
    explicit Crew(int size) : m_size(size)
    {
        for (int i = 0; i < size; ++i)
            m_threads.emplace_back([this] { loop(); });
    }
    ~Crew()
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    // Returns once every thread has run `job`.
    void runOnEach(std::function<void()> job)
    {
        startOnEach(std::move(job));
        waitForEach();
    }
    // Has every thread start `job` and returns at once.
    void startOnEach(std::function<void()> job)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_job = std::move(job);
        m_done = 0;
        ++m_round;
        m_wake.notify_all();
    }
    // Returns once every thread has run the job last started.
    void waitForEach()
    {
        std::unique_lock<std::mutex> locker(m_lock);
        m_finished.wait(locker, [this] { return m_done == m_size; });
    }

private:
    void loop()
    {
        quint64 seen = 0;
        std::unique_lock<std::mutex> locker(m_lock);
        while (true) {
            m_wake.wait(locker, [&] { return m_stop || m_round != seen; });
            if (m_stop)
                return;
            seen = m_round;
            const std::function<void()> job = m_job;
            locker.unlock();
            job();
            locker.lock();
            if (++m_done == m_size)
                m_finished.notify_all();
        }
    }

    const int m_size;
    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::function<void()> m_job;
    quint64 m_round = 0;
    int m_done = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

int openFileCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

int tableCount(DbIndex index)
{
    BSqlQuery query(index, false);
    return query.exec(QStringLiteral("select count(*) from sqlite_master")) && query.next() ? query.value(0).toInt()
                                                                                               : -1;
}

// A program that opens and closes catalogs all day keeps no file, cache or
// statement of a closed one, whichever threads read it; a query still held
// when its catalog goes keeps working, and what it opened goes with it.
TEST_F(ManagerTest, AnUnmountedCatalogGivesBackEveryThreadsDatabase)
{
    DbManager* manager = start();
    Crew crew(4);
    const QString reopened = m_dir.path() + QStringLiteral("/again");
    const DbIndex again = newCatalog(reopened, QStringLiteral("Again"));
    ASSERT_NE(again, 0u);
    manager->unmount(again);
    const int files = openFileCount();
    const int databases = ThreadDatabases::openCount();
    const int names = QSqlDatabase::connectionNames().size();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // New catalogs and one opened again and again.
        const DbIndex index = round % 2 ? manager->open(BString(reopened), false)
                                        : newCatalog(m_dir.path() + QStringLiteral("/c%1").arg(round),
                                                     QStringLiteral("C%1").arg(round));
        ASSERT_NE(index, 0u);
        manager->mount(index);
        std::atomic<int> read{0};
        crew.runOnEach([&] {
            if (tableCount(index) > 0)
                ++read;
        });
        EXPECT_EQ(read.load(), 4);
        EXPECT_GT(ThreadDatabases::openCount(), databases);
        if (round % 4 == 3) {
            // Held across the unmount: closed when it is given back.
            BSqlQuery held(index, false);
            ASSERT_TRUE(held.exec(QStringLiteral("select count(*) from sqlite_master")));
            manager->unmount(index);
            ASSERT_TRUE(held.next());
            EXPECT_GT(held.value(0).toInt(), 0);
            EXPECT_GT(ThreadDatabases::openCount(), databases);
        } else {
            manager->unmount(index);
        }
        EXPECT_EQ(ThreadDatabases::openCount(), databases);
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), names);
        EXPECT_EQ(openFileCount(), files);
    }
    // A late query of an unmounted catalog opens its thread's again.
    EXPECT_GT(tableCount(again), 0);
    manager->unmount(again);
    EXPECT_EQ(ThreadDatabases::openCount(), databases);
    EXPECT_EQ(openFileCount(), files);
}

// Unmounting closes the Databases of threads that are between queries from
// whichever thread lets the catalog go last: never one a worker is using.
// Workers that read and write all the while lose no statement and no row,
// and each finds its own connection closed and opened again under it (a
// temporary table lives only as long as the connection that made it).
TEST_F(ManagerTest, UnmountsWhileWorkersQueryCloseOnlyIdleDatabases)
{
    DbManager* manager = start();
    constexpr int kWorkers = 6;
    constexpr int kReopensEach = 3;
    Crew crew(kWorkers);
    const DbIndex index = newCatalog(m_dir.path() + QStringLiteral("/busy"), QStringLiteral("Busy"));
    ASSERT_NE(index, 0u);
    {
        BSqlQuery query(index, true);
        ASSERT_TRUE(query.exec(QStringLiteral("create table Written (worker integer, n integer)")));
    }
    manager->unmount(index);
    const int files = openFileCount();
    const int databases = ThreadDatabases::openCount();

    std::atomic<int> next{0}, failures{0}, lost{0};
    std::atomic<bool> stop{false};
    std::atomic<int> opens[kWorkers] = {};
    std::atomic<int> written[kWorkers] = {};
    crew.startOnEach([&] {
        const int me = next++;
        const auto fail = [&](BSqlQuery& query, const char* step) {
            ++failures;
            ADD_FAILURE() << "worker " << me << ": " << step << ": " << query.lastError().text().toStdString();
        };
        try {
            while (!stop.load()) {
                {
                    BSqlQuery query(index, true);
                    if (!query.exec(QStringLiteral("select count(*) from temp.sqlite_master")) || !query.next()) {
                        fail(query, "temporary tables");
                        return;
                    }
                    if (query.value(0).toInt() == 0) {
                        if (!query.exec(QStringLiteral("create temp table Mark (x integer)"))) {
                            fail(query, "mark");
                            return;
                        }
                        ++opens[me];
                    }
                }
                {
                    BSqlQuery query(index, true);
                    query.prepare(QStringLiteral("insert into Written (worker, n) values (?, ?)"));
                    query.addBindValue(me);
                    query.addBindValue(written[me] + 1);
                    if (!query.exec()) {
                        fail(query, "insert");
                        return;
                    }
                    ++written[me];
                }
                BSqlQuery query(index, false);
                query.prepare(QStringLiteral("select count(*) from Written where worker = ?"));
                query.addBindValue(me);
                if (!query.exec() || !query.next()) {
                    fail(query, "count");
                    return;
                }
                if (query.value(0).toInt() != written[me])
                    ++lost;
            }
        } catch (const std::exception& error) {
            ++failures;
            ADD_FAILURE() << "worker " << me << " threw: " << error.what();
        }
    });
    const auto everyWorkerReopened = [&] {
        for (const std::atomic<int>& count : opens) {
            if (count.load() <= kReopensEach)
                return false;
        }
        return true;
    };
    // Generous: a loaded machine may run the workers seldom.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!everyWorkerReopened() && failures.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        manager->unmount(index);
        std::this_thread::yield();
    }
    stop = true;
    crew.waitForEach();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    for (int worker = 0; worker < kWorkers; ++worker) {
        EXPECT_GT(opens[worker].load(), kReopensEach) << "worker " << worker;
        EXPECT_GT(written[worker].load(), 0) << "worker " << worker;
    }
    // The workers live on, idle: their Databases go with the unmount.
    manager->unmount(index);
    EXPECT_EQ(ThreadDatabases::openCount(), databases);
    EXPECT_EQ(openFileCount(), files);
    int rows = 0;
    for (const std::atomic<int>& count : written)
        rows += count.load();
    BSqlQuery query(index, false);
    ASSERT_TRUE(query.exec(QStringLiteral("select count(*) from Written")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), rows);
}

TEST_F(ManagerTest, ARebuiltRootMakesEarlierLocksForeign)
{
    start();
    const DbSpec first = DbManager::instance()->firstSpec();
    const QByteArray oldLock = fileBytes(lockOf(first.url.toQString()));
    const QString second = m_dir.path() + QStringLiteral("/second");
    newCatalog(second, QStringLiteral("Second"));
    m_manager.reset(); // a crash: the locks stay
    QFile::remove(rootFile());
    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_NE(station().toLatin1(), oldLock);
    // A new root knows no catalogs: opening the old one from its folder
    // finds the old station's lock.
    prompt.messages.clear();
    EXPECT_EQ(manager->open(BString(second), true), 0u);
    ASSERT_EQ(prompt.count(QStringLiteral("Catalog in Use")), 1);
    EXPECT_TRUE(prompt.messages.first().contains(QString::fromLatin1(oldLock)));
}

TEST_F(ManagerTest, EightThreadsRaceForOneLockAndOneWins)
{
    const QString lock = m_dir.path() + QStringLiteral("/zandrel.lock");
    for (int round = 0; round < 5; ++round) {
        QFile::remove(lock);
        std::vector<QUuid> stations;
        for (int i = 0; i < 8; ++i)
            stations.push_back(BUuid::createUuid());
        std::vector<CatalogLock::Outcome> outcomes(8);
        std::vector<QUuid> holders(8);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) {
                }
                outcomes[size_t(i)] = CatalogLock::take(lock, stations[size_t(i)], &holders[size_t(i)]);
            });
        }
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        int winners = 0;
        QUuid winner;
        for (int i = 0; i < 8; ++i) {
            if (outcomes[size_t(i)] == CatalogLock::Created) {
                ++winners;
                winner = stations[size_t(i)];
            }
        }
        ASSERT_EQ(winners, 1);
        EXPECT_EQ(CatalogLock::holder(lock), winner);
        for (int i = 0; i < 8; ++i) {
            if (outcomes[size_t(i)] != CatalogLock::Created) {
                EXPECT_EQ(outcomes[size_t(i)], CatalogLock::Foreign);
                EXPECT_EQ(holders[size_t(i)], winner);
            }
        }
    }
}

// The single-file layout: the catalog file X in the folder X with the
// sibling files X_meta, X_settings and X_thumbs.
class FormatTest : public ManagerTest
{
protected:
    // Makes a catalog the manager's way, then lays it out the old way.
    QString oldCatalog(const QString& name)
    {
        const QString folder = m_dir.path() + QLatin1Char('/') + name;
        const DbIndex index = newCatalog(folder, name);
        m_guid = DbManager::instance()->spec(index).guid;
        DbManager::instance()->unmount(index);
        stop();
        start();
        QDir dir(folder);
        dir.rename(QStringLiteral("base"), name);
        for (const char* part : {"meta", "settings", "thumbs"})
            dir.rename(QLatin1String(part), name + QLatin1Char('_') + QLatin1String(part));
        QDir(folder + QStringLiteral("/assets")).removeRecursively();
        return folder;
    }
    QUuid m_guid;
};

TEST_F(FormatTest, AnOldCatalogIsConvertedWhenTheUserAgrees)
{
    start();
    const QString folder = oldCatalog(QStringLiteral("Old"));
    const QStringList before = folderHashes(folder);
    RecordingPrompt prompt;
    prompt.answerYes = false;
    DbManager* manager = DbManager::instance();
    EXPECT_EQ(manager->open(BString(folder), true), 0u);
    EXPECT_EQ(prompt.asked, QStringList{"Catalog Update"});
    EXPECT_EQ(folderHashes(folder), before);
    EXPECT_FALSE(QFileInfo::exists(lockOf(folder)));

    prompt.answerYes = true;
    const DbIndex index = manager->open(BString(folder), true);
    ASSERT_NE(index, 0u);
    EXPECT_EQ(manager->spec(index).guid, m_guid);
    EXPECT_EQ(manager->spec(index).url.toQString(), folder);
    for (const char* name : {"base", "meta", "settings", "thumbs"})
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isFile()) << name;
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Old")));
    EXPECT_EQ(rootValue(QStringLiteral("select url from DB where id = %1").arg(manager->spec(index).id)).toString(),
              folder);
}

TEST_F(FormatTest, ARegisteredUrlNamingTheOldFileBecomesTheFolder)
{
    start();
    const QString folder = oldCatalog(QStringLiteral("Named"));
    rootExec(QStringLiteral("update DB set url = '%1/Named', mounted = 'true' where guid = '%2'")
                 .arg(folder, m_guid.toString()));
    stop();
    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_EQ(prompt.asked, QStringList{"Catalog Update"});
    const DbIndex index = DbManager::indexOf(m_guid);
    ASSERT_NE(index, 0u);
    EXPECT_EQ(manager->spec(index).url.toQString(), folder);
    EXPECT_EQ(rootValue(QStringLiteral("select url from DB where guid = '%1'").arg(m_guid.toString())).toString(),
              folder);
    // The lock went beside the old file, into its folder.
    EXPECT_EQ(QString::fromLatin1(fileBytes(lockOf(folder))), station());
}

TEST_F(FormatTest, TheOldCacheLayoutIsConvertedWithoutAQuestion)
{
    start();
    const QString cache = userFolder() + QStringLiteral("/cache");
    const QUuid guid = DbManager::instance()->spec(DbManager::s_tmpDb).guid;
    const quint64 id = DbManager::instance()->spec(DbManager::s_tmpDb).id;
    stop();
    QDir dir(cache);
    dir.rename(QStringLiteral("base"), QStringLiteral("cachedb"));
    for (const char* part : {"meta", "settings", "thumbs"})
        dir.rename(QLatin1String(part), QStringLiteral("cachedb_") + QLatin1String(part));
    rawExec(userFolder() + QStringLiteral("/rootdb"),
            QStringLiteral("update DB set url = '%1/cachedb' where id = %2").arg(cache).arg(id));
    RecordingPrompt prompt;
    DbManager* manager = start();
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_EQ(manager->spec(DbManager::s_tmpDb).guid, guid);
    EXPECT_TRUE(QFileInfo(cache + QStringLiteral("/base")).isFile());
}

TEST_F(FormatTest, AnInnerFolderOfTheCatalogsNameBecomesItsAssets)
{
    start();
    DbManager* manager = DbManager::instance();
    const QString folder = m_dir.path() + QStringLiteral("/Inner");
    newCatalog(folder, QStringLiteral("Inner"));
    stop();
    manager = start();
    QDir(folder + QStringLiteral("/assets")).removeRecursively();
    writeBytes(folder + QStringLiteral("/Inner/a.jpg"), "jpeg");
    DbSpec spec(1, 0, QStringLiteral("Inner"), QStringLiteral("Inner"), QUuid(), folder);
    EXPECT_TRUE(manager->updateDbFileFormat(spec));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/assets/a.jpg")), QByteArray("jpeg"));
    // With "assets" there already the catalog is refused and nothing moves.
    writeBytes(folder + QStringLiteral("/Inner/b.jpg"), "jpeg");
    const QStringList before = folderHashes(folder);
    EXPECT_FALSE(manager->updateDbFileFormat(spec));
    EXPECT_EQ(folderHashes(folder), before);
}

TEST_F(FormatTest, AFailedRenameUndoesTheConversion)
{
    start();
    const QString folder = oldCatalog(QStringLiteral("Blocked"));
    QDir().mkpath(folder + QStringLiteral("/meta"));
    const QStringList before = folderHashes(folder);
    RecordingPrompt prompt;
    EXPECT_EQ(DbManager::instance()->open(BString(folder), true), 0u);
    EXPECT_EQ(prompt.count(QStringLiteral("Catalog Update")), 1);
    EXPECT_EQ(folderHashes(folder), before);
}

TEST_F(ManagerTest, AFailedRootUpgradeKeepsStationAndVersionAndCatalogsStillMount)
{
    start();
    const QString own = station();
    const QUuid first = DbManager::instance()->firstSpec().guid;
    rootExec(QStringLiteral("update Info set value = '0' where key = 'SchemaVersion'"));
    rootExec(QStringLiteral("create table XmpExport_old (x)"));
    m_manager.reset();
    DbManager* manager = start();
    EXPECT_EQ(station(), own);
    EXPECT_EQ(rootValue(QStringLiteral("select value from Info where key = 'SchemaVersion'")).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(manager->firstSpec().guid, first);
}

TEST_F(ManagerTest, AnUnreadableRootIsKeptAsideAndANewOneMade)
{
    writeBytes(rootFile(), QByteArray(8192, 'z'));
    DbManager* manager = start();
    EXPECT_EQ(fileBytes(rootFile() + QStringLiteral(".unreadable")), QByteArray(8192, 'z'));
    EXPECT_FALSE(QUuid(station()).isNull());
    EXPECT_NE(manager->firstSpec(), DbSpec::Invalid);
}

} // namespace
