// The browser's data pass: 1,000 cells of two catalogs (500 each) that lack
// their values, from the data worker's restart until it has handed every
// cell its settings values, name and master link and completed. The anchor,
// in the same run: the plain SQLite C API on connections of its own opened
// through the catalogs' file layer, running the same four statements per
// catalog with the same handle lists and reading every column of every
// row. Engine and anchor alternate repetition by repetition; medians of
// wall and process CPU time (the engine's: its worker and the GUI thread
// waiting for it), quiet and with stress-ng on every core.
#include "BenchLoad.h"
#include "BrowserCatalog.h"
#include "ToolBenchCatalog.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/browser/grid/ThumbDataAsset.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kPassCatalogs = 2;
constexpr int kPassCellsPerCatalog = 500;
constexpr int kPassRepetitions = 7;

// Values of a version's base layer besides the six the cells read, so that
// the settings statement picks its rows out of a realistic table.
const char* const kPassOtherSettings[] = {"exposure", "contrast", "saturation", "vibrance", "highlights",
                                          "shadows", "temperature", "tint", "sharpen", "noise", "vignette",
                                          "clarity", "blacks", "whites"};
const char* const kPassCellSettings[] = {"autorotate", "rating", "tag", "label", "hasSettings", "cropon"};

struct PassExpected
{
    QString name;
    int rating = 0;
    bool master = false;
    bool reference = false;
};

// What the anchor read, kept as plain rows.
struct PassAnchorRows
{
    std::vector<std::pair<sqlite3_int64, std::string>> names;
    std::vector<std::tuple<sqlite3_int64, std::string, int>> values;
    std::vector<std::tuple<sqlite3_int64, sqlite3_int64, int>> masters;
};

class DataPassBench
{
public:
    ~DataPassBench()
    {
        m_view.reset();
        for (sqlite3* db : m_anchorDbs)
            sqlite3_close(db);
    }

    bool setUp()
    {
        if (!m_dir.isValid())
            return false;
        toolBenchScheduler();
        DbManager::instance()->openRoot(BString(m_dir.filePath(QStringLiteral("rootdb"))));
        if (!AssetDB::initializeRootdb(DbManager::instance()->rootConnection()))
            return false;
        for (int c = 0; c < kPassCatalogs; ++c) {
            browsertest::BrowserCatalog& catalog = m_catalogs[c];
            if (!catalog.create(m_dir.filePath(QStringLiteral("catalog%1").arg(c))) || !fill(catalog, c))
                return false;
            sqlite3* db = nullptr;
            const QByteArray base = CatalogVfs::uri(catalog.folderPath + QStringLiteral("/base"), false).toUtf8();
            const QByteArray attach = QStringLiteral("ATTACH DATABASE '%1' AS settingsDb")
                                          .arg(CatalogVfs::uri(catalog.folderPath + QStringLiteral("/settings"), false))
                                          .toUtf8();
            const int opened =
                sqlite3_open_v2(base.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
            m_anchorDbs.push_back(db);
            if (opened != SQLITE_OK || sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "anchor: catalog %d did not open: %s\n", c, sqlite3_errmsg(db));
                return false;
            }
        }
        m_view = std::make_unique<ThumbView>();
        return true;
    }

    // The engine: wall and process CPU ms from the restart to the completed
    // pass; false when a cell lacks or misreads a value.
    bool engineOnce(double& wall, double& cpu)
    {
        QList<ThumbItem*> cells;
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
            auto* item = new ThumbItem(m_view->controller(), it.key());
            m_view->addItem(item);
            cells.append(item);
        }
        ThumbDataAsset* asset = m_view->dataAsset();
        {
            std::unique_lock<std::mutex> locker(m_view->itemMutex());
            asset->setExposureMap({});
        }
        const double cpuStart = toolBenchCpuMs();
        QElapsedTimer clock;
        clock.start();
        asset->restart();
        AutoUser user;
        const int status = asset->waitBlock(user);
        wall = clock.nsecsElapsed() / 1e6;
        cpu = toolBenchCpuMs() - cpuStart;
        bool right = status == 0;
        for (ThumbItem* item : qAsConst(cells)) {
            const PassExpected& want = m_expected[item->hid()];
            if (right && (!item->hasSettings() || item->fileName() != want.name || item->rating() != want.rating
                          || item->isMasterVersion() != want.master || item->masterReference() != want.reference)) {
                std::fprintf(stderr, "cell %llu of catalog %llu: values missing or wrong\n",
                             (unsigned long long)item->hid().handle(), (unsigned long long)item->hid().catalog());
                right = false;
            }
        }
        // The pass's scene updates, then the cells go (untimed).
        QCoreApplication::processEvents();
        for (ThumbItem* item : qAsConst(cells))
            m_view->removeItem(item->hid());
        return right;
    }

    // The anchor: the same statements on this thread; false when one fails
    // or the rows differ from what the catalog holds.
    bool anchorOnce(double& wall, double& cpu)
    {
        const double cpuStart = toolBenchCpuMs();
        QElapsedTimer clock;
        clock.start();
        std::vector<PassAnchorRows> read(kPassCatalogs);
        for (int c = 0; c < kPassCatalogs; ++c) {
            std::string clause = "where C.hid in (";
            bool first = true;
            for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
                if (it.key().catalog() != m_catalogs[c].index)
                    continue;
                if (!first)
                    clause += ',';
                clause += std::to_string(it.key().handle());
                first = false;
            }
            clause += ')';
            if (!anchorCatalog(m_anchorDbs[c], clause, read[c]))
                return false;
        }
        wall = clock.nsecsElapsed() / 1e6;
        cpu = toolBenchCpuMs() - cpuStart;
        for (const PassAnchorRows& rows : read) {
            const size_t settings = std::size(kPassCellSettings);
            if (rows.names.size() != size_t(kPassCellsPerCatalog) || rows.masters.size() != size_t(kPassCellsPerCatalog)
                || rows.values.size() != size_t(kPassCellsPerCatalog) * (settings + 1)) {
                std::fprintf(stderr, "anchor: %zu names, %zu masters, %zu values read\n", rows.names.size(),
                             rows.masters.size(), rows.values.size());
                return false;
            }
        }
        return true;
    }

private:
    // Masters, settings rows and links for the catalog's versions; the
    // cells' expected values.
    bool fill(browsertest::BrowserCatalog& catalog, int c)
    {
        QList<browsertest::VersionFields> fields;
        for (int i = 0; i < kPassCellsPerCatalog; ++i)
            fields.append(browsertest::variedFields(i, quint32(c + 1)));
        const QList<browsertest::GeneratedEntry> entries = catalog.addVersions(fields);
        if (entries.size() != kPassCellsPerCatalog)
            return false;
        BSqlTransaction transaction(catalog.index, true);
        transaction.transaction();
        BSqlQuery query(catalog.index, true);
        bool ok = true;
        for (int i = 0; i < entries.size() && ok; ++i) {
            const browsertest::GeneratedEntry& e = entries[i];
            const qint64 row = qint64(i + 1);
            // Every third master is the master of another entry.
            const quint64 masterVersion = i % 3 == 0 ? entries[(i + 1) % entries.size()].entry.handle()
                                                     : e.entry.handle();
            query.prepare(QStringLiteral("INSERT INTO Master (id, masterVersionHID, reference, dirty, remove) "
                                         "VALUES (?, ?, ?, ?, 0)"));
            query.addBindValue(row);
            query.addBindValue(qint64(masterVersion));
            query.addBindValue(i % 7 == 0 ? 1 : 0);
            query.addBindValue(i % 5 == 0 ? 1 : 0);
            ok = query.exec();
            query.prepare(QStringLiteral("UPDATE Version SET masterID = ?, settingID = ? WHERE id = ?"));
            query.addBindValue(row);
            query.addBindValue(row);
            query.addBindValue(qint64(e.version.row()));
            ok = ok && query.exec();
            query.prepare(QStringLiteral("UPDATE Container SET master = ? WHERE hid = ?"));
            query.addBindValue(row);
            query.addBindValue(qint64(e.entry.handle()));
            ok = ok && query.exec();
            const int rating = 1 + i % 5;
            const int cellValues[] = {i % 4, rating, i % 3, i % 6, 1, i % 2};
            for (int s = 0; s < int(std::size(kPassCellSettings)) && ok; ++s)
                ok = addSetting(query, row, 0, QLatin1String(kPassCellSettings[s]), cellValues[s]);
            for (const char* other : kPassOtherSettings)
                ok = ok && addSetting(query, row, 0, QLatin1String(other), i % 50);
            // A later layer's rating, which the cell does not read.
            ok = ok && addSetting(query, row, 1, QStringLiteral("rating"), 5 - i % 5);
            m_expected.insert(e.entry, {fields[i].name, rating, i % 3 != 0, i % 7 == 0});
        }
        return ok && transaction.commit();
    }
    static bool addSetting(BSqlQuery& query, qint64 settings, int layer, const QString& name, int value)
    {
        query.prepare(QStringLiteral("INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) "
                                     "VALUES (?, ?, ?, ?, 0)"));
        query.addBindValue(settings);
        query.addBindValue(layer);
        query.addBindValue(name);
        query.addBindValue(QString::number(value));
        return query.exec();
    }

    static bool anchorCatalog(sqlite3* db, const std::string& clause, PassAnchorRows& rows)
    {
        const std::string statements[] = {
            "select C.hid, S.name, S.value from Container C INNER JOIN version V ON C.childID=V.id INNER JOIN "
            "NewSettings S ON V.settingID=S.settingsID "
                + clause + " and S.name in ('autorotate','rating','tag','label','hasSettings','cropon') and S.layer='0'",
            "select C.hid, 'metaDirty', M.dirty from Container C INNER JOIN version V ON C.childID=V.id INNER JOIN "
            "Master M ON V.masterID=M.id "
                + clause,
            "select C.hid, V.name from Container C INNER JOIN version V ON C.childID=V.id " + clause,
            "select C.hid, M.masterVersionHID ,M.reference from Container C INNER JOIN master M ON C.master=M.id "
                + clause};
        for (int s = 0; s < 4; ++s) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, statements[s].c_str(), int(statements[s].size()), &statement, nullptr)
                != SQLITE_OK) {
                std::fprintf(stderr, "anchor: statement %d failed: %s\n", s + 1, sqlite3_errmsg(db));
                return false;
            }
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const sqlite3_int64 hid = sqlite3_column_int64(statement, 0);
                if (s < 2)
                    rows.values.emplace_back(hid,
                                             reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                             sqlite3_column_int(statement, 2));
                else if (s == 2)
                    rows.names.emplace_back(hid, reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
                else
                    rows.masters.emplace_back(hid, sqlite3_column_int64(statement, 1), sqlite3_column_int(statement, 2));
            }
            sqlite3_finalize(statement);
        }
        return true;
    }

    QTemporaryDir m_dir;
    browsertest::BrowserCatalog m_catalogs[kPassCatalogs];
    QMap<HID, PassExpected> m_expected;
    std::vector<sqlite3*> m_anchorDbs;
    std::unique_ptr<ThumbView> m_view;
};

bool dataPassRun(DataPassBench& bench, const char* label, benchmark::State& state)
{
    std::vector<double> engineWall, engineCpu, anchorWall, anchorCpu;
    const QByteArray loadBefore = zandrelbench::loadAverages();
    for (int rep = 0; rep < kPassRepetitions; ++rep) {
        double wall = 0, cpu = 0;
        if (!bench.engineOnce(wall, cpu)) {
            state.SkipWithError("the data pass left cells without their values");
            return false;
        }
        engineWall.push_back(wall);
        engineCpu.push_back(cpu);
        if (!bench.anchorOnce(wall, cpu)) {
            state.SkipWithError("anchor failed: the plain SQLite statements did not run or read other rows");
            return false;
        }
        anchorWall.push_back(wall);
        anchorCpu.push_back(cpu);
    }
    std::printf("%s (load averages %s), %d cells of %d catalogs, medians of %d interleaved repetitions:\n", label,
                loadBefore.constData(), kPassCatalogs * kPassCellsPerCatalog, kPassCatalogs, kPassRepetitions);
    std::printf("  data pass, restart to complete:      %8.2f ms wall %8.2f ms CPU\n", toolBenchMedian(engineWall),
                toolBenchMedian(engineCpu));
    std::printf("  SQLite C API, same four statements:  %8.2f ms wall %8.2f ms CPU\n", toolBenchMedian(anchorWall),
                toolBenchMedian(anchorCpu));
    std::printf("  pass / anchor: %.2f wall (goal <= 1.5), %.2f CPU (load averages after: %s)\n",
                toolBenchMedian(engineWall) / toolBenchMedian(anchorWall),
                toolBenchMedian(engineCpu) / toolBenchMedian(anchorCpu), zandrelbench::loadAverages().constData());
    std::fflush(stdout);
    return true;
}

void BM_ThumbDataPassAgainstSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        // Lives until the process ends: the catalogs stay registered.
        static auto* bench = new DataPassBench;
        static const bool ready = bench->setUp();
        if (!ready) {
            state.SkipWithError("the catalogs could not be made or the anchor could not open them");
            return;
        }
        if (!dataPassRun(*bench, "quiet", state))
            return;
        zandrelbench::CoreLoad load;
        if (!zandrelbench::loadRunsOrSkip(load, state))
            return;
        dataPassRun(*bench, "loaded: stress-ng busy on every core", state);
    }
}
BENCHMARK(BM_ThumbDataPassAgainstSqlite)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
