#include "filters/tone/PerfectlyClearAsset.h"

#include "core/base/BError.h"
#include "filters/tone/PerfectlyClearFilter.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/stages/TileProcessingRect.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/CachingAllocator.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>

#include <cstdlib>

Allocator* PerfectlyClearAsset::s_allocator = nullptr;

namespace {

// A tile abandoned because the settings changed; its waiter simply asks
// for it again.
// A level qualifies for measuring when its image has this many pixels.
constexpr qint64 kMinimumPixels = 500000;
constexpr int kLevels = 5;

const bool s_perfectlyClearAllocatorRegistered = [] {
    MemoryManager::registerAllocator([]() -> Allocator* {
        return new CachingAllocator(&PerfectlyClearAsset::s_allocator, 2, 2, 4, false,
                                    QStringLiteral("PerfectlyClear"));
    });
    return true;
}();

std::mutex s_callsLock;
PerfectlyClearCalls s_calls;

QSize stepSize(const TileStack& stack, int step)
{
    const QVector<QSize>& sizes = stack.steps().stepSizes;
    return step >= 0 && step < sizes.size() ? sizes[step] : stack.size();
}

} // namespace

// ---------------------------------------------------------------- kit calls

PerfectlyClearCalls PerfectlyClearCalls::current()
{
    std::lock_guard<std::mutex> locker(s_callsLock);
    return s_calls;
}

void PerfectlyClearCalls::install(const PerfectlyClearCalls& calls)
{
    std::lock_guard<std::mutex> locker(s_callsLock);
    s_calls = calls;
}

void* PerfectlyClearCalls::alloc(size_t bytes) const
{
    return allocate ? allocate(bytes) : std::malloc(bytes);
}

void PerfectlyClearCalls::dealloc(void* memory) const
{
    if (release)
        release(memory);
    else
        std::free(memory);
}

int perfectlyClearProgress(int value, int maximum, void* data)
{
    if (!data)
        return 0;
    const auto* caller = static_cast<PCCallerData_tag*>(data);
    const int result = caller->cancel && *caller->cancel ? 1 : 0;
    if (caller->progress && !caller->progress(value, maximum))
        return 1;
    return result;
}

// ---------------------------------------------------------------- data

PerfectlyClearData::~PerfectlyClearData()
{
    if (statistics)
        PerfectlyClearCalls::current().freeImageParam(statistics);
}

int PerfectlyClearData::mapTintOption(int option)
{
    return option == 0 ? 0 : option == 1 ? 2 : 3;
}

bool PerfectlyClearData::gatherStatistics(TileProcessingRect* tiles, QSize& size)
{
    const PerfectlyClearCalls calls = PerfectlyClearCalls::current();
    PCCallerData_tag caller;
    caller.tiles = tiles;
    caller.region = QRect(QPoint(0, 0), size);
    if (statistics) {
        calls.freeImageParam(statistics);
        statistics = nullptr;
    }
    PERFECTLYCLEARIMAGEBLOB blob;
    if (PerfectlyClearFilter::copyToPfcImage(&blob, caller) != 0) {
        qDebug("PerfectlyClearData - Couldn't copyToPfcImage");
        return false;
    }
    try {
        statistics = calls.calcImageBlobParam(&blob, &perfectlyClearProgress, &caller);
        if (!statistics)
            qDebug("PerfectlyClearData::gatherStatistics CalcImageBlobParam returned NULL");
    } catch (...) {
        statistics = nullptr;
        qDebug("PerfectlyClearData::gatherStatistics CalcImageBlobParam error");
    }
    calls.dealloc(blob.data);
    return statistics != nullptr;
}

// ---------------------------------------------------------------- asset

PerfectlyClearAsset::PerfectlyClearAsset(PipeVersion* version, int step, bool crop)
    : Asset(version ? version->asset() : BaseAssetPtr(), (MemoryManager::instance(), s_allocator)),
      m_version(version),
      m_crop(crop)
{
    const AssetPtr<TileStack> full(version ? version->tileStack(0, crop) : BaseAssetPtr());
    const int last = full ? full->pipeline().count() - 1 : 0;
    m_step = step < 0 || step >= last ? last : step;
    calculateMIPAndROI();
}

PerfectlyClearAsset::~PerfectlyClearAsset()
{
    releaseTiles();
    m_stack = AssetPtr<TileStack>();
}

Asset* PerfectlyClearAsset::forVersion(PipeVersion* version, bool crop)
{
    return new PerfectlyClearAsset(version, Pipe::instance()->pipeline()->step(QStringLiteral("PerfectlyClear")) - 1,
                                   crop);
}

void PerfectlyClearAsset::calculateMIPAndROI()
{
    int chosen = 0;
    AssetPtr<TileStack> stacks[kLevels];
    for (int mip = 0; mip < kLevels && m_version; ++mip) {
        stacks[mip] = AssetPtr<TileStack>(m_version->tileStack(mip, m_crop));
        if (!stacks[mip])
            continue;
        const QSize size = stepSize(*stacks[mip], m_step);
        if (qint64(size.width()) * size.height() >= kMinimumPixels)
            chosen = mip;
    }
    m_mip = chosen;
    m_stack = stacks[chosen];
    m_region = m_stack ? QRect(QPoint(0, 0), stepSize(*m_stack, m_step)) : QRect();
}

void PerfectlyClearAsset::setPerfectlyClearVariables(PerfectlyClearVariables const& variables)
{
    std::lock_guard<std::mutex> locker(m_variablesLock);
    if (m_data.variables != variables)
        m_data.variables = variables;
}

PerfectlyClearVariables PerfectlyClearAsset::perfectlyClearVariables()
{
    std::lock_guard<std::mutex> locker(m_variablesLock);
    return m_data.variables;
}

TMReturnStatus PerfectlyClearAsset::finish(int error)
{
    TMWaitList* own = waitList();
    own->lock();
    own->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

void PerfectlyClearAsset::releaseTiles()
{
    for (const AssetPtr<StackTile>& tile : m_tiles)
        tile->removeDependent(this);
    m_tiles.clear();
}

TMReturnStatus PerfectlyClearAsset::run()
{
    QMutexLocker lock(assetLock());
    const int woken = lastWaitError();
    if (woken != 0 && woken != StackTile::eStale) {
        releaseTiles();
        return finish(woken);
    }
    const BaseAssetPtr version = m_version ? m_version->asset() : BaseAssetPtr();
    if (!version) {
        qDebug("Perfectly Clear statistics can't validate version");
        return finish(BError::eStatisticsMismatch);
    }
    AutoUser user;
    StackTile::waitValid(version.get(), user);
    const BaseAssetPtr master = m_version->masterAsset();
    if (!master) {
        qDebug("Perfectly Clear statistics can't validate image master");
        return finish(BError::eStatisticsMismatch);
    }
    StackTile::waitValid(master.get(), user);

    // Tiles finished at an older revision show the image before a settings
    // change: they are asked for again until one revision holds throughout.
    // Until then the asset stays invalid, so no tile is corrected with
    // statistics of settings that are gone.
    for (;;) {
        if (m_tiles.isEmpty()) {
            calculateMIPAndROI();
            if (!m_stack) {
                qDebug("PerfectlyClearAsset::run() - no tile stack");
                return finish(BError::eNullImage);
            }
            m_revision = m_stack->revision();
            m_tiles = m_stack->tilesIn(m_region, m_step);
            for (const AssetPtr<StackTile>& tile : m_tiles) {
                tile->addDependent(this, 1000);
                tile->waitRedispatch()->unlock();
            }
        }
        for (const AssetPtr<StackTile>& tile : m_tiles)
            StackTile::waitValid(tile.get(), user);
        if (m_stack->revision() == m_revision)
            break;
        releaseTiles();
    }

    bool gathered;
    {
        const PipeSettings& pipe = m_stack->pipeSettings();
        TileProcessingRect tiles(m_tiles, pipe.tileSize, pipe.pad);
        QSize size = m_region.size();
        gathered = m_data.gatherStatistics(&tiles, size);
    }
    if (!gathered)
        qDebug("Perfectly Clear - statistics gathering failed");
    releaseTiles();
    if (!gathered)
        return finish(BError::eStatisticsMismatch);
    m_valid.store(true, std::memory_order_release);
    allocator()->touchAsset(this);
    return finish(0);
}
