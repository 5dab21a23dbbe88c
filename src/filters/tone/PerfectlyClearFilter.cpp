#include "filters/tone/PerfectlyClearFilter.h"

#include "core/base/BError.h"
#include "filters/tone/PerfectlyClearAsset.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/StackTile.h"
#include "pipe/stages/TileProcessingRect.h"
#include "pipe/engine/TileStack.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Errors name the stage's file and the place of each check, as the log
// readers know them.
const QString kFile = QStringLiteral("src/Pipe/PerfectlyClearFilter");

[[noreturn]] void failPerfectlyClear(const char* message, BError::eType type, int line)
{
    throw BError(QString::fromLatin1(message), type, kFile, line);
}

// Row r of plane k of an image, counted from the top-left corner of its
// padded area (`rows` above and `columns` to the left of pixel (0, 0)).
inline unsigned char* paddedRow(BImage* image, int k, int r, int rows, int columns)
{
    return image->origin8 + qint64(r - rows) * image->rowBytes + qint64(k) * image->planeBytes
        - qint64(columns) * image->nextPixel * image->bytesPerChannel;
}

// The three planes go back to their allocator however the call ends.
class PlanesGuard
{
public:
    explicit PlanesGuard(PerfectlyClearImageTransfer& transfer) : m_transfer(transfer) {}
    ~PlanesGuard() { PerfectlyClearFilter::freePlanes(&m_transfer); }
    PlanesGuard(const PlanesGuard&) = delete;
    PlanesGuard& operator=(const PlanesGuard&) = delete;

private:
    PerfectlyClearImageTransfer& m_transfer;
};

} // namespace

QString PerfectlyClearFilter::name()
{
    return QStringLiteral("PerfectlyClear");
}

bool PerfectlyClearFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool PerfectlyClearFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PerfectlyClearFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize PerfectlyClearFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

bool PerfectlyClearFilter::needsMainLayerCopy()
{
    return true;
}

bool PerfectlyClearFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer* layer)
{
    if (!layer)
        failPerfectlyClear("Current settings layer is NULL", BError::eNullLayer, 50);
    if (!layer->options)
        failPerfectlyClear("Current option list is NULL", BError::eNullOptionList, 54);
    bool present = false;
    const bool enabled = layer->options->getBool(FactoryOption::pcenabled, 0, present);
    return present && enabled;
}

QList<BaseAssetPtr> PerfectlyClearFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                        StackTile& tile)
{
    QList<BaseAssetPtr> list = LayerFilter::prerequisites(settings, pipe, tile);
    const AssetPtr<TileStack> stack = tile.stack();
    PipeVersion* version = stack ? stack->version() : nullptr;
    if (version) {
        if (const BaseAssetPtr statistics = version->perfectlyClear(pipe.crop))
            list.append(statistics);
    }
    return list;
}

void PerfectlyClearFilter::runLayer(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile,
                                    SettingsLayer* layer)
{
    if (!layer)
        failPerfectlyClear("Settings layer is NULL", BError::eNullOptionList, 107);
    if (!layer->options)
        failPerfectlyClear("Option list is NULL", BError::eNullOptionList, 111);

    const AssetPtr<TileStack> stack = tile.stack();
    PipeVersion* version = stack ? stack->version() : nullptr;
    const AssetPtr<PerfectlyClearAsset> asset(version ? version->perfectlyClear(pipe.crop) : BaseAssetPtr());
    if (!asset)
        failPerfectlyClear("Perfectly Clear is missing image statistics", BError::eMissingStatistics, 116);
    AutoUser user;
    StackTile::waitValid(asset.get(), user);
    if (!asset->valid())
        failPerfectlyClear("Perfectly Clear failed to collect image statistics", BError::eMissingStatistics, 120);
    if (!asset->statistics())
        return;

    // An adjustment layer starts from the step's input and leaves its
    // result for the blend through the layer's mask.
    const bool base = layer->layerId == 0;
    BImage* source = base ? tile.image() : tile.mainLayerImage();
    BImage* destination = base ? source : tile.tempImage();
    if (!source || !destination)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    if (!base)
        tile.setNeedsBlending(true);

    const PerfectlyClearCalls calls = PerfectlyClearCalls::current();
    PerfectlyClearImageTransfer transfer{0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    PlanesGuard planes(transfer);
    if (copyToPfcImage(&transfer, source, tile.activeSize(), pipe.pad) != 0)
        failPerfectlyClear("Failed to create image for Perfectly Clear", BError::eNullImage, 150);
    void* blob = calls.allocImageBlob(&transfer);
    if (!blob)
        failPerfectlyClear("Failed to create image blob for Perfectly Clear", BError::eNullImage, 158);

    // How the tile's pyramid level relates to the statistics' and to the
    // full image.
    const float statisticsScale = float(std::ldexp(1.0, asset->mip() - pipe.mip));
    const float levelScale = float(std::ldexp(1.0, -pipe.mip));
    PCIMAGEPARAM* statistics = asset->statistics();
    if (!statistics) {
        calls.freeImageBlob(blob);
        failPerfectlyClear("Null Perfectly Clear statistics", BError::eMissingStatistics, 179);
    }
    bool present = false;
    const int tint = PerfectlyClearData::mapTintOption(layer->options->getInt(FactoryOption::pctintmeta, 0, present));
    // One copy, taken under the asset's lock: the GUI thread may replace the
    // parameters while this tile is corrected.
    const PerfectlyClearVariables v = asset->perfectlyClearVariables();
    const QSize active = tile.activeSize();
    PCCallerData_tag caller;
    caller.region = QRect(tile.x(), tile.y(), active.width(), active.height());
    int warnings = 0;
    int result;
    try {
        result = calls.applyImageBlobParam(
            &transfer, blob, statistics, tile.x() - pipe.pad, tile.y() - pipe.pad, statisticsScale, levelScale,
            tint == 0 || tint == 2 ? 1 : 0, tint, v.tintScale, v.vibrancyOn, v.vibrancyLevel, v.autoStrengthOn,
            v.autoStrengthTarget, v.autoStrengthCeiling, &warnings, v.contrastOn, v.contrastDegree,
            CONTRASTMODE(v.contrastMode), v.blackEnhance, BIASCURVE(v.skinToneBias), v.biasScale, v.sharpenOn,
            v.sharpenScale, v.skinToneOn, SKINTONEVERSION(0), v.skinToneScale, v.dcfOn, DCFMODE(v.dcfMode),
            v.diffusion, &perfectlyClearProgress, &caller);
    } catch (...) {
        qDebug("PerfectlyClearFilter::runLayer ApplyImageBlobParam error");
        result = -1;
    }
    calls.freeImageBlob(blob);
    if (result != 0)
        failPerfectlyClear("Failed to apply Perfectly Clear", BError::eGeneric, 216);
    copyFromPfcImage(&transfer, destination);
}

int PerfectlyClearFilter::copyToPfcImage(PERFECTLYCLEARIMAGEBLOB* blob, PCCallerData_tag const& data)
{
    const PerfectlyClearCalls calls = PerfectlyClearCalls::current();
    const QRect region = data.region;
    const int width = region.width(), height = region.height();
    blob->format = 1;
    blob->height = height;
    blob->width = width;
    blob->rowBytes = width * 6;
    blob->data = calls.alloc(size_t(std::max(height, 0)) * size_t(std::max(width, 0)) * 6);
    if (!blob->data) {
        qDebug("Failed to allocate image in copyToPfcImage");
        return -1;
    }
    auto* out = static_cast<quint16*>(blob->data);
    for (int y = region.top(); y <= region.bottom(); ++y) {
        quint16* pixel = out + (qint64(y - region.top()) * width) * 3;
        // The tile is looked up at the start of every row and whenever the
        // pixel leaves its active area.
        for (int x = region.left(); x <= region.right();) {
            const AssetPtr<StackTile> tile = data.tiles ? data.tiles->tileAtXY(x, y) : AssetPtr<StackTile>();
            BImage* image = tile ? tile->image() : nullptr;
            if (!image || x < tile->x()) {
                qDebug("copyToPfcImage: no tile image at %d, %d", x, y);
                calls.dealloc(blob->data);
                blob->data = nullptr;
                return -1;
            }
            const int end = std::min(region.right() + 1, tile->x() + tile->activeSize().width());
            const qint64 step = qint64(image->nextPixel) * image->bytesPerChannel;
            const unsigned char* row = image->origin8 + qint64(y - tile->y()) * image->rowBytes;
            const unsigned char* red = row + qint64(x - tile->x()) * step;
            const unsigned char* green = red + image->planeBytes;
            const unsigned char* blue = green + image->planeBytes;
            for (; x < end; ++x, red += step, green += step, blue += step, pixel += 3) {
                pixel[0] = *reinterpret_cast<const quint16*>(blue);
                pixel[1] = *reinterpret_cast<const quint16*>(green);
                pixel[2] = *reinterpret_cast<const quint16*>(red);
            }
        }
    }
    return 0;
}

int PerfectlyClearFilter::copyToPfcImage(PerfectlyClearImageTransfer* t, BImage* image, QSize const& size, int pad)
{
    const PerfectlyClearCalls calls = PerfectlyClearCalls::current();
    t->left = 0;
    t->width = size.width() + 2 * pad;
    t->height = size.height() + 2 * pad;
    t->rowBytes = 2 * t->width;
    t->bytesPerSample = 2;
    t->flag = 1;
    unsigned char** planes[3] = {&t->red, &t->green, &t->blue};
    const size_t bytes = size_t(t->height) * size_t(t->rowBytes);
    for (int k = 0; k < 3; ++k) {
        if (*planes[k])
            calls.dealloc(*planes[k]);
        *planes[k] = static_cast<unsigned char*>(calls.alloc(bytes));
        if (!*planes[k]) {
            for (int j = 0; j < k; ++j) {
                calls.dealloc(*planes[j]);
                *planes[j] = nullptr;
            }
            qDebug("Memory allocation failed in PerfectlyClear");
            return -1;
        }
    }
    for (int r = 0; r < t->height; ++r)
        for (int k = 0; k < 3; ++k)
            std::memcpy(*planes[k] + qint64(r) * t->rowBytes, paddedRow(image, k, r, pad, pad), size_t(t->rowBytes));
    return 0;
}

void PerfectlyClearFilter::copyFromPfcImage(PerfectlyClearImageTransfer const* t, BImage* image)
{
    unsigned char* const planes[3] = {t->red, t->green, t->blue};
    for (int r = 0; r < t->height; ++r)
        for (int k = 0; k < 3; ++k)
            std::memcpy(paddedRow(image, k, r, image->padRows, image->padColumns), planes[k] + qint64(r) * t->rowBytes,
                        size_t(t->rowBytes));
}

void PerfectlyClearFilter::freePlanes(PerfectlyClearImageTransfer* t)
{
    const PerfectlyClearCalls calls = PerfectlyClearCalls::current();
    for (unsigned char** plane : {&t->red, &t->green, &t->blue}) {
        if (*plane)
            calls.dealloc(*plane);
        *plane = nullptr;
    }
}

void registerCorrectionStages()
{
    PipeStages::global().add(QStringLiteral("PerfectlyClear"), [](bool) { return new PerfectlyClearFilter; });
}
