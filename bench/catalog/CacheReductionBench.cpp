// The cache reduction's two costly steps at 50,000 versions (500 folders of
// 100, each version with its master, file, thumbnails, EXIF, settings and
// browse rows, and a preview file): deleteVersions against plain SQLite
// running the same thirteen deletes over a temporary id table in one
// transaction, and killPreviews against one nftw walk (no links followed)
// unlinking the same files. Every round gets fresh copies of one catalog
// and fresh files; the rounds alternate ours and the anchor, and the
// medians of wall and CPU time are reported, then a loaded set beside
// stress-ng on every core.
#include "catalog/tables/AssetDB.h"
#include "catalog/setup/CacheReducer.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kFolders = 500;
constexpr int kPerFolder = 100;
constexpr int kVersions = kFolders * kPerFolder;

double cacheCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

sqlite3* openRawCatalog(const QString& folder)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(CatalogVfs::uri(folder + "/base").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                    nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=normal", nullptr, nullptr, nullptr);
    for (const char* file : {"thumbs", "settings", "meta"}) {
        const QString schema = QString::fromLatin1(file) == "thumbs" ? "thumbDb" : QString(file) + "Db";
        const QString attach =
            QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(CatalogVfs::uri(folder + "/" + file), schema);
        sqlite3_exec(db, attach.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, QStringLiteral("PRAGMA %1.synchronous=normal").arg(schema).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
    }
    return db;
}

// The template catalog, its version ids and the folder rows of the cache.
struct CacheTemplate {
    CacheTemplate()
    {
        // The catalog manager made before the state object exists, as tools
        // make it: without one it opens no program catalogs of its own.
        DbManager::instance();
        if (!globals) {
            static Globals state;
            globals = &state;
        }
        globals->userHome = BString(dir.path() + QStringLiteral("/user"));
        // A root database of its own, where the catalog's queue tables go.
        DbManager::instance()->openRoot(BString(dir.path() + QStringLiteral("/rootdb")));
        AssetDB::initializeRootdb(DbManager::instance()->rootConnection());
        folder = dir.path() + QStringLiteral("/template");
        QDir().mkpath(folder);
        const DbIndex index =
            DbManager::instance()->registerCatalog("cachebench", "cachebench", BUuid::createUuid(), folder, false);
        CatalogTables::instance().createTables(index);
        sqlite3* db = openRawCatalog(folder);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        qint64 id = 10;
        sqlite3_stmt* path = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Paths (id, nodeName, parentID, remove) VALUES (?, ?, ?, 0)", -1, &path,
                           nullptr);
        const auto run = [](sqlite3_stmt* s) {
            sqlite3_step(s);
            sqlite3_reset(s);
        };
        const qint64 top = id++;
        sqlite3_bind_int64(path, 1, top);
        sqlite3_bind_text(path, 2, "/", -1, SQLITE_STATIC);
        sqlite3_bind_int64(path, 3, 0);
        run(path);
        const char* const inserts[] = {
            "INSERT INTO Master (id, exifID, thumbID, remove) VALUES (?1, ?1 + 1, ?1 + 2, 0)",
            "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove) VALUES (?1, 'f', 1, '', '', 0)",
            "INSERT INTO Exif (id, remove, exif) VALUES (?1 + 1, 0, x'00')",
            "INSERT INTO thumbDb.Thumb (id, remove, thumb) VALUES (?1 + 2, 0, x'00')",
            "INSERT INTO thumbDb.Thumb (id, remove, thumb) VALUES (?1 + 4, 0, x'00')",
            "INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, remove) "
            "VALUES (?1 + 3, ?1, ?1 + 4, ?1 + 5, ?1 + 6, 0)",
            "INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) VALUES (?1 + 5, 0, 'a', '1', 0)",
            "INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) VALUES (?1 + 6, 0, 'a', '1', 0)",
            "INSERT INTO settingsDb.NewSettingsMulti (settingsID, layer, name, value, remove) "
            "VALUES (?1 + 5, 0, 'a', '1', 0)",
            "INSERT INTO metaDb.Browse (id, childID, value, remove) VALUES (1, ?1 + 3, 'x', 0)",
            "INSERT INTO Container (id, childID, type, master, remove) VALUES (?2, ?1 + 3, 2, ?1, 0)",
        };
        std::vector<sqlite3_stmt*> statements;
        for (const char* sql : inserts) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
            statements.push_back(s);
        }
        sqlite3_stmt* info = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO ContainerInfo (id, pathID, viewed, remove) VALUES (?, ?, '2020-01-01', 0)",
                           -1, &info, nullptr);
        for (int f = 0; f < kFolders; ++f) {
            const qint64 node = id++, container = id++;
            const QByteArray name = "folder" + QByteArray::number(f);
            sqlite3_bind_int64(path, 1, node);
            sqlite3_bind_text(path, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(path, 3, top);
            run(path);
            sqlite3_bind_int64(info, 1, container);
            sqlite3_bind_int64(info, 2, node);
            run(info);
            pathIds.append(node);
            for (int v = 0; v < kPerFolder; ++v) {
                const qint64 base = id;
                id += 7;
                for (sqlite3_stmt* s : statements) {
                    sqlite3_bind_int64(s, 1, base);
                    sqlite3_bind_int64(s, 2, container);
                    run(s);
                }
                versionIds.append(base + 3);
            }
        }
        for (sqlite3_stmt* s : statements)
            sqlite3_finalize(s);
        sqlite3_finalize(path);
        sqlite3_finalize(info);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    // A copy of the catalog files into a new folder; its path.
    QString copy()
    {
        const QString to = dir.path() + QStringLiteral("/copy%1").arg(++copies);
        QDir().mkpath(to);
        for (const char* file : {"base", "thumbs", "settings", "meta"})
            QFile::copy(folder + QLatin1Char('/') + QLatin1String(file), to + QLatin1Char('/') + QLatin1String(file));
        return to;
    }
    // The preview files of every folder in the cache, one per version.
    void makePreviews()
    {
        const QString cache = CacheReducer::cacheFolder();
        for (int f = 0; f < kFolders; ++f) {
            const QString previews = cache + QStringLiteral("/folder%1/.cache.noindex").arg(f);
            QDir().mkpath(previews);
            for (int v = 0; v < kPerFolder; ++v) {
                QFile file(previews + QStringLiteral("/%1.prv.noindex").arg(v));
                file.open(QIODevice::WriteOnly);
            }
        }
    }

    QTemporaryDir dir;
    QString folder;
    QList<qint64> versionIds;
    QList<qint64> pathIds;
    int copies = 0;
};

CacheTemplate& cacheTemplate()
{
    static CacheTemplate* made = new CacheTemplate;
    return *made;
}

struct CacheCost {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

template <typename Work>
CacheCost timed(Work work)
{
    CacheCost cost;
    const double cpu = cacheCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    cost.ok = work();
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = cacheCpuSeconds() - cpu;
    return cost;
}

CacheCost oursDelete()
{
    CacheTemplate& t = cacheTemplate();
    const QString folder = t.copy();
    const DbIndex index = DbManager::instance()->registerCatalog("c", "c", BUuid::createUuid(), folder, false);
    const DbSpec spec = DbManager::instance()->spec(index);
    return timed([&] { return CacheReducer::deleteVersions(t.versionIds, spec); });
}

CacheCost anchorDelete()
{
    CacheTemplate& t = cacheTemplate();
    sqlite3* db = openRawCatalog(t.copy());
    const CacheCost cost = timed([&] {
        bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_exec(db, "CREATE TEMP TABLE v (id INTEGER PRIMARY KEY); CREATE TEMP TABLE m (id INTEGER PRIMARY KEY)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO v (id) VALUES (?)", -1, &insert, nullptr);
        for (const qint64 id : t.versionIds) {
            sqlite3_bind_int64(insert, 1, id);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        const char* const deletes =
            "INSERT INTO m SELECT DISTINCT masterID FROM Version WHERE id IN (SELECT id FROM v);"
            "DELETE FROM Thumb WHERE id IN (SELECT thumbID FROM Version WHERE id IN (SELECT id FROM v));"
            "DELETE FROM Thumb WHERE id IN (SELECT thumbID FROM Master WHERE id IN (SELECT id FROM m));"
            "DELETE FROM Exif WHERE id IN (SELECT exifID FROM Master WHERE id IN (SELECT id FROM m));"
            "DELETE FROM NewSettings WHERE settingsID IN (SELECT importSettingID FROM Version WHERE id IN (SELECT id FROM v));"
            "DELETE FROM NewSettings WHERE settingsID IN (SELECT settingID FROM Version WHERE id IN (SELECT id FROM v));"
            "DELETE FROM NewSettingsMulti WHERE settingsID IN (SELECT importSettingID FROM Version WHERE id IN (SELECT id FROM v));"
            "DELETE FROM NewSettingsMulti WHERE settingsID IN (SELECT settingID FROM Version WHERE id IN (SELECT id FROM v));"
            "DELETE FROM Browse WHERE childID IN (SELECT id FROM v);"
            "DELETE FROM ContainerInfo WHERE id IN (SELECT id FROM Container WHERE childID IN (SELECT id FROM v));"
            "DELETE FROM Container WHERE childID IN (SELECT id FROM v);"
            "DELETE FROM Version WHERE id IN (SELECT id FROM v);"
            "DELETE FROM MasterFile WHERE id IN (SELECT id FROM m);"
            "DELETE FROM Master WHERE id IN (SELECT id FROM m);";
        ok = ok && sqlite3_exec(db, deletes, nullptr, nullptr, nullptr) == SQLITE_OK;
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    });
    sqlite3_close(db);
    return cost;
}

int unlinkEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_F || type == FTW_SL)
        ::unlink(path);
    return 0;
}

CacheCost oursKill()
{
    CacheTemplate& t = cacheTemplate();
    t.makePreviews();
    const QString folder = t.copy();
    const DbIndex index = DbManager::instance()->registerCatalog("k", "k", BUuid::createUuid(), folder, false);
    const DbSpec spec = DbManager::instance()->spec(index);
    return timed([&] {
        CacheReducer::killPreviews(t.pathIds, spec);
        return QDir(CacheReducer::cacheFolder() + QStringLiteral("/folder0/.cache.noindex")).isEmpty();
    });
}

CacheCost anchorKill()
{
    CacheTemplate& t = cacheTemplate();
    t.makePreviews();
    const QByteArray cache = QFile::encodeName(CacheReducer::cacheFolder());
    return timed([&] {
        return nftw(cache.constData(), unlinkEntry, 64, FTW_PHYS) == 0
               && QDir(CacheReducer::cacheFolder() + QStringLiteral("/folder0/.cache.noindex")).isEmpty();
    });
}

double cacheMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Alternating rounds and their medians under `prefix`.
bool cacheRounds(benchmark::State& state, const std::string& prefix, int rounds, CacheCost (*ours)(),
                 CacheCost (*anchor)())
{
    std::vector<double> ow, oc, aw, ac;
    for (int i = 0; i < rounds; ++i) {
        const CacheCost o = ours();
        const CacheCost a = anchor();
        if (!o.ok || !a.ok)
            return false;
        ow.push_back(o.wall);
        oc.push_back(o.cpu);
        aw.push_back(a.wall);
        ac.push_back(a.cpu);
    }
    state.counters[prefix + "ours_wall_ms"] = cacheMedian(ow) * 1000;
    state.counters[prefix + "ours_cpu_ms"] = cacheMedian(oc) * 1000;
    state.counters[prefix + "anchor_wall_ms"] = cacheMedian(aw) * 1000;
    state.counters[prefix + "anchor_cpu_ms"] = cacheMedian(ac) * 1000;
    state.counters[prefix + "wall_ratio"] = cacheMedian(ow) / std::max(cacheMedian(aw), 1e-9);
    state.counters[prefix + "cpu_ratio"] = cacheMedian(oc) / std::max(cacheMedian(ac), 1e-9);
    return true;
}

void runCacheBench(benchmark::State& state, CacheCost (*ours)(), CacheCost (*anchor)())
{
    const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
    if (stress.isEmpty()) {
        state.SkipWithError("stress-ng is missing for the loaded run; run scripts/setup-bench-deps");
        return;
    }
    for (auto _ : state) {
        if (!cacheRounds(state, "", 5, ours, anchor)) {
            state.SkipWithError("a round failed");
            return;
        }
        const QByteArray program = QFile::encodeName(stress);
        const QByteArray cores = QByteArray::number(int(sysconf(_SC_NPROCESSORS_ONLN)));
        char* args[] = {const_cast<char*>(program.constData()), const_cast<char*>("--cpu"),
                        const_cast<char*>(cores.constData()), const_cast<char*>("--quiet"), nullptr};
        pid_t load = 0;
        if (posix_spawn(&load, args[0], nullptr, nullptr, args, environ) != 0) {
            state.SkipWithError("stress-ng did not start");
            return;
        }
        const bool loaded = cacheRounds(state, "loaded_", 3, ours, anchor);
        kill(load, SIGTERM);
        waitpid(load, nullptr, 0);
        if (!loaded)
            state.SkipWithError("a loaded round failed");
    }
}

void BM_DeleteVersions50kAgainstSqlite(benchmark::State& state)
{
    runCacheBench(state, oursDelete, anchorDelete);
}

void BM_KillPreviews50kAgainstNftw(benchmark::State& state)
{
    runCacheBench(state, oursKill, anchorKill);
}

BENCHMARK(BM_DeleteVersions50kAgainstSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KillPreviews50kAgainstNftw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
