// What the bulk settings benchmarks share: catalogs of versions made as
// rows, the plain SQLite C API over a copy of one (the anchor, failing the
// benchmark when any of its calls fails), the change objects, the root
// database of the queues and its emptying, and the process CPU clock.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "options/OptionList.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace bulkbench {
constexpr int kBulkBenchVersions = 10000;

inline double bulkBenchCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A catalog folder with `count` versions made as rows: each with its master,
// a settings row holding base-layer rows and a rating filed in Browse.
struct BulkBenchCatalog
{
    explicit BulkBenchCatalog(int count)
    {
        folder = dir.path() + QStringLiteral("/catalog");
        QDir().mkpath(folder);
        index = DbManager::instance()->registerCatalog("bench", "bench", BUuid::createUuid(), folder, false);
        CatalogTables::instance().createTables(index);
        BSqlQuery query(index, true);
        TransactionLevel level(query, true);
        query.exec(QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES (11, "
                                  "NULL, 'Root of All Meta;Rating', 'Rating', 'RATING', 0, 0), (14, NULL, 'Root of "
                                  "All Meta;Keywords', 'Keywords', 'KW', 0, 0)"));
        NewSettingsItemMap items;
        Settings start(true);
        start.layerByID(0)->options->setInt(QStringLiteral("rating"), 0, 1);
        start.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.1);
        start.toSettingsItems(items, DbID(), true, nullptr);
        for (int i = 0; i < count; ++i) {
            qint64 ids[3];
            for (qint64& id : ids) {
                query.exec(QStringLiteral("INSERT INTO ID (type, refcount, remove) VALUES (2, 0, 0)"));
                id = query.lastInsertId().toLongLong();
            }
            query.prepare(QStringLiteral("INSERT INTO Master (id, dirty, remove) VALUES (?, 0, 0)"));
            query.addBindValue(ids[0]);
            query.exec();
            query.prepare(QStringLiteral("INSERT INTO Version (id, masterID, settingID, importSettingID, rating, "
                                         "label, tag, remove) VALUES (?, ?, ?, ?, 1, 0, 0, 0)"));
            query.addBindValue(ids[1]);
            query.addBindValue(ids[0]);
            query.addBindValue(ids[2]);
            query.addBindValue(ids[2]);
            query.exec();
            query.prepare(QStringLiteral("INSERT INTO Settings (id, currentHistory, modifiedDate, remove) VALUES (?, "
                                         "-1, '', 0)"));
            query.addBindValue(ids[2]);
            query.exec();
            for (const NewSettingsItem& item : qAsConst(items)) {
                query.prepare(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) "
                                             "VALUES (?, ?, ?, ?, 0)"));
                query.addBindValue(ids[2]);
                query.addBindValue(item.layer);
                query.addBindValue(item.name);
                query.addBindValue(item.value);
                query.exec();
            }
            query.prepare(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                         "VALUES (11, ?, '1', 0, 0, 0, 0)"));
            query.addBindValue(ids[1]);
            query.exec();
            versions.append(DbID(index, quint64(ids[1])));
        }
        level.commit();
    }

    QTemporaryDir dir;
    QString folder;
    DbIndex index = 0;
    QList<DbID> versions;
};

// The anchor's copy of a catalog, opened like a catalog connection.
class BulkBenchRaw
{
public:
    explicit BulkBenchRaw(const QString& source)
    {
        folder = dir.path();
        for (const char* file : {"base", "thumbs", "settings", "meta"})
            QFile::copy(source + QLatin1Char('/') + QLatin1String(file), folder + QLatin1Char('/') + QLatin1String(file));
        check(sqlite3_open_v2(CatalogVfs::uri(folder + "/base").toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr));
        run("PRAGMA synchronous=normal");
        for (const char* file : {"settings", "meta"}) {
            const QString attach = QStringLiteral("ATTACH DATABASE '%1' AS %2Db")
                                       .arg(CatalogVfs::uri(folder + "/" + file), QLatin1String(file));
            run(attach.toUtf8().constData());
        }
    }
    ~BulkBenchRaw() { sqlite3_close(db); }

    // The anchor must do its writes: the first failing call is remembered
    // and fails the benchmark.
    void check(int result)
    {
        if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW && failure.empty())
            failure = db ? sqlite3_errmsg(db) : "the catalog copy could not be opened";
    }
    void run(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
        return statement;
    }
    // A write, then the statement is ready for its next bindings.
    void step(sqlite3_stmt* statement)
    {
        check(sqlite3_step(statement));
        sqlite3_reset(statement);
    }
    // The next row of a query; false at its end or on a failure.
    bool next(sqlite3_stmt* statement)
    {
        const int result = sqlite3_step(statement);
        check(result);
        return result == SQLITE_ROW;
    }
    // Marks the benchmark failed when an anchor call failed; true then.
    bool failed(benchmark::State& state) const
    {
        if (failure.empty())
            return false;
        state.SkipWithError(failure.c_str());
        return true;
    }

    // The writes of a change of `options` (name, value) of the base layer
    // on every version, as one history step.
    void change(const QList<QPair<QByteArray, QByteArray>>& options, qint64 revision, bool rating)
    {
        run("BEGIN EXCLUSIVE TRANSACTION");
        sqlite3_stmt* rev = prepare("INSERT INTO Revision (revision, newValue, remove) VALUES (?, 'change', 0)");
        sqlite3_bind_int64(rev, 1, revision);
        step(rev);
        sqlite3_finalize(rev);
        sqlite3_stmt* versions = prepare("SELECT id, settingID FROM Version");
        sqlite3_stmt* old = prepare("SELECT value FROM NewSettings WHERE settingsID = ? AND layer = 0 AND name = ?");
        sqlite3_stmt* history = prepare("INSERT INTO History VALUES (?, ?, ?, ?, ?, 0, 0)");
        sqlite3_stmt* update = prepare("UPDATE NewSettings SET value = ? WHERE settingsID = ? AND layer = 0 AND name "
                                       "= ?");
        sqlite3_stmt* current = prepare("UPDATE Settings SET currentHistory = ?, modifiedDate = ? WHERE id = ?");
        sqlite3_stmt* column = prepare("UPDATE Version SET rating = ? WHERE id = ?");
        sqlite3_stmt* browse = prepare("UPDATE Browse SET value = ? WHERE id = 11 AND childID = ? AND remove = 0 AND "
                                       "value = ?");
        while (next(versions)) {
            const sqlite3_int64 version = sqlite3_column_int64(versions, 0);
            const sqlite3_int64 settings = sqlite3_column_int64(versions, 1);
            for (const auto& option : options) {
                sqlite3_bind_int64(old, 1, settings);
                sqlite3_bind_text(old, 2, option.first.constData(), option.first.size(), SQLITE_STATIC);
                QByteArray before;
                if (next(old))
                    before = reinterpret_cast<const char*>(sqlite3_column_text(old, 0));
                sqlite3_reset(old);
                sqlite3_bind_int64(history, 1, settings);
                sqlite3_bind_int64(history, 2, revision);
                sqlite3_bind_text(history, 3, option.first.constData(), option.first.size(), SQLITE_STATIC);
                sqlite3_bind_text(history, 4, option.second.constData(), option.second.size(), SQLITE_STATIC);
                sqlite3_bind_text(history, 5, before.constData(), before.size(), SQLITE_TRANSIENT);
                step(history);
                sqlite3_bind_text(update, 1, option.second.constData(), option.second.size(), SQLITE_STATIC);
                sqlite3_bind_int64(update, 2, settings);
                sqlite3_bind_text(update, 3, option.first.constData(), option.first.size(), SQLITE_STATIC);
                step(update);
                if (rating) {
                    sqlite3_bind_text(column, 1, option.second.constData(), option.second.size(), SQLITE_STATIC);
                    sqlite3_bind_int64(column, 2, version);
                    step(column);
                    sqlite3_bind_text(browse, 1, option.second.constData(), option.second.size(), SQLITE_STATIC);
                    sqlite3_bind_int64(browse, 2, version);
                    sqlite3_bind_text(browse, 3, before.constData(), before.size(), SQLITE_TRANSIENT);
                    step(browse);
                }
            }
            sqlite3_bind_int64(current, 1, revision);
            sqlite3_bind_text(current, 2, "2026-01-01 00:00:00.000", -1, SQLITE_STATIC);
            sqlite3_bind_int64(current, 3, settings);
            step(current);
        }
        for (sqlite3_stmt* statement : {versions, old, history, update, current, column, browse})
            sqlite3_finalize(statement);
        run("COMMIT");
    }

    QTemporaryDir dir;
    QString folder;
    sqlite3* db = nullptr;
    std::string failure;
};

inline std::unique_ptr<Settings> bulkBenchChange(const QList<QPair<QString, QVariant>>& values)
{
    auto change = std::make_unique<Settings>(false);
    auto* layer = new SettingsLayer();
    layer->layerId = 0;
    layer->layerPos = -1;
    layer->options = new OptionList(true);
    for (const auto& value : values) {
        if (value.second.type() == QVariant::Int)
            layer->options->setInt(value.first, 0, value.second.toInt());
        else if (value.second.type() == QVariant::Double)
            layer->options->setDouble(value.first, 0, value.second.toDouble());
        else
            layer->options->setString(value.first, 0, value.second.toString());
    }
    change->addLayer(layer);
    return change;
}

// The root database of the preview and sidecar queues, opened once.
inline void bulkBenchRoot()
{
    static QTemporaryDir root;
    static const bool opened = [] {
        DbManager::instance()->openRoot(root.path() + QStringLiteral("/rootdb"));
        return AssetDB::initializeRootdb(DbManager::instance()->rootConnection());
    }();
    Q_UNUSED(opened);
}

// The sidecar writer and the preview builder empty their queues between two
// changes; emptied outside the timing. False (the benchmark failed) when
// they could not be.
inline bool bulkBenchEmptyQueues(benchmark::State& state)
{
    state.PauseTiming();
    BSqlQuery root(DbManager::instance()->rootConnection(), true);
    const bool emptied = root.exec(QStringLiteral("DELETE FROM BXmpExport"))
                         && root.exec(QStringLiteral("DELETE FROM ImportPreview"));
    state.ResumeTiming();
    if (!emptied)
        state.SkipWithError("the root queues could not be emptied");
    return emptied;
}

} // namespace bulkbench
