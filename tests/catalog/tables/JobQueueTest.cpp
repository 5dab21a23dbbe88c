// The root database's job queues (imports, previews, sidecars) and the
// import lists kept in catalogs.
#include "../ManagerFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "catalog/tables/ImportMasterTable.h"
#include "catalog/tables/ImportPreviewTable.h"
#include "catalog/tables/XmpExportTable.h"
#include "core/base/BUuid.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

using namespace catalogtest;

namespace {

class QueueTest : public RootTest
{
protected:
    CatalogTables& tables = CatalogTables::instance();
    ImportJobTable& jobs = tables.importJobTable();
    ImportMasterTable& masters = tables.importMasterTable();
    ImportPreviewTable& previews = tables.importPreviewTable();

    QUuid catalogGuid() const { return DbManager::instance()->guidOf(m_index); }
    QUuid addJob(int state, bool tmp, const QUuid& db)
    {
        ImportJobTable::ImportJob job;
        job.db = db;
        job.state = state;
        job.tmp = tmp;
        job.data = QStringLiteral("settings");
        const QUuid uid = BUuid::createUuid();
        EXPECT_EQ(jobs.createJob(job, uid).uid, uid);
        return uid;
    }
    static ImportMasterTable::ImportMaster file(const QUuid& job, const QString& path, quint64 id = 0,
                                                ImportMasterTable::State state = ImportMasterTable::Found)
    {
        ImportMasterTable::ImportMaster master;
        master.jobUid = job;
        master.path = path;
        master.id = id;
        master.state = state;
        return master;
    }
    static QStringList paths(const QList<ImportMasterTable::ImportMaster>& list)
    {
        QStringList result;
        for (const auto& master : list)
            result.append(master.path.toQString());
        return result;
    }
};

TEST_F(QueueTest, ImportJobsAreCreatedReadAndRemoved)
{
    int wakeUps = 0;
    ImportJobTable::setJobAddedHook([&wakeUps] { ++wakeUps; });
    const ImportJobTable::ImportJob empty = jobs.job(BUuid::createUuid());
    EXPECT_TRUE(empty.uid.isNull());
    EXPECT_TRUE(empty.db.isNull());
    EXPECT_EQ(empty.state, 0);
    EXPECT_FALSE(empty.tmp);
    EXPECT_TRUE(empty.data.isEmpty());

    ImportJobTable::ImportJob record;
    record.uid = BUuid::createUuid(); // not used: the row takes the separate uid
    record.db = catalogGuid();
    record.state = 1;
    record.tmp = true;
    record.data = QStringLiteral("<settings/>");
    const QUuid uid = BUuid::createUuid();
    const ImportJobTable::ImportJob created = jobs.createJob(record, uid);
    EXPECT_EQ(created.uid, uid);
    EXPECT_EQ(created.db, record.db);
    EXPECT_EQ(created.state, 1);
    EXPECT_TRUE(created.tmp);
    EXPECT_EQ(created.data.toQString(), QStringLiteral("<settings/>"));
    EXPECT_EQ(wakeUps, 1);
    EXPECT_TRUE(jobs.job(record.uid).uid.isNull());

    EXPECT_TRUE(jobs.updateJobState(created, 0));
    EXPECT_EQ(jobs.job(uid).state, 0);
    EXPECT_TRUE(jobs.removeJob(created));
    EXPECT_TRUE(jobs.job(uid).uid.isNull());

    // A failed insert wakes nobody and reads back nothing.
    rootExec(QStringLiteral("create trigger refuse before insert on ImportJob begin select raise(abort, 'no'); end"));
    EXPECT_TRUE(jobs.createJob(record, BUuid::createUuid()).uid.isNull());
    EXPECT_EQ(wakeUps, 1);
    ImportJobTable::setJobAddedHook(nullptr);
}

TEST_F(QueueTest, JobListsDropOnlyJobsOfUnlistedCatalogs)
{
    const QUuid waitingCatalog = BUuid::createUuid(); // listed, its drive not attached
    listGuid(waitingCatalog.toString());
    const QUuid scan = addJob(0, false, catalogGuid());
    const QUuid scanned = addJob(1, false, catalogGuid());
    const QUuid later = addJob(0, false, waitingCatalog);
    const QUuid gone = addJob(0, false, BUuid::createUuid());

    auto uids = [](const QList<ImportJobTable::ImportJob>& list) {
        QSet<QUuid> set;
        for (const auto& job : list)
            set.insert(job.uid);
        return set;
    };
    EXPECT_EQ(uids(jobs.jobs(-1)), (QSet<QUuid>{scan, scanned}));
    EXPECT_EQ(uids(jobs.jobs(0)), QSet<QUuid>{scan});
    EXPECT_TRUE(jobs.job(gone).uid.isNull());
    EXPECT_EQ(jobs.job(later).uid, later);
}

TEST_F(QueueTest, JobCleanUpKeepsResumableJobsOrClearsAll)
{
    const QUuid kept = addJob(1, false, catalogGuid());
    const QUuid temporary = addJob(0, true, catalogGuid());
    jobs.cleanUp(true);
    EXPECT_EQ(jobs.job(kept).state, 1);
    EXPECT_TRUE(jobs.job(temporary).uid.isNull());
    jobs.cleanUp(false);
    EXPECT_EQ(rootValue(QStringLiteral("select count(*) from ImportJob")).toInt(), 0);
    BSqlQuery query(root(), true);
    EXPECT_TRUE(jobs.upgrade(1, 0, query));
}

TEST_F(QueueTest, ImportListsAddUpdateAndCount)
{
    const QUuid job = addJob(0, false, catalogGuid());
    const QUuid other = addJob(0, false, catalogGuid());
    QList<ImportMasterTable::ImportMaster> list;
    for (const char* path : {"/p/c.dng", "/p/a.dng", "/p/B.dng", "/p/b.dng", "/p/e.dng"})
        list.append(file(job, QLatin1String(path), 99, ImportMasterTable::Imported));
    ASSERT_TRUE(masters.addMasters(list));
    // Listed again, and by another job: the first job's row keeps its state.
    ASSERT_TRUE(masters.updateMaster({file(job, QStringLiteral("/p/a.dng"), 7, ImportMasterTable::Imported),
                                      file(job, QStringLiteral("/p/b.dng"), 8, ImportMasterTable::Imported)}));
    EXPECT_TRUE(masters.addMasters({file(job, QStringLiteral("/p/a.dng")), file(other, QStringLiteral("/p/a.dng"))}));

    EXPECT_EQ(paths(masters.getMasters(job, ImportMasterTable::Found, 2)),
              QStringList({"/p/B.dng", "/p/c.dng"}));
    EXPECT_EQ(paths(masters.getMasters(job, ImportMasterTable::Found, 0)),
              QStringList({"/p/B.dng", "/p/c.dng", "/p/e.dng"}));
    const auto imported = masters.getMasters(job, ImportMasterTable::Imported, 0);
    ASSERT_EQ(paths(imported), QStringList({"/p/a.dng", "/p/b.dng"}));
    EXPECT_EQ(imported[0].id, 7u);
    EXPECT_EQ(masters.getProgress(job), qMakePair(2, 5));
    EXPECT_EQ(masters.getProgress(other), qMakePair(0, 1));
    EXPECT_EQ(masters.getProgress(BUuid::createUuid()), qMakePair(0, 0));
    EXPECT_TRUE(masters.updateMaster({}));

    EXPECT_TRUE(masters.removeMaster(file(job, QStringLiteral("/p/e.dng"))));
    EXPECT_EQ(masters.getProgress(job), qMakePair(2, 4));
    EXPECT_TRUE(masters.removeMasters(job));
    EXPECT_EQ(masters.getProgress(job), qMakePair(0, 0));
    EXPECT_EQ(masters.getProgress(other), qMakePair(0, 1));
}

TEST_F(QueueTest, AFailedUpdateChangesNoRowOfItsList)
{
    const QUuid job = addJob(0, false, catalogGuid());
    ASSERT_TRUE(masters.addMasters({file(job, "/a"), file(job, "/b")}));
    exec(QStringLiteral("create trigger refuse before update on ImportMaster when new.id = 2 begin select "
                        "raise(abort, 'no'); end"));
    EXPECT_FALSE(masters.updateMaster({file(job, "/a", 1, ImportMasterTable::MasterCreated),
                                       file(job, "/b", 2, ImportMasterTable::MasterCreated)}));
    EXPECT_EQ(masters.getMasters(job, ImportMasterTable::Found, 0).size(), 2);
    // The transaction level is closed: later writes go through.
    EXPECT_TRUE(masters.updateMaster({file(job, "/a", 1, ImportMasterTable::MasterCreated)}));
    EXPECT_EQ(masters.getMasters(job, ImportMasterTable::MasterCreated, 0).size(), 1);
}

TEST_F(QueueTest, JobCatalogsAreLookedUpOnceAndMissingJobsAreNotKept)
{
    const QUuid job = addJob(0, false, catalogGuid());
    EXPECT_EQ(masters.jobToDbIndex(job), m_index);
    rootExec(QStringLiteral("delete from ImportJob"));
    EXPECT_EQ(masters.jobToDbIndex(job), m_index); // from the cache

    const QUuid unknownCatalog = addJob(0, false, BUuid::createUuid());
    EXPECT_EQ(masters.jobToDbIndex(unknownCatalog), 0u);
    EXPECT_FALSE(masters.addMasters({file(unknownCatalog, "/x")}));

    const QUuid late = BUuid::createUuid();
    EXPECT_EQ(masters.jobToDbIndex(late), 0u);
    rootExec(QStringLiteral("insert into ImportJob values ('%1', '%2', 0, 0, '')")
                 .arg(late.toString(), catalogGuid().toString()));
    EXPECT_EQ(masters.jobToDbIndex(late), m_index);
}

TEST_F(QueueTest, ImportListCleanUpDropsRowsOfJobsThatWillNotRun)
{
    const QUuid resumable = addJob(1, false, catalogGuid());
    const QUuid temporary = addJob(0, true, catalogGuid());
    const QUuid orphan = addJob(0, false, catalogGuid());
    for (const QUuid& job : {resumable, temporary, orphan})
        ASSERT_TRUE(masters.addMasters({file(job, "/a"), file(job, "/b")}));
    jobs.removeJob(jobs.job(orphan));

    masters.cleanUp(m_index, true);
    EXPECT_EQ(masters.getProgress(resumable).second, 2);
    EXPECT_EQ(masters.getProgress(temporary).second, 0);
    EXPECT_EQ(masters.getProgress(orphan).second, 0);

    // Without the job list nothing is told apart, so nothing goes.
    rootExec(QStringLiteral("alter table ImportJob rename to Hidden"));
    masters.cleanUp(m_index, true);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ImportMaster")).toInt(), 2);
    masters.cleanUp(m_index, false);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ImportMaster")).toInt(), 0);
}

TEST_F(QueueTest, PreviewQueueAddsOnceAndAllOrNothing)
{
    LogCapture log;
    EXPECT_TRUE(previews.addVersion(DbID(m_index, 5), QUuid(), false));
    EXPECT_FALSE(previews.addVersion(DbID(m_index, 5), QUuid(), true));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(previews.containVersion(DbID(m_index, 5)));
    EXPECT_FALSE(previews.containVersion(DbID(m_index, 6)));

    QList<DbID> list{DbID(m_index, 6), DbID(m_index, 5), DbID(m_index, 7)};
    EXPECT_FALSE(previews.addVersions(list, false));
    EXPECT_EQ(previews.count(), 1);
    QList<DbID> none;
    EXPECT_TRUE(previews.addVersions(none, false));

    list = {DbID(m_index, 6), DbID(m_index, 7), DbID(m_index, 8)};
    ASSERT_TRUE(previews.addVersions(list, false));
    rootExec(QStringLiteral("create trigger refuse before delete on ImportPreview when old.id = 7 begin select "
                            "raise(abort, 'no'); end"));
    EXPECT_FALSE(previews.removeVersions(list));
    EXPECT_EQ(previews.count(), 4);
    EXPECT_TRUE(previews.removeVersions({DbID(m_index, 6), DbID(m_index, 8)}));
    EXPECT_EQ(previews.count(), 2);
}

// Long lists go in one statement per run of one catalog: every row once,
// in the list's order, with the catalog of its run; rows queued already
// keep their state, except a sidecar being written, which is wanted again.
TEST_F(QueueTest, ListsOverSeveralCatalogsQueueEachRowOnceInOrder)
{
    const QString here = catalogGuid().toString();
    const QString none = QUuid().toString(); // an index without a catalog
    const QList<DbID> list{DbID(m_index, 6), DbID(12345, 6), DbID(m_index, 5), DbID(m_index, 6), DbID(m_index, 7)};

    ASSERT_TRUE(previews.addVersion(DbID(m_index, 5), BUuid::createUuid(), false));
    EXPECT_EQ(previews.addMissingVersions(list, true), 3);
    EXPECT_EQ(previews.addMissingVersions({}, true), 0);
    const QStringList previewRows = rootRows(QStringLiteral("select db, id, jobUid = '%1', tmp, inflight from "
                                                             "ImportPreview order by rowid")
                                                  .arg(none));
    EXPECT_EQ(previewRows, QStringList({here + "|5|0|0|0", here + "|6|1|1|0", none + "|6|1|1|0", here + "|7|1|1|0"}));

    XmpExportTable& sidecars = tables.xmpExportTable();
    ASSERT_TRUE(sidecars.addMasters({DbID(m_index, 5), DbID(m_index, 9)}, false));
    ASSERT_EQ(sidecars.grabNextMaster(), DbID(m_index, 5));
    EXPECT_TRUE(sidecars.addMasters(list, true));
    EXPECT_EQ(rootRows(QStringLiteral("select db, id, tmp, inflight from XmpExport order by rowid")),
              QStringList({here + "|5|0|2", here + "|9|0|0", here + "|6|1|0", none + "|6|1|0", here + "|7|1|0"}));
}

TEST_F(QueueTest, PreviewGrabsFollowPriorityAndSkipCatalogsNotOpen)
{
    const QUuid waiting = BUuid::createUuid();
    listGuid(waiting.toString());
    rootExec(QStringLiteral("insert into ImportPreview values ('%1', 1, '', 1, 0), ('%2', 2, '', 1, 0)")
                 .arg(waiting.toString(), BUuid::createUuid().toString()));
    ASSERT_TRUE(previews.addVersion(DbID(m_index, 7), QUuid(), false));
    ASSERT_TRUE(previews.addVersion(DbID(m_index, 9), QUuid(), true));
    ASSERT_TRUE(previews.addVersion(DbID(m_index, 3), QUuid(), false));
    ASSERT_TRUE(previews.addVersion(DbID(12345, 4), QUuid(), true)); // no catalog: the null guid

    EXPECT_TRUE(previews.grabNextVersions(0).isEmpty());
    EXPECT_EQ(previews.grabNextVersions(2), (QList<DbID>{DbID(m_index, 9), DbID(m_index, 3)}));
    EXPECT_EQ(previews.grabNextVersions(20), QList<DbID>{DbID(m_index, 7)});
    EXPECT_TRUE(previews.grabNextVersions(20).isEmpty());
    // The unlisted catalog's row and the null guid's row are gone; the
    // listed catalog's row waits; claimed rows still count.
    EXPECT_EQ(rootRows(QStringLiteral("select id, inflight from ImportPreview order by id")),
              QStringList({"1|0", "3|1", "7|1", "9|1"}));
    EXPECT_EQ(previews.count(), 4);

    previews.cleanUp(true);
    EXPECT_EQ(previews.grabNextVersions(20).size(), 3);
    previews.cleanUp(false);
    EXPECT_EQ(previews.count(), 0);
}

TEST_F(QueueTest, QueueUpgradesKeepEveryRowWithItsFlags)
{
    ASSERT_TRUE(previews.addVersion(DbID(m_index, 1), BUuid::createUuid(), true));
    ASSERT_TRUE(previews.addVersion(DbID(m_index, 2), QUuid(), false));
    previews.grabNextVersions(1);
    XmpExportTable& xmp = tables.xmpExportTable();
    xmp.addMasters({DbID(m_index, 1), DbID(m_index, 2)}, true);
    xmp.grabNextMaster();
    const QString previewRows = QStringLiteral("select db, id, jobUid, tmp, inflight from ImportPreview order by id");
    const QString xmpRows = QStringLiteral("select db, id, tmp, inflight from XmpExport order by id");
    const QStringList previewsBefore = rootRows(previewRows);
    const QStringList xmpBefore = rootRows(xmpRows);
    for (unsigned version : {1u, 2u, 3u}) {
        BSqlQuery query(root(), true);
        EXPECT_TRUE(previews.upgrade(version, 0, query));
        EXPECT_TRUE(xmp.upgrade(version, 0, query));
    }
    EXPECT_EQ(rootRows(previewRows), previewsBefore);
    EXPECT_EQ(rootRows(xmpRows), xmpBefore);
    // The rebuilt tables keep their one-row-per-version constraint.
    EXPECT_FALSE(previews.addVersion(DbID(m_index, 1), QUuid(), true));
}

TEST_F(QueueTest, SidecarQueuesAreSeparateAndKeepClaimedRows)
{
    XmpExportTable& standard = tables.xmpExportTable();
    XmpExportTable& own = tables.bxmpExportTable();
    EXPECT_TRUE(standard.addMasters({DbID(m_index, 1), DbID(m_index, 2), DbID(m_index, 3)}, false));
    EXPECT_TRUE(standard.addMasters({DbID(m_index, 4)}, true));
    EXPECT_EQ(own.count(), 0);
    EXPECT_EQ(own.grabNextMaster(), DbID());

    const DbID claimed = standard.grabNextMaster();
    ASSERT_TRUE(claimed.isComplete());
    // Queued already while being written: one row, marked wanted again.
    EXPECT_TRUE(standard.addMasters({claimed}, false));
    EXPECT_EQ(rootValue(QStringLiteral("select inflight from XmpExport where id = %1").arg(claimed.row())).toInt(), 2);
    EXPECT_EQ(standard.count(), 4);

    standard.cleanUp(true); // the temporary row goes, the claim is released
    EXPECT_EQ(standard.count(), 3);
    EXPECT_EQ(rootValue(QStringLiteral("select sum(inflight) from XmpExport")).toInt(), 0);
    const DbID again = standard.grabNextMaster();
    EXPECT_TRUE(standard.removeAll());
    EXPECT_EQ(standard.count(), 1);
    // Wanted again during its write: the finished write puts it back in
    // the queue, and the next one removes it.
    EXPECT_TRUE(standard.addMasters({again}, false));
    EXPECT_TRUE(standard.removeMaster(again));
    EXPECT_EQ(standard.count(), 1);
    EXPECT_EQ(standard.grabNextMaster(), again);
    EXPECT_TRUE(standard.removeMaster(again));
    EXPECT_EQ(standard.count(), 0);

    const QUuid waiting = BUuid::createUuid();
    listGuid(waiting.toString());
    rootExec(QStringLiteral("insert into BXmpExport values ('%1', 1, 0, 0), ('%2', 2, 0, 0), ('%2', 3, 0, 0)")
                 .arg(waiting.toString(), BUuid::createUuid().toString()));
    own.addMasters({DbID(m_index, 9)}, false);
    EXPECT_EQ(own.grabNextMaster(), DbID(m_index, 9));
    EXPECT_EQ(own.grabNextMaster(), DbID());
    EXPECT_EQ(rootRows(QStringLiteral("select id from BXmpExport order by id")), QStringList({"1", "9"}));
    own.cleanUp(false);
    EXPECT_EQ(own.count(), 0);
}

TEST_F(QueueTest, FourThreadsGrabbingNeverShareARow)
{
    QList<DbID> ids;
    for (quint64 id = 1; id <= 400; ++id)
        ids.append(DbID(m_index, id));
    ASSERT_TRUE(previews.addVersions(ids, false));
    std::vector<QList<DbID>> grabbed(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &grabbed] {
            for (;;) {
                const QList<DbID> some = previews.grabNextVersions(7);
                if (some.isEmpty())
                    return;
                grabbed[size_t(t)].append(some);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QSet<DbID> all;
    int total = 0;
    for (const auto& list : grabbed) {
        total += list.size();
        for (const DbID& id : list)
            all.insert(id);
    }
    EXPECT_EQ(total, 400);
    EXPECT_EQ(all.size(), 400);
}

// Random adds, claims, removals and restarts against a model of the queue:
// the table always holds what the model holds, and each claim hands out the
// waiting rows in priority order.
TEST_F(QueueTest, RandomPreviewQueueWorkMatchesAModel)
{
    std::mt19937 random(20261217u);
    struct Row {
        bool tmp;
        bool inflight;
    };
    std::map<quint64, Row> model;
    auto modelRows = [&model] {
        QStringList rows;
        for (const auto& entry : model)
            rows.append(QStringLiteral("%1|%2|%3").arg(entry.first).arg(entry.second.tmp).arg(entry.second.inflight));
        return rows;
    };
    for (int step = 0; step < 300; ++step) {
        const int op = int(random() % 5);
        if (op == 0) {
            const quint64 id = 1 + random() % 40;
            const bool tmp = random() % 2;
            const bool added = previews.addVersion(DbID(m_index, id), QUuid(), tmp);
            ASSERT_EQ(added, model.count(id) == 0);
            if (added)
                model[id] = Row{tmp, false};
        } else if (op == 1) {
            QList<DbID> list;
            bool fresh = true;
            QSet<quint64> seen;
            for (int i = 0, n = 1 + int(random() % 4); i < n; ++i) {
                const quint64 id = 1 + random() % 40;
                fresh = fresh && model.count(id) == 0 && !seen.contains(id);
                seen.insert(id);
                list.append(DbID(m_index, id));
            }
            const bool tmp = random() % 2;
            ASSERT_EQ(previews.addVersions(list, tmp), fresh);
            if (fresh) {
                for (const DbID& id : list)
                    model[id.row()] = Row{tmp, false};
            }
        } else if (op == 2) {
            const int n = int(random() % 6);
            std::vector<std::pair<int, quint64>> waiting; // (tmp first, then id)
            for (const auto& entry : model) {
                if (!entry.second.inflight)
                    waiting.emplace_back(entry.second.tmp ? 0 : 1, entry.first);
            }
            std::sort(waiting.begin(), waiting.end());
            QList<DbID> expected;
            for (int i = 0; i < n && i < int(waiting.size()); ++i) {
                expected.append(DbID(m_index, waiting[size_t(i)].second));
                model[waiting[size_t(i)].second].inflight = true;
            }
            ASSERT_EQ(previews.grabNextVersions(n), expected);
        } else if (op == 3) {
            QList<DbID> list;
            for (int i = 0, n = 1 + int(random() % 3); i < n; ++i)
                list.append(DbID(m_index, 1 + random() % 40));
            // A missing row deletes nothing and is no failure.
            ASSERT_TRUE(previews.removeVersions(list));
            for (const DbID& id : list)
                model.erase(id.row());
        } else {
            previews.cleanUp(true);
            for (auto& entry : model)
                entry.second.inflight = false;
        }
        ASSERT_EQ(rootRows(QStringLiteral("select id, tmp, inflight from ImportPreview order by id")), modelRows())
            << "step " << step;
    }
}

} // namespace
