// The query layer: statement classification, nested transactions, holds and
// roles across threads, the busy handler, and failures.
#include "CatalogFixture.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/ChangeMarks.h"
#include "catalog/engine/Database.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/SimpleDbConnection.h"
#include "catalog/engine/ThreadedDbConnection.h"
#include "core/base/BError.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStorageInfo>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <vector>

#include <sys/mount.h>

using namespace catalogtest;

namespace {

class EngineTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        BSqlQuery query(m_index, true);
        ASSERT_TRUE(query.exec("CREATE TABLE A (v INTEGER)"));
        ASSERT_TRUE(query.exec("CREATE TABLE thumbDb.B (v INTEGER)"));
    }

    qint64 count(const char* table)
    {
        BSqlQuery query(m_index, false);
        query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        return query.next() ? query.value(0).toLongLong() : -1;
    }

    ThreadedDbConnection& connection()
    {
        return *static_cast<ThreadedDbConnection*>(DbManager::instance()->connection(m_index));
    }

    // Waits (without a time limit of its own) until `n` threads block
    // inside the connection.
    void waitBlocked(int n)
    {
        while (connection().blockedReaderCount() < n)
            QThread::yieldCurrentThread();
    }
};

TEST_F(EngineTest, OnlyAConnectionToFilesNoneHasOpenMovesTheChangeMarks)
{
    // What the marks guard was read through the connections open on a
    // catalog's files, whose hooks hear every change: one more beside them
    // sees nothing new, nor does an empty in-memory database. The first
    // connection to files none has open (a catalog mounted anew) moves
    // them, and so does a file opened by path.
    ASSERT_TRUE(value(QStringLiteral("SELECT count(*) FROM A")).isValid()) << "this thread's connection is open";
    struct Case {
        const char* name;
        std::function<bool()> open;
        bool moves;
    };
    const QString copy = m_dir.path() + QStringLiteral("/copy");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const char* file : {"base", "thumbs", "settings", "meta"})
        QFile::copy(folder() + QLatin1Char('/') + QLatin1String(file), copy + QLatin1Char('/') + QLatin1String(file));
    const DbIndex copied = registerFolder(copy);
    ASSERT_NE(copied, 0u);
    std::unique_ptr<Database> held;
    const std::vector<Case> cases{
        {"beside this thread's", [&] { return Database(m_index).isOpen(); }, false},
        {"in memory", [] { return Database(BString(":memory:")).isOpen(); }, false},
        {"a file by path", [&] { return Database(BString(m_dir.path() + QStringLiteral("/work.db"))).isOpen(); },
         true},
        {"first on the copy",
         [&] {
             // Registering may have read the copy on this thread.
             DbManager::instance()->connection(copied)->closeDatabases();
             held = std::make_unique<Database>(copied);
             return held->isOpen();
         },
         true},
        {"beside the first on the copy", [&] { return Database(copied).isOpen(); }, false},
        {"on the copy once all closed",
         [&] {
             held.reset();
             return Database(copied).isOpen();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 before = VersionChangeMark::current();
        const quint64 ids = IdChangeMark::current();
        ASSERT_TRUE(c.open());
        EXPECT_EQ(VersionChangeMark::current() != before, c.moves);
        EXPECT_EQ(IdChangeMark::current() != ids, c.moves);
    }
}

TEST_F(EngineTest, ClassifiesStatementsByTheirLeadingWord)
{
    const struct {
        const char* text;
        bool write;
    } cases[] = {
        {"insert into A values (1)", true},
        {"  \tUpDaTe A set v = 2", true},
        {"DELETE FROM A", true},
        {"create table C (x)", true},
        {"ALTER TABLE A ADD COLUMN w", true},
        {"drop table if exists C", true},
        {"reindex A", true},
        {"REPLACE INTO A values (3)", true},
        {"SELECT * FROM A", false},
        {"PRAGMA synchronous=off", false},
        {"WITH x AS (SELECT 1) INSERT INTO A SELECT * FROM x", false},
        {"BEGIN EXCLUSIVE TRANSACTION", false},
        {"ATTACH DATABASE ? AS d", false},
        {" selectinsert", false},
    };
    BSqlQuery query(m_index, false);
    for (const auto& c : cases)
        EXPECT_EQ(ThreadedDbConnection::isAWrite(query, QString::fromLatin1(c.text)), c.write) << c.text;

    // An empty text classifies the prepared statement.
    query.prepare(" Insert into A values (?)");
    EXPECT_TRUE(ThreadedDbConnection::isAWrite(query, QString()));
    query.prepare("select v from A where v = ?");
    EXPECT_FALSE(ThreadedDbConnection::isAWrite(query, QString()));
}

TEST_F(EngineTest, ReadTransactionBeginsOnlyWithItsFirstWrite)
{
    BSqlQuery query(m_index, true);
    Database* db = query.database();
    ASSERT_TRUE(db);
    query.connection().transaction(false);
    ASSERT_TRUE(query.exec("SELECT count(*) FROM A"));
    EXPECT_FALSE(db->writeBegun());
    // A WITH ... INSERT counts as a read: it runs in autocommit.
    ASSERT_TRUE(query.exec("WITH x AS (SELECT 7) INSERT INTO A SELECT * FROM x"));
    EXPECT_FALSE(db->writeBegun());
    ASSERT_TRUE(query.exec("INSERT INTO A VALUES (1)"));
    EXPECT_TRUE(db->writeBegun());
    EXPECT_TRUE(query.connection().commit());
    EXPECT_FALSE(db->writeBegun());
    EXPECT_EQ(db->depth(), 0);
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM A").toLongLong(), 2);
}

TEST_F(EngineTest, InnerRollbackRollsBackTheWholeNestAndLaterWritesToo)
{
    {
        BSqlQuery query(m_index, true);
        DbConnection& c = query.connection();
        c.transaction(false);
        ASSERT_TRUE(query.exec("INSERT INTO A VALUES (1)"));
        c.transaction(false);
        ASSERT_TRUE(query.exec("INSERT INTO thumbDb.B VALUES (1)"));
        EXPECT_TRUE(c.rollback());
        // Still inside the outer level: this write must not autocommit.
        ASSERT_TRUE(query.exec("INSERT INTO A VALUES (2)"));
        EXPECT_FALSE(c.commit());
        EXPECT_EQ(query.database()->depth(), 0);
    }
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM A").toLongLong(), 0);
    EXPECT_EQ(rawValue(folder() + "/thumbs", "SELECT count(*) FROM B").toLongLong(), 0);
    EXPECT_TRUE(noNewDiskError());
}

TEST_F(EngineTest, LevelsLeftOpenAreRolledBackAndFreeTheWriteRole)
{
    {
        BSqlTransaction transaction(m_index, true);
        ASSERT_TRUE(transaction.transaction());
        ASSERT_TRUE(transaction.query()->exec("INSERT INTO A VALUES (1)"));
        // Destroyed open.
    }
    {
        BSqlQuery query(m_index, true);
        query.connection().transaction(true);
        ASSERT_TRUE(query.exec("INSERT INTO A VALUES (2)"));
        // The last release with a level open rolls back.
    }
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM A").toLongLong(), 0);

    // Another thread can write at once: nobody kept the role or the lock.
    std::thread other([this] {
        BSqlTransaction transaction(m_index, true);
        transaction.transaction();
        transaction.query()->exec("INSERT INTO A VALUES (3)");
        EXPECT_TRUE(transaction.commit());
    });
    other.join();
    EXPECT_EQ(count("A"), 1);
}

TEST_F(EngineTest, ThrowInsideAnOperationLeavesNothingOpen)
{
    try {
        BSqlQuery query(m_index, true);
        TransactionLevel level(query, false);
        ASSERT_TRUE(query.exec("INSERT INTO A VALUES (1)"));
        THROW_BERROR("failure in the middle", BError::eGeneric);
    } catch (const BError&) {
    }
    BSqlQuery query(m_index, true);
    EXPECT_EQ(query.database()->depth(), 0);
    EXPECT_EQ(count("A"), 0);
}

TEST_F(EngineTest, RootConnectionBeginsTheTransactionWithAnyStatement)
{
    SimpleDbConnection root;
    root.open(m_dir.path() + "/rootdb");
    BSqlQuery query(root, false);
    ASSERT_TRUE(query.exec("CREATE TABLE R (v)"));
    root.transaction(false);
    ASSERT_TRUE(query.exec("SELECT count(*) FROM R"));
    EXPECT_TRUE(query.database()->writeBegun());
    ASSERT_TRUE(query.exec("INSERT INTO R VALUES (1)"));
    EXPECT_TRUE(root.commit());
    // A simple connection reports an inner rollback by a false commit.
    root.transaction(false);
    root.transaction(false);
    ASSERT_TRUE(query.exec("INSERT INTO R VALUES (2)"));
    root.rollback();
    EXPECT_FALSE(root.commit());
    EXPECT_EQ(rawValue(m_dir.path() + "/rootdb", "SELECT count(*) FROM R").toLongLong(), 1);
}

// A commit that waited for the disk held the root's lock on whichever thread
// made it, the GUI thread recording an import's job among them.
TEST_F(EngineTest, RootAndCatalogFilesTakeTheLayerThatNeverWaitsForTheDisk)
{
    SimpleDbConnection root;
    root.open(m_dir.path() + "/rootdb");
    {
        BSqlQuery query(root, true);
        ASSERT_TRUE(query.exec("CREATE TABLE R (v)"));
        ASSERT_TRUE(query.exec("INSERT INTO R VALUES (1)"));
    }
    BSqlQuery catalog(m_index, false);
    ASSERT_TRUE(catalog.exec("SELECT count(*) FROM A"));
    const struct {
        const char* what;
        Database* database;
    } cases[] = {{"root", root.database()}, {"catalog", catalog.database()}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        ASSERT_NE(item.database, nullptr);
        const QVariant handle = item.database->sqlDatabase().driver()->handle();
        ASSERT_TRUE(handle.isValid());
        sqlite3* db = *static_cast<sqlite3* const*>(handle.data());
        char* vfs = nullptr;
        ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_VFSNAME, &vfs), SQLITE_OK);
        ASSERT_NE(vfs, nullptr);
        EXPECT_EQ(QString::fromUtf8(vfs).section(QLatin1Char('/'), 0, 0), QLatin1String(CatalogVfs::name()));
        sqlite3_free(vfs);
    }
    // The layer still writes: another connection reads the row.
    EXPECT_EQ(rawValue(m_dir.path() + "/rootdb", "SELECT count(*) FROM R").toLongLong(), 1);
}

TEST_F(EngineTest, NestedHoldsKeepTheirFirstRoleAndTheThreadsOwnConnection)
{
    // The other thread opens its connection first: opening one drains the
    // readers, which this thread's hold below would block.
    std::promise<void> opened;
    std::promise<void> holding;
    std::thread writer([&] {
        { BSqlQuery warm(m_index, false); }
        opened.set_value();
        holding.get_future().wait();
        // The main thread's nested write acquire stayed a read hold, so the
        // write role is free.
        BSqlQuery query(m_index, true);
        EXPECT_TRUE(query.exec("SELECT 1"));
    });
    opened.get_future().wait();
    Database* first = nullptr;
    {
        BSqlQuery reader(m_index, false);
        first = reader.database();
        BSqlQuery nested(m_index, true);
        EXPECT_EQ(nested.database(), first);
        holding.set_value();
        writer.join();
    }
    BSqlQuery again(m_index, false);
    EXPECT_EQ(again.database(), first);
}

TEST_F(EngineTest, SecondWriterWaitsForTheFirstWritersLastRelease)
{
    std::atomic<bool> acquired{false};
    auto holder = std::make_unique<BSqlQuery>(m_index, true);
    std::thread second([&] {
        BSqlQuery query(m_index, true);
        acquired = true;
        EXPECT_TRUE(query.exec("INSERT INTO A VALUES (2)"));
    });
    waitBlocked(1);
    EXPECT_FALSE(acquired.load());
    holder->exec("INSERT INTO A VALUES (1)");
    holder.reset();
    second.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(count("A"), 2);
}

TEST_F(EngineTest, WrittenElsewhereHoldsWhileAnotherThreadWritesAndForTheTimeAskedAfter)
{
    ThreadedDbConnection& shared = connection();
    EXPECT_FALSE(shared.writtenElsewhere(60000));
    {
        // The asking thread's own write is never "elsewhere".
        BSqlQuery own(m_index, true);
        ASSERT_TRUE(own.exec("INSERT INTO A VALUES (1)"));
        EXPECT_FALSE(shared.writtenElsewhere(0));
    }
    EXPECT_FALSE(shared.writtenElsewhere(60000));

    std::promise<void> holding, letGo;
    std::shared_future<void> release = letGo.get_future().share();
    std::atomic<bool> seenByWriter{true};
    std::thread writer([&] {
        {
            BSqlQuery query(m_index, true);
            EXPECT_TRUE(query.exec("INSERT INTO A VALUES (2)"));
            seenByWriter = shared.writtenElsewhere(0);
            holding.set_value();
            release.wait();
        }
        // Its own role, given up last, is not another thread's either.
        if (shared.writtenElsewhere(60000))
            seenByWriter = true;
    });
    holding.get_future().wait();
    EXPECT_TRUE(shared.writtenElsewhere(0));
    letGo.set_value();
    writer.join();
    EXPECT_FALSE(seenByWriter.load());
    EXPECT_FALSE(shared.writtenElsewhere(0));
    EXPECT_TRUE(shared.writtenElsewhere(60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(shared.writtenElsewhere(10));
    EXPECT_EQ(count("A"), 2);
}

TEST_F(EngineTest, ReadersSeeTheWritersTransactionsWhole)
{
    // The writer adds one row to A and one to thumbDb.B per transaction; a
    // reader hold never overlaps a write, so within one hold the two counts
    // agree.
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                BSqlQuery query(m_index, false);
                query.exec("SELECT count(*) FROM A");
                const qint64 a = query.next() ? query.value(0).toLongLong() : -1;
                query.exec("SELECT count(*) FROM thumbDb.B");
                const qint64 b = query.next() ? query.value(0).toLongLong() : -2;
                if (a != b)
                    ++mismatches;
                ++reads;
            }
        });
    }
    std::thread writer([&] {
        std::mt19937 random(42);
        for (int i = 0; i < 200; ++i) {
            BSqlTransaction transaction(m_index, true);
            transaction.transaction();
            BSqlQuery& query = *transaction.query();
            query.prepare("INSERT INTO A VALUES (?)");
            query.addBindValue(i);
            query.exec();
            if (random() % 4 == 0)
                QThread::yieldCurrentThread();
            query.prepare("INSERT INTO thumbDb.B VALUES (?)");
            query.addBindValue(i);
            query.exec();
            EXPECT_TRUE(transaction.commit());
        }
    });
    writer.join();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(count("A"), 200);
    EXPECT_EQ(count("thumbDb.B"), 200);
}

TEST_F(EngineTest, WritersTransactionLocksOnlyTheFilesItWrites)
{
    // Locking every attached file would also put each into the commit (and
    // its super-journal); the writer's transaction leaves the others free.
    sqlite3* thumbs = nullptr;
    sqlite3* base = nullptr;
    ASSERT_EQ(sqlite3_open(QString(folder() + "/thumbs").toUtf8().constData(), &thumbs), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(this->base().toUtf8().constData(), &base), SQLITE_OK);
    {
        BSqlTransaction transaction(m_index, true);
        ASSERT_TRUE(transaction.transaction());
        ASSERT_TRUE(transaction.query()->exec("INSERT INTO A VALUES (1)"));
        EXPECT_EQ(sqlite3_exec(thumbs, "BEGIN IMMEDIATE; INSERT INTO B VALUES (5); COMMIT", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(base, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_BUSY);
        EXPECT_TRUE(transaction.commit());
    }
    sqlite3_close(thumbs);
    sqlite3_close(base);
    EXPECT_EQ(count("A"), 1);
    EXPECT_EQ(count("thumbDb.B"), 1);
}

TEST_F(EngineTest, WriteTransactionsOfEveryRoleRunOneAfterAnother)
{
    // Each write level reads B's count and then stores it: a read before the
    // write, so two overlapping transactions would fail (SQLite cannot make
    // a reading transaction wait for a lock) or store one count twice; one
    // that waits for a lock while holding the connection's state would stop
    // every thread. Two threads hold the write role, two write from a
    // reader's hold, and two more write from read levels and autocommit.
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int i = 0; i < kRounds; ++i) {
                BSqlQuery query(m_index, t < 2);
                DbConnection& connection = query.connection();
                if (t >= 4) {
                    connection.transaction(false);
                    query.prepare("INSERT INTO A VALUES (?)");
                    query.addBindValue(t);
                    if (!query.exec() || !connection.commit() || !query.exec("INSERT INTO A VALUES (9)"))
                        ++failures;
                    continue;
                }
                connection.transaction(true);
                if (!query.exec("SELECT count(*) FROM thumbDb.B") || !query.next()) {
                    ++failures;
                    connection.rollback();
                    continue;
                }
                const qint64 seen = query.value(0).toLongLong();
                query.finish();
                if (random() % 3 == 0)
                    QThread::yieldCurrentThread();
                query.prepare("INSERT INTO thumbDb.B VALUES (?)");
                query.addBindValue(seen);
                if (!query.exec() || !query.exec("INSERT INTO A VALUES (0)") || !connection.commit())
                    ++failures;
            }
            ++finished;
        });
    }
    // Threads stuck on each other's locks never end: stop the whole run
    // rather than wait for the test runner's limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished.load() < 6) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "WriteTransactionsOfEveryRoleRunOneAfterAnother: threads deadlocked\n");
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count("A"), 8 * kRounds);
    EXPECT_EQ(rawValue(folder() + "/thumbs", "SELECT count(DISTINCT v) FROM B").toLongLong(), 4 * kRounds);
    EXPECT_TRUE(noNewDiskError());
}

// A finished thread's databases are closed by the time wait() returns: the
// program may be tearing QtSql down right after its workers are waited for,
// and a database closed later writes to freed memory.
TEST_F(EngineTest, ThreadsDatabasesAreClosedWhenItsWaitReturns)
{
    // A thread_local made after the thread's first query ends before the
    // thread's databases would as thread_locals; it holds the thread's end
    // until the check below has been made.
    struct HeldEnd {
        std::shared_future<void> release;
        ~HeldEnd() { release.wait_for(std::chrono::seconds(10)); }
    };
    std::promise<void> checked;
    const std::shared_future<void> release = checked.get_future().share();
    std::promise<QString> named;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        BSqlQuery query(m_index, false);
        EXPECT_TRUE(query.exec("SELECT count(*) FROM A"));
        named.set_value(query.database()->connectionName());
        thread_local HeldEnd held;
        held.release = release;
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    const QString name = named.get_future().get();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(name));
    checked.set_value();
}

TEST_F(EngineTest, BusyCallbackRunsWhileAnotherConnectionHoldsTheLock)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(base().toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture log;
    std::atomic<bool> ran{false};
    std::thread reader([&] {
        BSqlQuery query(m_index, false);
        ran = query.exec("SELECT count(*) FROM A") && query.next();
    });
    while (log.count("LAMENESS") == 0)
        QThread::yieldCurrentThread();
    EXPECT_FALSE(ran.load());
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    reader.join();
    sqlite3_close(raw);
    EXPECT_TRUE(ran.load());
    // Only the caller's own work was in flight: no sleeping.
    EXPECT_EQ(log.count("SleepTime"), 0);
}

TEST(BusyHandler, ReturnsAtOnceWithoutOtherWorkAndSleepsUntilWokenWithIt)
{
    BSqlQueryBusyHandler handler;
    LogCapture log;
    handler.tryBlock();
    EXPECT_EQ(log.count("SleepTime"), 0);

    handler.active();
    handler.active();
    std::thread sleeper([&] { handler.tryBlock(); });
    // The sleeper may not have started waiting yet; either way it returns,
    // and once it slept it logs how long.
    handler.inactive();
    sleeper.join();
    handler.inactive();
    EXPECT_EQ(handler.inFlight(), 0);
}

TEST_F(EngineTest, QueryOnAnIndexWithoutConnectionIsADiskError)
{
    try {
        BSqlQuery query(DbManager::instance()->catalogCount() + 5, false);
        FAIL() << "no throw";
    } catch (const BError& error) {
        EXPECT_EQ(error.type(), BError::eNoDbConnection);
        EXPECT_EQ(error.message(), QStringLiteral("No connection in BSqlQuery constructor"));
    }
    EXPECT_GE(diskErrorsSeen(), 1);
    EXPECT_THROW(BSqlQuery(0, false), BError);
}

TEST_F(EngineTest, FailedStatementsReturnFalseWithTheDriversError)
{
    BSqlQuery query(m_index, false);
    EXPECT_FALSE(query.exec("SELECT * FROM NoSuchTable"));
    EXPECT_TRUE(query.lastError().isValid());
    EXPECT_FALSE(query.prepare("SELEC nothing"));
    EXPECT_TRUE(query.lastError().isValid());
    // A cached statement is reused with fresh values.
    for (int i = 0; i < 3; ++i) {
        query.prepare("SELECT ? + 1");
        query.addBindValue(i);
        ASSERT_TRUE(query.exec());
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), i + 1);
    }
}

// Hot writes bind straight to SQLite: what they store, the row id they
// report and the error they fail with must be the driver's, and they must
// run under the connection's transaction rules like any statement.
TEST_F(EngineTest, DirectWritesStoreAndFailAsTheDriversDo)
{
    exec("CREATE TABLE D (id INTEGER PRIMARY KEY, n INTEGER, t TEXT UNIQUE)");
    exec("CREATE TABLE Q (id INTEGER PRIMARY KEY, n INTEGER, t TEXT UNIQUE)");
    const QString texts[] = {QStringLiteral(""), QString(), QStringLiteral("plain"),
                             QStringLiteral("Zo\u00eb \u65e5\u672c \U0001F4F7 'quote' %_?")};
    const qint64 numbers[] = {0, -1, 1LL << 40, 7};
    {
        BSqlQuery query(m_index, true);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(query.prepare("INSERT INTO D (n, t) VALUES (?, ?)"));
            ASSERT_TRUE(query.execDirect({numbers[i], texts[i]}));
            EXPECT_EQ(query.lastInsertId().toLongLong(), i + 1);
            ASSERT_TRUE(query.prepare("INSERT INTO Q (n, t) VALUES (?, ?)"));
            query.addBindValue(numbers[i]);
            query.addBindValue(texts[i]);
            ASSERT_TRUE(query.exec());
        }
    }
    const char* read = "SELECT group_concat(typeof(n) || ':' || n || ':' || typeof(t) || ':' || "
                       "hex(t), ' ') FROM (SELECT * FROM %1 ORDER BY id)";
    const QString direct = rawValue(base(), QString::fromLatin1(read).arg("D")).toString();
    EXPECT_EQ(direct, rawValue(base(), QString::fromLatin1(read).arg("Q")).toString());
    EXPECT_TRUE(direct.contains("integer:1099511627776:text:")) << direct.toStdString();
    EXPECT_TRUE(direct.contains("integer:-1:null:")) << "a null text is NULL: " << direct.toStdString();

    // A duplicate fails with the driver's error code, and the next
    // statement reports its own outcome, not the direct one's.
    BSqlQuery query(m_index, true);
    ASSERT_TRUE(query.prepare("INSERT INTO Q (n, t) VALUES (?, ?)"));
    query.addBindValue(1);
    query.addBindValue(QStringLiteral("plain"));
    ASSERT_FALSE(query.exec());
    const QSqlError driverError = query.lastError();
    ASSERT_TRUE(query.prepare("INSERT INTO D (n, t) VALUES (?, ?)"));
    EXPECT_FALSE(query.execDirect({1, QStringLiteral("plain")}));
    EXPECT_EQ(query.lastError().nativeErrorCode(), driverError.nativeErrorCode());
    EXPECT_EQ(query.lastError().databaseText(), QString(driverError.databaseText()).replace("Q.t", "D.t"));
    EXPECT_FALSE(query.lastInsertId().isValid());
    ASSERT_TRUE(query.prepare("SELECT count(*) FROM D"));
    ASSERT_TRUE(query.exec());
    EXPECT_FALSE(query.lastError().isValid());

    // Inside a write level it joins the transaction: a rollback takes it.
    {
        BSqlQuery writer(m_index, true);
        TransactionLevel level(writer, true);
        ASSERT_TRUE(writer.prepare("INSERT INTO D (n, t) VALUES (?, ?)"));
        ASSERT_TRUE(writer.execDirect({5, QStringLiteral("rolled back")}));
        level.rollback();
    }
    EXPECT_EQ(rawValue(base(), "SELECT count(*) FROM D").toLongLong(), 4);
    EXPECT_TRUE(noNewDiskError());
}

// Hot reads of one row read straight from SQLite: every kind of stored
// value must come back as the driver gives it (type, text and bytes),
// including texts that are not ASCII, not valid UTF-8 or start with a
// byte-order mark, and the statement must let go of its read lock.
TEST_F(EngineTest, DirectReadsGiveTheDriversValues)
{
    exec("CREATE TABLE R (id INTEGER PRIMARY KEY, v)");
    const char* stored[] = {
        "'plain ascii text'",
        "''",
        "NULL",
        "42",
        "-9007199254740993",
        "2.5",
        "1e300",
        "x'00ff10'",
        "x''",
        "CAST(x'616200630a' AS TEXT)",     // a NUL inside
        "'Zo\u00eb \u65e5\u672c \U0001F4F7'", // non-ASCII
        "CAST(x'efbbbf6162' AS TEXT)",     // byte-order mark first
        "CAST(x'61ff80c3' AS TEXT)",       // not UTF-8
        "CAST(x'eda080' AS TEXT)",         // a lone surrogate
        "printf('%.*c', 5000, 'e')",
    };
    const int kinds = int(sizeof(stored) / sizeof(stored[0]));
    for (int i = 0; i < kinds; ++i)
        exec(QStringLiteral("INSERT INTO R (id, v) VALUES (%1, %2)").arg(i + 1).arg(QString::fromUtf8(stored[i])));
    BSqlQuery query(m_index, false);
    for (int i = 0; i < kinds; ++i) {
        SCOPED_TRACE(stored[i]);
        ASSERT_TRUE(query.prepare("SELECT v, id FROM R WHERE id = ?"));
        query.addBindValue(i + 1);
        ASSERT_TRUE(query.exec());
        ASSERT_TRUE(query.next());
        const QVariant driver = query.value(0);
        query.finish();
        ASSERT_TRUE(query.prepare("SELECT v, id FROM R WHERE id = ?"));
        ASSERT_TRUE(query.selectDirect({i + 1}));
        const QVariant direct = query.value(0);
        EXPECT_EQ(direct.userType(), driver.userType());
        EXPECT_EQ(direct.isNull(), driver.isNull());
        EXPECT_EQ(direct.toString(), driver.toString());
        EXPECT_EQ(direct.toString().isNull(), driver.toString().isNull());
        EXPECT_EQ(direct.toByteArray(), driver.toByteArray());
        EXPECT_EQ(query.value(1).toLongLong(), i + 1);
        EXPECT_FALSE(query.value(2).isValid());
    }

    // Every row of one statement, read as it is stepped, is the driver's;
    // a statement without rows reads none and succeeds.
    std::vector<QVariant> driverRows;
    ASSERT_TRUE(query.prepare("SELECT v, id FROM R WHERE id >= ? ORDER BY id"));
    query.addBindValue(1);
    ASSERT_TRUE(query.exec());
    while (query.next())
        driverRows.push_back(query.value(0));
    query.finish();
    ASSERT_EQ(int(driverRows.size()), kinds);
    SqlRecentTexts recent;
    int row = 0;
    ASSERT_TRUE(query.prepare("SELECT v, id FROM R WHERE id >= ? ORDER BY id"));
    ASSERT_TRUE(query.selectEachDirect({1}, [&](const SqlDirectRow& direct) {
        SCOPED_TRACE(stored[row]);
        const QVariant& driver = driverRows[size_t(row)];
        EXPECT_EQ(direct.value(0).userType(), driver.userType());
        EXPECT_EQ(direct.value(0).toByteArray(), driver.toByteArray());
        for (const QString& text : {direct.text(0), direct.text(0, recent), direct.text(0, recent)}) {
            EXPECT_EQ(text, driver.toString());
            EXPECT_EQ(text.isNull(), driver.toString().isNull());
        }
        EXPECT_EQ(direct.integer(0), driver.toLongLong());
        EXPECT_EQ(direct.integer(1), ++row);
    }));
    EXPECT_EQ(row, kinds);
    std::vector<SqlDirectValue> none{SqlDirectValue(qint64(kinds + 1))};
    ASSERT_TRUE(query.prepare("SELECT v, id FROM R WHERE id >= ? ORDER BY id"));
    EXPECT_TRUE(query.selectEachDirect(none, [&](const SqlDirectRow&) { ADD_FAILURE() << "a row past the end"; }));
    // A row that fails mid-way fails the read, with the driver's code.
    ASSERT_TRUE(query.prepare("SELECT abs(CASE WHEN id = 2 THEN ? ELSE id END) FROM R ORDER BY id"));
    int before = 0;
    EXPECT_FALSE(query.selectEachDirect({qint64(std::numeric_limits<qint64>::min())},
                                        [&](const SqlDirectRow&) { ++before; }));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(query.lastError().nativeErrorCode(), QStringLiteral("1"));

    // No row: false without an error; a failure: false with the driver's
    // code.
    ASSERT_TRUE(query.prepare("SELECT v FROM R WHERE id = ?"));
    EXPECT_FALSE(query.selectDirect({kinds + 1}));
    EXPECT_FALSE(query.lastError().isValid());
    EXPECT_FALSE(query.value(0).isValid());
    ASSERT_TRUE(query.prepare("SELECT abs(?)"));
    EXPECT_FALSE(query.selectDirect({qint64(std::numeric_limits<qint64>::min())}));
    EXPECT_EQ(query.lastError().nativeErrorCode(), QStringLiteral("1"));
    EXPECT_TRUE(query.lastError().databaseText().contains("integer overflow"))
        << query.lastError().databaseText().toStdString();

    // The statement is reset once its row is read: no read lock stays, so
    // another connection may write at once.
    ASSERT_TRUE(query.prepare("SELECT v FROM R WHERE id = ?"));
    ASSERT_TRUE(query.selectDirect({1}));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(base().toUtf8().constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM R WHERE id = 1; COMMIT", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("plain ascii text"));
    EXPECT_TRUE(noNewDiskError());
}

// A catalog whose disk fills: the statement that finds it fails, the whole
// transaction goes, and its commit throws eDiskFull without the disk-error
// report that ends the program. The files stay whole, and once space is
// freed the same connection writes again.
TEST_F(EngineTest, AFullDiskRollsTheTransactionBackAndIsNoDamage)
{
    const QString disk = m_dir.path() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    struct Unmount {
        QString at;
        ~Unmount()
        {
            // The catalog's files first, so that the disk goes at once.
            unmountRegistered();
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        }
    } unmount{disk};
    const DbIndex index = makeCatalog(disk + QStringLiteral("/catalog"));
    exec(QStringLiteral("CREATE TABLE Full (v TEXT)"), index);
    exec(QStringLiteral("INSERT INTO Full VALUES ('before')"), index);
    {
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(16 * 1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const int before = diskErrorsSeen();
    bool threw = false;
    try {
        BSqlTransaction transaction(index, true);
        transaction.transaction(true);
        BSqlQuery query(index, true);
        bool failed = false;
        for (int i = 0; i < 2000 && !failed; ++i)
            failed = !query.exec(QStringLiteral("INSERT INTO Full VALUES ('%1')").arg(QString(2000, QLatin1Char('x'))));
        EXPECT_TRUE(failed) << "the disk never filled";
        // Later statements of the nest are rolled back with it.
        query.exec(QStringLiteral("INSERT INTO Full VALUES ('later')"));
        transaction.commit();
    } catch (const BError& error) {
        threw = true;
        EXPECT_EQ(error.type(), BError::eDiskFull);
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(diskErrorsSeen(), before);
    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    exec(QStringLiteral("INSERT INTO Full VALUES ('after')"), index);
    BSqlQuery query(index, false);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT group_concat(v) FROM Full")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("before,after"));
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("ok"));
}

TEST(DbSpecTest, InvalidDescriptorAndLookups)
{
    QTemporaryDir dir;
    const DbIndex index = registerFolder(dir.path());
    DbManager* manager = DbManager::instance();
    const DbSpec spec = manager->spec(index);
    EXPECT_NE(spec, DbSpec::Invalid);
    EXPECT_EQ(spec.url.toQString(), dir.path());
    EXPECT_EQ(manager->spec(spec.guid), spec);
    EXPECT_EQ(DbManager::indexOf(spec.guid), index);
    EXPECT_EQ(DbManager::indexOf(QUuid::createUuid()), 0u);
    EXPECT_EQ(manager->spec(QUuid::createUuid()), DbSpec::Invalid);
    EXPECT_EQ(manager->spec(manager->catalogCount()), DbSpec::Invalid);
    EXPECT_EQ(manager->connection(0), nullptr);
    unmountRegistered();
}

// Run in a process of its own (each suite is), so that its Database is the
// process's first use of the library: with the statistics kept, every
// allocation took a process-wide lock.
TEST(SqliteLibraryTest, ConnectionsKeepNoMemoryStatistics)
{
    QTemporaryDir dir;
    Database db(BString(dir.filePath(QStringLiteral("plain.db"))));
    ASSERT_TRUE(db.isOpen());
    QSqlQuery query(db.sqlDatabase());
    ASSERT_TRUE(query.exec(QStringLiteral("create table T(a text)")));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(query.exec(QStringLiteral("insert into T values (hex(randomblob(500)))")));
    ASSERT_TRUE(query.exec(QStringLiteral("select count(*), sum(length(a)) from T")) && query.next());
    EXPECT_EQ(query.value(1).toInt(), 100 * 1000);
    sqlite3_int64 used = -1, highest = -1;
    ASSERT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &highest, 0), SQLITE_OK);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(highest, 0);
}

} // namespace
