#include "filters/retouch/HealingRenderer.h"

#include "core/base/BError.h"
#include "filters/base/RegionTaskSupport.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/stages/LayerFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/TileStack.h"
#include "settings/ICloneRegion.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMResource.h"

#include <QDebug>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <mutex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

SettingsLayer* healLayer(ProcessingSettings const* settings)
{
    return settings ? settings->layers.value(Settings::kHealCloneLayerId) : nullptr;
}

bool isHealSpot(SettingsRegion* region)
{
    auto* spot = dynamic_cast<ICloneRegion*>(region);
    return spot && spot->compositionMode() == ICloneRegion::kHeal;
}

// The tile's image in the pipe's tile format, made when missing or different.
BImage* tileImage(StackTile& tile, PipeSettings const& pipe)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height();
    BImage* image = tile.image();
    if (image && image->isFormat(1, tw, th, 3, 2, true, pipe.pad))
        return image;
    tile.setImage(new BImage(1, tw, th, 3, 2, true, pipe.pad), true);
    delete image;
    return tile.image();
}

// Sample (x, y) of plane k, counted from the padded origin.
inline quint16* padded(BImage* image, int k, int x, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y - image->padRows) * image->rowBytes
                                      + qint64(k) * image->planeBytes
                                      + qint64(x - image->padColumns) * 2 * image->nextPixel);
}

// Locks the list; when the asset is not valid the running task waits on it.
void waitLocked(Asset* asset)
{
    TMWaitList* list = asset->waitList();
    list->lock();
    if (!asset->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();
}

std::mutex s_rendererCreation;

// Bands shorter than this cost more to schedule than they save.
constexpr int kMinBandRows = 8;

inline quint16 ringMean(const quint16* up2, const quint16* up1, const quint16* centre, const quint16* down1,
                        const quint16* down2, int c)
{
    const quint32 sum = quint32(up2[c - 2]) + up2[c - 1] + up2[c] + up2[c + 1] + up2[c + 2] + down2[c - 2]
                        + down2[c - 1] + down2[c] + down2[c + 1] + down2[c + 2] + up1[c - 2] + up1[c + 2]
                        + centre[c - 2] + centre[c + 2] + down1[c - 2] + down1[c + 2];
    return quint16((sum + 8) >> 4);
}

#ifdef __SSE2__
// The sum of two rows of eight samples, four 32-bit sums per half. The
// samples come biased by -32768 so that the signed multiply-add sums each
// pair exactly.
inline void addPair(__m128i& low, __m128i& high, const quint16* a, const quint16* b)
{
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), bias);
    const __m128i y = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), bias);
    low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(x, y), ones));
    high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(x, y), ones));
}
#endif

// One row of a pass: where the mask is set, the rounded mean of the sixteen
// ring samples; elsewhere the centre sample. The rows hold the samples from
// two columns left of the first target on.
void healRow(const quint16* up2, const quint16* up1, const quint16* centre, const quint16* down1,
             const quint16* down2, const quint16* mask, quint16* target, int count)
{
    int m = 0;
#ifdef __SSE2__
    // The bias of the sixteen samples comes back with the rounding.
    const __m128i offset = _mm_set1_epi32(16 * 32768 + 8);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    for (; m + 8 <= count; m += 8) {
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + m));
        const __m128i outside = _mm_cmpeq_epi16(weights, _mm_setzero_si128());
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + m + 2));
        if (_mm_movemask_epi8(outside) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + m), kept);
            continue;
        }
        __m128i low = offset, high = offset;
        addPair(low, high, up2 + m, up2 + m + 1);
        addPair(low, high, up2 + m + 2, up2 + m + 3);
        addPair(low, high, up2 + m + 4, down2 + m);
        addPair(low, high, down2 + m + 1, down2 + m + 2);
        addPair(low, high, down2 + m + 3, down2 + m + 4);
        addPair(low, high, up1 + m, up1 + m + 4);
        addPair(low, high, centre + m, centre + m + 4);
        addPair(low, high, down1 + m, down1 + m + 4);
        // At most 65535 after the shift: packed with signed saturation
        // around 32768 and flipped back.
        low = _mm_sub_epi32(_mm_srli_epi32(low, 4), half);
        high = _mm_sub_epi32(_mm_srli_epi32(high, 4), half);
        const __m128i mean = _mm_xor_si128(_mm_packs_epi32(low, high), flip);
        const __m128i result = _mm_or_si128(_mm_and_si128(outside, kept), _mm_andnot_si128(outside, mean));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + m), result);
    }
#endif
    for (; m < count; ++m)
        target[m] = mask[m] ? ringMean(up2, up1, centre, down1, down2, m + 2) : centre[m + 2];
}

} // namespace

// ---------------------------------------------------------------------------

HealRendererFilter::~HealRendererFilter() = default;

QString HealRendererFilter::name()
{
    return QStringLiteral("HealRendererFilter");
}

bool HealRendererFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    SettingsLayer* layer = healLayer(&settings);
    if (!layer || !layer->enabled() || layer->regions.isEmpty())
        return false;
    for (SettingsRegion* region : layer->regions)
        if (isHealSpot(region))
            return true;
    return false;
}

bool HealRendererFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool HealRendererFilter::isLargeRadius(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    return needsToRun(settings, pipe);
}

void HealRendererFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(QStringLiteral("Tile stack is NULL"), BError::eNullStack);
    AssetPtr<StackTile> cached = stack->getCachedBuffer(step(), tile.column(), tile.row());
    if (!cached)
        THROW_BERROR(QStringLiteral("No cached heal tile"), BError::eNullImage);
    AutoUser user;
    user.add(cached.get());
    TMWaitList* list = cached->waitList();
    list->lock();
    if (!cached->valid()) {
        // Nobody queues the cached tile itself: without this its list reads
        // as complete and the tile would spin instead of waiting; the
        // renderer's delivery completes it.
        list->setComplete(false);
        list->setError(0);
        HealingRenderer::forStack(stack)->queueHeldTile(cached);
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
    if (cached.get() == &tile)
        return;
    tileImage(tile, pipe)->copy(cached->image());
}

// ---------------------------------------------------------------------------

qint64 HealingRenderer::s_bandedArea = qint64(1) << 20;

HealingRenderer::HealingRenderer(AssetPtr<TileStack> const& stack)
    : Renderer(stack, stack ? stack->pipeline().step(QStringLiteral("HealRendererFilter")) : 0)
{
}

HealingRenderer::~HealingRenderer()
{
    if (m_settings && m_stack && m_stack->version())
        m_stack->version()->processingSettingsRelease(m_settings);
}

AssetPtr<HealingRenderer> HealingRenderer::forStack(AssetPtr<TileStack> const& stack)
{
    if (!stack)
        return AssetPtr<HealingRenderer>();
    std::lock_guard<std::mutex> locker(s_rendererCreation);
    AssetPtr<HealingRenderer> renderer(stack->childAsset(QStringLiteral("HealingRenderer")));
    if (!renderer) {
        renderer = AssetPtr<HealingRenderer>(new HealingRenderer(stack));
        stack->addChildAsset(QStringLiteral("HealingRenderer"), renderer);
    }
    return renderer;
}

AssetPtr<HealTileAsset> HealingRenderer::tileAtXY(int x, int y)
{
    if (!m_stack)
        return AssetPtr<HealTileAsset>();
    const QSize tile = m_stack->pipeSettings().tileSize;
    const QPair<int, int> key(x - x % tile.width(), y - y % tile.height());
    AssetPtr<HealTileAsset> found = m_healTiles.value(key);
    return found ? found : m_plainTiles.value(key);
}

QList<AssetPtr<HealTileAsset>> HealingRenderer::tileAssets() const
{
    return m_plainTiles.values() + m_healTiles.values();
}

QList<AssetPtr<HealTileAsset>> HealingRenderer::allAssets() const
{
    return tileAssets() + m_bands + m_groups;
}

QList<AssetPtr<HealTileAsset>> HealingRenderer::passAssets() const
{
    if (m_cycle >= kPasses)
        return m_healTiles.values();
    return m_bandedTiles + m_bands + (m_cycle == 0 ? m_groups : QList<AssetPtr<HealTileAsset>>());
}

TMReturnStatus HealingRenderer::run()
{
    if (m_state == 5)
        m_state = 0;
    for (;;) {
        if (m_state != 0 && m_state != 5 && m_stack && m_startRevision != m_stack->revision())
            m_state = 4;
        switch (m_state) {
        case 0:
            m_cycle = 0;
            m_stack = stack();
            if (!m_stack)
                return finishJob();
            m_startRevision = m_stack->revision();
            m_state = 1;
            break;
        case 1:
            classify();
            break;
        case 2:
            create();
            m_state = 3;
            m_phase = 0;
            break;
        case 3:
            cycles();
            break;
        case 4:
            abortJob();
            m_state = 5;
            break;
        case 5:
            return finishJob();
        case 6:
            noHealLayer();
            m_state = 4;
            break;
        default:
            m_state = 5;
            break;
        }
    }
}

void HealingRenderer::classify()
{
    PipeVersion* version = m_stack->version();
    if (!m_settings && version)
        m_settings = version->processingSettingsAcquire();
    SettingsLayer* layer = healLayer(m_settings);
    if (!layer) {
        m_state = 6;
        return;
    }
    const QSize size = m_stack->steps().stepSizes.value(step());
    for (const AssetPtr<StackTile>& tile : m_stack->tilesIn(QRect(QPoint(0, 0), size), step() - 1))
        m_plainInputs.insert(qMakePair(tile->x(), tile->y()), tile);
    for (SettingsRegion* region : layer->regions) {
        if (!region || !region->enabled() || !isHealSpot(region))
            continue;
        for (auto it = m_plainInputs.begin(); it != m_plainInputs.end();) {
            if (region->alphaInTile(*it.value(), layer, m_stack->pipeSettings())) {
                m_spotInputs.insert(it.key(), it.value());
                it = m_plainInputs.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_state = 2;
}

void HealingRenderer::create()
{
    const AssetPtr<HealingRenderer> self(this);
    auto make = [&](QMap<QPair<int, int>, AssetPtr<StackTile>>& inputs,
                    QMap<QPair<int, int>, AssetPtr<HealTileAsset>>& assets, bool plain) {
        for (auto it = inputs.constBegin(); it != inputs.constEnd(); ++it) {
            AssetPtr<StackTile> output = m_stack->tileAtXY(it.key().first, it.key().second, step());
            if (!output)
                continue;
            AssetPtr<HealTileAsset> asset(new HealTileAsset(self, it.value(), output, plain));
            m_uses.add(output.get());
            m_uses.add(asset.get());
            assets.insert(it.key(), asset);
        }
        inputs.clear();
    };
    make(m_plainInputs, m_plainTiles, true);
    make(m_spotInputs, m_healTiles, false);
    for (const AssetPtr<HealTileAsset>& asset : allAssets()) {
        asset->addDependent(this, -1);
        asset->waitRedispatch()->unlock();
    }
}

void HealingRenderer::cycles()
{
    if (m_phase == 0) {
        for (const AssetPtr<HealTileAsset>& asset : allAssets())
            waitLocked(asset.get());
        // The masks are drawn: their boxes say where the passes work.
        planPasses();
        for (const AssetPtr<HealTileAsset>& asset : passAssets()) {
            asset->setPass(m_cycle);
            asset->clearDone();
        }
        m_phase = 1;
    }
    if (m_phase == 1) {
        for (const AssetPtr<HealTileAsset>& asset : passAssets())
            asset->waitRedispatch()->unlock();
        m_phase = 2;
    }
    for (const AssetPtr<HealTileAsset>& asset : passAssets())
        waitLocked(asset.get());
    ++m_cycle;
    if (m_cycle > kPasses) {
        for (const AssetPtr<HealTileAsset>& asset : tileAssets()) {
            AssetPtr<StackTile> tile = asset->output();
            tile->waitList()->lock();
            removeTile(tile->column(), tile->row());
            tile->setRenderedRevision(m_startRevision, 0);
        }
        m_state = 5;
        return;
    }
    for (const AssetPtr<HealTileAsset>& asset : passAssets()) {
        asset->setPass(m_cycle);
        asset->clearDone();
    }
    m_phase = 1;
}

void HealingRenderer::planPasses()
{
    QList<AssetPtr<HealTileAsset>> tiles;
    QList<QRect> reach; // each box in image coordinates, grown by the ring
    const int pad = m_stack->pipeSettings().pad;
    for (const AssetPtr<HealTileAsset>& asset : m_healTiles) {
        const QRect box = asset->maskBox();
        if (box.isEmpty())
            continue;
        tiles.append(asset);
        const StackTile& cell = *asset->output();
        QRect read = box.translated(cell.x() - pad, cell.y() - pad).adjusted(-2, -2, 2, 2);
        // Reads left of and above the padded image come reflected from
        // inside it.
        if (read.left() < -pad)
            read.setRight(std::max(read.right(), -read.left()));
        if (read.top() < -pad)
            read.setBottom(std::max(read.bottom(), -pad - read.top()));
        reach.append(read);
    }
    // Each tile's group is named by its lowest index.
    QVector<int> label(tiles.size());
    for (int i = 0; i < label.size(); ++i)
        label[i] = i;
    auto groupOf = [&label](int i) {
        while (label[i] != i)
            i = label[i] = label[label[i]];
        return i;
    };
    for (int i = 0; i < tiles.size(); ++i)
        for (int j = i + 1; j < tiles.size(); ++j)
            if (reach[i].intersects(reach[j])) {
                const int a = groupOf(i), b = groupOf(j);
                label[std::max(a, b)] = std::min(a, b);
            }
    for (int i = 0; i < label.size(); ++i)
        label[i] = groupOf(i);
    const TMResource* cpu = ResourceManager::cpu();
    const int workers = cpu ? std::max(cpu->maxConcurrent(), 1) : 1;
    QList<AssetPtr<HealTileAsset>> banded;
    for (int first = 0; first < tiles.size(); ++first) {
        if (label[first] != first)
            continue;
        QList<AssetPtr<HealTileAsset>> group;
        qint64 area = 0;
        for (int i = first; i < tiles.size(); ++i)
            if (label[i] == first) {
                group.append(tiles[i]);
                area += qint64(tiles[i]->maskBox().width()) * tiles[i]->maskBox().height();
            }
        if (workers > 1 && area > s_bandedArea) {
            banded += group;
            continue;
        }
        AssetPtr<HealTileAsset> runner(new HealTileAsset(group));
        m_uses.add(runner.get());
        runner->addDependent(this, -1);
        m_groups.append(runner);
    }
    splitIntoBands(banded);
}

void HealingRenderer::splitIntoBands(QList<AssetPtr<HealTileAsset>> const& tiles)
{
    int rows = 0;
    for (const AssetPtr<HealTileAsset>& asset : tiles)
        rows += asset->maskBox().height();
    const TMResource* cpu = ResourceManager::cpu();
    const int workers = cpu ? std::max(cpu->maxConcurrent(), 1) : 1;
    // Twice as many bands as workers evens out boxes of unequal size.
    const int bandRows = std::max(kMinBandRows, (rows + 2 * workers - 1) / (2 * workers));
    for (const AssetPtr<HealTileAsset>& asset : tiles) {
        m_bandedTiles.append(asset);
        const QRect box = asset->maskBox();
        const int count = std::max(1, (box.height() + bandRows - 1) / bandRows);
        auto rowAt = [&](int i) { return box.top() + int(qint64(box.height()) * i / count); };
        asset->setRows(rowAt(0), rowAt(1));
        for (int i = 1; i < count; ++i) {
            AssetPtr<HealTileAsset> band(new HealTileAsset(asset, rowAt(i), rowAt(i + 1)));
            m_uses.add(band.get());
            band->addDependent(this, -1);
            m_bands.append(band);
        }
    }
}

void HealingRenderer::abortJob()
{
    TMWaitList* own = waitList();
    {
        std::lock_guard<std::mutex> locker(own->mutex());
        for (const AssetPtr<HealTileAsset>& asset : allAssets()) {
            asset->abort();
            if (asset->isCell())
                abortTile(asset->output()->column(), asset->output()->row());
        }
    }
    // Resumed once every asset has stopped.
    for (const AssetPtr<HealTileAsset>& asset : allAssets()) {
        TMWaitList* list = asset->waitList();
        list->lock();
        if (asset->isQueued())
            throw TMReturnStatus(TMReturnStatus::Wait, list);
        list->unlock();
    }
    // Waiting tiles start again: with newer settings the stale revision
    // restarts them; with the same settings (no heal layer to apply) they
    // get their input unchanged, so none waits for a job that never comes.
    const bool moved = m_stack->revision() != m_startRevision;
    const QMap<QPair<int, int>, AssetPtr<StackTile>> aborted = abortedTiles();
    QMap<QPair<int, int>, AssetPtr<StackTile>> inputs;
    if (!moved) {
        for (auto it = aborted.constBegin(); it != aborted.constEnd(); ++it) {
            // Without a heal layer the step before is seldom cached, so each
            // lookup makes a new tile: the one this run waited for is kept,
            // or every resumption would wait for yet another one.
            AssetPtr<StackTile> input = m_passThroughInputs.value(it.key());
            if (!input) {
                input = m_stack->tileAt(it.key().first, it.key().second, step() - 1);
                if (!input)
                    continue;
                m_passThroughInputs.insert(it.key(), input);
                if (!m_uses.contains(input.get()))
                    m_uses.add(input.get());
            }
            regiontask::waitFor(input.get());
            inputs.insert(it.key(), input);
        }
    }
    for (auto it = aborted.constBegin(); it != aborted.constEnd(); ++it) {
        StackTile* tile = it.value().get();
        tile->waitList()->lock();
        own->lock();
        if (m_abortedTiles.value(it.key()).get() == tile) {
            m_abortedTiles.remove(it.key());
            if (AssetPtr<StackTile> input = inputs.value(it.key()))
                tileImage(*tile, m_stack->pipeSettings())->copy(input->image());
            own->unlock();
            tile->setRenderedRevision(m_startRevision, 0);
        } else {
            own->unlock();
            tile->waitList()->unlock();
        }
    }
    std::lock_guard<std::mutex> locker(own->mutex());
    m_abortedTiles.clear();
}

void HealingRenderer::noHealLayer()
{
    qDebug("HealingRenderer - kError");
    std::lock_guard<std::mutex> locker(waitList()->mutex());
    for (const AssetPtr<HealTileAsset>& asset : allAssets()) {
        asset->abort();
        if (asset->isCell())
            abortTile(asset->output()->column(), asset->output()->row());
    }
    const QSize size = m_stack->steps().stepSizes.value(step());
    const QSize tile = m_stack->pipeSettings().tileSize;
    const int columns = (size.width() + tile.width() - 1) / tile.width();
    const int rows = (size.height() + tile.height() - 1) / tile.height();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            abortTile(column, row);
}

TMReturnStatus HealingRenderer::finishJob()
{
    for (const AssetPtr<HealTileAsset>& asset : allAssets())
        asset->removeDependent(this);
    if (m_settings && m_stack && m_stack->version())
        m_stack->version()->processingSettingsRelease(m_settings);
    m_settings = nullptr;
    m_plainInputs.clear();
    m_spotInputs.clear();
    m_passThroughInputs.clear();
    m_healTiles.clear();
    m_plainTiles.clear();
    m_bands.clear();
    m_bandedTiles.clear();
    m_groups.clear();
    m_uses.clear();
    m_stack = AssetPtr<TileStack>();
    m_state = 0;
    TMWaitList* own = waitList();
    own->lock();
    if (!m_queuedTiles.isEmpty()) {
        own->unlock();
        return TMReturnStatus(TMReturnStatus::Again);
    }
    own->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

// ---------------------------------------------------------------------------

HealTileAsset::HealTileAsset(AssetPtr<HealingRenderer> const& renderer, AssetPtr<StackTile> const& input,
                             AssetPtr<StackTile> const& output, bool plain)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_plain(plain), m_renderer(renderer), m_input(input),
      m_output(output)
{
}

HealTileAsset::HealTileAsset(AssetPtr<HealTileAsset> const& tile, int firstRow, int endRow)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_stage(2), m_plain(false), m_renderer(tile->m_renderer),
      m_output(tile->m_output), m_firstRow(firstRow), m_endRow(endRow), m_tile(tile)
{
}

HealTileAsset::HealTileAsset(QList<AssetPtr<HealTileAsset>> const& group)
    : Asset(BaseAssetPtr(), Asset::s_allocator), m_stage(2), m_plain(false), m_renderer(group.first()->m_renderer),
      m_output(group.first()->m_output), m_group(group)
{
}

HealTileAsset::~HealTileAsset() = default;

TMReturnStatus HealTileAsset::run()
{
    m_finished = false;
    if (!m_abort.load()) {
        switch (m_stage) {
        case 0:
            runSetup();
            m_stage = 1;
            if (m_plain)
                break;
            [[fallthrough]];
        case 1:
            runRenderAlpha();
            m_stage = 2;
            break;
        default:
            runIteration();
            break;
        }
    }
    allocator()->touchAsset(this);
    // The done flag changes under the list's lock, so the renderer never
    // sees a unit done while this run is still finishing.
    TMWaitList* list = waitList();
    list->lock();
    if (m_finished)
        m_done.store(true);
    list->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

void HealTileAsset::runSetup()
{
    regiontask::pinAndWait(m_uses, m_input.get());
    if (!m_uses.contains(m_output.get()))
        m_uses.add(m_output.get());
    const PipeSettings& pipe = m_output->stack()->pipeSettings();
    BImage* image = tileImage(*m_output, pipe);
    image->copy(m_input->image());
    if (m_plain) {
        m_finished = true;
        return;
    }
    m_output->copyIntoMainLayerImage(image);
    // Whatever a pass reads but the one before did not write keeps the
    // value from before the first pass.
    m_output->tempImage()->copy(image);
}

void HealTileAsset::runRenderAlpha()
{
    if (m_plain) {
        m_finished = true;
        return;
    }
    ProcessingSettings* settings = m_renderer->processingSettings();
    if (!settings) {
        qDebug("----HealTileAsset::runRenderAlpha - settings are NULL, did the Renderer abort?");
        m_finished = true;
        return;
    }
    if (!m_uses.contains(m_output.get()))
        m_uses.add(m_output.get());
    SettingsLayer* layer = healLayer(settings);
    const PipeSettings& pipe = m_output->stack()->pipeSettings();
    if (layer) {
        for (SettingsRegion* region : layer->regions) {
            if (m_abort.load())
                break;
            if (!region || !region->enabled() || !isHealSpot(region) || m_renderedIds.contains(region->regionid)
                || !region->alphaInTile(*m_output, layer, pipe))
                continue;
            if (!m_mask) {
                m_mask.reset(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 1, 2, false, pipe.pad));
                m_mask->clear(0, 0, 0);
            }
            AutoUser dependencies;
            for (const BaseAssetPtr& asset : region->dependencies(AssetPtr<VersionAsset>()))
                if (asset)
                    dependencies.add(asset.get());
            if (!region->renderAlpha(*m_output, m_mask.get(), pipe, false, layer))
                throw TMReturnStatus(TMReturnStatus::Again);
            m_renderedIds.append(region->regionid);
        }
    }
    findMaskBox();
    m_finished = true;
}

void HealTileAsset::findMaskBox()
{
    m_box = QRect();
    if (!m_mask)
        return;
    const int width = m_mask->width + 2 * m_mask->padColumns;
    const int height = m_mask->height + 2 * m_mask->padRows;
    int left = width, right = -1, top = -1, bottom = -1;
    for (int k = 0; k < height; ++k) {
        const quint16* row = padded(m_mask.get(), 0, 0, k);
        int first = 0;
        while (first < width && !row[first])
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (!row[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = k;
        bottom = k;
    }
    if (top >= 0)
        m_box = QRect(QPoint(left, top), QPoint(right, bottom));
}

BImage* HealTileAsset::previousBuffer() const
{
    return m_pass.load() % 2 == 0 ? m_output->image() : m_output->tempImage();
}

void HealTileAsset::copyToBuf(HealRing& buffer, Sources const& sources, int channel, int y, int xs, int xe)
{
    quint16* out = buffer.nextRow();
    const QSize image = sources.image;
    const int tw = sources.tile.width(), th = sources.tile.height(), pad = sources.pad;
    const int sourceRow = y < -pad ? -pad - y : y;
    const int keyY = std::clamp(sourceRow, 0, std::max(image.height() - 1, 0)) / th * th;
    for (int x = xs; x < xe;) {
        const int keyX = std::clamp(x, 0, std::max(image.width() - 1, 0)) / tw * tw;
        // Beyond the last cell (the right pad) the span runs to the end.
        const int cellEnd = keyX + tw;
        const int end = x < cellEnd ? std::min(xe, cellEnd) : xe;
        const int i = keyY / th - sources.row + 1, j = keyX / tw - sources.column + 1;
        BImage* in = i >= 0 && i < 3 && j >= 0 && j < 3 ? sources.cells[i][j] : nullptr;
        if (!in) {
            std::fill(out + (x - xs), out + (end - xs), quint16(0));
            x = end;
            continue;
        }
        const int row = sourceRow - keyY + pad;
        // Left of the padded area: reflected about column 0.
        for (; x < end && x < keyX - pad; ++x)
            out[x - xs] = *padded(in, channel, -x - keyX + pad, row);
        if (x >= end)
            continue;
        const quint16* from = padded(in, channel, x - keyX + pad, row);
        if (in->nextPixel == 1) {
            std::memcpy(out + (x - xs), from, size_t(end - x) * sizeof(quint16));
        } else {
            for (int i = 0; i < end - x; ++i)
                out[x - xs + i] = from[i * in->nextPixel];
        }
        x = end;
    }
}

void HealTileAsset::runIteration()
{
    if (m_plain)
        return;
    const int pass = m_pass.load();
    if (!m_group.isEmpty()) {
        for (int p = 0; p < HealingRenderer::kPasses; ++p) {
            // Neighbours in the group read the buffer of the pass before.
            for (const AssetPtr<HealTileAsset>& tile : m_group)
                tile->setPass(p);
            for (const AssetPtr<HealTileAsset>& tile : m_group)
                if (!tile->smoothRows(p, 0, INT_MAX, m_abort))
                    return;
        }
        m_finished = true;
        return;
    }
    if (m_tile) {
        // The blend after the last pass is the tile's own work.
        if (pass < HealingRenderer::kPasses && !m_tile->smoothRows(pass, m_firstRow, m_endRow, m_abort))
            return;
        m_finished = true;
        return;
    }
    BImage* image = m_output->image();
    if (pass >= HealingRenderer::kPasses) {
        image->copy(m_output->mainLayerImage());
        // A tile without a mask passes its input through.
        if (m_mask)
            LayerFilter::blendImagesWithAlpha(image, m_output->tempImage(), m_mask.get());
        m_mask.reset();
        m_finished = true;
        return;
    }
    if (m_mask && !smoothRows(pass, m_firstRow, m_endRow, m_abort))
        return;
    m_finished = true;
}

bool HealTileAsset::smoothRows(int pass, int firstRow, int endRow, std::atomic<bool> const& abort)
{
    AssetPtr<TileStack> stack = m_output->stack();
    const PipeSettings& pipe = stack->pipeSettings();
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), pad = pipe.pad;
    const QSize size = stack->steps().stepSizes.value(m_output->step());
    const int columns = (size.width() + tw - 1) / tw;
    const int rows = (size.height() + th - 1) / th;
    const QSize active = m_output->activeSize();
    const int x0 = m_output->x(), y0 = m_output->y();
    // A pass writes the padded tile but for the last two columns and rows of
    // the padded image; outside the mask box it would only write back what
    // is there, since unmasked samples never change.
    const int xEnd = std::min(x0 + active.width() + pad + 2, size.width() + pad);
    const int yEnd = std::min(y0 + active.height() + pad + 2, size.height() + pad);
    const int left = std::max(m_box.left(), 0);
    const int right = std::min({m_box.right() + 1, tw + 2 * pad, xEnd - 2 - (x0 - pad)});
    const int top = std::max({m_box.top(), firstRow, 0});
    const int bottom = std::min({m_box.bottom() + 1, endRow, th + 2 * pad, yEnd - 2 - (y0 - pad)});
    if (left >= right || top >= bottom)
        return true;
    Sources sources;
    sources.column = m_output->column();
    sources.row = m_output->row();
    sources.image = size;
    sources.tile = pipe.tileSize;
    sources.pad = pad;
    AutoUser used;
    for (int i = sources.row - 1; i <= sources.row + 1; ++i)
        for (int j = sources.column - 1; j <= sources.column + 1; ++j) {
            if (i < 0 || j < 0 || i >= rows || j >= columns)
                continue;
            AssetPtr<HealTileAsset> neighbour = m_renderer->tileAtXY(j * tw, i * th);
            if (!neighbour)
                continue;
            used.add(neighbour.get());
            sources.cells[i - sources.row + 1][j - sources.column + 1] =
                neighbour->isPlain() ? neighbour->output()->image() : neighbour->previousBuffer();
        }
    BImage* out = pass % 2 == 1 ? m_output->image() : m_output->tempImage();
    // Samples from two columns left of the first target to two right of the
    // last, in image coordinates.
    const int xs = x0 - pad + left - 2;
    const int xe = x0 - pad + right + 2;
    for (int channel = 0; channel < 3; ++channel) {
        HealRing ring(xe - xs);
        for (int y = y0 - pad + top - 2; y < y0 - pad + top + 2; ++y)
            copyToBuf(ring, sources, channel, y, xs, xe);
        for (int k = top; k < bottom; ++k) {
            if (abort.load())
                return false;
            copyToBuf(ring, sources, channel, y0 - pad + k + 2, xs, xe);
            healRow(ring.row(-2), ring.row(-1), ring.row(0), ring.row(1), ring.row(2),
                    padded(m_mask.get(), 0, left, k), padded(out, channel, left, k), right - left);
        }
    }
    return true;
}
