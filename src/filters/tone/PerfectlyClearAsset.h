// What the automatic correction needs of the whole image before it can
// correct any tile: statistics gathered once per version and crop flag from
// a reduced copy of the image as it enters the correction stage, and the
// correction parameters the stage hands to the kit along with them.
//
// The statistics are written only by the asset's run and read by the stage
// only once the asset is valid; nothing makes a valid asset invalid again.
// The parameters are replaced on the GUI thread while workers read them, so
// both sides go through one lock and the stage works on its own copy.
#pragma once

#include "autocorrect/PerfectlyClearKit.h"
#include "autocorrect/PerfectlyClearVariables.h"
#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

class PipeVersion;
class StackTile;
class TileProcessingRect;
class TileStack;

// The kit's entry points and the memory calls around them, replaceable so
// that tests can make each of them fail.
struct PerfectlyClearCalls
{
    PCIMAGEPARAM* (*calcImageBlobParam)(void* blob, PCProgress progress, void* callerData) = &CalcImageBlobParam;
    void (*freeImageParam)(void* statistics) = &FreeImageParam;
    void* (*allocImageBlob)(PerfectlyClearImageTransfer* transfer) = &AllocImageBlob;
    void (*freeImageBlob)(void* blob) = &FreeImageBlob;
    decltype(&ApplyImageBlobParam) applyImageBlobParam = &ApplyImageBlobParam;
    void* (*allocate)(size_t bytes) = nullptr; // null: malloc
    void (*release)(void* memory) = nullptr;   // null: free

    // The calls in force; `install` replaces them all (a default-constructed
    // value restores the kit's).
    static PerfectlyClearCalls current();
    static void install(const PerfectlyClearCalls& calls);
    void* alloc(size_t bytes) const;
    void dealloc(void* memory) const;
};

// What the kit hands back to the progress callback.
struct PCCallerData_tag
{
    bool* cancel = nullptr;
    // Progress shown by a window, where one shows it: told each step, it
    // answers false when the person cancelled.
    std::function<bool(int value, int maximum)> progress;
    TileProcessingRect* tiles = nullptr;
    QRect region; // inclusive
};

// The kit's progress callback: non-zero asks it to stop (a set cancel flag,
// or a cancelled progress display).
int perfectlyClearProgress(int value, int maximum, void* data);

// The statistics (owned, freed through the kit) and the parameters.
class PerfectlyClearData
{
public:
    PerfectlyClearData() = default;
    ~PerfectlyClearData();
    PerfectlyClearData(const PerfectlyClearData&) = delete;
    PerfectlyClearData& operator=(const PerfectlyClearData&) = delete;

    // Replaces the statistics with those of the tiles' image of `size`
    // (from the origin); false, with the statistics null, on failure.
    bool gatherStatistics(TileProcessingRect* tiles, QSize& size);
    // The layer's tint option as the kit's tint type: 0 -> 0, 1 -> 2, any
    // other value -> 3.
    static int mapTintOption(int option);

    PCIMAGEPARAM* statistics = nullptr;
    PerfectlyClearVariables variables;
};

class PerfectlyClearAsset : public Asset
{
public:
    // The "PerfectlyClear" allocator.
    static Allocator* s_allocator;

    // Measures the output of `step` (a step outside 0 up to the last one of
    // the version's pipe becomes the last) of the cropped or uncropped stacks.
    PerfectlyClearAsset(PipeVersion* version, int step, bool crop);
    ~PerfectlyClearAsset() override;
    // The version's asset for a crop flag, measuring the step before the
    // main pipe's correction stage.
    static Asset* forVersion(PipeVersion* version, bool crop);

    // Chooses the highest pyramid level whose image at the step still has
    // 500,000 pixels (level 0 when none has), keeps its stack and takes the
    // whole image of the step there as the region.
    void calculateMIPAndROI();

    PipeVersion* version() const { return m_version; }
    int step() const { return m_step; }
    int mip() const { return m_mip; }
    QRect region() const { return m_region; }
    bool crop() const { return m_crop; }

    // Replaces the parameters unless they equal the current ones; the
    // statistics stay and so does validity.
    void setPerfectlyClearVariables(PerfectlyClearVariables const& variables);
    PerfectlyClearVariables perfectlyClearVariables();
    // Read only once the asset is valid: only a run that has not made it
    // valid yet writes them. Null when none could be gathered.
    PCIMAGEPARAM* statistics() const { return m_data.statistics; }

    bool valid() override { return m_valid.load(std::memory_order_acquire); }
    TMReturnStatus run() override;

private:
    TMReturnStatus finish(int error);
    void releaseTiles();

    PerfectlyClearData m_data;
    // Guards m_data.variables; a standard mutex, so that ThreadSanitizer
    // follows it.
    std::mutex m_variablesLock;
    std::atomic<bool> m_valid{false};
    PipeVersion* m_version;
    int m_step = 0;
    int m_mip = 0;
    QRect m_region;
    bool m_crop;
    AssetPtr<TileStack> m_stack;
    QList<AssetPtr<StackTile>> m_tiles;
    int m_revision = 0;
};
