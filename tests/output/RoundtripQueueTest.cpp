// The round-trip queue: how versions sent to the external editor are grouped
// into starts of at most ten files, when a group opens, the output settings
// the editor's preferences put on the queue, and the import jobs that bring
// each rendered file back into the catalog.
#include "ContainerFixture.h"
#include "common/TestSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/tables/ImportJobTable.h"
#include "library/base/ImportSettings.h"
#include "library/output/BatchItem.h"
#include "output/RoundtripQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Batch items whose first output wrote (or claims to have written) a file.
class RoundtripItems
{
public:
    RoundtripItems() { EXPECT_TRUE(m_dir.isValid()); }

    // An item whose first output names "<n>.tif"; the file exists unless
    // `missing`. With `noOutput` the item has no output at all.
    BatchItem* make(int n, bool missing = false, bool noOutput = false)
    {
        m_items.push_back(std::make_unique<BatchItem>());
        BatchItem* item = m_items.back().get();
        if (!noOutput) {
            auto* output = new FileOutputFormat;
            output->lastOutputPath = BString(path(n));
            item->outputs.append(output);
            if (!missing)
                testsupport::writeFile(path(n), QByteArray("tiff"));
        }
        return item;
    }
    QString path(int n) const { return m_dir.filePath(QString::number(n) + QStringLiteral(".tif")); }
    QStringList paths(int from, int to) const
    {
        QStringList out;
        for (int n = from; n <= to; ++n)
            out << path(n);
        return out;
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<BatchItem>> m_items;
};

struct OpenRecorder
{
    std::mutex lock;
    QList<QStringList> starts;
    RoundtripQueue::JobController::Opener opener()
    {
        return [this](const QStringList& files) {
            std::lock_guard<std::mutex> hold(lock);
            starts << files;
        };
    }
};

TEST(RoundtripJobs, TwentyFiveVersionsOpenAsTenTenAndFiveEachWhenItsGroupIsRendered)
{
    RoundtripItems items;
    OpenRecorder recorder;
    RoundtripQueue::JobController jobs(recorder.opener());
    QList<BatchItem*> sent;
    for (int n = 1; n <= 25; ++n) {
        sent << items.make(n);
        jobs.addItem(sent.last());
    }
    EXPECT_EQ(jobs.groupSizes(), (QList<int>{10, 10, 5}));
    for (int n = 1; n <= 25; ++n) {
        jobs.removeItem(sent[n - 1]);
        // A group opens right after its last item, not before.
        const int expectedStarts = n < 10 ? 0 : n < 20 ? 1 : n < 25 ? 2 : 3;
        ASSERT_EQ(recorder.starts.size(), expectedStarts) << "after item " << n;
    }
    EXPECT_EQ(recorder.starts,
              (QList<QStringList>{items.paths(1, 10), items.paths(11, 20), items.paths(21, 25)}));
    EXPECT_TRUE(jobs.groupSizes().isEmpty());
}

TEST(RoundtripJobs, GroupsFillAcrossSendsAndALaterGroupCompletesAlone)
{
    struct Case
    {
        const char* name;
        int first;        // sent together, then
        int second;       // sent before any is rendered
        QList<int> sizes; // the groups then
    };
    const Case cases[] = {
        {"3 then 2 share one group", 3, 2, {5}},
        {"10 then 1 opens a second group", 10, 1, {10, 1}},
        {"7 then 6 spill over", 7, 6, {10, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundtripItems items;
        OpenRecorder recorder;
        RoundtripQueue::JobController jobs(recorder.opener());
        QList<BatchItem*> sent;
        for (int n = 1; n <= c.first + c.second; ++n) {
            sent << items.make(n);
            jobs.addItem(sent.last());
        }
        EXPECT_EQ(jobs.groupSizes(), c.sizes);
        // The last group finishes first: it opens alone, the others wait.
        const int lastGroupStart = (c.sizes.size() - 1) * RoundtripQueue::JobController::kGroupSize + 1;
        for (int n = sent.size(); n >= lastGroupStart; --n)
            jobs.removeItem(sent[n - 1]);
        ASSERT_EQ(recorder.starts.size(), 1);
        EXPECT_EQ(recorder.starts.first(), items.paths(lastGroupStart, sent.size()));
        EXPECT_EQ(jobs.groupSizes(), c.sizes.mid(0, c.sizes.size() - 1));
    }
}

TEST(RoundtripJobs, AnAddressTakenOverByALaterItemIsANewJob)
{
    RoundtripItems items;
    OpenRecorder recorder;
    RoundtripQueue::JobController jobs(recorder.opener());
    BatchItem* a = items.make(1);
    BatchItem* b = items.make(2);
    jobs.addItem(a);
    jobs.addItem(b);
    jobs.removeItem(a);
    // The engine freed `a`; the next item sits at the same address.
    a->outputs.first()->lastOutputPath = BString(items.path(3));
    testsupport::writeFile(items.path(3), QByteArray("tiff"));
    jobs.addItem(a);
    EXPECT_EQ(jobs.groupSizes(), QList<int>{3});
    jobs.removeItem(a);
    EXPECT_TRUE(recorder.starts.isEmpty()) << "b still waits";
    jobs.removeItem(b);
    ASSERT_EQ(recorder.starts.size(), 1);
    EXPECT_EQ(recorder.starts.first(), (QStringList{items.path(1), items.path(2), items.path(3)}));
}

TEST(RoundtripJobs, OnlyRenderedFilesThatExistAreOpened)
{
    struct Case
    {
        const char* name;
        QList<int> missing;   // outputs whose file is not there
        QList<int> noOutput;  // items that wrote nothing
        QStringList opened;   // by number; empty: no start
    };
    const Case cases[] = {
        {"a missing file is left out", {2}, {}, {"1", "3"}},
        {"an item without output is left out", {}, {1}, {"2", "3"}},
        {"nothing there: no start", {1, 2}, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundtripItems items;
        OpenRecorder recorder;
        RoundtripQueue::JobController jobs(recorder.opener());
        QList<BatchItem*> sent;
        for (int n = 1; n <= 3; ++n) {
            sent << items.make(n, c.missing.contains(n), c.noOutput.contains(n));
            jobs.addItem(sent.last());
        }
        for (BatchItem* item : sent)
            jobs.removeItem(item);
        QList<QStringList> expected;
        if (!c.opened.isEmpty()) {
            QStringList files;
            for (const QString& n : c.opened)
                files << items.path(n.toInt());
            expected << files;
        }
        EXPECT_EQ(recorder.starts, expected);
        EXPECT_TRUE(jobs.groupSizes().isEmpty());
    }
}

// The editor may save a file the moment it gets it: a group opens only once
// every render of it and every import of its files is over, in any order.
TEST(RoundtripJobs, AGroupOpensOnlyAfterTheImportsOfItsFiles)
{
    // Steps: "r<n>" item n rendered, "i<n>" its import finished, "x" an
    // import no job waits for finished.
    struct Case
    {
        const char* name;
        QList<int> imported;  // items whose file has an import to wait for
        QStringList steps;
        int openAfter;        // steps taken before the start; -1: none
    };
    const Case cases[] = {
        {"imports end after the renders", {1, 2}, {"r1", "r2", "i2", "i1"}, 4},
        {"an import ends before its render is reported", {1, 2}, {"i1", "r1", "r2", "i2"}, 4},
        {"the last render comes after every import", {1, 2}, {"r1", "i1", "i2", "r2"}, 4},
        {"an item without an import waits for no one", {2}, {"r2", "r1", "i2"}, 3},
        {"an unknown import changes nothing", {1}, {"r1", "r2", "x"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundtripItems items;
        OpenRecorder recorder;
        RoundtripQueue::JobController jobs(recorder.opener());
        QList<BatchItem*> sent;
        QList<QUuid> imports;
        for (int n = 1; n <= 2; ++n) {
            sent << items.make(n);
            jobs.addItem(sent.last());
            imports << QUuid::createUuid();
            if (c.imported.contains(n))
                jobs.expectImport(sent.last(), imports.last());
        }
        int opened = -1;
        for (int s = 0; s < c.steps.size(); ++s) {
            const QString& step = c.steps[s];
            if (step == QLatin1String("x"))
                jobs.importFinished(QUuid::createUuid());
            else if (step.startsWith(QLatin1Char('r')))
                jobs.removeItem(sent[step.mid(1).toInt() - 1]);
            else
                jobs.importFinished(imports[step.mid(1).toInt() - 1]);
            if (opened < 0 && !recorder.starts.isEmpty())
                opened = s + 1;
        }
        EXPECT_EQ(opened, c.openAfter);
        if (c.openAfter > 0) {
            EXPECT_EQ(recorder.starts, QList<QStringList>{items.paths(1, 2)});
            EXPECT_TRUE(jobs.groupSizes().isEmpty());
        } else {
            EXPECT_EQ(jobs.groupSizes(), QList<int>{2});
        }
    }
}

TEST(RoundtripJobs, AnItemOfNoGroupChangesNothing)
{
    RoundtripItems items;
    OpenRecorder recorder;
    RoundtripQueue::JobController jobs(recorder.opener());
    jobs.removeItem(items.make(1)); // no group at all
    BatchItem* queued = items.make(2);
    jobs.addItem(queued);
    jobs.removeItem(items.make(3));
    EXPECT_EQ(jobs.groupSizes(), QList<int>{1});
    EXPECT_TRUE(recorder.starts.isEmpty());
    jobs.removeItem(queued);
    EXPECT_EQ(recorder.starts, QList<QStringList>{QStringList{items.path(2)}});
}

// Items are sent from one thread in bursts and finished out of order by
// several others, some without their file, their addresses reused as soon as
// the engine would have freed them. Groups are runs of consecutive sends, so
// a start may only come when every item sent between its first and its last
// file is finished; every existing file opens exactly once.
TEST(RoundtripJobs, ConcurrentSendsAndFinishesOpenEachFileOnceAfterItsGroup)
{
    for (unsigned seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        constexpr int kItems = 400;
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());

        struct Sent
        {
            std::atomic<bool> finished{false};
            bool hasFile = false;
        };
        std::vector<Sent> sent(kItems);
        std::mutex startLock;
        QList<QStringList> starts;
        std::atomic<int> violations{0};
        RoundtripQueue::JobController jobs([&](const QStringList& files) {
            std::lock_guard<std::mutex> hold(startLock);
            starts << files;
            int lo = kItems, hi = -1;
            for (const QString& file : files) {
                const int n = QFileInfo(file).completeBaseName().toInt();
                lo = std::min(lo, n);
                hi = std::max(hi, n);
            }
            if (files.size() > RoundtripQueue::JobController::kGroupSize)
                ++violations;
            for (int n = lo; n <= hi; ++n) {
                if (!sent[size_t(n)].finished)
                    ++violations;
            }
        });

        // A small pool of item objects: a finished one goes back to the pool
        // and is queued again as a new item.
        std::mutex poolLock;
        std::vector<BatchItem*> pool;
        std::vector<std::unique_ptr<BatchItem>> owned;
        for (int i = 0; i < 24; ++i) {
            owned.push_back(std::make_unique<BatchItem>());
            owned.back()->outputs.append(new FileOutputFormat);
            pool.push_back(owned.back().get());
        }
        std::mutex workLock;
        std::vector<std::pair<BatchItem*, int>> work;
        std::atomic<bool> sending{true};

        auto finisher = [&](unsigned threadSeed) {
            std::mt19937 local(threadSeed);
            for (;;) {
                std::pair<BatchItem*, int> next{nullptr, -1};
                {
                    std::lock_guard<std::mutex> hold(workLock);
                    if (!work.empty()) {
                        const size_t pick = local() % work.size();
                        next = work[pick];
                        work.erase(work.begin() + long(pick));
                    }
                }
                if (!next.first) {
                    if (!sending)
                        return;
                    std::this_thread::yield();
                    continue;
                }
                sent[size_t(next.second)].finished = true;
                jobs.removeItem(next.first);
                std::lock_guard<std::mutex> hold(poolLock);
                pool.push_back(next.first);
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 4; ++t)
            threads.emplace_back(finisher, seed * 31 + t);

        int n = 0;
        while (n < kItems) {
            const int burst = 1 + int(random() % 13);
            for (int k = 0; k < burst && n < kItems; ++k) {
                BatchItem* item = nullptr;
                while (!item) {
                    std::lock_guard<std::mutex> hold(poolLock);
                    if (!pool.empty()) {
                        item = pool.back();
                        pool.pop_back();
                    }
                }
                const int kind = int(random() % 10);
                const QString file = dir.filePath(QString::number(n) + QStringLiteral(".tif"));
                sent[size_t(n)].hasFile = kind >= 2;
                if (kind >= 2)
                    testsupport::writeFile(file, QByteArray("t"));
                // 0: the output wrote nothing; 1: it names a file that is gone.
                item->outputs.first()->lastOutputPath = BString(kind == 0 ? QString() : file);
                jobs.addItem(item);
                std::lock_guard<std::mutex> hold(workLock);
                work.emplace_back(item, n);
                ++n;
            }
            std::this_thread::yield();
        }
        sending = false;
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(violations.load(), 0);
        EXPECT_TRUE(jobs.groupSizes().isEmpty());
        QMap<QString, int> opened;
        for (const QStringList& start : starts)
            for (const QString& file : start)
                ++opened[file];
        for (int i = 0; i < kItems; ++i) {
            const QString file = dir.filePath(QString::number(i) + QStringLiteral(".tif"));
            EXPECT_EQ(opened.value(file), sent[size_t(i)].hasFile ? 1 : 0) << i;
        }
    }
}

TEST(RoundtripQueueSettings, TheQueueRendersTiffsBesideTheImagesAsTheEditorAsks)
{
    RoundtripQueue* queue = RoundtripQueue::instance();
    ASSERT_EQ(queue, RoundtripQueue::instance());
    EXPECT_EQ(queue->name(), QStringLiteral("External Editor"));
    EXPECT_FALSE(queue->isOnHeap());
    EXPECT_EQ(queue->dstDirMode, quint32(BatchQueue::eRelative));
    EXPECT_TRUE(queue->dstDir.toQString().isEmpty());
    ASSERT_EQ(queue->outputs.size(), 1);
    ASSERT_EQ(queue->outputs.first()->getType(), OutputFormat::eFile);
    auto* file = static_cast<FileOutputFormat*>(queue->outputs.first());
    EXPECT_EQ(file->renameTemplate.toQString(), QStringLiteral("[vname]_edit[ext]"));
    EXPECT_FALSE(file->allowOverwrite);
    EXPECT_FALSE(file->outputSharpOn);

    struct Case
    {
        ExternalEditor::EditorSettings settings;
        int format;
        int dpi;
        const char* profileName;
        const char* profilePath;
    };
    const Case cases[] = {
        {{1, 1, 300}, OutputFormat::eTif8, 300, "sRGB", "srgb.icm"},
        {{2, 2, 72}, OutputFormat::eTif16, 72, "Pro Photo RGB", "ProPhotoRGB.icm"},
        {{2, 0, 150}, OutputFormat::eTif16, 150, "Adobe RGB (1998)", "Adobe.icm"},
        // A colour space the table lacks keeps the profile before it.
        {{1, 99, 240}, OutputFormat::eTif8, 240, "Adobe RGB (1998)", "Adobe.icm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profileName);
        queue->setSettings(c.settings);
        EXPECT_EQ(file->fileFormat, c.format);
        EXPECT_EQ(file->dpi, c.dpi);
        EXPECT_EQ(file->outputProfileName.toQString(), QLatin1String(c.profileName));
        EXPECT_EQ(file->outputProfilePath.toQString(), QLatin1String(c.profilePath));
    }
    // An item queued takes the queue's output with the settings.
    queue->setPaused(true);
    auto* item = new BatchItem;
    item->queue = queue;
    queue->queueItem(item);
    ASSERT_EQ(item->outputs.size(), 1);
    EXPECT_EQ(item->outputs.first()->fileFormat, OutputFormat::eTif8);
    EXPECT_EQ(item->outputs.first()->dpi, 240);
    EXPECT_EQ(queue->jobController().groupSizes().value(0), 1);
    queue->removeItem(item);
    EXPECT_TRUE(queue->jobController().groupSizes().isEmpty());
    queue->setPaused(false);
    RoundtripQueue::destroyInstance();
}

// Import jobs of rendered files, read back from the root database.
class RoundtripImport : public librarytest::ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        if (HasFatalFailure())
            return;
        AssetDB::s_removeImports = false;
        ASSERT_TRUE(DbManager::instance()->openRoot(BString(m_dir.filePath(QStringLiteral("rootdb")))));
        ASSERT_TRUE(AssetDB::initializeRootdb(DbManager::instance()->rootConnection()));
        m_savedTmpDb = DbManager::s_tmpDb;
    }
    void TearDown() override
    {
        DbManager::s_tmpDb = m_savedTmpDb;
        RoundtripQueue::destroyInstance();
        ContainerTest::TearDown();
    }
    void listCatalog(DbIndex catalog)
    {
        BSqlQuery query(DbManager::instance()->rootConnection(), true);
        ASSERT_TRUE(query.exec(QStringLiteral("insert into DB (localName, name, guid, url, mounted) values "
                                              "('t', 't', '%1', '/nowhere', 'true')")
                                   .arg(DbManager::instance()->guidOf(catalog).toString())));
    }
    QList<ImportJobTable::ImportJob> jobs() { return CatalogTables::instance().importJobTable().jobs(-1); }

    DbIndex m_savedTmpDb = 0;
};

TEST_F(RoundtripImport, ARenderedFileIsAddedInPlaceWhereItsVersionIsShown)
{
    const DbIndex catalog = newCatalog();
    listCatalog(catalog);
    const AssetPtr<ContainerAsset> photos = folder(catalog, m_dir.filePath(QStringLiteral("photos")));
    ASSERT_TRUE(photos);
    QList<HID> stacked;
    const AssetPtr<ContainerAsset> stack = addStack(photos, 2, &stacked);
    ASSERT_TRUE(stack);
    DbID loose;
    const HID looseEntry = addVersion(photos, 100, 80, {}, &loose);
    const QString file = m_dir.filePath(QStringLiteral("photos/a_edit.tif"));
    testsupport::writeFile(file, QByteArray("tiff"));

    struct Case
    {
        const char* name;
        bool browsed; // the catalog is the cache catalog of browsed folders
        HID entry;
        quint64 libraryId;
    };
    const Case cases[] = {
        {"a catalog version goes to the catalog's top", false, looseEntry, 1},
        {"a browsed version goes to its folder", true, looseEntry, photos->id().row()},
        {"a stacked browsed version goes to the stack's folder", true, stacked.value(0), photos->id().row()},
    };
    RoundtripQueue* queue = RoundtripQueue::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DbManager::s_tmpDb = c.browsed ? catalog : DbIndex(0);
        const int before = jobs().size();
        BatchItem item;
        item.versionID = DbID(catalog, loose.row());
        item.entryID = c.entry;
        ASSERT_TRUE(queue->importFile(&item, file));
        const QList<ImportJobTable::ImportJob> now = jobs();
        ASSERT_EQ(now.size(), before + 1);
        const ImportJobTable::ImportJob& job = now.last();
        EXPECT_EQ(job.db, DbManager::instance()->guidOf(catalog));
        EXPECT_EQ(job.state, 0);
        EXPECT_FALSE(job.tmp);
        ImportSettings settings;
        settings.fromString(job.data.toQString());
        EXPECT_EQ(settings.MoveCopy, 2);
        EXPECT_EQ(settings.Organize, 0);
        EXPECT_FALSE(settings.Recurse);
        EXPECT_FALSE(settings.RenameOn);
        EXPECT_EQ(settings.LibraryUuid, DbManager::instance()->guidOf(catalog).toString());
        EXPECT_EQ(QDir(settings.ImportPath), QDir(m_dir.filePath(QStringLiteral("photos"))));
        EXPECT_EQ(settings.FolderFilter, QStringList(QStringLiteral("a_edit.tif")));
        EXPECT_EQ(settings.LibraryID, c.libraryId);
    }
}

TEST_F(RoundtripImport, ABrowsedEntryThatCannotBeReadImportsNothing)
{
    const DbIndex catalog = newCatalog();
    listCatalog(catalog);
    DbManager::s_tmpDb = catalog;
    const QString file = m_dir.filePath(QStringLiteral("b_edit.tif"));
    testsupport::writeFile(file, QByteArray("tiff"));
    BatchItem item;
    item.versionID = DbID(catalog, 5);
    item.entryID = HID(catalog, 987654); // no such row
    EXPECT_FALSE(RoundtripQueue::instance()->importFile(&item, file));
    EXPECT_TRUE(jobs().isEmpty());
}

} // namespace
