#include "pipe/engine/TileStack.h"

#include "core/base/BError.h"
#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PipeSourceFilters.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/memory/StackTileAllocator.h"

#include <QDebug>

#include <cmath>

Allocator* TileStack::s_allocator = nullptr;
Allocator* TileStack::s_tileAllocator = nullptr;

namespace {

Allocator* createTileStackAllocator()
{
    return new CachingAllocator(&TileStack::s_allocator, 8, 8, 12, false, QStringLiteral("TileStack"));
}

Allocator* createStackTileAllocator()
{
    return new StackTileAllocator(&TileStack::s_tileAllocator, 1000, false, QStringLiteral("StackTile"));
}

// The stack's allocator comes first: stacks hold their tiles.
const bool s_registered = [] {
    MemoryManager::registerAllocator(&createTileStackAllocator);
    MemoryManager::registerAllocator(&createStackTileAllocator);
    registerSourceStages();
    return true;
}();

Allocator* stackAllocator()
{
    if (!TileStack::s_allocator)
        MemoryManager::instance();
    return TileStack::s_allocator;
}

int columnsFor(const QSize& size, int tileWidth)
{
    return (size.width() + tileWidth - 1) / tileWidth;
}

} // namespace

StackSettingsListener::~StackSettingsListener() = default;

TileStack::TileStack(PipeVersion* version, int mip, bool crop)
    : TileStack(*Pipe::instance()->pipeline(), nullptr, version, mip, crop)
{
}

TileStack::TileStack(ImagePipeline& pipeline, ExtraPipeSettings* extra, PipeVersion* version, int mip, bool crop)
    : Asset(version ? version->asset() : BaseAssetPtr(), stackAllocator()),
      m_pipeline(pipeline),
      m_version(version),
      m_pipeSettings(new PipeSettings(mip, crop, version, extra))
{
    construct(pipeline);
}

void TileStack::construct(ImagePipeline& pipeline)
{
    m_stepCount = pipeline.filters().size();
    auto first = std::make_unique<Steps>();
    first->revision = 1;
    publish(std::move(first));
    auto grids = std::make_unique<Grids>();
    grids->stepTileGrids.resize(m_stepCount);
    m_grids.store(grids.get());
    m_allGrids.push_back(std::move(grids));
    if (m_version)
        processingSettings = m_version->processingSettingsAcquire();
    try {
        versionSettingsChanged(0);
    } catch (const BError&) {
        if (m_version && processingSettings)
            m_version->processingSettingsRelease(processingSettings);
        processingSettings = nullptr;
        throw;
    }
}

TileStack::~TileStack()
{
    if (m_version && processingSettings)
        m_version->processingSettingsRelease(processingSettings);
    // Tiles hold the stack through their parent handle, so only tiles that
    // lost that handle early (retired ones) can be left.
    QList<StackTile*> left;
    {
        std::lock_guard<std::mutex> locker(m_gridLock);
        const Grids* grids = m_grids.load();
        for (auto& array : grids->stepTileGrids)
            if (array)
                for (int i = 0; i < grids->side * grids->side; ++i)
                    takeEntryLocked(array[i], left);
        left += m_retired;
        m_retired.clear();
    }
    for (StackTile* tile : left)
        tile->removeReference();
    for (auto it = childAssets.begin(); it != childAssets.end(); ++it)
        if (it.value())
            removeChildReference();
    childAssets.clear();
}

PipeFilter* TileStack::filter(int step) const
{
    return m_pipeline.filters().value(step);
}

int TileStack::gridSide() const
{
    return m_grids.load(std::memory_order_acquire)->side;
}

int TileStack::gridCapacity() const
{
    const int side = gridSide();
    return side ? side * side : kInitialGridCapacity;
}

void TileStack::publish(std::unique_ptr<Steps> steps)
{
    m_steps.store(steps.get(), std::memory_order_release);
    m_allSteps.push_back(std::move(steps));
}

void TileStack::versionSettingsChanged(int firstStep)
{
    m_sourceMark.store(-1);
    const Steps& old = steps();
    auto next = std::make_unique<Steps>(old);
    Steps& s = *next;
    s.revision = old.revision + 1;
    const int n = m_stepCount;
    s.stepRuns.resize(n);
    s.stepCached.resize(n);
    s.stepNeedsPrerequisites.resize(n);
    s.stepIsPixelSource.resize(n);
    s.stepIsOpenCL.resize(n);
    s.stepWhitePoints.resize(n);
    s.stepPixelFormats.resize(n);
    s.stepOutputFormats.resize(n);
    s.stepSizes.resize(n);
    s.stepColumns.resize(n);
    s.stepTransforms.resize(n);
    s.stepTileAllocators.resize(n);
    const bool hadTables = old.stepRuns.size() == n;

    if (m_version) {
        if (processingSettings)
            m_version->processingSettingsRelease(processingSettings);
        processingSettings = nullptr;
        processingSettings = m_version->processingSettingsAcquire();
    }
    const ProcessingSettings& settings = processingSettings ? *processingSettings : m_emptySettings;
    const PipeSettings& pipe = *m_pipeSettings;
    const int tileWidth = pipe.tileSize.width();

    bool runs = false;
    QTransform stepTransform;
    bool largeRadius = false;
    QList<StackTile*> release;
    for (int i = 0; i < n; ++i) {
        PipeFilter* f = filter(i);
        const QSize in = i == 0 ? QSize(0, 0) : s.stepSizes[i - 1];
        if (i == 0) {
            runs = f->needsToRun(settings, pipe);
        }
        const QSize out = runs ? f->size(settings, pipe, in) : in;
        if (i == 0) {
            stepTransform = f->transform(settings, pipe, out);
            largeRadius = f->isLargeRadius(settings, pipe);
        }
        QTransform nextTransform;
        bool nextLarge = false;
        bool nextRuns = false;
        if (i + 1 < n) {
            PipeFilter* g = filter(i + 1);
            nextTransform = g->transform(settings, pipe, out);
            nextLarge = g->isLargeRadius(settings, pipe);
            nextRuns = g->needsToRun(settings, pipe);
        }
        const bool cached = (runs && f->isSlow(settings, pipe)) || i == n - 1
                            || (nextRuns && (!nextTransform.isIdentity() || nextLarge));
        const bool wasCached = hadTables && old.stepCached[i];
        if (wasCached && !cached) {
            forEachEntry(i, old.stepSizes[i], [this, &release](std::atomic<StackTile*>& slot) {
                takeEntryLocked(slot, release);
            });
        } else if (i < firstStep && wasCached) {
            const int revision = s.revision;
            forEachEntry(i, old.stepSizes[i], [revision](std::atomic<StackTile*>& slot) {
                if (StackTile* tile = slot.load())
                    if (tile->m_revision.load() == revision - 1)
                        tile->m_revision.store(revision);
            });
        }
        s.stepCached[i] = cached;
        s.stepIsOpenCL[i] = f->isOpenCL(settings, pipe);
        s.stepPixelFormats[i] = f->pixelFormat(settings, pipe);
        s.stepTileAllocators[i] = f->tileAllocator(settings, pipe);
        if (!s.stepTileAllocators[i])
            s.stepTileAllocators[i] = s_tileAllocator;
        if (i >= firstStep || !hadTables) {
            const QTransform previous = i == 0 ? QTransform() : s.stepTransforms[i - 1];
            const quint16 previousWhite = i == 0 ? quint16(0xffff) : s.stepWhitePoints[i - 1];
            if (runs) {
                s.stepRuns[i] = true;
                s.stepIsPixelSource[i] = f->isPixelSource(settings, pipe);
                s.stepNeedsPrerequisites[i] = s.stepIsPixelSource[i] || largeRadius || !stepTransform.isIdentity();
                s.stepSizes[i] = out;
                // The step's own transform applies last.
                s.stepTransforms[i] = previous * stepTransform;
                const quint16 white = f->whitePoint(settings, pipe);
                s.stepWhitePoints[i] = white ? white : previousWhite;
            } else {
                s.stepRuns[i] = false;
                s.stepIsPixelSource[i] = false;
                s.stepNeedsPrerequisites[i] = false;
                s.stepSizes[i] = in;
                s.stepTransforms[i] = previous;
                s.stepWhitePoints[i] = previousWhite;
            }
            s.stepColumns[i] = tileWidth > 0 ? columnsFor(s.stepSizes[i], tileWidth) : 0;
        }
        runs = nextRuns;
        stepTransform = nextTransform;
        largeRadius = nextLarge;
    }
    StackTile::PixelFormat current = StackTile::e16BitFormat;
    for (int i = n - 1; i >= 0; --i) {
        s.stepOutputFormats[i] = current;
        if (s.stepRuns[i])
            current = s.stepPixelFormats[i];
    }
    publish(std::move(next));
    releaseTiles(release);

    {
        BaseAssetPtr redeye = childAsset(QStringLiteral("RedeyeRenderer"));
        if (auto* listener = dynamic_cast<StackSettingsListener*>(redeye.get()))
            listener->invalidate();
    }
    setupBuffers();
}

void TileStack::setupBuffers()
{
    const Steps& s = steps();
    const PipeSettings& pipe = *m_pipeSettings;
    const int tileWidth = pipe.tileSize.width();
    if (tileWidth <= 0)
        return;
    int needed = 0;
    bool anyPixels = false;
    for (const QSize& size : s.stepSizes) {
        if (!size.isEmpty())
            anyPixels = true;
        const double w = size.width();
        const double h = size.height();
        const int diagonal = int(std::sqrt(w * w + h * h));
        needed = std::max(needed, (diagonal + tileWidth - 1) / tileWidth);
    }
    if (!anyPixels)
        return;
    if (needed > kMaxGridSide)
        THROW_BERROR(QStringLiteral("Exceed the maximal tiles"), BError::eGeneric);
    std::lock_guard<std::mutex> locker(m_gridLock);
    const Grids* old = m_grids.load();
    if (needed <= old->side)
        return;
    auto grids = std::make_unique<Grids>();
    grids->side = needed;
    grids->stepTileGrids.resize(m_stepCount);
    const int capacity = needed * needed;
    for (int step = 0; step < m_stepCount; ++step) {
        grids->stepTileGrids[step].reset(new std::atomic<StackTile*>[capacity]);
        for (int i = 0; i < capacity; ++i)
            grids->stepTileGrids[step][i].store(nullptr, std::memory_order_relaxed);
        if (!old->stepTileGrids[step])
            continue;
        // The tiles move with their references: the old array is never read
        // for tiles again once the new one is published.
        for (int row = 0; row < old->side; ++row)
            for (int col = 0; col < old->side; ++col)
                grids->stepTileGrids[step][row * needed + col].store(
                    old->stepTileGrids[step][row * old->side + col].load(std::memory_order_relaxed),
                    std::memory_order_relaxed);
    }
    m_grids.store(grids.get(), std::memory_order_seq_cst);
    m_allGrids.push_back(std::move(grids));
}

std::atomic<StackTile*>* TileStack::entry(const Grids* grids, int step, int col, int row) const
{
    if (step < 0 || step >= m_stepCount || col < 0 || row < 0 || col >= grids->side || row >= grids->side)
        return nullptr;
    auto& array = grids->stepTileGrids[step];
    if (!array)
        return nullptr;
    return &array[row * grids->side + col];
}

void TileStack::forEachEntry(int step, const QSize& size, const std::function<void(std::atomic<StackTile*>&)>& visit)
{
    const QSize tile = m_pipeSettings->tileSize;
    if (tile.isEmpty())
        return;
    std::lock_guard<std::mutex> locker(m_gridLock);
    const Grids* grids = m_grids.load();
    const int cols = std::min(grids->side, (size.width() + tile.width() - 1) / tile.width());
    const int rows = std::min(grids->side, (size.height() + tile.height() - 1) / tile.height());
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            if (auto* slot = entry(grids, step, col, row))
                visit(*slot);
}

void TileStack::takeEntryLocked(std::atomic<StackTile*>& slot, QList<StackTile*>& release)
{
    // Entries change only under the grid lock, which the caller holds: an
    // empty one stays empty, and only a filled one pays for the exchange
    // (most of a stack's entries are empty, and its destructor visits all).
    if (!slot.load(std::memory_order_relaxed))
        return;
    StackTile* tile = slot.exchange(nullptr);
    if (!tile)
        return;
    removeChildReference();
    release.append(tile);
}

void TileStack::storeEntryLocked(std::atomic<StackTile*>& slot, StackTile* tile)
{
    tile->addReference();
    addChildReference();
    slot.store(tile, std::memory_order_seq_cst);
}

void TileStack::releaseTiles(QList<StackTile*> tiles)
{
    {
        std::lock_guard<std::mutex> locker(m_gridLock);
        if (m_probes.load() != 0) {
            // An unlocked lookup may have read one of these entries before
            // it was cleared: keep the references until none is under way.
            m_retired += tiles;
            return;
        }
        tiles += m_retired;
        m_retired.clear();
    }
    // Without the grid lock: a tile going away drops its reference on the
    // stack, which may start the stack's release sweep.
    for (StackTile* tile : tiles)
        tile->removeReference();
}

StackTile* TileStack::newTile(const Steps& steps, int step, int col, int row)
{
    Allocator* allocator = steps.stepTileAllocators.value(step);
    if (!allocator)
        allocator = s_tileAllocator;
    if (!allocator)
        allocator = Asset::s_allocator;
    return new StackTile(this, allocator, step, col, row);
}

AssetPtr<StackTile> TileStack::tileAt(int col, int row, int step)
{
    if (step == -1)
        step = lastStep();
    m_probes.fetch_add(1);
    AssetPtr<StackTile> found;
    const Grids* grids = m_grids.load();
    std::atomic<StackTile*>* slot = entry(grids, step, col, row);
    if (!slot) {
        m_probes.fetch_sub(1);
        if (col < 0 || row < 0 || col >= grids->side || row >= grids->side || step < 0 || step >= m_stepCount)
            return found;
    } else {
        if (StackTile* tile = slot->load())
            found = AssetPtr<StackTile>(tile);
        m_probes.fetch_sub(1);
        if (found)
            return found;
    }
    {
        const Steps& s = steps();
        std::lock_guard<std::mutex> locker(m_gridLock);
        grids = m_grids.load();
        slot = entry(grids, step, col, row);
        if (!slot)
            return found;
        if (!s.stepCached.value(step)) {
            // Lives as long as its holders; the handle takes over the
            // creation reference.
            return AssetPtr<StackTile>(newTile(s, step, col, row));
        }
        if (StackTile* tile = slot->load())
            return AssetPtr<StackTile>(tile);
        // The grid's reference is the creation reference.
        StackTile* tile = newTile(s, step, col, row);
        storeEntryLocked(*slot, tile);
        return AssetPtr<StackTile>(tile);
    }
}

AssetPtr<StackTile> TileStack::tileAtXY(int x, int y, int step)
{
    const QSize tile = m_pipeSettings->tileSize;
    return tileAt(x / tile.width(), y / tile.height(), step);
}

AssetPtr<StackTile> TileStack::tileAtXY(int x, int y)
{
    const QSize tile = m_pipeSettings->tileSize;
    const int side = gridSide();
    if (x < 0 || y < 0 || x >= side * tile.width() || y >= side * tile.height())
        return AssetPtr<StackTile>();
    return tileAt(x / tile.width(), y / tile.height(), -1);
}

QList<AssetPtr<StackTile>> TileStack::tilesIn(const QRect& rect, int step)
{
    QList<AssetPtr<StackTile>> tiles;
    visitTilesIn(
        rect,
        [&tiles](const AssetPtr<StackTile>& tile) {
            tiles.append(tile);
            return true;
        },
        step);
    return tiles;
}

void TileStack::visitTilesIn(const QRect& rect, const std::function<bool(const AssetPtr<StackTile>&)>& visit,
                             int step)
{
    if (step == -1)
        step = lastStep();
    if (step < 0 || step >= m_stepCount || rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    const Steps& s = steps();
    const int w = m_pipeSettings->tileSize.width();
    const int h = m_pipeSettings->tileSize.height();
    const int lastColumn = std::max(0, s.stepColumns[step] - 1);
    const int lastRow = std::max(0, (s.stepSizes[step].height() + h - 1) / h - 1);
    const auto clampTo = [](int v, int last) { return std::min(std::max(v, 0), last); };
    const int top = clampTo(rect.top() / h, lastRow);
    const int bottom = clampTo(rect.bottom() / h, lastRow);
    const int left = clampTo(rect.left() / w, lastColumn);
    const int right = clampTo(rect.right() / w, lastColumn);
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col)
            if (!visit(tileAt(col, row, step)))
                return;
}

AssetPtr<StackTile> TileStack::getCachedBuffer(int step, int col, int row)
{
    const Steps& s = steps();
    if (!s.stepCached.value(step))
        return AssetPtr<StackTile>();
    std::lock_guard<std::mutex> locker(m_gridLock);
    std::atomic<StackTile*>* slot = entry(m_grids.load(), step, col, row);
    if (!slot)
        return AssetPtr<StackTile>();
    if (StackTile* tile = slot->load())
        return AssetPtr<StackTile>(tile);
    StackTile* created = newTile(s, step, col, row);
    storeEntryLocked(*slot, created);
    return AssetPtr<StackTile>(created);
}

QSize TileStack::activeSize(int col, int row, int step) const
{
    const Steps& s = steps();
    if (s.stepSizes.isEmpty())
        return QSize(0, 0);
    step = std::min(std::max(step, 0), m_stepCount - 1);
    const QSize tile = m_pipeSettings->tileSize;
    const QSize image = s.stepSizes[step];
    const int width = std::max(0, std::min(tile.width(), image.width() - col * tile.width()));
    const int height = std::max(0, std::min(tile.height(), image.height() - row * tile.height()));
    return QSize(width, height);
}

QSize TileStack::size() const
{
    const Steps& s = steps();
    return s.stepSizes.isEmpty() ? QSize() : s.stepSizes.last();
}

QTransform TileStack::transform() const
{
    const Steps& s = steps();
    return s.stepTransforms.isEmpty() ? QTransform() : s.stepTransforms.last();
}

void TileStack::clearBuffers(int step, const QSize& size)
{
    QList<StackTile*> release;
    forEachEntry(step, size, [this, &release](std::atomic<StackTile*>& slot) { takeEntryLocked(slot, release); });
    releaseTiles(release);
}

void TileStack::promoteBuffers(int step, const QSize& size)
{
    const int revision = this->revision();
    forEachEntry(step, size, [revision](std::atomic<StackTile*>& slot) {
        if (StackTile* tile = slot.load())
            if (tile->m_revision.load() == revision - 1)
                tile->m_revision.store(revision);
    });
}

int TileStack::retainedTiles()
{
    std::lock_guard<std::mutex> locker(m_gridLock);
    const Grids* grids = m_grids.load();
    int count = 0;
    for (auto& array : grids->stepTileGrids)
        if (array)
            for (int i = 0; i < grids->side * grids->side; ++i)
                count += array[i].load() ? 1 : 0;
    return count;
}

BaseAssetPtr TileStack::childAsset(const QString& name)
{
    QMutexLocker locker(assetLock());
    return childAssets.value(name);
}

void TileStack::addChildAsset(const QString& name, const BaseAssetPtr& asset)
{
    BaseAssetPtr old;
    {
        QMutexLocker locker(assetLock());
        old = childAssets.value(name);
        if (asset)
            addChildReference();
        childAssets.insert(name, asset);
        if (old)
            removeChildReference();
    }
    // `old` lets go here, outside the lock.
}

void TileStack::clearChildAsset(const QString& name)
{
    BaseAssetPtr old;
    {
        QMutexLocker locker(assetLock());
        old = childAssets.take(name);
        if (old)
            removeChildReference();
    }
}

TMReturnStatus TileStack::run()
{
    TMWaitList* own = waitList();
    own->lock();
    own->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

bool TileStack::valid()
{
    return true;
}

void TileStack::singleRefChild(Asset* child)
{
    BaseAssetPtr self(this);
    QList<StackTile*> release;
    BaseAssetPtr removed;
    {
        QMutexLocker locker(assetLock());
        // This call's own handle is the one outside reference allowed.
        if (child->effectiveRefs() != 1 || effectiveRefs() > 1)
            return;
        if (auto* tile = dynamic_cast<StackTile*>(child)) {
            std::lock_guard<std::mutex> grid(m_gridLock);
            std::atomic<StackTile*>* slot = entry(m_grids.load(), tile->step(), tile->column(), tile->row());
            if (slot && slot->load() == tile)
                takeEntryLocked(*slot, release);
        } else {
            for (auto it = childAssets.begin(); it != childAssets.end(); ++it) {
                if (it.value().get() == child) {
                    removed = it.value();
                    childAssets.erase(it);
                    removeChildReference();
                    break;
                }
            }
        }
    }
    releaseTiles(release);
}

void TileStack::effectiveZeroRefs()
{
    if (childRefs() == sweptChildRefs)
        return;
    BaseAssetPtr self(this);
    QList<StackTile*> release;
    QList<BaseAssetPtr> children;
    {
        QMutexLocker locker(assetLock());
        {
            std::lock_guard<std::mutex> grid(m_gridLock);
            sweptChildRefs = childRefs();
            const Grids* grids = m_grids.load();
            bool anyLeft = false;
            for (auto& array : grids->stepTileGrids) {
                if (!array)
                    continue;
                for (int i = 0; i < grids->side * grids->side; ++i) {
                    StackTile* tile = array[i].load();
                    if (!tile)
                        continue;
                    if (tile->refs() == 1)
                        takeEntryLocked(array[i], release);
                    else
                        anyLeft = true;
                }
            }
            if (!anyLeft) {
                for (auto it = childAssets.begin(); it != childAssets.end();) {
                    if (!it.value() || it.value()->refs() == 1) {
                        if (it.value()) {
                            children.append(it.value());
                            removeChildReference();
                        }
                        it = childAssets.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
        }
    }
    releaseTiles(release);
    children.clear();
}
