// A recorded move of 1,000 masters with 3 buddy files each out of a folder
// of 10,000 files, replayed forwards and back, against rename(2) of the
// same 4,000 files there and back between two folders of the same file
// system, in the same run.
#include "BulkBenchSupport.h"
#include "LiveCatalogBench.h"

#include "catalog/joined/BUndoData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace bulkbench;
using namespace livebench;

constexpr int kMoveBenchMasters = 1000;
constexpr int kMoveBenchFolderFiles = 10000;
const char* const kMoveBenchBuddies[] = {".xmp", ".jpg.xmp", ".wav"};

QString moveBenchMaster(int i)
{
    return QStringLiteral("m%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// Writes the masters' buddies and the folder's other files beside them.
bool moveBenchFill(const QString& folder, bool withMasters)
{
    int files = 0;
    const auto write = [&](const QString& name) {
        QFile file(folder + QLatin1Char('/') + name);
        ++files;
        return file.open(QIODevice::WriteOnly) && file.write(name.toUtf8()) > 0;
    };
    for (int i = 0; i < kMoveBenchMasters; ++i) {
        const QString base = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
        if (withMasters && !write(moveBenchMaster(i)))
            return false;
        for (const char* buddy : kMoveBenchBuddies)
            if (!write(base + QLatin1String(buddy)))
                return false;
    }
    const int others = kMoveBenchFolderFiles - kMoveBenchMasters * 4;
    for (int i = 0; i < others; ++i)
        if (!write(QStringLiteral("other%1.dat").arg(i, 5, 10, QLatin1Char('0'))))
            return false;
    return withMasters ? files == kMoveBenchFolderFiles : true;
}

// The catalog, its two folders and the record of the move, made once.
struct MoveBenchCatalog
{
    MoveBenchCatalog()
    {
        const DbID from = catalog.imageFolder(QStringLiteral("from"));
        const DbID to = catalog.imageFolder(QStringLiteral("to"));
        const QString fromPath = catalog.dir.path() + QStringLiteral("/from");
        const QString toPath = catalog.dir.path() + QStringLiteral("/to");
        catalog.ok = catalog.ok && moveBenchFill(fromPath, false);
        record.m_catalog = catalog.index;
        record.m_firstRedo = false;
        for (int i = 0; i < kMoveBenchMasters && catalog.ok; ++i) {
            const QString name = moveBenchMaster(i);
            const AssetPtr<ImageMasterAsset> master = catalog.master(QStringLiteral("from"), from, name);
            if (!catalog.ok)
                break;
            masters.append(master);
            record.m_mastersMoved.insert(master->id(),
                                         qMakePair(qMakePair(from, BString(fromPath + QLatin1Char('/') + name)),
                                                   qMakePair(to, BString(toPath + QLatin1Char('/') + name))));
        }
        catalog.ok = catalog.ok && QDir(fromPath).entryList(QDir::Files).size() == kMoveBenchFolderFiles;
        liveBenchDrain();
    }

    LiveBenchCatalog catalog;
    QList<AssetPtr<ImageMasterAsset>> masters;
    BUndoData record;
};

double moveBenchMs(std::chrono::steady_clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

void BM_MasterMoveReplayThereAndBack(benchmark::State& state)
{
    static MoveBenchCatalog bench;
    if (!bench.catalog.ok) {
        state.SkipWithError("the live catalog could not be made");
        return;
    }
    const QString to = bench.catalog.dir.path() + QStringLiteral("/to");
    double cpu = 0;
    double redoMs = 0;
    double undoMs = 0;
    for (auto _ : state) {
        const double cpuStart = bulkBenchCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool redone = bench.record.redo();
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        const bool arrived = QDir(to).entryList(QDir::Files).size() == kMoveBenchMasters * 4;
        state.ResumeTiming();
        const auto resumed = std::chrono::steady_clock::now();
        const bool undone = bench.record.undo();
        const auto end = std::chrono::steady_clock::now();
        cpu += bulkBenchCpuSeconds() - cpuStart;
        redoMs += moveBenchMs(middle - start);
        undoMs += moveBenchMs(end - resumed);
        state.PauseTiming();
        const bool back = QDir(to).entryList(QDir::Files).isEmpty();
        liveBenchDrain();
        state.ResumeTiming();
        if (!redone || !undone || !arrived || !back) {
            state.SkipWithError("the replay did not move every file");
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / n);
    state.counters["redo_ms"] = benchmark::Counter(redoMs / n);
    state.counters["undo_ms"] = benchmark::Counter(undoMs / n);
}

// The floor: the same 4,000 renames there and back, names made beforehand.
void BM_MasterMoveRenameFloor(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString from = dir.path() + QStringLiteral("/from");
    const QString to = dir.path() + QStringLiteral("/to");
    QDir().mkpath(from);
    QDir().mkpath(to);
    if (!moveBenchFill(from, true)) {
        state.SkipWithError("the folder could not be filled");
        return;
    }
    QList<QPair<QByteArray, QByteArray>> names;
    for (int i = 0; i < kMoveBenchMasters; ++i) {
        const QString base = QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0'));
        QStringList group{moveBenchMaster(i)};
        for (const char* buddy : kMoveBenchBuddies)
            group.append(base + QLatin1String(buddy));
        for (const QString& name : qAsConst(group))
            names.append(qMakePair(QFile::encodeName(from + QLatin1Char('/') + name),
                                   QFile::encodeName(to + QLatin1Char('/') + name)));
    }
    double cpu = 0;
    for (auto _ : state) {
        const double start = bulkBenchCpuSeconds();
        bool ok = true;
        for (const auto& pair : qAsConst(names))
            ok = std::rename(pair.first.constData(), pair.second.constData()) == 0 && ok;
        for (const auto& pair : qAsConst(names))
            ok = std::rename(pair.second.constData(), pair.first.constData()) == 0 && ok;
        cpu += bulkBenchCpuSeconds() - start;
        if (!ok) {
            state.SkipWithError("a rename failed");
            break;
        }
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0 / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_MasterMoveReplayThereAndBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasterMoveRenameFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
