#include "filters/geometry/CropMirrorFilters.h"

#include "filters/base/BaseLayerOptions.h"
#include "filters/base/PlaneSamples.h"
#include "core/base/BError.h"
#include "filters/geometry/GeometryTiles.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileMapper.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QRect>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Waits for every prerequisite of the run (ending it blocked on one that is
// not valid yet) and returns the list.
QList<BaseAssetPtr> waitForPrerequisites(StackTile& tile, AutoUser& user)
{
    QList<BaseAssetPtr> assets;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        assets.append(asset);
        StackTile::waitValid(asset.get(), user);
    }
    return assets;
}

// The main-pipe stack the previous step's tiles are taken from: the
// version's, or the tile's own while the version names none.
AssetPtr<TileStack> sourceStack(PipeSettings const& pipe, StackTile& tile)
{
    AssetPtr<TileStack> stack(pipe.version ? pipe.version->tileStack(pipe.mip, pipe.crop) : BaseAssetPtr());
    if (!stack)
        stack = tile.stack();
    if (!stack)
        THROW_BERROR(QStringLiteral("Geometry stage: no tile stack"), BError::eNullStack);
    return stack;
}

struct CropResult
{
    QRectF rect;
    bool unusable = false; // the options gave an empty or undefined rectangle
};

CropResult computeCrop(ProcessingSettings const& settings, PipeSettings const& pipe, QSize const& in)
{
    CropResult result;
    result.rect = QRectF(0, 0, in.width(), in.height());
    const OptionList* list = baseLayerOptions(settings);
    bool ok = false;
    if (!pipe.crop || !list || !list->getBool(FactoryOption::cropon, 0, ok))
        return result;
    const double scale = std::ldexp(1.0, pipe.mip);
    const double wf = in.width() * scale;
    const double hf = in.height() * scale;
    const int style = list->getInt(FactoryOption::cropstyle, 0, ok);
    const double left = list->getDouble(FactoryOption::cropleft, 0, ok);
    const double top = list->getDouble(FactoryOption::croptop, 0, ok);
    const double cw = list->getDouble(FactoryOption::cropwidth, 0, ok);
    const double ch = list->getDouble(FactoryOption::cropheight, 0, ok);
    double dpi = list->getDouble(FactoryOption::cropdpi, 0, ok);
    if (dpi < 0 && style == 0 && cw != 0 && ch != 0) {
        const double percent = list->getDouble(FactoryOption::croppercent, 0, ok);
        dpi = cw > ch ? percent * wf / cw : percent * hf / ch;
    }
    double w = style == 0 ? cw * dpi : cw;
    double h = style == 0 ? ch * dpi : ch;
    double x, y;
    if (left == -1 && top == -1) {
        x = double(float(wf * 0.5)) - w * 0.5;
        y = double(float(hf * 0.5)) - h * 0.5;
    } else {
        x = left * wf;
        y = top * hf;
    }
    const double k = std::max(w / wf, h / hf);
    if (k > 1) {
        w *= 1 / k;
        h *= 1 / k;
    }
    // A rectangle under one pixel (or not a number) would leave every later
    // stage without an image: the whole input stays.
    if (!(w >= 1 && h >= 1) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y)) {
        result.unusable = true;
        return result;
    }
    if (y < 0)
        y = 0;
    if (y + h >= hf)
        y = hf - h - 1;
    if (x < 0)
        x = 0;
    if (x + w >= wf)
        x = wf - w - 1;
    result.rect = QRectF(qRound(x / scale), qRound(y / scale), qRound(w / scale), qRound(h / scale));
    if (result.rect.width() < 1 || result.rect.height() < 1) {
        result.rect = QRectF(0, 0, in.width(), in.height());
        result.unusable = true;
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- Mirror

QString MirrorFilter::name()
{
    return QStringLiteral("Mirror");
}

bool MirrorFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    const OptionList* list = baseLayerOptions(settings);
    bool ok = false;
    return list && list->contains(FactoryOption::bMirrorOn, 0) && list->getBool(FactoryOption::bMirrorOn, 0, ok);
}

bool MirrorFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool MirrorFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool MirrorFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

QSize MirrorFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

QTransform MirrorFilter::transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in)
{
    if (!needsToRun(settings, pipe))
        return QTransform();
    return QTransform().translate(in.width(), 0).scale(-1, 1);
}

QList<BaseAssetPtr> MirrorFilter::prerequisites(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const int w = geometry::inputSize(tile, step()).width();
    // Output columns x0 - p ... x0 + tw + p - 1 read input columns W - 1 - X.
    const int first = w - 1 - (tile.x() + tw + p - 1);
    const int last = w - 1 - (tile.x() - p);
    AssetPtr<TileStack> stack = sourceStack(pipe, tile);
    QList<BaseAssetPtr> assets;
    for (const AssetPtr<StackTile>& source : stack->tilesIn(QRect(first, tile.y(), last - first + 1, th), step() - 1))
        assets.append(source);
    return assets;
}

void MirrorFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    AutoUser user;
    const QList<BaseAssetPtr> assets = waitForPrerequisites(tile, user);
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const int w = geometry::inputSize(tile, step()).width();
    const int x0 = tile.x();
    const int row = tile.y() / th;
    const int firstOut = std::max(x0 - p, 0);
    const int lastOut = std::min(x0 + tw + p - 1, w - 1);
    BImage* out = geometry::tileImage(pipe, tile);
    if (lastOut < firstOut)
        return;
    const TileMapper sources(assets, pipe.mip);
    // The needed input columns, W - 1 - lastOut ... W - 1 - firstOut, lie in
    // at most three tile columns. Each output row is put together in a row
    // buffer (its samples reversed there, source by source) and copied out
    // upwards in one piece: stores that walk down through an uncached tile,
    // or rows written in parts on separate passes, run far below copy speed.
    const int firstIn = w - 1 - lastOut;
    const int lastIn = w - 1 - firstOut;
    const int firstColumn = firstIn / tw, lastColumn = lastIn / tw;
    QVarLengthArray<BImage*, 4> inputs;
    for (int column = firstColumn; column <= lastColumn; ++column)
        inputs.append(sources.imageAt(column, row, step() - 1));
    const int length = lastOut - firstOut + 1;
    std::vector<quint16> buffer(static_cast<size_t>(length));
    for (int k = 0; k < 3; ++k)
        for (int y = -p; y < th + p; ++y) {
            // buffer[j] is input sample lastIn - j.
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const int from = std::max(firstIn, column * tw);
                const int to = std::min(lastIn, column * tw + tw - 1);
                geometry::reverseSamples(buffer.data() + (lastIn - to),
                                         adjacentPlaneSample(inputs[column - firstColumn], k, from - column * tw, y), to - from + 1);
            }
            std::memcpy(adjacentPlaneSample(out, k, firstOut - x0, y), buffer.data(), size_t(length) * 2);
        }
    // Pad columns outside the image reflect the image.
    const int paddedEnd = x0 + tw + p - 1;
    for (int k = 0; k < 3; ++k)
        for (int y = -p; y < th + p; ++y) {
            if (x0 == 0)
                for (int i = 0; i < p && i < w; ++i)
                    *adjacentPlaneSample(out, k, -1 - i, y) = *adjacentPlaneSample(out, k, i, y);
            for (int i = 0; i < p && w + i <= paddedEnd && w - 1 - i >= 0; ++i)
                *adjacentPlaneSample(out, k, w + i - x0, y) = *adjacentPlaneSample(out, k, w - 1 - i - x0, y);
        }
}

// ---------------------------------------------------------------- Crop

QString CropFilter::name()
{
    return QStringLiteral("Crop");
}

bool CropFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe)
{
    const OptionList* list = baseLayerOptions(settings);
    bool ok = false;
    return pipe.crop && list && list->getBool(FactoryOption::cropon, 0, ok);
}

bool CropFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool CropFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool CropFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

QRectF CropFilter::cropRect(ProcessingSettings const& settings, PipeSettings const& pipe, QSize const& in)
{
    return computeCrop(settings, pipe, in).rect;
}

QSize CropFilter::size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in)
{
    if (!pipe.crop)
        return in;
    const CropResult crop = computeCrop(settings, pipe, in);
    if (crop.unusable)
        qWarning("Crop: the crop options give an empty rectangle; the whole image is kept");
    return QSize(qRound(crop.rect.width()), qRound(crop.rect.height()));
}

QTransform CropFilter::transform(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in)
{
    if (!pipe.crop)
        return QTransform();
    const QRectF rect = cropRect(settings, pipe, in);
    return QTransform::fromTranslate(-rect.x(), -rect.y());
}

QList<BaseAssetPtr> CropFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                              StackTile& tile)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize in = geometry::inputSize(tile, step());
    const QTransform inverse = transform(settings, pipe, in).inverted();
    const QRect padded(tile.x() - p, tile.y() - p, tw + 2 * p, th + 2 * p);
    AssetPtr<TileStack> stack = sourceStack(pipe, tile);
    QList<BaseAssetPtr> assets{stack};
    for (const AssetPtr<StackTile>& source : stack->tilesIn(inverse.mapRect(padded), step() - 1))
        assets.append(source);
    return assets;
}

void CropFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    BImage* out = geometry::tileImage(pipe, tile);
    AutoUser user;
    const QList<BaseAssetPtr> assets = waitForPrerequisites(tile, user);
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize in = geometry::inputSize(tile, step());
    const TileMapper sources(assets, pipe.mip);
    const int lastColumn = (in.width() + tw - 1) / tw - 1;
    const int lastRow = (in.height() + th - 1) / th - 1;
    const QRectF rect = cropRect(settings, pipe, in);
    const int x = int(rect.x()), y = int(rect.y());
    // Positions beyond the input's last pad sample are never read, even when
    // rounding at a reduced level lets the rectangle end past the image.
    const int right = std::min(x + int(rect.width()) - 1, in.width() - 1);
    const int bottom = std::min(y + int(rect.height()) - 1, in.height() - 1);
    const int x0 = tile.x(), y0 = tile.y();
    // Every output row splits into the same runs: samples that come from
    // one source tile column, or zeros outside the input and its pad (up to
    // the pad's start on the left, to the row's end on the right). They are
    // worked out once per tile; a row then only picks its source tile row.
    struct Run
    {
        int ox, length;
        int column; // -1: zeros
        int sx;     // first sample within the source tile
        BImage* image = nullptr;
    };
    QVarLengthArray<Run, 8> runs;
    for (int X = x0 - p; X < x0 + tw + p;) {
        const int sx = X + x;
        if (sx < -p || sx > right + p) {
            const int zeros = sx < -p ? std::min(-p - sx, x0 + tw + p - X) : x0 + tw + p - X;
            runs.append(Run{X - x0, zeros, -1, 0});
            X += zeros;
            continue;
        }
        const int column = std::min(sx / tw, lastColumn);
        const int columnEnd = std::min(column == lastColumn ? right + p : column * tw + tw - 1, right + p);
        const int run = std::min(columnEnd - sx + 1, x0 + tw + p - X);
        runs.append(Run{X - x0, run, column, sx - column * tw});
        X += run;
    }
    // One plane at a time: the copy then reads and writes few streams at
    // once, which keeps the memory prefetchers ahead of it.
    for (int k = 0; k < 3; ++k) {
        int imagesRow = -1;
        for (int Y = y0 - p; Y < y0 + th + p; ++Y) {
            const int sy = Y + y;
            const int oy = Y - y0;
            if (sy < -p || sy > bottom + p) {
                std::memset(adjacentPlaneSample(out, k, -p, oy), 0, size_t(tw + 2 * p) * 2);
                continue;
            }
            const int sourceRow = std::min(sy / th, lastRow);
            if (sourceRow != imagesRow) {
                imagesRow = sourceRow;
                for (Run& run : runs)
                    if (run.column >= 0)
                        run.image = sources.imageAt(run.column, sourceRow, step() - 1);
            }
            const int ty = sy - sourceRow * th;
            for (const Run& run : runs) {
                if (run.column < 0)
                    std::memset(adjacentPlaneSample(out, k, run.ox, oy), 0, size_t(run.length) * 2);
                else
                    std::memcpy(adjacentPlaneSample(out, k, run.ox, oy), adjacentPlaneSample(run.image, k, run.sx, ty), size_t(run.length) * 2);
            }
        }
    }
}
