#include "pipe/engine/MipFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"

#include <QRect>

#include <emmintrin.h>

namespace {

bool isOutputFormat(BImage* image, PipeSettings const& pipe)
{
    return image && image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
}

BImage* outputImage(PipeSettings const& pipe)
{
    return new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad);
}

// The sample at padded position (px, py) of plane k, as 16 bits.
inline quint16 sample16(BImage* image, int k, int px, int py)
{
    const quint8* p = image->origin8 + qint64(py - image->padRows) * image->rowBytes
                      + qint64(k) * (image->planar ? image->planeBytes : image->bytesPerChannel)
                      + qint64(px - image->padColumns) * image->bytesPerChannel * image->nextPixel;
    return image->bytesPerChannel == 1 ? quint16(*p << 8) : *reinterpret_cast<const quint16*>(p);
}

inline void store16(BImage* image, int k, int px, int py, quint16 value)
{
    auto* p = reinterpret_cast<quint16*>(image->origin8 + qint64(py - image->padRows) * image->rowBytes
                                         + qint64(k) * image->planeBytes + qint64(px - image->padColumns) * 2);
    *p = value;
}

// The level-0 copy of an 8-bit planar source tile into the 16-bit planar
// output, each sample shifted up by 8 as BImage::copy does, one plane row at
// a time with sixteen samples a step: the general copy goes sample by sample
// and was a tenth of a preview tile's whole pipe. False where the layouts
// are not the plain planar pair (the caller copies then).
bool widenPlanarTile(const BImage* in, BImage* out)
{
    if (!in->planar || !out->planar || in->bytesPerChannel != 1 || out->bytesPerChannel != 2
        || in->numStripes != 1 || out->numStripes != 1 || in->numChannels != out->numChannels
        || (in->numChannels != 1 && in->numChannels != 3) || !in->data8 || !out->data8)
        return false;
    const qint64 columns = out->width + 2 * qint64(out->padColumns);
    const qint64 rows = out->height + 2 * qint64(out->padRows);
    if (in->width + 2 * qint64(in->padColumns) != columns || in->height + 2 * qint64(in->padRows) != rows)
        return false;
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < out->numChannels; ++k)
        for (qint64 row = 0; row < rows; ++row) {
            const quint8* from = in->data8 + k * in->planeBytes + row * in->rowBytes;
            auto* to = reinterpret_cast<quint16*>(out->data8 + k * out->planeBytes + row * out->rowBytes);
            qint64 x = 0;
            for (; x + 16 <= columns; x += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
                // Zero below each sample: the 16-bit lane is the sample << 8.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_unpacklo_epi8(zero, v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x + 8), _mm_unpackhi_epi8(zero, v));
            }
            for (; x < columns; ++x)
                to[x] = quint16(from[x] << 8);
        }
    return true;
}

} // namespace

QString MipFilter::name()
{
    return QStringLiteral("Mip");
}

bool MipFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return runsFor(pipe);
}

bool MipFilter::runsFor(PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eJpegFile || pipe.fileType == PipeSettings::eTiffFile
           || dynamic_cast<SimpleJpegExtraPipeSettings*>(pipe.extraSettings);
}

void MipFilter::widen(BImage* in, BImage* out)
{
    if (!widenPlanarTile(in, out))
        out->copy(in);
}

bool MipFilter::isSlow(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.mip > 0;
}

bool MipFilter::isPixelSource(ProcessingSettings const&, PipeSettings const& pipe)
{
    return pipe.mip > 0;
}

QSize MipFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize in)
{
    return QSize(in.width() >> pipe.mip, in.height() >> pipe.mip);
}

QString MipFilter::sourceStage(PipeSettings const& pipe)
{
    return pipe.fileType != PipeSettings::eJpegFile ? QStringLiteral("TiffSrc") : QStringLiteral("JpegSrc");
}

QList<BaseAssetPtr> MipFilter::prerequisites(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    if (pipe.mip <= 0)
        return QList<BaseAssetPtr>();
    AssetPtr<TileStack> level0(pipe.version ? pipe.version->tileStack(0, pipe.crop) : BaseAssetPtr());
    if (!level0)
        THROW_BERROR(QStringLiteral("Mip: no level-0 tile stack"), BError::eNullStack);
    const int step = level0->pipeline().step(sourceStage(pipe));
    if (step < 0)
        THROW_BERROR(QStringLiteral("Mip: no source stage"), BError::eGeneric);
    const int scale = 1 << pipe.mip;
    const int p = pipe.pad;
    const QRect padded(tile.x() - p, tile.y() - p, pipe.tileSize.width() + 2 * p, pipe.tileSize.height() + 2 * p);
    const QRect mapped(padded.left() * scale, padded.top() * scale, padded.width() * scale,
                       padded.height() * scale);
    QList<BaseAssetPtr> assets{level0};
    for (const AssetPtr<StackTile>& source : level0->tilesIn(mapped, step))
        assets.append(source);
    return assets;
}

void MipFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    if (pipe.mip <= 0) {
        BImage* old = tile.image();
        if (!old || isOutputFormat(old, pipe))
            return;
        BImage* image = outputImage(pipe);
        widen(old, image);
        tile.setImage(image, true);
        delete old;
        return;
    }
    if (!isOutputFormat(tile.image(), pipe)) {
        delete tile.image();
        tile.setImage(outputImage(pipe), true);
    }
    BImage* out = tile.image();
    AutoUser user;
    QList<BaseAssetPtr> prerequisites;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        prerequisites.append(asset);
        StackTile::waitValid(asset.get(), user);
    }
    AssetPtr<TileStack> level0(tile.prerequisite(0));
    AssetPtr<TileStack> own = tile.stack();
    if (!level0 || !own)
        THROW_BERROR(QStringLiteral("Mip: no level-0 tile stack"), BError::eNullStack);
    const int step = level0->pipeline().step(sourceStage(pipe));
    const QSize full = own->steps().stepSizes.value(own->pipeline().step(sourceStage(pipe)));
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const int m = pipe.mip;
    // The source tiles are the ones found valid above (a source step that the
    // level-0 stack does not cache makes a new tile per lookup).
    const TileMapper sources(prerequisites, 0);
    AssetPtr<StackTile> source;
    int sourceColumn = -1, sourceRow = -1;
    for (int v = tile.y() - p; v < tile.y() + th + p; ++v) {
        const int sy = std::min(std::max(v, 0) << m, full.height() - 1);
        for (int u = tile.x() - p; u < tile.x() + tw + p; ++u) {
            const int sx = std::min(std::max(u, 0) << m, full.width() - 1);
            if (sx / tw != sourceColumn || sy / th != sourceRow) {
                sourceColumn = sx / tw;
                sourceRow = sy / th;
                source = sources.tileAt(sourceColumn, sourceRow, step);
                if (!source->image())
                    THROW_BERROR(QStringLiteral("Old tile list"), BError::eOldTileList);
            }
            BImage* in = source->image();
            const int px = u - tile.x() + p, py = v - tile.y() + p;
            for (int k = 0; k < 3; ++k)
                store16(out, k, px, py, sample16(in, k, sx % tw + p, sy % th + p));
        }
    }
}
