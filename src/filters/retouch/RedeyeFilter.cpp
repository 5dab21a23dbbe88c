#include "filters/retouch/RedeyeFilter.h"

#include "filters/base/PlaneSamples.h"
#include "color/ColorMath.h"
#include "core/base/BError.h"
#include "primitives/CExtent3D.h"
#include "primitives/CKMeans.h"
#include "primitives/CMask08.h"
#include "filters/geometry/CropMirrorFilters.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

OptionList* redeyeBaseOptions(ProcessingSettings const& settings)
{
    SettingsLayer* base = settings.layers.value(0);
    return base ? base->options : nullptr;
}

QString text(OptionList* options, int id)
{
    bool ok = false;
    return options->contains(id, 0) ? options->getString(id, 0, ok).toQString() : QString();
}

Allocator* rendererAllocator()
{
    Allocator* allocator = MemoryManager::instance()->getAllocatorByName(QStringLiteral("UncompressedRawData"));
    return allocator ? allocator : Asset::s_allocator;
}

constexpr float kUnit = float(1.0 / 65535.0);

} // namespace

// ---------------------------------------------------------------------------

RedeyeRenderer::RedeyeRenderer(AssetPtr<TileStack> const& stack)
    : Renderer(stack, stack ? stack->pipeline().step(QStringLiteral("RedeyeBuf")) : 0, rendererAllocator())
{
}

RedeyeRenderer::~RedeyeRenderer() = default;

void RedeyeRenderer::queueTile(int, int) {}

void RedeyeRenderer::invalidate()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_rects.clear();
    m_rectsRead = false;
    m_corrected.clear();
    m_state.store(eNew);
}

QList<RedeyeRect> RedeyeRenderer::spots()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_rects;
}

void RedeyeRenderer::getRedeyeRectList(ProcessingSettings const& settings)
{
    OptionList* options = redeyeBaseOptions(settings);
    if (!options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    AssetPtr<TileStack> owner = stack();
    if (!owner)
        return;
    const QSize size = owner->steps().stepSizes.value(step());
    // The crop of the version: its aspect tells whether the image here is
    // the cropped one, for which the tools keep a list of their own; an
    // image of another aspect is the straightened canvas uncropped (the
    // crop tool shows it so).
    QString list;
    const int cropStep = owner->pipeline().step(QStringLiteral("Crop"));
    if (cropStep > 0 && size.height() > 0) {
        const PipeSettings& pipe = owner->pipeSettings();
        PipeSettings cropped(pipe.mip, true, pipe.version, nullptr);
        const QRectF crop = CropFilter::cropRect(settings, cropped, owner->steps().stepSizes.value(cropStep - 1));
        if (crop.height() > 0
            && std::abs(float(crop.width()) / float(crop.height()) - float(size.width()) / float(size.height()))
                   < 0.01f)
            list = text(options, FactoryOption::redeyeTrackCrop);
    }
    if (list.isEmpty())
        list = text(options, FactoryOption::redeyeTrackStra);
    if (list.isEmpty())
        list = text(options, FactoryOption::redeyeTrack);
    m_rects.clear();
    RedeyeTrackTrans(list, size).transToRedeyeRect(m_rects);
    m_rectsRead = true;
}

void RedeyeRenderer::getRedeyeTileList(ProcessingSettings const& settings, QList<AssetPtr<StackTile>>& tiles)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    if (!m_rectsRead)
        getRedeyeRectList(settings);
    AssetPtr<TileStack> owner = stack();
    if (!owner)
        return;
    for (const RedeyeRect& spot : m_rects)
        for (const AssetPtr<StackTile>& tile : owner->tilesIn(spot.rect, step())) {
            bool listed = false;
            for (const AssetPtr<StackTile>& other : tiles)
                listed = listed || other.get() == tile.get();
            if (!listed)
                tiles.append(tile);
        }
}

void RedeyeRenderer::getRedeyeTileList(ProcessingSettings const& settings, QList<BaseAssetPtr>& tiles)
{
    QList<AssetPtr<StackTile>> found;
    getRedeyeTileList(settings, found);
    for (const AssetPtr<StackTile>& tile : found)
        tiles.append(tile);
}

TMReturnStatus RedeyeRenderer::run()
{
    // Woken by a tile that failed: waiting on it again would queue it again,
    // fail again and wake this run again, without end. The failure goes to
    // the requestors instead; a later request starts over. A tile that was
    // only abandoned or overtaken is asked again.
    if (const int failed = blockedOn() ? lastWaitError() : 0; failed != 0 && !StackTile::withdrawn(failed)) {
        m_state.store(eNew);
        qWarning() << "RedeyeRenderer::run: a tile to correct failed with" << failed;
        TMWaitList* own = waitList();
        own->lock();
        own->setError(failed);
        return TMReturnStatus(TMReturnStatus::Done, own);
    }
    if (m_state.load() == eNew)
        m_state.store(eWaiting);
    if (m_state.load() == eWaiting) {
        AssetPtr<TileStack> owner = stack();
        QList<AssetPtr<StackTile>> tiles;
        if (owner && owner->version()) {
            ProcessingSettings* settings = owner->version()->processingSettingsAcquire();
            if (settings) {
                std::unique_ptr<ProcessingSettings> copy(new ProcessingSettings(settings));
                owner->version()->processingSettingsRelease(settings);
                getRedeyeTileList(*copy, tiles);
            }
        }
        AutoUser user;
        for (const AssetPtr<StackTile>& tile : tiles)
            StackTile::waitValid(tile.get(), user);
        m_state.store(eCorrecting);
    }
    if (m_state.load() == eCorrecting)
        correctAll();
    TMWaitList* own = waitList();
    own->lock();
    own->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

void RedeyeRenderer::correctAll()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    AssetPtr<TileStack> owner = stack();
    if (owner) {
        // Every tile first: a run that has to wait changes nothing, so the
        // spots are corrected exactly once when it runs again.
        AutoUser user;
        for (const RedeyeRect& spot : m_rects)
            for (const AssetPtr<StackTile>& tile : owner->tilesIn(spot.rect, step()))
                StackTile::waitValid(tile.get(), user);
        m_corrected.clear();
        for (const RedeyeRect& spot : m_rects) {
            QList<AssetPtr<StackTile>> tiles = owner->tilesIn(spot.rect, step());
            removeRedeye(spot.rect, tiles);
        }
    }
    m_state.store(eDone);
}

BImage* RedeyeRenderer::workImage(StackTile& tile)
{
    const QPair<int, int> key(tile.x(), tile.y());
    std::shared_ptr<BImage>& copy = m_corrected[key];
    if (!copy) {
        BImage* source = tile.image();
        if (!source)
            THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
        copy.reset(BImage::createCopy(source));
    }
    return copy.get();
}

std::shared_ptr<BImage> RedeyeRenderer::correctedImage(int x, int y)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_corrected.value(qMakePair(x, y));
}

void RedeyeRenderer::removeRedeye(QRect rect, QList<AssetPtr<StackTile>>& tiles)
{
    CMask08 mask(rect.width() + 1, rect.height() + 1, 0, rect.left(), rect.top());
    buildMask(mask, tiles, rect);
    visitArea(tiles, rect, [&](quint16* const samples[3], int x, int y) {
        const int m = mask(x - rect.left(), y - rect.top());
        if (m == 0)
            return;
        double rgb[3];
        for (int k = 0; k < 3; ++k)
            rgb[k] = double(*samples[k] * kUnit);
        removeRedEyeColor(rgb[0], rgb[1], rgb[2], m / 255.0);
        for (int k = 0; k < 3; ++k)
            *samples[k] = quint16(std::clamp(rgb[k] * 65535.0, 0.0, 65535.0));
    });
}

void RedeyeRenderer::visitArea(QList<AssetPtr<StackTile>>& tiles, QRect area,
                               const std::function<void(quint16* const samples[3], int x, int y)>& visit)
{
    AssetPtr<TileStack> owner = stack();
    const int pad = owner->pipeSettings().pad;
    const QSize tileSize = owner->pipeSettings().tileSize;
    for (const AssetPtr<StackTile>& tile : tiles) {
        BImage* image = workImage(*tile);
        for (int row = -pad; row < tileSize.height() + pad; ++row)
            for (int column = -pad; column < tileSize.width() + pad; ++column) {
                const int x = tile->x() + column, y = tile->y() + row;
                if (!area.contains(x, y))
                    continue;
                quint16* const samples[3] = {planeSample(image, 0, column, row), planeSample(image, 1, column, row),
                                             planeSample(image, 2, column, row)};
                visit(samples, x, y);
            }
    }
}

void RedeyeRenderer::buildMask(CMask08& mask, QList<AssetPtr<StackTile>>& tiles, QRect rect)
{
    const int n = mask.getXSize();
    const int left = mask.xMaskToImage(0), top = mask.yMaskToImage(0);
    CMask08 lightness(n, mask.getYSize(), 0, left, top);
    CMask08 aMask(n, mask.getYSize(), 0, left, top);
    CMask08 bMask(n, mask.getYSize(), 0, left, top);
    // The mask reaches one past the square: filled from the image too, so
    // no black edge stretches the clustering's range.
    visitArea(tiles, rect.adjusted(0, 0, 1, 1), [&](quint16* const samples[3], int x, int y) {
        double L, a, b;
        RGBDtoLab(double(*samples[0] * kUnit), double(*samples[1] * kUnit), double(*samples[2] * kUnit), L, a, b);
        EncodeLab(L, a, b, lightness(x - left, y - top), aMask(x - left, y - top), bMask(x - left, y - top), false);
    });
    for (int i = 0; i < 2; ++i) {
        aMask.blur(2);
        bMask.blur(2);
    }
    auto lab = [&](int x, int y, double* v) { DecodeLab(lightness(x, y), aMask(x, y), bMask(x, y), v[0], v[1], v[2], false); };

    CKMeans means(n * n, 5, 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v[3];
            lab(x, y, v);
            means.addNewVector(v);
        }
    means.runKMeans(0.001);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            mask(x, y) = static_cast<unsigned char>(std::max(0, means.getMeanID(y * n + x)));

    int target = -1;
    double best = -1e20;
    for (int y = n / 2 - 3; y <= n / 2 + 3; ++y)
        for (int x = n / 2 - 3; x <= n / 2 + 3; ++x) {
            double v[3], r, g, b;
            lab(x, y, v);
            LabtoRGBL(v[0], v[1], v[2], r, g, b);
            const double spread = std::max({r, g, b}) - std::min({r, g, b});
            if (spread > best) {
                best = spread;
                target = mask(x, y);
            }
        }
    int seedX = n / 2, seedY = n / 2;
    int nearest = 10000;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int d = (x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2);
            if (mask(x, y) == target && d < nearest) {
                nearest = d;
                seedX = x;
                seedY = y;
            }
        }
    mask.seed(seedX, seedY, 255, 0);

    CExtent3D extent;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (mask(x, y)) {
                double v[3];
                lab(x, y, v);
                extent.AddNewPoint(v[0], v[1], v[2]);
            }
    mask.dilate();
    mask.dilate();
    mask.removeHoles(255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v[3];
            lab(x, y, v);
            const double d = extent.MeasureDistance(v[0], v[1], v[2]);
            const double weight = std::clamp((10.0 - d) / 10.0, 0.0, 1.0);
            mask(x, y) = std::min(mask(x, y), CastReal64toFF(weight));
        }
    CMask08 connected(mask);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            connected(x, y) = mask(x, y) ? 128 : 0;
    connected.seed(seedX, seedY, 255, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (!connected(x, y))
                mask(x, y) = 0;
    mask.removeHoles(255);
    attenuateMask(mask, n / 2 - 1, n / 2, mask.getYSize() / 2, true);
    mask.blur(2);
}

void RedeyeRenderer::removeRedEyeColor(double& r, double& g, double& b, double weight)
{
    double lr, lg, lb;
    RGBDtoRGBL(r, g, b, lr, lg, lb);
    const double L = RGBLGetL(lr, lg, lb);
    const double chroma = RGBLGetC(lr, lg, lb);
    const double f = std::clamp(1.0 - 0.01 * chroma, 0.0, 1.0);
    const double w = std::clamp(weight, 0.0, 1.0);
    const double reduced = L * f;
    r = LtoD((reduced - lr) * w + lr);
    g = LtoD((reduced - lg) * w + lg);
    b = LtoD((reduced - lb) * w + lb);
}

void RedeyeRenderer::attenuateMask(CMask08& mask, int radius, int cx, int cy, bool smooth)
{
    const int k = mask.getXSize();
    const int h = k / 2;
    const double scale = h > 0 ? double(radius) / h : 0.0;
    const double outer = h > 0 ? h * scale : double(radius);
    const double inner = h > 0 ? h * 0.5 * scale : radius * 0.5;
    for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
            const double dist = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
            double t;
            if (smooth)
                t = std::abs(outer - inner) > 1e-10 ? std::clamp((outer - dist) / (outer - inner), 0.0, 1.0) : 0.5;
            else
                t = dist <= radius ? 1.0 : 0.0;
            mask(x, y) = std::min(mask(x, y), CastReal64toFF(t));
        }
}

// ---------------------------------------------------------------------------

RedeyeFilter::~RedeyeFilter() = default;

QString RedeyeFilter::name()
{
    return QStringLiteral("Redeye");
}

bool RedeyeFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    OptionList* options = redeyeBaseOptions(settings);
    if (!options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    bool ok = false;
    const bool enabled = !options->contains(FactoryOption::redeyeEnable, 0)
                         || options->getBool(FactoryOption::redeyeEnable, 0, ok);
    return enabled && !text(options, FactoryOption::redeyeTrack).isEmpty();
}

bool RedeyeFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool RedeyeFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize RedeyeFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

QList<BaseAssetPtr> RedeyeFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const&,
                                                StackTile& tile)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(QStringLiteral("Tile stack is NULL"), BError::eNullStack);
    AssetPtr<RedeyeRenderer> renderer;
    {
        std::lock_guard<std::mutex> locker(stack->waitList()->mutex());
        renderer = AssetPtr<RedeyeRenderer>(stack->childAsset(QStringLiteral("RedeyeRenderer")));
        if (!renderer) {
            stack->addChildAsset(QStringLiteral("RedeyeRenderer"), BaseAssetPtr(new RedeyeRenderer(stack)));
            renderer = AssetPtr<RedeyeRenderer>(stack->childAsset(QStringLiteral("RedeyeRenderer")));
        }
    }
    QList<BaseAssetPtr> assets{renderer};
    renderer->getRedeyeTileList(settings, assets);
    return assets;
}

void RedeyeFilter::run(ProcessingSettings const&, PipeSettings const&, StackTile& tile)
{
    AutoUser user;
    AssetPtr<RedeyeRenderer> renderer;
    bool underSpot = false;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        StackTile::waitValid(asset.get(), user);
        if (i == 0)
            renderer = AssetPtr<RedeyeRenderer>(asset);
        else if (auto* source = dynamic_cast<StackTile*>(asset.get()))
            underSpot = underSpot || (source->x() == tile.x() && source->y() == tile.y());
    }
    if (!renderer || !underSpot)
        return;
    // The renderer keeps the corrected tiles until the settings change, so
    // a tile rendered again (after a purge) finds them still corrected.
    const std::shared_ptr<BImage> corrected = renderer->correctedImage(tile.x(), tile.y());
    if (corrected)
        tile.setImage(corrected.get(), false);
}
