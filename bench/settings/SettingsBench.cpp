// Settings are copied for every pipe snapshot and notice, changed on every
// slider move (update, plus inverse and rows for the history step), diffed
// for history jumps, and flattened to rows and rebuilt on every save and
// load. These measure those paths on settings of 5 layers with 50 regions,
// and the settings asset's write of settings and history to a catalog and the
// settings text, each against its anchor in the same run: the same rows
// inserted with the plain SQLite API, and the XMP library parsing and
// serialising the same text on its own.
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/tables/RevisionTable.h"
#include "catalog/joined/SettingsTable.h"
#include "core/base/BUuid.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/RegionFactory.h"
#include "settings/Settings.h"
#include "settings/SettingsRegion.h"
#include "settings/SettingsText.h"

#include "tasks/memory/AnonAllocator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTransform>
#include <QWriteLocker>

#include <benchmark/benchmark.h>
#include <exempi/xmp.h>
#include <sqlite3.h>

namespace {

// A shape with a handful of coordinates, serialised as one text line like
// the real shapes.
class BenchRegion : public SettingsRegion
{
public:
    explicit BenchRegion(RegionType regionType = eCircular) : SettingsRegion(regionType)
    {
        m_revision = 1;
    }
    const char* regionText() const override { return SettingsRegion::typeText(type); }
    int xmpVersion() const override { return 1; }
    QString toString() const override
    {
        QStringList parts{QString::number(regionid), QString::number(regionpos)};
        for (double value : points)
            parts.append(QString::number(value, 'g', 9));
        return parts.join(QLatin1Char(','));
    }
    bool fromString(QString text) override
    {
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() != 2 + int(std::size(points)))
            return false;
        regionid = parts[0].toInt();
        regionpos = parts[1].toInt();
        for (size_t i = 0; i < std::size(points); ++i)
            points[i] = parts[int(i) + 2].toDouble();
        return true;
    }
    bool renderAlpha(StackTile&, BImage*, const PipeSettings&, bool, SettingsLayer*) override
    {
        return false;
    }
    SettingsRegion* duplicate() const override { return new BenchRegion(*this); }
    bool operator==(const SettingsRegion& other) const override
    {
        return toString() == other.toString();
    }
    void applyTransform(const QTransform&) override {}

    double points[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
};

class BenchFactory : public RegionFactory
{
public:
    SettingsRegion* create(SettingsRegion::RegionType type) const override
    {
        return new BenchRegion(type);
    }
};

constexpr int kLayers = 5;
constexpr int kRegionsPerLayer = 10;

// A base layer holding every option at its default, four adjustment layers
// with a few options each, ten regions per layer.
Settings* buildSettings()
{
    auto* settings = new Settings(true);
    SettingsLayer* base = settings->layers.value(0);
    delete base->options;
    base->options = new OptionList(false);
    base->options->setString(FactoryOption::keywordlist, 0, QStringLiteral("sea,sky,harbour"), false);
    for (int id = 1; id < kLayers; ++id) {
        QMap<int, SettingsRegion*> none;
        auto* layer = new SettingsLayer(new OptionList(true), none);
        layer->layerId = id;
        layer->layerPos = id;
        layer->name = BString(QStringLiteral("Layer %1").arg(id));
        layer->options->setDouble(FactoryOption::exposureval, 0, 0.1 * id, false);
        layer->options->setInt(FactoryOption::sat, 0, id, false);
        layer->options->setDouble(FactoryOption::layerOpacity, 0, 0.5, false);
        settings->addLayer(layer);
    }
    for (SettingsLayer* layer : settings->layers) {
        for (int r = 0; r < kRegionsPerLayer; ++r) {
            auto* region = new BenchRegion;
            region->regionid = r;
            region->regionpos = r;
            region->points[0] = r;
            layer->addRegion(region);
        }
    }
    return settings;
}

// A slider move on layer 2 that also edits one of its regions.
Settings* buildChange()
{
    auto* change = new Settings(false);
    auto* layer = new SettingsLayer();
    layer->layerId = 2;
    layer->curRegion = -1;
    layer->options = new OptionList(true);
    layer->options->setDouble(FactoryOption::exposureval, 0, 0.75, false);
    auto* region = new BenchRegion;
    region->regionid = 3;
    region->regionpos = 3;
    region->points[1] = 9.0;
    layer->addRegion(region);
    change->layers.insert(2, layer);
    return change;
}

void BM_CopySettings(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    for (auto _ : state) {
        Settings copy(settings.get());
        benchmark::DoNotOptimize(copy.layers);
    }
}
BENCHMARK(BM_CopySettings);

void BM_UpdateInverseAndHistoryRows(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    const std::unique_ptr<Settings> change(buildChange());
    for (auto _ : state) {
        Settings undo(false);
        undo.inverse(settings.get(), change.get());
        NewSettingsItemMap rows;
        change->toSettingsItems(rows, DbID(1, 42), true, settings.get());
        settings->update(change.get(), true);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_UpdateInverseAndHistoryRows);

void BM_Update(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    const std::unique_ptr<Settings> change(buildChange());
    for (auto _ : state)
        settings->update(change.get(), true);
}
BENCHMARK(BM_Update);

void BM_Diff(benchmark::State& state)
{
    const std::unique_ptr<Settings> before(buildSettings());
    Settings after(before.get());
    const std::unique_ptr<Settings> change(buildChange());
    after.update(change.get(), true);
    for (auto _ : state) {
        Settings step(false);
        step.diff(before.get(), &after);
        benchmark::DoNotOptimize(step.layers);
    }
}
BENCHMARK(BM_Diff);

void BM_FlattenCompleteSettings(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    for (auto _ : state) {
        NewSettingsItemMap rows;
        settings->toSettingsItems(rows, DbID(1, 42), true, nullptr);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FlattenCompleteSettings);

void BM_RebuildCompleteSettings(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    NewSettingsItemMap rows;
    settings->toSettingsItems(rows, DbID(1, 42), true, nullptr);
    state.counters["rows"] = rows.size();
    for (auto _ : state) {
        Settings rebuilt(false);
        rebuilt.fromSettingsItems(rows, true, true);
        benchmark::DoNotOptimize(rebuilt.layers);
    }
}
BENCHMARK(BM_RebuildCompleteSettings);

// ---- storing settings ----

constexpr int kHistorySteps = 20;

// A version as the settings asset needs one for writing: its catalog id.
class BenchVersion : public IoAsset
{
public:
    explicit BenchVersion(const DbID& id) : IoAsset(BaseAssetPtr(), Asset::s_allocator) { setId(id); }
    bool valid() override { return true; }
};

struct BenchCatalog
{
    BenchCatalog()
    {
        folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        CatalogTables::instance().createTables(index);
    }
    DbID newSettingsId()
    {
        SettingsTableItem row;
        return CatalogTables::instance().settingsTable().addSettings(row, index);
    }

    QTemporaryDir dir;
    QString folder;
    DbIndex index = 0;
};

// Settings of 5 layers with 20 exposure steps in their history.
AssetPtr<SettingsAsset> assetWithHistory(BenchCatalog& catalog)
{
    AssetPtr<SettingsAsset> asset(new SettingsAsset(BaseAssetPtr(new BenchVersion(catalog.newSettingsId()))));
    const std::unique_ptr<Settings> settings(buildSettings());
    asset->settings = *settings;
    for (int i = 0; i < kHistorySteps; ++i) {
        const std::unique_ptr<Settings> change(buildChange());
        change->layers.value(2)->options->setDouble(FactoryOption::exposureval, 0, 0.01 * i, false);
        asset->addHistory(asset->makeNewSettingsHistoryRecord(change.get(), QStringLiteral("Exposure")));
        asset->settings.update(change.get(), true);
    }
    return asset;
}

void BM_SettingsAssetWrite(benchmark::State& state)
{
    BenchCatalog catalog;
    const AssetPtr<SettingsAsset> asset = assetWithHistory(catalog);
    NewSettingsItemMap rows;
    asset->settings.toSettingsItems(rows, asset->settingsRow.id, true, nullptr);
    int historyRows = 0;
    for (SettingsHistoryRecord* step : asset->steps)
        historyRows += step->items().size();
    state.counters["rows"] = rows.size();
    state.counters["historyRows"] = historyRows;
    for (auto _ : state) {
        for (SettingsHistoryRecord* step : asset->steps) {
            step->revision = CatalogTables::instance().revisionTable().getRevision(catalog.index);
            step->unsaved = true;
        }
        asset->setModified(true);
        QWriteLocker tables(&NewSettingsTable::s_rwLock);
        SettingsDataLocker data(asset.get());
        if (!asset->write())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SettingsAssetWrite)->Unit(benchmark::kMillisecond);

// The anchor: the same rows, statements prepared once, one transaction.
void BM_SettingsRowsRawSqlite(benchmark::State& state)
{
    BenchCatalog catalog;
    const AssetPtr<SettingsAsset> asset = assetWithHistory(catalog);
    const qint64 id = qint64(asset->settingsRow.id.row());
    NewSettingsItemMap rows;
    asset->settings.toSettingsItems(rows, asset->settingsRow.id, true, nullptr);

    sqlite3* db = nullptr;
    sqlite3_open_v2(CatalogVfs::uri(catalog.folder + "/base").toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=normal", nullptr, nullptr, nullptr);
    const QString attach =
        QStringLiteral("ATTACH DATABASE '%1' AS settingsDb").arg(CatalogVfs::uri(catalog.folder + "/settings"));
    sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA settingsDb.synchronous=normal", nullptr, nullptr, nullptr);
    const auto prepare = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    };
    sqlite3_stmt* deleteRows = prepare("DELETE FROM NewSettings WHERE settingsID = ?");
    sqlite3_stmt* deleteMulti = prepare("DELETE FROM NewSettingsMulti WHERE settingsID = ?");
    sqlite3_stmt* insertRow = prepare("INSERT OR REPLACE INTO NewSettings (settingsID, layer, name, value) "
                                      "VALUES (?, ?, ?, ?)");
    sqlite3_stmt* insertMulti = prepare("INSERT OR REPLACE INTO NewSettingsMulti (settingsID, layer, name, value) "
                                        "VALUES (?, ?, ?, ?)");
    sqlite3_stmt* insertRevision = prepare("INSERT OR IGNORE INTO Revision (revision, newValue, remove) "
                                           "VALUES (?, ?, 0)");
    sqlite3_stmt* insertHistory = prepare("INSERT INTO History (settingsID, revision, name, newValue, oldValue, "
                                          "layer, remove) VALUES (?, ?, ?, ?, ?, ?, 0)");
    sqlite3_stmt* updateSettings = prepare("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = ?");
    const auto run = [](sqlite3_stmt* statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    };
    const auto text = [](sqlite3_stmt* statement, int column, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(statement, column, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    };
    long long revision = 1000000;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (sqlite3_stmt* statement : {deleteRows, deleteMulti}) {
            sqlite3_bind_int64(statement, 1, id);
            run(statement);
        }
        for (const NewSettingsItem& row : rows) {
            sqlite3_stmt* statement = row.isMulti ? insertMulti : insertRow;
            sqlite3_bind_int64(statement, 1, id);
            sqlite3_bind_int(statement, 2, row.layer);
            text(statement, 3, row.name);
            text(statement, 4, row.value);
            run(statement);
        }
        for (SettingsHistoryRecord* step : asset->steps) {
            ++revision;
            sqlite3_bind_int64(insertRevision, 1, revision);
            text(insertRevision, 2, step->text);
            run(insertRevision);
            for (const NewSettingsItem& row : step->items()) {
                sqlite3_bind_int64(insertHistory, 1, id);
                sqlite3_bind_int64(insertHistory, 2, revision);
                text(insertHistory, 3, row.name);
                text(insertHistory, 4, row.value);
                text(insertHistory, 5, row.oldValue);
                sqlite3_bind_int(insertHistory, 6, row.layer);
                run(insertHistory);
            }
        }
        sqlite3_bind_int64(updateSettings, 1, revision);
        text(updateSettings, 2, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        sqlite3_bind_int64(updateSettings, 3, id);
        run(updateSettings);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    for (sqlite3_stmt* statement :
         {deleteRows, deleteMulti, insertRow, insertMulti, insertRevision, insertHistory, updateSettings})
        sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_SettingsRowsRawSqlite)->Unit(benchmark::kMillisecond);

// ---- the settings text ----

void BM_SettingsTextRoundTrip(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    XQString text;
    settings->writeToString(text);
    state.counters["bytes"] = text.toUtf8().size();
    for (auto _ : state) {
        XQString written;
        settings->writeToString(written);
        Settings read(false);
        read.readFromString(written);
        benchmark::DoNotOptimize(read.layers);
    }
}
BENCHMARK(BM_SettingsTextRoundTrip)->Unit(benchmark::kMicrosecond);

// The same round trip with the toolkit handling every option property: what
// carrying the option lists beside the packet saves.
void BM_SettingsTextRoundTripToolkitOnly(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    for (auto _ : state) {
        XQString written;
        SettingsText::writeThroughToolkit(*settings, written);
        Settings read(false);
        SettingsText::readThroughToolkit(read, written.toUtf8());
        benchmark::DoNotOptimize(read.layers);
    }
}
BENCHMARK(BM_SettingsTextRoundTripToolkitOnly)->Unit(benchmark::kMicrosecond);

// The anchor: the XMP library parsing the same text and serialising it.
void BM_SettingsTextExempi(benchmark::State& state)
{
    const std::unique_ptr<Settings> settings(buildSettings());
    XQString text;
    settings->writeToString(text);
    const QByteArray bytes = text.toUtf8();
    for (auto _ : state) {
        XmpPtr xmp = xmp_new_empty();
        xmp_parse(xmp, bytes.constData(), bytes.size());
        XmpStringPtr out = xmp_string_new();
        xmp_serialize(xmp, out, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_USECOMPACTFORMAT, 0);
        benchmark::DoNotOptimize(xmp_string_cstr(out));
        xmp_string_free(out);
        xmp_free(xmp);
    }
}
BENCHMARK(BM_SettingsTextExempi)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    static BenchFactory factory;
    RegionFactory::install(&factory);
    OptionList::buildFactoryDefaults(true);
    Asset::s_allocator = new AnonAllocator(nullptr, 1000000, true, QStringLiteral("Bench"));
    TXMPMeta<XQString>::Initialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
