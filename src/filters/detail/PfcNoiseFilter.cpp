#include "filters/detail/PfcNoiseFilter.h"

#include "filters/base/PlaneSamples.h"
#include "autocorrect/PfcNoiseBinding.h"
#include "core/base/BError.h"
#include "filters/detail/NoiseEngineAsset.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/StackTile.h"
#include "pipe/stages/TileProcessingRect.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The file name the stage's errors carry.
const QString kPfcNoiseSourceFile = QStringLiteral("src/Pipe/PfcNoiseFilter");
constexpr int kMargin = 16;
constexpr int kBlockRows = 32;

[[noreturn]] void failPfcNoise(const char* message, BError::eType type, int line)
{
    throw BError(QString::fromLatin1(message), type, kPfcNoiseSourceFile, line);
}

// The size of the image the stage reads: the preceding step's output.
QSize pfcInputSize(StackTile& tile, int step)
{
    const AssetPtr<TileStack> stack = tile.stack();
    const QVector<QSize>& sizes = stack->steps().stepSizes;
    return step >= 0 && step < sizes.size() ? sizes[step] : stack->size();
}

} // namespace

QString PfcNoiseFilter::name()
{
    return QStringLiteral("AthentechPFCNoise");
}

bool PfcNoiseFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool PfcNoiseFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PfcNoiseFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize PfcNoiseFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

bool PfcNoiseFilter::needsMainLayerCopy()
{
    return true;
}

QRect PfcNoiseFilter::blockRegion(const QRect& tileRect, QSize image)
{
    QRect region = tileRect.adjusted(-kMargin, -kMargin, kMargin, kMargin) & QRect(QPoint(0, 0), image);
    if (region.isEmpty())
        return region;
    // Below the last row the block holds mirrored rows, never its own
    // edge: a whole-image block has the same rows there.
    if (region.bottom() == image.height() - 1)
        region.setBottom(region.bottom() + kMargin);
    const int rounded = (region.height() + kBlockRows - 1) / kBlockRows * kBlockRows;
    region.setHeight(rounded);
    return region;
}

QList<BaseAssetPtr> PfcNoiseFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                  StackTile& tile)
{
    QList<BaseAssetPtr> assets = LayerFilter::prerequisites(settings, pipe, tile);
    const AssetPtr<TileStack> stack = tile.stack();
    assets.append(stack);
    const QRect area(QPoint(tile.x(), tile.y()), tile.activeSize());
    const QRect grown
        = area.adjusted(-kMargin, -kMargin, kMargin, kMargin) & QRect(QPoint(0, 0), pfcInputSize(tile, step() - 1));
    if (!grown.isEmpty())
        for (const AssetPtr<StackTile>& source : stack->tilesIn(grown, step() - 1))
            assets.append(source);
    return assets;
}

bool PfcNoiseFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer* layer)
{
    // Without the noise library the stage is off: failing every tile for
    // it would fail the whole image even for layers that never asked.
    if (!pfcNoiseBinding().library) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            qDebug("PfcNoiseFilter: Athentech PFCNoise library not loaded, noise removal is off");
        return false;
    }
    if (!layer)
        failPfcNoise("Current settings layer is NULL", BError::eNullLayer, 34);
    if (!layer->options)
        failPfcNoise("Current option list is NULL", BError::eNullOptionList, 38);
    bool found = false;
    return layer->options->getBool(FactoryOption::PCNOn, 0, found) && found;
}

void PfcNoiseFilter::runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                              SettingsLayer* layer)
{
    if (!layer || !layer->options)
        failPfcNoise("Option list is NULL", BError::eNullOptionList, 114);
    OptionList* options = layer->options;
    bool found = false;
    if (!options->getBool(FactoryOption::PCNOn, 0, found) || !found)
        return;
    const int storedPreset = options->getInt(FactoryOption::PCNPreset, 0, found);
    const int preset = found ? std::max(storedPreset, 0) : 0;
    const int strength = options->getInt(FactoryOption::PCNStrength, 0, found);
    const int useStrength = found ? strength : 60;
    const int detail = options->getInt(FactoryOption::PCNDetail, 0, found);
    const int useDetail = found ? detail : 10;

    AutoUser user;
    PipeVersion* version = pipe.version;
    const BaseAssetPtr exif = version ? version->exifAsset() : BaseAssetPtr();
    ExifList* exifList = nullptr;
    if (exif) {
        StackTile::waitValid(exif.get(), user);
        exifList = version->exifList();
    } else {
        qDebug("PfcNoiseFilter::runLayer - no exif");
    }
    PFCNParams params;
    QByteArray model;
    setNoiseCameraData(exifList, params, model);
    params.engine = 0;
    PfcNoiseBinding& binding = pfcNoiseBinding();
    binding.prefillParams(&params, preset);
    params.strength = useStrength;
    params.detail = useDetail;

    const AssetPtr<NoiseEngineAsset> engine(version ? version->noiseEngineAsset(&settings, 0, preset, params.engine)
                                                    : BaseAssetPtr());
    if (!engine)
        return;
    StackTile::waitValid(engine.get(), user);

    const QSize image = pfcInputSize(tile, step() - 1);
    const QRect tileRect(QPoint(tile.x(), tile.y()), tile.activeSize());
    const QRect region = blockRegion(tileRect, image);
    if (region.isEmpty())
        return;

    QList<BaseAssetPtr> sources;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        StackTile::waitValid(asset.get(), user);
        if (dynamic_cast<StackTile*>(asset.get()))
            sources.append(asset);
    }
    TileProcessingRect processing(sources, pipe.tileSize, pipe.pad);

    const bool baseLayer = layer->layerId == 0;
    BImage* source = nullptr;
    BImage* destination = nullptr;
    if (baseLayer) {
        BImage* own = tile.image();
        if (!own || !own->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad)) {
            tile.setImage(new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad), true);
            own = tile.image();
        }
        source = destination = own;
    } else {
        source = tile.mainLayerImage();
        destination = tile.tempImage();
    }
    if (!source || !destination)
        failPfcNoise("image is NULL", BError::eNullImage, 236);
    if (!baseLayer) {
        destination->copy(source);
        tile.setNeedsBlending(true);
    }
    if (source->bytesPerChannel != 2) {
        qDebug("PfcNoiseFilter::runLayer - format unsupported");
        failPfcNoise("image format unsupported", BError::eUnsupported, 252);
    }

    PfcNoiseRecord record;
    record.source = source;
    record.destination = destination;
    record.format = PFCN_FORMAT_RGB16;
    record.tiles = &processing;
    record.region = region;
    record.tileRect = tileRect;
    record.imageHeight = image.height();
    std::vector<_PfcNPixel> buffer(size_t(region.width()) * size_t(region.height()), _PfcNPixel{0, 0, 0});
    readTiledBuf(&record, buffer.data());
    engine->removeNoise(&record, &params, reinterpret_cast<unsigned char*>(buffer.data()));
    writeTiledBuf(&record, buffer.data());
}

void PfcNoiseFilter::readTiledBuf(void* record, _PfcNPixel* buffer)
{
    const auto* r = static_cast<const PfcNoiseRecord*>(record);
    const QSize tileSize = r->tiles->tileSize();
    const int last = r->imageHeight - 1;
    _PfcNPixel* row = buffer;
    for (int y = r->region.top(); y <= r->region.bottom(); ++y, row += r->region.width()) {
        // Rows below the image mirror it at its last row.
        const int sy = y <= last ? y : std::max(2 * last - y, 0);
        const int ty = sy % tileSize.height();
        // One run per tile the row crosses.
        for (int x = r->region.left(); x <= r->region.right();) {
            const int runEnd = std::min((x / tileSize.width() + 1) * tileSize.width() - 1, r->region.right());
            const AssetPtr<StackTile> holder = r->tiles->tileAtXY(x, sy);
            BImage* image = holder ? holder->image() : nullptr;
            if (image) {
                const int tx = x % tileSize.width();
                const quint16* red = planeSample(image, 0, tx, ty);
                const quint16* green = planeSample(image, 1, tx, ty);
                const quint16* blue = planeSample(image, 2, tx, ty);
                const int step = image->nextPixel;
                _PfcNPixel* out = row + (x - r->region.left());
                for (int i = 0; i <= runEnd - x; ++i) {
                    out[i].red = red[i * step];
                    out[i].green = green[i * step];
                    out[i].blue = blue[i * step];
                }
            }
            x = runEnd + 1;
        }
    }
}

void PfcNoiseFilter::writeTiledBuf(void* record, _PfcNPixel* buffer)
{
    const auto* r = static_cast<const PfcNoiseRecord*>(record);
    const QSize tileSize = r->tiles->tileSize();
    const QRect area = r->tileRect & r->region;
    BImage* image = r->destination;
    if (area.isEmpty())
        return;
    const int step = image->nextPixel;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const _PfcNPixel* in
            = buffer + size_t(y - r->region.top()) * size_t(r->region.width()) + size_t(area.left() - r->region.left());
        const int tx = area.left() % tileSize.width(), ty = y % tileSize.height();
        quint16* red = planeSample(image, 0, tx, ty);
        quint16* green = planeSample(image, 1, tx, ty);
        quint16* blue = planeSample(image, 2, tx, ty);
        for (int i = 0; i < area.width(); ++i) {
            red[i * step] = in[i].red;
            green[i * step] = in[i].green;
            blue[i * step] = in[i].blue;
        }
    }
}

void registerNoiseStages()
{
    PipeStages::global().add(QStringLiteral("AthentechPFCNoise"), [](bool) { return new PfcNoiseFilter; });
}
