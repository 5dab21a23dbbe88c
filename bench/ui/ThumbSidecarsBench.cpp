// "Write standard XMP files" from the thumbnail browser over 10,000 selected
// versions of one catalog, each with a dirty master: timed is the action's
// work on the GUI thread (reading the masters, queueing them in the root
// database, marking them clean, each catalog in one transaction).
//
// Anchor, in the same run: the SQLite C API on its own connections to the
// same two files running the same statements in the same transactions
// (the masters read by an id list, the queue's two json_each statements,
// the UPDATE), the lists written in the timed part as the action writes
// them. Before each repetition, off the clock, the masters are made dirty
// again and the queue emptied. Engine and anchor alternate repetition by
// repetition; medians of wall and process CPU time, with the load averages.
#include "BenchLoad.h"
#include "BrowserCatalog.h"
#include "ToolBenchCatalog.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/RootQueue.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/AssetDB.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <vector>

namespace {

constexpr int kSidecarVersions = 10000;
constexpr int kSidecarRepetitions = 5;

bool sidecarBenchSettled(ThumbView& view, int cells)
{
    QElapsedTimer watch;
    watch.start();
    while (!view.filter()->settled() || !view.container()->valid() || view.cellCount() < cells) {
        if (watch.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool sidecarBenchExec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sidecar bench: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

// The anchor: the action's statements through the plain library. False
// when a statement failed.
bool sidecarBenchPlain(sqlite3* catalog, sqlite3* root, const QString& catalogText, const std::vector<qint64>& versions)
{
    QByteArray ids;
    ids.reserve(int(versions.size()) * 7);
    for (qint64 id : versions) {
        if (!ids.isEmpty())
            ids += ',';
        ids += QByteArray::number(id);
    }
    if (!sidecarBenchExec(catalog, "begin immediate"))
        return false;
    const QByteArray select = "SELECT DISTINCT masterID from Version where id in (" + ids + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(catalog, select.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    QByteArray masters;
    masters.reserve(ids.size());
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const qint64 master = sqlite3_column_int64(statement, 0);
        if (master == 0)
            continue;
        if (!masters.isEmpty())
            masters += ',';
        masters += QByteArray::number(master);
    }
    sqlite3_finalize(statement);
    const QByteArray json = '[' + masters + ']';
    const QByteArray db = catalogText.toUtf8();
    if (!sidecarBenchExec(root, "begin immediate"))
        return false;
    const char* const queue[] = {
        "update XmpExport set inflight = 2 where db = ? and inflight = 1 and id in (select value from json_each(?))",
        "insert or ignore into XmpExport (db, id, tmp, inflight) select ?, value, 0, 0 from json_each(?)"};
    for (const char* sql : queue) {
        if (sqlite3_prepare_v2(root, sql, -1, &statement, nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, db.constData(), db.size(), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, json.constData(), json.size(), SQLITE_STATIC);
        const int step = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            return false;
    }
    if (!sidecarBenchExec(root, "commit"))
        return false;
    const QByteArray clean = "UPDATE Master set dirty = 0 where id in (" + masters + ")";
    return sidecarBenchExec(catalog, clean.constData()) && sidecarBenchExec(catalog, "commit");
}

qint64 sidecarBenchCount(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

} // namespace

void BM_ThumbWriteStandardXmp(benchmark::State& state)
{
    QTemporaryDir dir;
    toolBenchScheduler();
    CatalogTables::install();
    const QString rootFile = dir.filePath(QStringLiteral("rootdb"));
    if (!dir.isValid() || !DbManager::instance()->openRoot(BString(rootFile))
        || !AssetDB::initializeRootdb(DbManager::instance()->rootConnection())) {
        state.SkipWithError("no root database");
        return;
    }
    browsertest::BrowserCatalog catalog;
    if (!catalog.create(dir.filePath(QStringLiteral("catalog")))) {
        state.SkipWithError("no catalog");
        return;
    }
    QList<browsertest::VersionFields> fields;
    for (int i = 0; i < kSidecarVersions; ++i)
        fields.append(browsertest::variedFields(i, 1));
    const QList<browsertest::GeneratedEntry> made = catalog.addVersions(fields);
    if (made.size() != kSidecarVersions) {
        state.SkipWithError("the versions were not made");
        return;
    }
    {
        // One master per version, sharing its row id.
        BSqlQuery query(catalog.index, true);
        if (!query.exec(QStringLiteral("insert into Master (id, dirty) select id, 1 from Version"))
            || !query.exec(QStringLiteral("update Version set masterID = id"))) {
            state.SkipWithError("no masters");
            return;
        }
    }
    std::vector<qint64> versions;
    for (const browsertest::GeneratedEntry& entry : made)
        versions.push_back(qint64(entry.version.row()));

    sqlite3* catalogDb = nullptr;
    sqlite3* rootDb = nullptr;
    const QByteArray catalogFile = QFile::encodeName(catalog.folderPath + QStringLiteral("/base"));
    if (sqlite3_open_v2(catalogFile.constData(), &catalogDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(rootFile).constData(), &rootDb, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK) {
        sqlite3_close(catalogDb);
        state.SkipWithError("the anchor cannot open the files");
        return;
    }
    sqlite3_busy_timeout(catalogDb, 10000);
    sqlite3_busy_timeout(rootDb, 10000);
    const QString catalogText = RootQueue::catalogText(catalog.index);

    AssetPtr<NContainerAsset> folder(new NContainerAsset);
    folder->initialize(RefinementStrings(), {catalog.folder}, false);
    ThumbView view;
    view.setMode(ThumbView::Grid);
    view.resize(1600, 1000);
    toolBenchShowExposed(view);
    view.setContainer(folder);
    if (!sidecarBenchSettled(view, kSidecarVersions)) {
        state.SkipWithError("the browser did not settle");
        return;
    }
    view.selectAll();
    sidecarBenchSettled(view, kSidecarVersions);
    QAction write(QStringLiteral("Write standard XMP files"), nullptr);
    write.setProperty("Action", 118);
    QObject::connect(&write, &QAction::triggered, &view, &ThumbView::actionTriggered);

    // Off the clock: every master dirty, the queue empty, the browser idle.
    auto reset = [&] {
        sidecarBenchSettled(view, kSidecarVersions);
        return sidecarBenchExec(catalogDb, "update Master set dirty = 1")
            && sidecarBenchExec(rootDb, "delete from XmpExport");
    };
    // What both must leave: every master queued once and clean.
    auto done = [&] {
        return sidecarBenchCount(catalogDb, "select count(*) from Master where dirty = 1") == 0
            && sidecarBenchCount(rootDb, "select count(distinct id) from XmpExport") == kSidecarVersions;
    };
    std::vector<ToolBenchSample> ours, anchor;
    bool sound = true;
    for (auto _ : state) {
        for (int r = 0; r < kSidecarRepetitions && sound; ++r) {
            sound = reset();
            ours.push_back(toolBenchTimed([&] { write.trigger(); }));
            sound = sound && done() && reset();
            bool plain = false;
            anchor.push_back(toolBenchTimed([&] { plain = sidecarBenchPlain(catalogDb, rootDb, catalogText, versions); }));
            sound = sound && plain && done();
        }
    }
    sqlite3_close(catalogDb);
    sqlite3_close(rootDb);
    Commander::instance()->clear();
    if (!sound) {
        state.SkipWithError("a run did not queue and clean every master");
        return;
    }
    toolBenchReport(state, QStringLiteral("write standard XMP files for 10,000 versions"), ours, anchor);
}
BENCHMARK(BM_ThumbWriteStandardXmp)->Unit(benchmark::kMillisecond)->Iterations(1);
