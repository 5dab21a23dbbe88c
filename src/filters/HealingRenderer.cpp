#include "filters/HealingRenderer.h"

#include "core/base/BError.h"
#include "filters/RegionTaskSupport.h"
#include "image/BImage.h"
#include "pipe/ImagePipeline.h"
#include "pipe/LayerFilter.h"
#include "pipe/PipeSettings.h"
#include "pipe/TileStack.h"
#include "settings/ICloneRegion.h"
#include "settings/ProcessingSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/Allocator.h"

#include <QDebug>

#include <algorithm>
#include <mutex>

namespace {

SettingsLayer* healLayer(ProcessingSettings const* settings)
{
    return settings ? settings->layers.value(Settings::kHealCloneLayerId) : nullptr;
}

bool isHealSpot(SettingsRegion* region)
{
    auto* spot = dynamic_cast<ICloneRegion*>(region);
    return spot && spot->compositionMode() == ICloneRegion::eHeal;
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
        HealingRenderer::forStack(stack)->queueTile(cached->column(), cached->row());
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
    if (cached.get() == &tile)
        return;
    tileImage(tile, pipe)->copy(cached->image());
}

// ---------------------------------------------------------------------------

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

QList<AssetPtr<HealTileAsset>> HealingRenderer::allAssets() const
{
    return m_plainTiles.values() + m_healTiles.values();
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
        for (const AssetPtr<HealTileAsset>& asset : m_healTiles) {
            asset->setPass(m_cycle);
            asset->clearDone();
        }
        m_phase = 1;
    }
    if (m_phase == 1) {
        for (const AssetPtr<HealTileAsset>& asset : m_healTiles)
            asset->waitRedispatch()->unlock();
        m_phase = 2;
    }
    for (const AssetPtr<HealTileAsset>& asset : m_healTiles)
        waitLocked(asset.get());
    ++m_cycle;
    if (m_cycle > kPasses) {
        for (const AssetPtr<HealTileAsset>& asset : allAssets()) {
            AssetPtr<StackTile> tile = asset->output();
            tile->waitList()->lock();
            removeTile(tile->column(), tile->row());
            tile->setRenderedRevision(m_startRevision, 0);
        }
        m_state = 5;
        return;
    }
    for (const AssetPtr<HealTileAsset>& asset : m_healTiles) {
        asset->setPass(m_cycle);
        asset->clearDone();
    }
    m_phase = 1;
}

void HealingRenderer::abortJob()
{
    TMWaitList* own = waitList();
    {
        std::lock_guard<std::mutex> locker(own->mutex());
        for (const AssetPtr<HealTileAsset>& asset : allAssets()) {
            asset->abort();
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
            AssetPtr<StackTile> input = m_stack->tileAt(it.key().first, it.key().second, step() - 1);
            if (!input)
                continue;
            if (!m_uses.contains(input.get()))
                m_uses.add(input.get());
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
    m_healTiles.clear();
    m_plainTiles.clear();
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
    m_finished = true;
}

BImage* HealTileAsset::previousBuffer()
{
    return m_pass.load() % 2 == 0 ? m_output->image() : m_output->tempImage();
}

void HealTileAsset::copyToBuf(HealRing& buffer, Neighbours const& neighbours, int channel, int y, int xs, int xe,
                              QSize tileSize, int pad)
{
    quint16* out = buffer.nextRow();
    const QSize image = m_output->stack()->steps().stepSizes.value(m_output->step());
    const int tw = tileSize.width(), th = tileSize.height();
    const int sourceRow = y < -pad ? -pad - y : y;
    const int keyY = std::clamp(sourceRow, 0, std::max(image.height() - 1, 0)) / th * th;
    for (int x = xs; x < xe;) {
        const int keyX = std::clamp(x, 0, std::max(image.width() - 1, 0)) / tw * tw;
        // Beyond the last cell (the right pad) the span runs to the end.
        const int cellEnd = keyX + tw;
        const int end = x < cellEnd ? std::min(xe, cellEnd) : xe;
        const AssetPtr<HealTileAsset> neighbour = neighbours.value(qMakePair(keyX, keyY));
        BImage* in = !neighbour ? nullptr
                     : neighbour->isPlain() ? neighbour->output()->image()
                                            : neighbour->previousBuffer();
        for (; x < end; ++x) {
            if (!in) {
                out[x - xs] = 0;
                continue;
            }
            // Left of the padded area: reflected about column 0.
            const int column = x < keyX - pad ? -x : x;
            out[x - xs] = *padded(in, channel, column - keyX + pad, sourceRow - keyY + pad);
        }
    }
}

void HealTileAsset::runIteration()
{
    if (m_plain)
        return;
    const int pass = m_pass.load();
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
    if (!m_mask) {
        m_finished = true;
        return;
    }
    AssetPtr<TileStack> stack = m_output->stack();
    const PipeSettings& pipe = stack->pipeSettings();
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), pad = pipe.pad;
    const QSize size = stack->steps().stepSizes.value(m_output->step());
    const int columns = (size.width() + tw - 1) / tw;
    const int rows = (size.height() + th - 1) / th;
    Neighbours neighbours;
    AutoUser used;
    for (int i = m_output->row() - 1; i <= m_output->row() + 1; ++i)
        for (int j = m_output->column() - 1; j <= m_output->column() + 1; ++j) {
            if (i < 0 || j < 0 || i >= rows || j >= columns)
                continue;
            AssetPtr<HealTileAsset> neighbour = m_renderer->tileAtXY(j * tw, i * th);
            if (!neighbour)
                continue;
            neighbours.insert(qMakePair(j * tw, i * th), neighbour);
            used.add(neighbour.get());
        }
    const QSize active = m_output->activeSize();
    const int x0 = m_output->x(), y0 = m_output->y();
    const int xs = std::max(x0 - pad - 2, -pad - 2);
    const int xe = std::min(x0 + active.width() + pad + 2, size.width() + pad);
    const int ys = std::max(y0 - pad - 2, -pad - 2);
    const int ye = std::min(y0 + active.height() + pad + 2, size.height() + pad);
    BImage* out = pass % 2 == 1 ? image : m_output->tempImage();
    const int paddedWidth = tw + 2 * pad;
    const int paddedHeight = th + 2 * pad;
    for (int channel = 0; channel < 3; ++channel) {
        HealRing ring(xe - xs);
        for (int y = ys; y < ys + 4; ++y)
            copyToBuf(ring, neighbours, channel, y, xs, xe, pipe.tileSize, pad);
        for (int l = ys + 4; l < ye && l - ys - 4 < paddedHeight; ++l) {
            if (m_abort.load())
                return;
            copyToBuf(ring, neighbours, channel, l, xs, xe, pipe.tileSize, pad);
            const int k = l - ys - 4;
            const quint16* up2 = ring.row(-2);
            const quint16* up1 = ring.row(-1);
            const quint16* centre = ring.row(0);
            const quint16* down1 = ring.row(1);
            const quint16* down2 = ring.row(2);
            const quint16* mask = padded(m_mask.get(), 0, 0, k);
            quint16* target = padded(out, channel, 0, k);
            for (int m = 0; xs + 2 + m < xe - 2 && m < paddedWidth; ++m) {
                if (mask[m] == 0) {
                    target[m] = centre[m + 2];
                    continue;
                }
                const int c = m + 2;
                const quint32 sum = quint32(up2[c - 2]) + up2[c - 1] + up2[c] + up2[c + 1] + up2[c + 2]
                                    + down2[c - 2] + down2[c - 1] + down2[c] + down2[c + 1] + down2[c + 2]
                                    + up1[c - 2] + up1[c + 2] + centre[c - 2] + centre[c + 2] + down1[c - 2]
                                    + down1[c + 2];
                target[m] = quint16((sum + 8) >> 4);
            }
        }
    }
    m_finished = true;
}
