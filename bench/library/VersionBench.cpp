// What a version costs per tile and per slider move.
//
// Per tile: what every tile does, a processing-settings acquire, a tileStack
// hit (the stack exists; the handle is taken and dropped) and the release,
// on 8 threads, against a QMutex lock/unlock pair per call (three) on 8
// threads; and each part alone against one pair.
//
// Per slider move: settingsChanged while a requestor holds the readiness
// wait open (the burst case: moves arrive faster than the viewer lets the
// version change), against one copy of the same settings.
#include "LibraryBench.h"

#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "tasks/assets/AssetRequestor.h"
#include "tasks/assets/ReadyWait.h"

#include <QMutex>

#include <benchmark/benchmark.h>

namespace {

// A catalogued version of a raw master, as the stages the program registers
// need a master to build a stack over, with loaded settings of a few dozen
// options.
struct LoadedVersion
{
    LoadedVersion()
    {
        version = catalogedRawVersion();
        if (!version)
            return;
        settings = version->settingsAsset();
        settings->settings = Settings(true);
        OptionList* options = settings->settings.layerByID(0)->options;
        options->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        options->setDouble(QStringLiteral("cropwidth"), 0, 3.0);
        options->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("a,b,c"));
        settings->loaded = true;
    }
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
};

LoadedVersion& shared()
{
    static LoadedVersion loaded;
    return loaded;
}

// The shared version, or null after telling the benchmark why it cannot run.
VersionAsset* versionFor(benchmark::State& state)
{
    VersionAsset* version = shared().version.get();
    if (!version)
        state.SkipWithError("the benchmark's raw master could not be made");
    return version;
}

void BM_SnapshotAcquireRelease(benchmark::State& state)
{
    VersionAsset* version = versionFor(state);
    if (!version)
        return;
    for (auto _ : state) {
        ProcessingSettings* s = version->processingSettingsAcquire();
        benchmark::DoNotOptimize(s);
        version->processingSettingsRelease(s);
    }
}
BENCHMARK(BM_SnapshotAcquireRelease)->Threads(8)->UseRealTime();

void BM_TileStackHit(benchmark::State& state)
{
    VersionAsset* version = versionFor(state);
    if (!version)
        return;
    // Only the first thread here makes the stack, and it stays held from
    // outside as the tiles hold it: a stack nobody holds is let go, and the
    // next call would make it again.
    const BaseAssetPtr held = version->tileStack(0, true);
    for (auto _ : state) {
        BaseAssetPtr stack = version->tileStack(0, true);
        benchmark::DoNotOptimize(stack.get());
    }
}
BENCHMARK(BM_TileStackHit)->Threads(8)->UseRealTime();

// The three calls of a tile, in the order a tile makes them.
void BM_TileCalls(benchmark::State& state)
{
    VersionAsset* version = versionFor(state);
    if (!version)
        return;
    const BaseAssetPtr held = version->tileStack(0, true);
    for (auto _ : state) {
        ProcessingSettings* s = version->processingSettingsAcquire();
        BaseAssetPtr stack = version->tileStack(0, true);
        benchmark::DoNotOptimize(stack.get());
        version->processingSettingsRelease(s);
    }
}
BENCHMARK(BM_TileCalls)->Threads(8)->UseRealTime();

QMutex s_anchorLock;

void BM_AnchorMutexPairPerCall(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state)
        for (int call = 0; call < 3; ++call) {
            s_anchorLock.lock();
            benchmark::DoNotOptimize(++value);
            s_anchorLock.unlock();
        }
}
BENCHMARK(BM_AnchorMutexPairPerCall)->Threads(8)->UseRealTime();

void BM_AnchorMutexPair(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state) {
        s_anchorLock.lock();
        benchmark::DoNotOptimize(++value);
        s_anchorLock.unlock();
    }
}
BENCHMARK(BM_AnchorMutexPair)->Threads(8)->UseRealTime();

// Keeps the readiness wait open: never answers.
class HoldingRequestor : public AssetRequestor
{
public:
    void assetWantsToChange(const BaseAssetPtr&, ReadyWait* wait) override
    {
        wait->submitState(this, ReadyWait::NotYet);
    }
};

void BM_SettingsChangedDuringWait(benchmark::State& state)
{
    if (!versionFor(state))
        return;
    LoadedVersion& loaded = shared();
    static HoldingRequestor holder;
    holder.addAsset(loaded.version, 0);
    Settings change(true);
    change.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    loaded.version->settingsChanged(&change);
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.version->settingsChanged(&change));
}
BENCHMARK(BM_SettingsChangedDuringWait);

void BM_AnchorSettingsCopy(benchmark::State& state)
{
    if (!versionFor(state))
        return;
    const Settings& settings = shared().settings->settings;
    for (auto _ : state) {
        ProcessingSettings copy(&settings);
        benchmark::DoNotOptimize(copy.layers.size());
    }
}
BENCHMARK(BM_AnchorSettingsCopy);

} // namespace
