#include "filters/USMFilter.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileMapper.h"
#include "pipe/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/AutoUser.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

OptionList* baseOptions(ProcessingSettings const& settings)
{
    SettingsLayer* base = settings.layerByID(0);
    return base ? base->options : nullptr;
}

inline const quint16* sampleRow(BImage const* image, int k, int y)
{
    return reinterpret_cast<const quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                            + qint64(k) * image->planeBytes);
}

// 0.2126 R + 0.7152 G + 0.0722 B in units of 1/256, the weights in
// 1/65536 (summing to 65536), rounded.
inline qint64 lumaUnits(quint32 r, quint32 g, quint32 b)
{
    return qint64((r * 13933u + g * 46871u + b * 4732u + 128u) >> 8);
}

inline quint16 toSample(double v)
{
    if (!(v > 0.0))
        return 0;
    return v > 65535.0 ? quint16(65535) : quint16(v);
}

} // namespace

QString USMFilter::name()
{
    return QStringLiteral("USM");
}

bool USMFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    OptionList* options = baseOptions(settings);
    if (!options)
        return false;
    bool ok = false;
    return options->getBool(FactoryOption::lc_enabled, 0, ok);
}

bool USMFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool USMFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

int USMFilter::radiusFor(int r0, int width)
{
    const qint64 r = ((qint64(r0) * width) >> 10) + 2;
    return int(std::clamp<qint64>(r & ~qint64(3), 0, kMaxRadius));
}

int USMFilter::reflect(int v, int size)
{
    if (v < 0)
        return std::min(-v, size - 1);
    if (v >= size)
        return std::max(2 * size - v - 1, 0);
    return v;
}

QSize USMFilter::inputSize(StackTile& tile) const
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack || step() <= 0)
        return QSize();
    return stack->steps().stepSizes.value(step() - 1);
}

int USMFilter::blurRadius(OptionList* options, PipeSettings const&, StackTile& tile)
{
    int r0 = 50;
    if (options) {
        bool ok = false;
        r0 = options->getInt(FactoryOption::lc_radius, 0, ok);
    }
    return radiusFor(r0, inputSize(tile).width());
}

void USMFilter::tent(const qint64* in, qint64* out, int count, int r)
{
    qint64 sum = 0;
    for (int j = -r; j <= r; ++j)
        sum += qint64(r + 1 - std::abs(j)) * in[r + j];
    qint64 delta = 0;
    for (int i = r + 1; i <= 2 * r + 1 && count > 1; ++i)
        delta += in[i];
    for (int i = 0; i <= r && count > 1; ++i)
        delta -= in[i];
    for (int k = 0; k < count; ++k) {
        out[k] = sum;
        if (k + 1 < count) {
            sum += delta;
            if (k + 2 < count)
                delta += in[k] + in[k + 2 * r + 2] - 2 * in[k + r + 1];
        }
    }
}

QList<BaseAssetPtr> USMFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                             StackTile& tile)
{
    QList<BaseAssetPtr> assets;
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return assets;
    assets.append(stack);
    const QSize in = inputSize(tile);
    const int r = blurRadius(baseOptions(settings), pipe, tile);
    const int m = r + 3 * pipe.pad;
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height();
    auto edges = [](int low, int high, int size) {
        if (reflect(high, size) < low)
            low = reflect(high, size);
        if (reflect(low, size) > high)
            high = reflect(low, size);
        return std::make_pair(low, high);
    };
    const auto columns = edges(tile.x() - m, tile.x() + tw + m - 1, in.width());
    const auto rows = edges(tile.y() - m, tile.y() + th + m - 1, in.height());
    const QRect area(QPoint(columns.first, rows.first), QPoint(columns.second, rows.second));
    for (const AssetPtr<StackTile>& source : stack->tilesIn(area, step() - 1))
        assets.append(source);
    return assets;
}

void USMFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), pad = pipe.pad;
    BImage* out = tile.image();
    if (!out || !out->isFormat(1, tw, th, 3, 2, true, pad)) {
        out = new BImage(1, tw, th, 3, 2, true, pad);
        tile.setImage(out, true);
    }
    AutoUser user;
    QList<BaseAssetPtr> assets;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        assets.append(asset);
        StackTile::waitValid(asset.get(), user);
    }
    const TileMapper sources(assets, pipe.mip);
    OptionList* options = baseOptions(settings);
    const int r = blurRadius(options, pipe, tile);
    double strength = 0.15;
    if (options) {
        bool ok = false;
        strength = options->getInt(FactoryOption::lc_strength, 0, ok) * 0.003;
    }
    const int prev = step() - 1;
    render([&sources, prev](int column, int row) { return sources.imageAt(column, row, prev); }, inputSize(tile),
           QPoint(tile.x(), tile.y()), r, strength, out);
}

void USMFilter::render(const std::function<BImage*(int, int)>& source, QSize in, QPoint origin, int r,
                       double strength, BImage* out)
{
    const int w = in.width(), h = in.height();
    if (w <= 0 || h <= 0)
        return;
    const int tw = out->width, th = out->height, pad = out->padColumns;
    const int n = tw + 2 * pad;         // outputs per row
    const int samples = n + 2 * r + 1;  // luminance samples per source row
    const int sourceRows = th + 2 * pad + 2 * r;
    const int x0 = origin.x(), y0 = origin.y();

    // Where each sample of a source row comes from: tile column and the
    // column inside it.
    std::vector<int> sampleColumn(static_cast<size_t>(samples)), sampleOffset(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const int sx = reflect(x0 - pad - r + i, w);
        sampleColumn[size_t(i)] = sx / tw;
        sampleOffset[size_t(i)] = sx % tw;
    }
    const int firstColumn = *std::min_element(sampleColumn.begin(), sampleColumn.end());
    const int lastColumn = *std::max_element(sampleColumn.begin(), sampleColumn.end());
    // The three plane rows of each tile column the source row passes.
    std::vector<const quint16*> planes(static_cast<size_t>(lastColumn - firstColumn + 1) * 3);

    // Horizontal pass: tent sums of luminance in 1/256 units, exact.
    std::vector<qint64> luma(static_cast<size_t>(samples));
    // Every entry is written by the horizontal pass: no need to clear it.
    std::unique_ptr<qint64[]> horizontal(new qint64[size_t(sourceRows) * size_t(n)]);
    for (int i = 0; i < sourceRows; ++i) {
        const int sy = reflect(y0 - pad - r + i, h);
        const int tileRow = sy / th, yIn = sy % th;
        std::fill(planes.begin(), planes.end(), nullptr);
        for (int j = 0; j < samples; ++j) {
            const quint16** row = planes.data() + size_t(sampleColumn[size_t(j)] - firstColumn) * 3;
            if (!row[0]) {
                BImage* image = source(sampleColumn[size_t(j)], tileRow);
                for (int k = 0; k < 3; ++k)
                    row[k] = sampleRow(image, k, yIn);
            }
            const int xIn = sampleOffset[size_t(j)];
            luma[size_t(j)] = lumaUnits(row[0][xIn], row[1][xIn], row[2][xIn]);
        }
        tent(luma.data(), horizontal.get() + size_t(i) * size_t(n), n, r);
    }

    // Vertical pass down every column at once, then the gain.
    const double scale = 1.0 / (double(r + 1) * double(r + 1) * double(r + 1) * double(r + 1) * 256.0);
    std::vector<qint64> sum(static_cast<size_t>(n), 0), delta(static_cast<size_t>(n), 0);
    auto hAt = [&](int row, int c) { return horizontal[size_t(row) * size_t(n) + size_t(c)]; };
    const int outRows = th + 2 * pad;
    for (int c = 0; c < n; ++c) {
        for (int j = -r; j <= r; ++j)
            sum[size_t(c)] += qint64(r + 1 - std::abs(j)) * hAt(r + j, c);
        if (outRows > 1) {
            for (int i = r + 1; i <= 2 * r + 1; ++i)
                delta[size_t(c)] += hAt(i, c);
            for (int i = 0; i <= r; ++i)
                delta[size_t(c)] -= hAt(i, c);
        }
    }
    BImage* own = source(x0 / tw, y0 / th);
    for (int k = 0; k < outRows; ++k) {
        const int y = k - pad;
        const quint16* src[3] = {sampleRow(own, 0, y) - pad, sampleRow(own, 1, y) - pad, sampleRow(own, 2, y) - pad};
        quint16* dst[3] = {const_cast<quint16*>(sampleRow(out, 0, y)) - pad,
                           const_cast<quint16*>(sampleRow(out, 1, y)) - pad,
                           const_cast<quint16*>(sampleRow(out, 2, y)) - pad};
        for (int c = 0; c < n; ++c) {
            const double blur = double(sum[size_t(c)]) * scale;
            // The pixel's own luminance on the blur's scale, so a flat area
            // or a radius of 0 keeps its value exactly.
            const double l = double(lumaUnits(src[0][c], src[1][c], src[2][c])) / 256.0;
            const double f = ((l - blur) * strength + l) / l;
            for (int p = 0; p < 3; ++p)
                dst[p][c] = toSample(src[p][c] * f);
            if (k + 1 < outRows) {
                sum[size_t(c)] += delta[size_t(c)];
                if (k + 2 < outRows)
                    delta[size_t(c)] += hAt(k, c) + hAt(k + 2 * r + 2, c) - 2 * hAt(k + r + 1, c);
            }
        }
    }
}

bool USMFilterCL::isOpenCL(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

StackTile::PixelFormat USMFilterCL::pixelFormat(ProcessingSettings const&, PipeSettings const&)
{
    return StackTile::e16BitFormat;
}

void USMFilterCL::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    USMFilter::run(settings, pipe, tile);
}
