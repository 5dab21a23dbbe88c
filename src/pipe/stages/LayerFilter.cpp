#include "pipe/stages/LayerFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/threads/AutoUser.h"

#include <emmintrin.h>

namespace {

SettingsLayer* checkedLayer(SettingsLayer* layer)
{
    if (!layer)
        THROW_BERROR(QStringLiteral("Layer is NULL"), BError::eNullLayer);
    return layer;
}

SettingsRegion* checkedRegion(SettingsRegion* region)
{
    if (!region)
        THROW_BERROR(QStringLiteral("Region is NULL"), BError::eNullRegion);
    return region;
}

// The layers above the base that may have masks, in ascending id: none when
// the settings have only the base layer; layers without options or disabled
// are left out; a missing layer throws.
QList<SettingsLayer*> maskedLayers(ProcessingSettings const& settings)
{
    QList<SettingsLayer*> layers;
    if (settings.layers.size() <= 1)
        return layers;
    for (auto it = settings.layers.constBegin(); it != settings.layers.constEnd(); ++it) {
        if (it.key() == 0)
            continue;
        SettingsLayer* layer = checkedLayer(it.value());
        if (layer->options && layer->enabled())
            layers.append(layer);
    }
    return layers;
}

quint16 layerFill(SettingsLayer* layer)
{
    bool ok = false;
    if (!layer->options || !layer->options->contains(FactoryOption::layerOpacity, 0))
        return 65535;
    const double opacity = layer->options->getDouble(FactoryOption::layerOpacity, 0, ok);
    return ok ? quint16(std::min(std::max(opacity, 0.0), 1.0) * 65535.0) : quint16(65535);
}

BImage* newAlpha(const PipeSettings& pipe, quint16 fill)
{
    auto* alpha = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 1, 2, false, pipe.pad);
    alpha->clear(fill, fill, fill);
    return alpha;
}

// The first padded sample of row y (pad rows included) of plane k.
inline quint16* rowOf(BImage const* image, int k, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                      + qint64(k) * (image->planar ? image->planeBytes : 2)
                                      - qint64(image->padColumns) * 2 * image->nextPixel);
}

void checkImages(BImage* image, BImage const* layerResult, BImage const* alpha)
{
    if (!image || !layerResult || !alpha)
        THROW_BERROR(QStringLiteral("NULL image"), BError::eNullImage);
}

// Takes a stack tile of this tile's position at an earlier step, in use, and
// waits for it inside the run.
AssetPtr<StackTile> previousTile(StackTile& tile, AutoUser& user)
{
    AssetPtr<TileStack> stack = tile.stack();
    AssetPtr<StackTile> previous = stack ? stack->tileAt(tile.column(), tile.row(), tile.currentStep() - 1)
                                         : AssetPtr<StackTile>();
    if (!previous)
        THROW_BERROR(QStringLiteral("NULL image"), BError::eNullImage);
    StackTile::waitValid(previous.get(), user);
    return previous;
}

} // namespace

bool LayerFilter::needsMainLayerCopy()
{
    return false;
}

bool LayerFilter::asksLayer(SettingsLayer const* layer)
{
    return !layer || layer->layerPos < 1 || layer->options;
}

bool LayerFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    SettingsLayer* base = settings.layers.value(0);
    if (!base || !base->options)
        return false;
    for (SettingsLayer* layer : settings.layers)
        if (asksLayer(layer) && needsToRunLayer(settings, pipe, layer))
            return true;
    return false;
}

QList<BaseAssetPtr> LayerFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                               StackTile& tile)
{
    if (tile.alphaState() == 0) {
        allocateAlphaImages(settings, pipe, tile);
        tile.setAlphaState(1);
    }
    QList<BaseAssetPtr> assets;
    if (tile.alphaState() == 1)
        addLayerAssets(settings, pipe, tile, assets);
    return QList<BaseAssetPtr>();
}

void LayerFilter::addLayerAssets(ProcessingSettings const& settings, PipeSettings const&, StackTile&,
                                 QList<BaseAssetPtr>&)
{
    if (settings.layers.size() <= 1)
        return;
    for (auto it = settings.layers.constBegin(); it != settings.layers.constEnd(); ++it) {
        if (it.key() == 0)
            continue;
        SettingsLayer* layer = checkedLayer(it.value());
        for (SettingsRegion* region : layer->regions)
            checkedRegion(region);
    }
}

void LayerFilter::allocateAlphaImages(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    for (SettingsLayer* layer : maskedLayers(settings)) {
        const bool invert = layer->invertsRegions();
        const quint16 fill = layerFill(layer);
        if (!invert && layer->regions.isEmpty() && !tile.alphaImage(layer->layerPos))
            tile.setAlphaImage(layer->layerPos, newAlpha(pipe, fill));
        for (SettingsRegion* region : layer->regions) {
            checkedRegion(region);
            const bool affects = invert || region->alphaInTile(tile, layer, pipe);
            if (affects && !tile.alphaImage(layer->layerPos))
                tile.setAlphaImage(layer->layerPos, newAlpha(pipe, invert ? fill : 0));
        }
    }
}

void LayerFilter::renderAlphaImages(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    for (SettingsLayer* layer : maskedLayers(settings)) {
        const bool invert = layer->invertsRegions();
        for (SettingsRegion* region : layer->regionsByPos) {
            checkedRegion(region);
            const QPair<int, int> drawn(layer->layerId, region->regionpos);
            if (!(invert || region->alphaInTile(tile, layer, pipe)) || tile.regionDrawn(drawn))
                continue;
            BImage* alpha = tile.alphaImage(layer->layerPos);
            if (!alpha) {
                // The mask was never made for this tile: allocate again on
                // the next run.
                tile.setAlphaState(0);
                throw TMReturnStatus(TMReturnStatus::Again);
            }
            for (const BaseAssetPtr& asset : region->dependencies(AssetPtr<VersionAsset>()))
                if (asset)
                    tile.inUse().add(asset.get());
            if (!region->renderAlpha(tile, alpha, pipe, invert, layer))
                throw TMReturnStatus(TMReturnStatus::Again);
            tile.inUse().clear();
            tile.addDrawnRegion(drawn);
        }
    }
}

bool LayerFilter::needsOriginalImage(ProcessingSettings const& settings, StackTile const& tile)
{
    if (!needsMainLayerCopy())
        return false;
    for (SettingsLayer* layer : settings.layers) {
        checkedLayer(layer);
        if (layer->layerPos > 0 && tile.alphaImage(layer->layerPos) && layer->enabled())
            return true;
    }
    return false;
}

void LayerFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    BImage* image = tile.image();
    if (!image || !image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad)) {
        delete image;
        tile.setImage(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad), true);
    }
    AutoUser user;
    if (pipe.version) {
        if (Asset* version = pipe.version->asset().get())
            StackTile::waitValid(version, user);
    }
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i)
        StackTile::waitValid(asset.get(), user);
    const int state = tile.alphaState();
    if (state == 0) {
        allocateAlphaImages(settings, pipe, tile);
        tile.setAlphaState(1);
    }
    if (state <= 1) {
        renderAlphaImages(settings, pipe, tile);
        tile.setAlphaState(2);
    }
    const bool large = isLargeRadius(settings, pipe);
    if (needsOriginalImage(settings, tile)) {
        if (large)
            tile.copyIntoMainLayerImage(previousTile(tile, user)->image());
        else
            tile.copyIntoMainLayerImage(tile.image());
    }
    if (large && !needsToRunLayer(settings, pipe, settings.layers.value(0)))
        tile.setImage(previousTile(tile, user)->image(), false);

    for (auto it = settings.layers.constBegin(); it != settings.layers.constEnd(); ++it) {
        SettingsLayer* layer = checkedLayer(it.value());
        if (layer->layerPos >= 1 && !(tile.alphaImage(layer->layerPos) && layer->enabled()))
            continue;
        if (!needsToRunLayer(settings, pipe, layer))
            continue;
        tile.setNeedsBlending(false);
        runLayer(settings, pipe, tile, layer);
        BImage* alpha = tile.alphaImage(layer->layerPos);
        if (layer->layerId != 0 && alpha && tile.needsBlending())
            doAlphaBlending(tile.image(), tile.tempImage(), alpha);
    }
}

void LayerFilter::blendImagesWithAlpha(BImage* image, BImage const* layerResult, BImage const* alpha)
{
    doAlphaBlendingSIMD(image, layerResult, alpha);
}

void LayerFilter::doAlphaBlending(BImage* image, BImage const* layerResult, BImage const* alpha)
{
    checkImages(image, layerResult, alpha);
    const int width = image->width + 2 * image->padColumns;
    for (int y = -image->padRows; y < image->height + image->padRows; ++y) {
        const quint16* a = rowOf(alpha, 0, y);
        for (int k = 0; k < 3; ++k) {
            quint16* out = rowOf(image, k, y);
            const quint16* in = rowOf(layerResult, k, y);
            for (int x = 0; x < width; ++x) {
                const quint32 w = a[x * alpha->nextPixel];
                if (w == 0)
                    continue;
                quint16& p = out[x * image->nextPixel];
                p = quint16((quint32(p) * (65535u - w) + w * quint32(in[x * layerResult->nextPixel])) >> 16);
            }
        }
    }
}

void LayerFilter::doAlphaBlendingSIMD(BImage* image, BImage const* layerResult, BImage const* alpha)
{
    checkImages(image, layerResult, alpha);
    if (image->nextPixel != 1 || layerResult->nextPixel != 1 || alpha->nextPixel != 1) {
        doAlphaBlending(image, layerResult, alpha);
        return;
    }
    const int width = image->width + 2 * image->padColumns;
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i sign = _mm_set1_epi16(short(0x8000));
    for (int y = -image->padRows; y < image->height + image->padRows; ++y) {
        const quint16* a = rowOf(alpha, 0, y);
        for (int k = 0; k < 3; ++k) {
            quint16* out = rowOf(image, k, y);
            const quint16* in = rowOf(layerResult, k, y);
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
                const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
                const __m128i inv = _mm_sub_epi16(ones, w); // 65535 - w
                // Two 32-bit products from 16-bit halves; their sum never
                // exceeds 65535², so the high half plus the carry of the low
                // halves is the result.
                const __m128i hi1 = _mm_mulhi_epu16(p, inv);
                const __m128i lo1 = _mm_mullo_epi16(p, inv);
                const __m128i hi2 = _mm_mulhi_epu16(r, w);
                const __m128i lo2 = _mm_mullo_epi16(r, w);
                const __m128i lo = _mm_add_epi16(lo1, lo2);
                // Carry where lo < lo1 (unsigned): -1 in those lanes.
                const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(lo, sign), _mm_xor_si128(lo1, sign));
                const __m128i blended = _mm_sub_epi16(_mm_add_epi16(hi1, hi2), carry);
                const __m128i keep = _mm_cmpeq_epi16(w, zero);
                const __m128i result = _mm_or_si128(_mm_and_si128(keep, p), _mm_andnot_si128(keep, blended));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
            }
            for (; x < width; ++x) {
                const quint32 w = a[x];
                if (w == 0)
                    continue;
                out[x] = quint16((quint32(out[x]) * (65535u - w) + w * quint32(in[x])) >> 16);
            }
        }
    }
}
