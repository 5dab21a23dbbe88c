// Stacking 1,000 live versions of one folder, then undo and redo of the
// stack, against the plain SQLite C API making the same row changes on a
// copy of the same catalog through the same file layer: the new stack's
// rows, each version's row read and moved in a transaction of its own (as
// the command moves them), then each replay in one transaction. The anchor
// runs twice: with plain deferred transactions (the floor), and with the
// exclusive ones the catalog engine begins (locking every attached file),
// which shows what of the difference is the engine's transaction.
#include "CommandRoundBench.h"

#include "commands/undo/BUndoStack.h"
#include "commands/selection/SelectionList.h"
#include "commands/selection/StackCommands.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

namespace {

using namespace bulkbench;
using namespace livebench;

constexpr int kStackBenchVersions = 1000;

// One folder of live versions, made once per run: every iteration leaves
// the rows as it found them.
struct StackBenchFolder
{
    StackBenchFolder()
    {
        const DbID images = catalog.imageFolder(QStringLiteral("images"));
        root = catalog.container(QStringLiteral("images"));
        if (!catalog.ok)
            return;
        QList<ContainerChildItem> children;
        for (int i = 0; i < kStackBenchVersions && catalog.ok; ++i) {
            const AssetPtr<ImageMasterAsset> master =
                catalog.master(QStringLiteral("images"), images, QStringLiteral("v%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (!catalog.ok)
                break;
            const AssetPtr<VersionAsset> version = catalog.version(master);
            ContainerChildItem child;
            child.childID = version->id();
            child.type = 2;
            child.master = master->id();
            child.userOrder = quint32(10 * (i + 1));
            children.append(child);
            masters.append(master);
            versions.append(version);
        }
        catalog.ok = catalog.ok && root->addChildren(children, false, true);
        for (const ContainerChildItem& child : qAsConst(children))
            records.append(SelectionRecord(child.hid, root->id(), child.childID));
        liveBenchDrain();
    }

    LiveBenchCatalog catalog;
    AssetPtr<ContainerAsset> root;
    QList<AssetPtr<ImageMasterAsset>> masters;
    QList<AssetPtr<VersionAsset>> versions;
    QList<SelectionRecord> records;
};

StackBenchFolder& stackBenchFolder()
{
    static StackBenchFolder folder;
    return folder;
}

void BM_StackCommandThousandVersions(benchmark::State& state)
{
    StackBenchFolder& folder = stackBenchFolder();
    commandRoundBench(state, folder.catalog.ok, folder.records,
                      [](SelectionList& live) { return new StackCommand(live); });
}

// The anchor's writes on its copy of the folder's catalog.
class StackBenchRaw : public BulkBenchRaw
{
public:
    StackBenchRaw(const QString& source, qint64 root, bool exclusive)
        : BulkBenchRaw(source), m_root(root), m_begin(exclusive ? "BEGIN EXCLUSIVE TRANSACTION" : "BEGIN")
    {
        m_read = prepare("SELECT id, childID, userOrder, name, type, master, isStack FROM Container WHERE hid = ?");
        m_write = prepare("UPDATE Container SET id = ?, childID = ?, userOrder = ?, name = ?, type = ?, master = ?, "
                          "isStack = ?, remove = 0 WHERE hid = ?");
        m_remove = prepare("UPDATE Container SET remove = ? WHERE hid = ?");
        m_removeInfo = prepare("UPDATE ContainerInfo SET remove = ? WHERE id = ?");
        sqlite3_stmt* rows = prepare("SELECT hid FROM Container WHERE id = ? AND type = 2 AND remove = 0 ORDER BY hid");
        sqlite3_bind_int64(rows, 1, m_root);
        while (next(rows))
            m_rows.append(sqlite3_column_int64(rows, 0));
        sqlite3_finalize(rows);
    }
    ~StackBenchRaw()
    {
        for (sqlite3_stmt* statement : {m_read, m_write, m_remove, m_removeInfo})
            sqlite3_finalize(statement);
    }
    int rows() const { return m_rows.size(); }

    // The new stack's rows, then every version's row checked and moved into
    // it in a transaction of its own.
    void make()
    {
        run(m_begin);
        run("INSERT INTO ID (type, refcount, remove) VALUES (4, 0, 0)");
        m_stack = sqlite3_last_insert_rowid(db);
        sqlite3_stmt* info = prepare("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, "
                                     "description, reference, viewed) VALUES (?, NULL, 1, NULL, ?, 0, NULL, NULL, NULL)");
        sqlite3_bind_int64(info, 1, m_stack);
        sqlite3_bind_int64(info, 2, m_root);
        step(info);
        sqlite3_finalize(info);
        sqlite3_stmt* entry = prepare("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, "
                                      "remove) VALUES (?, ?, 0, NULL, 4, NULL, 1, 0)");
        sqlite3_bind_int64(entry, 1, m_root);
        sqlite3_bind_int64(entry, 2, m_stack);
        step(entry);
        sqlite3_finalize(entry);
        m_stackEntry = sqlite3_last_insert_rowid(db);
        run("COMMIT");
        for (const qint64 hid : qAsConst(m_rows)) {
            run(m_begin);
            move(hid, m_stack);
            run("COMMIT");
        }
    }
    // One replay: every row read back and moved, the stack's rows flagged.
    void replay(bool undo)
    {
        run(m_begin);
        for (const qint64 hid : qAsConst(m_rows))
            move(hid, undo ? m_root : m_stack);
        for (sqlite3_stmt* flag : {m_remove, m_removeInfo}) {
            sqlite3_bind_int(flag, 1, undo ? 1 : 0);
            sqlite3_bind_int64(flag, 2, flag == m_remove ? m_stackEntry : m_stack);
            step(flag);
        }
        run("COMMIT");
    }

private:
    void move(qint64 hid, qint64 to)
    {
        sqlite3_bind_int64(m_read, 1, hid);
        if (!next(m_read)) {
            if (failure.empty())
                failure = "a version row is missing";
            sqlite3_reset(m_read);
            return;
        }
        sqlite3_bind_int64(m_write, 1, to);
        for (int column = 1; column < 7; ++column)
            sqlite3_bind_value(m_write, column + 1, sqlite3_column_value(m_read, column));
        sqlite3_bind_int64(m_write, 8, hid);
        step(m_write);
        sqlite3_reset(m_read);
    }

    qint64 m_root;
    const char* m_begin;
    qint64 m_stack = 0;
    qint64 m_stackEntry = 0;
    QList<qint64> m_rows;
    sqlite3_stmt* m_read = nullptr;
    sqlite3_stmt* m_write = nullptr;
    sqlite3_stmt* m_remove = nullptr;
    sqlite3_stmt* m_removeInfo = nullptr;
};

void stackBenchRaw(benchmark::State& state, bool exclusive)
{
    StackBenchFolder& folder = stackBenchFolder();
    if (!folder.catalog.ok) {
        state.SkipWithError("the live catalog could not be made");
        return;
    }
    StackBenchRaw raw(folder.catalog.base(), qint64(folder.root->id().row()), exclusive);
    if (raw.rows() != kStackBenchVersions) {
        state.SkipWithError("the catalog copy lacks the version rows");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        raw.make();
        raw.replay(true);
        raw.replay(false);
        cpu += bulkBenchCpuSeconds() - start;
        state.PauseTiming();
        raw.replay(true);
        state.ResumeTiming();
        if (raw.failed(state))
            break;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

void BM_StackRowsRawSqlite(benchmark::State& state)
{
    stackBenchRaw(state, false);
}

void BM_StackRowsRawSqliteExclusive(benchmark::State& state)
{
    stackBenchRaw(state, true);
}

} // namespace

BENCHMARK(BM_StackCommandThousandVersions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StackRowsRawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StackRowsRawSqliteExclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
