// New versions of 1,000 live versions, and the removal of 1,000 masters with
// their files to the trash, each then undone and redone, against the plain
// SQLite C API making the same row changes on a copy of the same catalog
// (one transaction per version, as the commands make them; one for each
// replay) plus rename(2) of the files into a trash folder and back. A
// second floor adds what the desktop trash needs beyond the rename: an info
// file per trashed file, made before the move and removed after the way
// back.
#include "CommandRoundBench.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/DbManager.h"
#include "commands/undo/BUndoStack.h"
#include "commands/selection/SelectionList.h"
#include "commands/version/VersionCommands.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

using namespace bulkbench;
using namespace livebench;

constexpr int kVersionBenchCount = 1000;

// One folder of live master versions, made once per run.
struct VersionBenchFolder
{
    VersionBenchFolder()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(catalog.dir.path() + QStringLiteral("/data")));
        // The preview and sidecar queues live in the root database.
        catalog.ok = catalog.ok && DbManager::instance()->openRoot(BString(catalog.dir.path() + QStringLiteral("/rootdb")))
            && AssetDB::initializeRootdb(DbManager::instance()->rootConnection());
        const DbID images = catalog.imageFolder(QStringLiteral("images"));
        root = catalog.container(QStringLiteral("images"));
        for (int i = 0; i < kVersionBenchCount && catalog.ok; ++i) {
            const AssetPtr<ImageMasterAsset> master =
                catalog.master(QStringLiteral("images"), images, QStringLiteral("v%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (!catalog.ok)
                break;
            const AssetPtr<VersionAsset> version = catalog.version(master);
            ContainerChildItem child;
            child.childID = version->id();
            child.type = 2;
            child.master = master->id();
            QList<ContainerChildItem> one{child};
            catalog.ok = catalog.ok && root->addChildren(one, false, true);
            {
                std::lock_guard<std::recursive_mutex> locker(master->dataLock);
                master->masterItem.masterVersionHID = one.first().hid;
            }
            SelectionRecord record(one.first().hid, root->id(), version->id());
            record.flags = SelectionRecord::Visible;
            records.append(record);
            masters.append(master);
            versions.append(version);
        }
        liveBenchDrain();
    }

    LiveBenchCatalog catalog;
    AssetPtr<ContainerAsset> root;
    QList<AssetPtr<ImageMasterAsset>> masters;
    QList<AssetPtr<VersionAsset>> versions;
    QList<SelectionRecord> records;
};

VersionBenchFolder& versionBenchFolder()
{
    static VersionBenchFolder folder;
    return folder;
}

void BM_NewVersionFromCurrentThousand(benchmark::State& state)
{
    VersionBenchFolder& folder = versionBenchFolder();
    commandRoundBench(state, folder.catalog.ok, folder.records,
                      [](SelectionList& live) { return new NewVersionCommand(live, 4); });
}

void BM_RemoveThousandMastersWithFiles(benchmark::State& state)
{
    VersionBenchFolder& folder = versionBenchFolder();
    commandRoundBench(state, folder.catalog.ok, folder.records, [](SelectionList& live) {
        const SelectionList none;
        return new RemoveVersionCommand(live, true, false, true, none);
    });
}

// The anchor's writes on its copy of the folder's catalog.
class VersionBenchRaw : public BulkBenchRaw
{
public:
    // The catalog copy and copies of the image files beside it.
    VersionBenchRaw(const QString& source, qint64 root, const QString& sourceImages)
        : BulkBenchRaw(source), m_root(root), m_images(folder + QStringLiteral("/images")),
          m_trash(folder + QStringLiteral("/trash"))
    {
        QDir().mkpath(m_trash);
        QDir().mkpath(m_trash + QStringLiteral("/info"));
        QDir().mkpath(m_images);
        for (const QString& name : QDir(sourceImages).entryList(QDir::Files))
            QFile::copy(sourceImages + QLatin1Char('/') + name, m_images + QLatin1Char('/') + name);
        sqlite3_stmt* rows = prepare("SELECT c.hid, c.childID, c.master, v.settingID FROM Container c JOIN Version v "
                                     "ON v.id = c.childID WHERE c.id = ? AND c.type = 2 AND c.remove = 0 ORDER BY c.hid");
        sqlite3_bind_int64(rows, 1, m_root);
        while (next(rows))
            m_rows.append({sqlite3_column_int64(rows, 0), sqlite3_column_int64(rows, 1), sqlite3_column_int64(rows, 2),
                           sqlite3_column_int64(rows, 3)});
        sqlite3_finalize(rows);
        m_newId = prepare("INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)");
        m_copySettings = prepare("INSERT INTO settingsDb.NewSettings (settingsID, layer, name, value, remove) SELECT ?, "
                                 "layer, name, value, remove FROM settingsDb.NewSettings WHERE settingsID = ?");
        m_settingsRow = prepare("INSERT INTO settingsDb.Settings (id, currentHistory, modifiedDate, remove) VALUES "
                                "(?, -1, '', 0)");
        m_version = prepare("INSERT INTO Version (id, masterID, settingID, importSettingID, name, rating, label, tag, "
                            "sortdate, remove, uuid) SELECT ?, masterID, ?, ?, name || '_v2', 0, 0, 0, sortdate, 0, "
                            "uuid || '2' FROM Version WHERE id = ?");
        m_info = prepare("INSERT INTO ContainerInfo (id, pathID, open, parentID, remove) VALUES (?, NULL, 1, ?, 0)");
        m_entry = prepare("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, remove) VALUES "
                          "(?, ?, 0, NULL, ?, ?, ?, 0)");
        m_restack = prepare("UPDATE Container SET id = ?, userOrder = 0 WHERE hid = ?");
        m_flagVersion = prepare("UPDATE Version SET remove = ? WHERE id = ?");
        m_flagEntry = prepare("UPDATE Container SET remove = ? WHERE hid = ?");
        m_flagInfo = prepare("UPDATE ContainerInfo SET remove = ? WHERE id = ?");
        m_flagMaster = prepare("UPDATE Master SET remove = ? WHERE id = ?");
        m_flagFile = prepare("UPDATE MasterFile SET remove = ? WHERE id = ?");
    }
    ~VersionBenchRaw()
    {
        for (sqlite3_stmt* s : {m_newId, m_copySettings, m_settingsRow, m_version, m_info, m_entry, m_restack,
                                m_flagVersion, m_flagEntry, m_flagInfo, m_flagMaster, m_flagFile})
            sqlite3_finalize(s);
    }
    int rows() const { return m_rows.size(); }
    void writeTrashInfo(bool on) { m_trashInfo = on; }

    // Per version in a transaction of its own: two settings copies, the
    // settings row, the version row, a stack with both entries, the source
    // moved into it. Then the undo and the redo, one transaction each.
    void newVersions()
    {
        m_made.clear();
        for (const Row& row : qAsConst(m_rows)) {
            run("BEGIN");
            const qint64 settings = newId(5);
            const qint64 import = newId(5);
            for (const qint64 target : {settings, import}) {
                sqlite3_bind_int64(m_copySettings, 1, target);
                sqlite3_bind_int64(m_copySettings, 2, row.settings);
                step(m_copySettings);
            }
            sqlite3_bind_int64(m_settingsRow, 1, settings);
            step(m_settingsRow);
            const qint64 version = newId(2);
            sqlite3_bind_int64(m_version, 1, version);
            sqlite3_bind_int64(m_version, 2, settings);
            sqlite3_bind_int64(m_version, 3, import);
            sqlite3_bind_int64(m_version, 4, row.version);
            step(m_version);
            const qint64 stack = newId(4);
            sqlite3_bind_int64(m_info, 1, stack);
            sqlite3_bind_int64(m_info, 2, m_root);
            step(m_info);
            const qint64 entry = addEntry(stack, version, 2, row.master, 0);
            const qint64 stackEntry = addEntry(m_root, stack, 4, 0, 1);
            sqlite3_bind_int64(m_restack, 1, stack);
            sqlite3_bind_int64(m_restack, 2, row.hid);
            step(m_restack);
            run("COMMIT");
            m_made.append({version, entry, stack, stackEntry, row.hid});
        }
        for (const int removed : {1, 0}) {
            run("BEGIN");
            for (const Made& made : qAsConst(m_made)) {
                flag(m_flagVersion, removed, made.version);
                flag(m_flagEntry, removed, made.entry);
                flag(m_flagEntry, removed, made.stackEntry);
                flag(m_flagInfo, removed, made.stack);
                sqlite3_bind_int64(m_restack, 1, removed ? m_root : made.stack);
                sqlite3_bind_int64(m_restack, 2, made.source);
                step(m_restack);
            }
            run("COMMIT");
        }
    }
    // Per master in a transaction of its own: version, entry, master and
    // file rows flagged; then the files renamed into the trash folder. Undo
    // and redo: one transaction each, the files renamed back and again.
    void removeMasters()
    {
        for (const Row& row : qAsConst(m_rows)) {
            run("BEGIN");
            flagRemoval(row, 1);
            run("COMMIT");
        }
        moveFiles(true);
        for (const int removed : {0, 1}) {
            run("BEGIN");
            for (const Row& row : qAsConst(m_rows))
                flagRemoval(row, removed);
            run("COMMIT");
            moveFiles(removed == 1);
        }
    }
    // Back to the copy's first state, untimed.
    void restore()
    {
        run("BEGIN");
        for (const Row& row : qAsConst(m_rows)) {
            flagRemoval(row, 0);
            sqlite3_bind_int64(m_restack, 1, m_root);
            sqlite3_bind_int64(m_restack, 2, row.hid);
            step(m_restack);
        }
        run("COMMIT");
        moveFiles(false);
    }

private:
    struct Row
    {
        qint64 hid, version, master, settings;
    };
    struct Made
    {
        qint64 version, entry, stack, stackEntry, source;
    };
    qint64 newId(int type)
    {
        sqlite3_bind_int(m_newId, 1, type);
        step(m_newId);
        return sqlite3_last_insert_rowid(db);
    }
    qint64 addEntry(qint64 container, qint64 child, int type, qint64 master, int isStack)
    {
        sqlite3_bind_int64(m_entry, 1, container);
        sqlite3_bind_int64(m_entry, 2, child);
        sqlite3_bind_int(m_entry, 3, type);
        if (master)
            sqlite3_bind_int64(m_entry, 4, master);
        else
            sqlite3_bind_null(m_entry, 4);
        sqlite3_bind_int(m_entry, 5, isStack);
        step(m_entry);
        return sqlite3_last_insert_rowid(db);
    }
    void flag(sqlite3_stmt* statement, int removed, qint64 id)
    {
        sqlite3_bind_int(statement, 1, removed);
        sqlite3_bind_int64(statement, 2, id);
        step(statement);
    }
    void flagRemoval(const Row& row, int removed)
    {
        flag(m_flagVersion, removed, row.version);
        flag(m_flagEntry, removed, row.hid);
        flag(m_flagMaster, removed, row.master);
        flag(m_flagFile, removed, row.master);
    }
    void moveFiles(bool toTrash)
    {
        if (m_trashed == toTrash)
            return;
        for (int i = 0; i < m_rows.size(); ++i) {
            const QByteArray name = QStringLiteral("/v%1.jpg").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
            const QByteArray image = QFile::encodeName(m_images) + name;
            const QByteArray trash = QFile::encodeName(m_trash) + name;
            const QByteArray info = QFile::encodeName(m_trash) + "/info" + name + ".trashinfo";
            if (m_trashInfo && toTrash) {
                const QByteArray content = "[Trash Info]\nPath=" + image + "\nDeletionDate=2026-12-19T21:00:00\n";
                const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                if ((fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
                    && failure.empty())
                    failure = "a trash info file could not be written";
                if (fd >= 0)
                    ::close(fd);
            }
            if (std::rename(toTrash ? image.constData() : trash.constData(), toTrash ? trash.constData() : image.constData())
                    != 0
                && failure.empty())
                failure = "a file could not be renamed";
            if (m_trashInfo && !toTrash && ::unlink(info.constData()) != 0 && failure.empty())
                failure = "a trash info file could not be removed";
        }
        m_trashed = toTrash;
    }

    qint64 m_root;
    QString m_images;
    QString m_trash;
    bool m_trashed = false;
    bool m_trashInfo = false;
    QList<Row> m_rows;
    QList<Made> m_made;
    sqlite3_stmt* m_newId = nullptr;
    sqlite3_stmt* m_copySettings = nullptr;
    sqlite3_stmt* m_settingsRow = nullptr;
    sqlite3_stmt* m_version = nullptr;
    sqlite3_stmt* m_info = nullptr;
    sqlite3_stmt* m_entry = nullptr;
    sqlite3_stmt* m_restack = nullptr;
    sqlite3_stmt* m_flagVersion = nullptr;
    sqlite3_stmt* m_flagEntry = nullptr;
    sqlite3_stmt* m_flagInfo = nullptr;
    sqlite3_stmt* m_flagMaster = nullptr;
    sqlite3_stmt* m_flagFile = nullptr;
};

void versionBenchRaw(benchmark::State& state, bool removal, bool trashInfo = false)
{
    VersionBenchFolder& folder = versionBenchFolder();
    if (!folder.catalog.ok) {
        state.SkipWithError("the live catalog could not be made");
        return;
    }
    VersionBenchRaw anchor(folder.catalog.base(), qint64(folder.root->id().row()),
                           folder.catalog.dir.path() + QStringLiteral("/images"));
    if (anchor.rows() != kVersionBenchCount) {
        state.SkipWithError("the catalog copy lacks the version rows");
        return;
    }
    anchor.writeTrashInfo(trashInfo);
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        if (removal)
            anchor.removeMasters();
        else
            anchor.newVersions();
        cpu += bulkBenchCpuSeconds() - start;
        state.PauseTiming();
        anchor.restore();
        state.ResumeTiming();
        if (anchor.failed(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

void BM_NewVersionRowsRawSqlite(benchmark::State& state)
{
    versionBenchRaw(state, false);
}

void BM_RemoveMastersRawSqliteAndRename(benchmark::State& state)
{
    versionBenchRaw(state, true);
}

void BM_RemoveMastersRawSqliteRenameAndTrashInfo(benchmark::State& state)
{
    versionBenchRaw(state, true, true);
}

} // namespace

BENCHMARK(BM_NewVersionFromCurrentThousand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NewVersionRowsRawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveThousandMastersWithFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveMastersRawSqliteAndRename)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveMastersRawSqliteRenameAndTrashInfo)->Unit(benchmark::kMillisecond)->UseRealTime();
