// The cache of one pipe's work for one version at one pyramid level: for
// every step a square grid of stack tiles, the per-step tables that tell a
// tile what its step does, a revision that marks tiles of older settings as
// stale, and the named child assets (renderers) that feed its source steps.
//
// Lookups come from any thread while the settings thread rewrites the
// tables. The tables are one immutable snapshot per revision behind an
// atomic pointer, and grids are replaced, never resized in place; old
// snapshots and arrays live as long as the stack, so an unlocked lookup never
// reads torn or freed memory. A tile cleared from a grid while unlocked
// lookups are under way keeps its grid reference until none is.
#pragma once

#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Allocator;
class ExtraPipeSettings;
class ImagePipeline;
class PipeFilter;
class PipeSettings;
class PipeVersion;

// A child that must forget what it derived from the stack's settings when
// they change (the red-eye renderer).
class StackSettingsListener
{
public:
    virtual ~StackSettingsListener();
    virtual void invalidate() = 0;
};

class TileStack : public Asset
{
public:
    static constexpr int kMaxGridSide = 160;
    static constexpr int kInitialGridCapacity = 25600;

    // Every tile stack comes from this allocator ("TileStack").
    static Allocator* s_allocator;
    // The allocator filters hand out by default ("StackTile").
    static Allocator* s_tileAllocator;

    // What the stack knows about its steps for one revision. Never changed
    // once published.
    struct Steps
    {
        int revision = 1;
        QVector<bool> stepRuns;
        QVector<bool> stepCached;
        QVector<bool> stepNeedsPrerequisites;
        QVector<bool> stepIsPixelSource;
        QVector<bool> stepIsOpenCL;
        QVector<quint16> stepWhitePoints;
        QVector<StackTile::PixelFormat> stepPixelFormats;
        QVector<StackTile::PixelFormat> stepOutputFormats;
        QVector<QSize> stepSizes;
        QVector<int> stepColumns;
        QVector<QTransform> stepTransforms;
        // The allocator each step's filter names for new tiles.
        QVector<Allocator*> stepTileAllocators;
    };

    // A stack on the main pipe.
    TileStack(PipeVersion* version, int mip, bool crop);
    // A stack on any pipe; `extra` is owned by the stack's pipe settings.
    // Throws what the filters throw (BError), and BError "Exceed the maximal
    // tiles" for an image beyond the grid limit.
    TileStack(ImagePipeline& pipeline, ExtraPipeSettings* extra, PipeVersion* version, int mip, bool crop);
    ~TileStack() override;

    // Recomputes the tables after a settings change; steps before firstStep
    // keep their tiles. Called from the thread that applies the change.
    void versionSettingsChanged(int firstStep);
    // Builds or grows the grids.
    void setupBuffers();

    AssetPtr<StackTile> tileAt(int col, int row, int step = -1);
    AssetPtr<StackTile> tileAtXY(int x, int y, int step);
    // The last step's tile holding pixel (x, y); null outside the grid.
    AssetPtr<StackTile> tileAtXY(int x, int y);
    QList<AssetPtr<StackTile>> tilesIn(const QRect& rect, int step = -1);
    // The tiles of tilesIn, in the same order, one at a time: each is made
    // only when reached, and the walk stops where `visit` returns false.
    void visitTilesIn(const QRect& rect, const std::function<bool(const AssetPtr<StackTile>&)>& visit, int step = -1);
    // The retained tile of a cache step, created when missing; null for
    // other steps.
    AssetPtr<StackTile> getCachedBuffer(int step, int col, int row);
    QSize activeSize(int col, int row, int step) const;
    QSize size() const;
    QTransform transform() const;
    void clearBuffers(int step, const QSize& size);
    void promoteBuffers(int step, const QSize& size);

    BaseAssetPtr childAsset(const QString& name);
    void addChildAsset(const QString& name, const BaseAssetPtr& asset);
    void clearChildAsset(const QString& name);

    // Asset
    TMReturnStatus run() override;
    void singleRefChild(Asset* child) override;
    void effectiveZeroRefs() override;
    bool valid() override;

    ImagePipeline& pipeline() const { return m_pipeline; }
    PipeFilter* filter(int step) const;
    PipeSettings& pipeSettings() const { return *m_pipeSettings; }
    PipeVersion* version() const { return m_version; }
    int stepCount() const { return m_stepCount; }
    int lastStep() const { return m_stepCount - 1; }
    int gridSide() const;
    int gridCapacity() const;
    // The current tables; valid as long as the stack.
    const Steps& steps() const { return *m_steps.load(std::memory_order_acquire); }
    int revision() const { return steps().revision; }
    // Where the stack's source pixels come from, for those showing them: 1
    // an embedded camera JPEG, 0 the version's stored rendering, -1 not known
    // (a new stack, or settings changed since). Each tile keeps the mark
    // that was current when it ran.
    int sourceMark() const { return m_sourceMark.load(); }
    void setSourceMark(int mark) { m_sourceMark.store(mark); }
    // Tiles held by the grids (for the release sweep and diagnostics).
    int retainedTiles();

private:
    struct Grids
    {
        int side = 0;
        // One array of side² entries per step; empty when not built.
        std::vector<std::unique_ptr<std::atomic<StackTile*>[]>> stepTileGrids;
    };

    void construct(ImagePipeline& pipeline);
    std::atomic<StackTile*>* entry(const Grids* grids, int step, int col, int row) const;
    // Clears entries under gridLock; the tiles go to `release`.
    void takeEntryLocked(std::atomic<StackTile*>& slot, QList<StackTile*>& release);
    void storeEntryLocked(std::atomic<StackTile*>& slot, StackTile* tile);
    // Drops the grid references of cleared tiles once no unlocked lookup
    // can still be reading them; call without gridLock.
    void releaseTiles(QList<StackTile*> tiles);
    StackTile* newTile(const Steps& steps, int step, int col, int row);
    void publish(std::unique_ptr<Steps> steps);
    void forEachEntry(int step, const QSize& size, const std::function<void(std::atomic<StackTile*>&)>& visit);

    ImagePipeline& m_pipeline;
    PipeVersion* m_version;
    std::unique_ptr<PipeSettings> m_pipeSettings;
    ProcessingSettings* processingSettings = nullptr;
    // Asked by the filters when the stack has no version.
    ProcessingSettings m_emptySettings;
    QMap<QString, BaseAssetPtr> childAssets; // each counted as a child reference
    int sweptChildRefs = 0;
    std::mutex m_gridLock;
    int m_stepCount = 0;
    std::atomic<const Steps*> m_steps{nullptr};
    std::atomic<const Grids*> m_grids{nullptr};
    std::vector<std::unique_ptr<const Steps>> m_allSteps;
    std::vector<std::unique_ptr<Grids>> m_allGrids;
    std::atomic<int> m_probes{0};
    std::atomic<int> m_sourceMark{-1};
    QList<StackTile*> m_retired; // guarded by m_gridLock
};
