// Undo and redo of a bulk rating change and of a bulk keyword addition on
// 10,000 versions, against the plain SQLite C API making the same writes
// (history positions, settings rows, list rows, the rating column and the
// browse rows, driven by the revision's History rows) with statements
// prepared once, one transaction per direction, on a copy of the same
// catalog through the same file layer, in the same run. Defaults applied to
// 10,000 versions of three cameras are timed beside.
#include "BulkBenchSupport.h"

#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "core/base/XQString.h"
#include "core/state/Globals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sqlite3.h>

namespace {

using namespace bulkbench;

constexpr qint64 kUndoBenchRevision = 5000;

// Undo then redo of the command, per iteration.
void undoBenchCommand(benchmark::State& state, const QList<QPair<QString, QVariant>>& values)
{
    bulkBenchRoot();
    BulkBenchCatalog catalog(kBulkBenchVersions);
    QList<DbID> versions = catalog.versions;
    const std::unique_ptr<Settings> change = bulkBenchChange(values);
    BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Bench"), QString());
    if (!command.applied() || !command.redo()) {
        state.SkipWithError("the bulk change failed");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        const bool replayed = command.undo() && command.redo();
        cpu += bulkBenchCpuSeconds() - start;
        if (!replayed) {
            state.SkipWithError("the replay failed");
            break;
        }
        if (!bulkBenchEmptyQueues(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

// The anchor's writes of one side of a stored revision.
class UndoBenchRaw : public BulkBenchRaw
{
public:
    using BulkBenchRaw::BulkBenchRaw;

    // The rating revision: the rating row, the column and its browse row.
    void rating(bool undo)
    {
        run("BEGIN EXCLUSIVE TRANSACTION");
        sqlite3_stmt* rows = prepare(undo ? "SELECT h.settingsID, v.id, h.oldValue FROM History h JOIN Version v ON "
                                            "v.settingID = h.settingsID WHERE h.revision = ?"
                                          : "SELECT h.settingsID, v.id, h.newValue FROM History h JOIN Version v ON "
                                            "v.settingID = h.settingsID WHERE h.revision = ?");
        sqlite3_bind_int64(rows, 1, kUndoBenchRevision);
        sqlite3_stmt* current = prepare("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = ?");
        sqlite3_stmt* option = prepare("UPDATE NewSettings SET value = ? WHERE settingsID = ? AND layer = 0 AND name = "
                                       "'rating'");
        sqlite3_stmt* column = prepare("UPDATE Version SET rating = ? WHERE id = ?");
        sqlite3_stmt* browse = prepare("UPDATE Browse SET value = ? WHERE id = 11 AND childID = ? AND remove = 0");
        while (next(rows)) {
            const sqlite3_int64 settings = sqlite3_column_int64(rows, 0);
            const sqlite3_int64 version = sqlite3_column_int64(rows, 1);
            const QByteArray value(reinterpret_cast<const char*>(sqlite3_column_text(rows, 2)));
            sqlite3_bind_int64(current, 1, undo ? -1 : kUndoBenchRevision);
            sqlite3_bind_text(current, 2, "2026-01-01 00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_int64(current, 3, settings);
            step(current);
            sqlite3_bind_text(option, 1, value.constData(), value.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(option, 2, settings);
            step(option);
            sqlite3_bind_text(column, 1, value.constData(), value.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(column, 2, version);
            step(column);
            sqlite3_bind_text(browse, 1, value.constData(), value.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(browse, 2, version);
            step(browse);
        }
        for (sqlite3_stmt* statement : {rows, current, option, column, browse})
            sqlite3_finalize(statement);
        run("COMMIT");
    }

    // The keyword revision: the list row and the three levels' browse rows.
    void keyword(bool undo)
    {
        static const QByteArray levels[][2] = {{"Root of All Meta;Keywords;Places;Coast", "Harbour"},
                                               {"Root of All Meta;Keywords;Places", "Coast"},
                                               {"Root of All Meta;Keywords", "Places"}};
        run("BEGIN EXCLUSIVE TRANSACTION");
        sqlite3_stmt* rows = prepare("SELECT h.settingsID, v.id FROM History h JOIN Version v ON v.settingID = "
                                     "h.settingsID WHERE h.revision = ?");
        sqlite3_bind_int64(rows, 1, kUndoBenchRevision);
        sqlite3_stmt* current = prepare("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = ?");
        sqlite3_stmt* list = prepare(undo ? "DELETE FROM NewSettingsMulti WHERE settingsID = ? AND layer = 0 AND name = "
                                            "'keywordlist' AND value = 'Places;Coast;Harbour'"
                                          : "INSERT OR REPLACE INTO NewSettingsMulti VALUES (?, 0, 'keywordlist', "
                                            "'Places;Coast;Harbour', 0)");
        sqlite3_stmt* removing = prepare("DELETE FROM Browse WHERE hid = (SELECT max(hid) FROM Browse WHERE childID = ? "
                                         "AND id = ? AND value = ? AND implied = ? AND remove = 0)");
        sqlite3_stmt* inserting = prepare("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                          "VALUES (?, ?, ?, 0, 0, ?, 0)");
        sqlite3_stmt* node = prepare("SELECT id FROM MetaData WHERE path = ?");
        sqlite3_int64 nodes[3] = {};
        for (int i = 0; i < 3; ++i) {
            sqlite3_bind_text(node, 1, levels[i][0].constData(), levels[i][0].size(), SQLITE_STATIC);
            if (next(node))
                nodes[i] = sqlite3_column_int64(node, 0);
            sqlite3_reset(node);
        }
        while (next(rows)) {
            const sqlite3_int64 settings = sqlite3_column_int64(rows, 0);
            const sqlite3_int64 version = sqlite3_column_int64(rows, 1);
            sqlite3_bind_int64(current, 1, undo ? -1 : kUndoBenchRevision);
            sqlite3_bind_text(current, 2, "2026-01-01 00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_int64(current, 3, settings);
            step(current);
            sqlite3_bind_int64(list, 1, settings);
            step(list);
            for (int i = 0; i < 3; ++i) {
                sqlite3_stmt* statement = undo ? removing : inserting;
                if (undo) {
                    sqlite3_bind_int64(statement, 1, version);
                    sqlite3_bind_int64(statement, 2, nodes[i]);
                } else {
                    sqlite3_bind_int64(statement, 1, nodes[i]);
                    sqlite3_bind_int64(statement, 2, version);
                }
                sqlite3_bind_text(statement, 3, levels[i][1].constData(), levels[i][1].size(), SQLITE_STATIC);
                sqlite3_bind_int(statement, 4, i == 0 ? 0 : 1);
                step(statement);
            }
        }
        for (sqlite3_stmt* statement : {rows, current, list, removing, inserting, node})
            sqlite3_finalize(statement);
        run("COMMIT");
    }
};

void BM_BulkUndoRedoRatingCommand(benchmark::State& state)
{
    undoBenchCommand(state, {{QStringLiteral("rating"), 3}});
}

void BM_BulkUndoRedoRatingRawSqlite(benchmark::State& state)
{
    BulkBenchCatalog catalog(kBulkBenchVersions);
    UndoBenchRaw raw(catalog.folder);
    raw.change({{"rating", "3"}}, kUndoBenchRevision, true);
    if (raw.failed(state))
        return;
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        raw.rating(true);
        raw.rating(false);
        cpu += bulkBenchCpuSeconds() - start;
        if (raw.failed(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

void BM_BulkUndoRedoKeywordCommand(benchmark::State& state)
{
    undoBenchCommand(state, {{QStringLiteral("keywordlist"), QStringLiteral("Places;Coast;Harbour")}});
}

void BM_BulkUndoRedoKeywordRawSqlite(benchmark::State& state)
{
    BulkBenchCatalog catalog(kBulkBenchVersions);
    UndoBenchRaw raw(catalog.folder);
    // The keyword's nodes and the revision's History rows, as the change
    // left them; then its first redo.
    raw.run("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES (100, 14, 'Root of All "
            "Meta;Keywords;Places', 'Places', 'KW', 0, 0), (101, 100, 'Root of All Meta;Keywords;Places;Coast', "
            "'Coast', 'KW', 0, 0)");
    raw.run("INSERT INTO Revision VALUES (5000, 'Bench', 0)");
    raw.run("INSERT INTO History SELECT settingID, 5000, 'keywordlist', 'Places;Coast;Harbour', "
            "'-Places;Coast;Harbour', 0, 0 FROM Version");
    raw.keyword(false);
    if (raw.failed(state))
        return;
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        raw.keyword(true);
        raw.keyword(false);
        cpu += bulkBenchCpuSeconds() - start;
        if (raw.failed(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

// Defaults of three cameras (two RAW models and rendered files) on 10,000
// versions: three bulk changes.
void BM_BulkSetToDefaultsThreeCameras(benchmark::State& state)
{
    bulkBenchRoot();
    static Globals* made = nullptr;
    if (!globals)
        globals = made = new Globals();
    QTemporaryDir folder;
    globals->defaultsFolder = BString(folder.path() + QLatin1Char('/'));
    const QList<QPair<QString, double>> files = {{QStringLiteral("DefaultRawCanon_EOS_5D.xmp"), 0.5},
                                                 {QStringLiteral("DefaultRawNikon_D800.xmp"), 0.75},
                                                 {QStringLiteral("DefaultRendered.xmp"), -0.25}};
    for (const auto& file : files) {
        Settings settings(true);
        settings.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, file.second);
        XQString text;
        settings.writeToString(text);
        QFile out(folder.path() + QLatin1Char('/') + file.first);
        out.open(QIODevice::WriteOnly);
        out.write(text.toUtf8());
    }
    BulkBenchCatalog catalog(kBulkBenchVersions);
    {
        BSqlQuery query(catalog.index, true);
        TransactionLevel level(query, true);
        query.exec(QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES (20, "
                                  "NULL, 'Root of All Meta;EXIF;Camera Make', 'Camera Make', '', 0, 0), (21, 20, 'Root "
                                  "of All Meta;EXIF;Camera Make;Canon', 'Canon', '', 0, 0), (22, 20, 'Root of All "
                                  "Meta;EXIF;Camera Make;Nikon', 'Nikon', '', 0, 0)"));
        query.exec(QStringLiteral("UPDATE Master SET camera = CASE (id / 3) % 3 WHEN 0 THEN 'GenericJpeg' ELSE 'RawReader' "
                                  "END"));
        for (const char* sql :
             {"INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT 20, v.id, CASE (m.id / 3) % 3 "
              "WHEN 1 THEN 'Canon' ELSE 'Nikon' END, 0, 0, 1, 0 FROM Version v JOIN Master m ON m.id = v.masterID "
              "WHERE (m.id / 3) % 3 != 0",
              "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT CASE (m.id / 3) % 3 WHEN 1 "
              "THEN 21 ELSE 22 END, v.id, CASE (m.id / 3) % 3 WHEN 1 THEN 'EOS 5D' ELSE 'D800' END, 0, 0, 0, 0 FROM Version "
              "v JOIN Master m ON m.id = v.masterID WHERE (m.id / 3) % 3 != 0"})
            query.exec(QString::fromLatin1(sql));
        level.commit();
    }
    QList<DbID> versions = catalog.versions;
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        SetToDefaultsCommand command(versions);
        cpu += bulkBenchCpuSeconds() - start;
        if (command.members().size() != 3) {
            state.SkipWithError("three groups were expected");
            break;
        }
        if (!bulkBenchEmptyQueues(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

BENCHMARK(BM_BulkUndoRedoRatingCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkUndoRedoRatingRawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkUndoRedoKeywordCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkUndoRedoKeywordRawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BulkSetToDefaultsThreeCameras)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
