#include "filters/geometry/PreScalingFilter.h"

#include "filters/base/PlaneSamples.h"
#include "cameras/base/CameraReader.h"
#include "core/base/BError.h"
#include "filters/base/CameraReaderSource.h"
#include "image/BImage.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QRect>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

CameraReader* readerOf(const BaseAssetPtr& asset)
{
    auto* source = dynamic_cast<CameraReaderSource*>(asset.get());
    return source ? source->cameraReader() : nullptr;
}

// The factors, 1 and 1 without a reader.
void factors(PipeSettings const& pipe, double& sx, double& sy)
{
    CameraReader* reader = readerOf(pipe.cameraReader);
    sx = reader ? reader->xScale : 1.0;
    sy = reader ? reader->yScale : 1.0;
}

QTransform mapping(double sx, double sy, QSize in)
{
    const int w = in.width(), h = in.height();
    const double cx = w / 2, cy = h / 2;
    // M(X, Y) = (sx (X - cx) + (sx - 1) w / 2 + cx, likewise for Y).
    return QTransform(sx, 0, 0, sy, cx - sx * cx + (sx - 1) * w / 2.0, cy - sy * cy + (sy - 1) * h / 2.0);
}

QSize prescaledInputSize(StackTile& tile, int step)
{
    AssetPtr<TileStack> own = tile.stack();
    if (!own)
        THROW_BERROR(QStringLiteral("PreScalingFilter: no tile stack"), BError::eNullStack);
    return own->steps().stepSizes.value(step - 1);
}

} // namespace

QString PreScalingFilter::name()
{
    return QStringLiteral("PreScalingFilter");
}

bool PreScalingFilter::validate(PipeSettings const& pipe)
{
    const BaseAssetPtr readerAsset = pipe.cameraReader;
    if (!readerAsset) {
        qDebug("PreScalingFilter::needsToRun() - no camera reader");
        return false;
    }
    {
        AutoUser user;
        if (readerAsset->waitBlock(user) != 0)
            return false;
    }
    CameraReader* reader = readerOf(readerAsset);
    if (!reader)
        return false;
    {
        std::lock_guard<std::recursive_mutex> locker(*readerAsset->requestorLock());
        // A reader whose camera was matched, or whose maker data was parsed
        // already (its type may stay 0 or -1), is not parsed again: parsing
        // rewrites the reader while other workers read it.
        if (reader->cameraType > 0 || reader->exifSetupDone)
            return true;
    }
    const BaseAssetPtr exif = pipe.version ? pipe.version->exifAsset() : BaseAssetPtr();
    if (!exif) {
        qDebug("PreScalingFilter::needsToRun() - no exif");
        return false;
    }
    AutoUser user;
    if (exif->waitBlock(user) != 0)
        return false;
    std::lock_guard<std::recursive_mutex> locker(*readerAsset->requestorLock());
    if (reader->cameraType <= 0 && !reader->exifSetupDone) {
        pipe.version->parseMakerAndSetupFromExif();
        reader->exifSetupDone = true;
    }
    return true;
}

void PreScalingFilter::validateCameraReader(PipeSettings const& pipe)
{
    validate(pipe);
}

bool PreScalingFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    if (!validate(pipe))
        return false;
    double sx, sy;
    factors(pipe, sx, sy);
    return !(sx == 1.0 && sy == 1.0);
}

bool PreScalingFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool PreScalingFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

QSize PreScalingFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize in)
{
    double sx, sy;
    factors(pipe, sx, sy);
    return QSize(qRound(sx * in.width()), qRound(sy * in.height()));
}

QTransform PreScalingFilter::transform(ProcessingSettings const&, PipeSettings const&, QSize)
{
    return QTransform();
}

QTransform PreScalingFilter::createTransform(ProcessingSettings const&, PipeSettings const& pipe, QSize const& in)
{
    validateCameraReader(pipe);
    double sx, sy;
    factors(pipe, sx, sy);
    return mapping(sx, sy, in);
}

QList<BaseAssetPtr> PreScalingFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                    StackTile& tile)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize in = prescaledInputSize(tile, step());
    const QTransform inverse = createTransform(settings, pipe, in).inverted();
    const QRectF bordered(tile.x() - p, tile.y() - p, tw + 2 * p, th + 2 * p);
    const QRect source = inverse.mapRect(bordered).toAlignedRect().adjusted(-2, -2, 2, 2);
    AssetPtr<TileStack> own = tile.stack();
    QList<BaseAssetPtr> assets;
    for (const AssetPtr<StackTile>& t : own->tilesIn(source, step() - 1))
        assets.append(t);
    return assets;
}

void PreScalingFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    BImage* out = tile.image();
    if (!out || !out->isFormat(1, tw, th, 3, 2, true, p)) {
        out = new BImage(1, tw, th, 3, 2, true, p);
        BImage* old = tile.image();
        tile.setImage(out, true);
        delete old;
    }
    AutoUser user;
    QList<BaseAssetPtr> assets;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        assets.append(asset);
        StackTile::waitValid(asset.get(), user);
    }
    const QSize in = prescaledInputSize(tile, step());
    const int w = in.width(), h = in.height();
    const QTransform inverse = createTransform(settings, pipe, in).inverted();
    const TileMapper sources(assets, pipe.mip);
    BImage* source = nullptr;
    int column = -1, row = -1;
    // Without rotation or shear the source column depends on the output
    // column only and the source row on the output row: both are mapped
    // once per tile, by the same transform, to the same values.
    const bool separable = inverse.type() <= QTransform::TxScale;
    std::vector<double> us, vs;
    if (separable) {
        for (int i = 0; i < tw + 2 * p; ++i)
            us.push_back(inverse.map(QPointF(tile.x() - p + i, tile.y() - p)).x());
        for (int j = 0; j < th + 2 * p; ++j)
            vs.push_back(inverse.map(QPointF(tile.x() - p, tile.y() - p + j)).y());
    }
    for (int j = 0; j < th + 2 * p; ++j)
        for (int i = 0; i < tw + 2 * p; ++i) {
            const QPointF uv = separable ? QPointF(us[size_t(i)], vs[size_t(j)])
                                         : inverse.map(QPointF(tile.x() - p + i, tile.y() - p + j));
            const double u = uv.x(), v = uv.y();
            const int U = int(u), V = int(v);
            quint16 value[3] = {32767, 32767, 32767};
            if (U >= 0 && V >= 0 && U < w && V < h) {
                if (U / tw != column || V / th != row) {
                    column = U / tw;
                    row = V / th;
                    source = sources.imageAt(column, row, step() - 1);
                }
                const double fx = u - U, fy = v - V;
                const int x = U - column * tw, y = V - row * th;
                for (int k = 0; k < 3; ++k) {
                    const double p00 = *adjacentPlaneSample(source, k, x, y), p10 = *adjacentPlaneSample(source, k, x + 1, y);
                    const double p01 = *adjacentPlaneSample(source, k, x, y + 1), p11 = *adjacentPlaneSample(source, k, x + 1, y + 1);
                    value[k] = quint16((p00 * (1 - fx) + p10 * fx) * (1 - fy) + (p01 * (1 - fx) + p11 * fx) * fy);
                }
            }
            for (int k = 0; k < 3; ++k)
                *adjacentPlaneSample(out, k, i - p, j - p) = value[k];
        }
}
