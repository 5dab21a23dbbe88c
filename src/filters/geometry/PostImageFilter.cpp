#include "filters/geometry/PostImageFilter.h"

#include "color/ICCManager.h"
#include "core/base/BError.h"
#include "filters/geometry/GeometryTiles.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

using geometry::at;

namespace {

const char kMiss[] = "PostImage: a source tile outside the prerequisites; the tile runs again";

const PostImageExtraPipeSettings* extraOf(PipeSettings const& pipe)
{
    return dynamic_cast<const PostImageExtraPipeSettings*>(pipe.extraSettings);
}

bool scaleUsable(double s)
{
    return std::isfinite(s) && s > 0;
}

bool cropUsable(const PostImageExtraPipeSettings& e)
{
    return !e.hasCrop() || (e.right >= e.left && e.bottom >= e.top);
}

bool sharpening(const PostImageExtraPipeSettings& e)
{
    return e.sharpenOn && std::isfinite(e.sharpenRadius) && e.sharpenRadius > 0;
}

int sharpenReach(double radius)
{
    return int(std::ceil(2.0f * float(radius)));
}

int cropLeft(const PostImageExtraPipeSettings& e)
{
    return e.hasCrop() ? e.left : 0;
}

int cropTop(const PostImageExtraPipeSettings& e)
{
    return e.hasCrop() ? e.top : 0;
}

// Nothing to do for the tile: its input passes through.
bool passesThrough(const PostImageExtraPipeSettings& e)
{
    return e.scale == 1.0 && cropLeft(e) == 0 && cropTop(e) == 0 && !sharpening(e);
}

// Half the number of taps per axis of the down-sampling kernel; also the
// reach of the prerequisite rectangle.
int halfTaps(double s)
{
    int n = int(std::floor(2.0 / s + 1));
    return n + (n & 1);
}

inline quint16 limited(float value)
{
    return value < 0 ? 0 : value > 65535 ? 65535 : quint16(value);
}

// limited() for eight sums, packed to 16 bits.
inline __m128i limited8(__m128 lower, __m128 upper)
{
    const __m128 top = _mm_set1_ps(65535.0f);
    const __m128i a = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(lower, _mm_setzero_ps()), top));
    const __m128i b = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(upper, _mm_setzero_ps()), top));
    // SSE2 packs signed: move the range down by 32768 and back.
    const __m128i bias = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias)),
                         _mm_set1_epi16(short(0x8000)));
}

int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The taps and weights of each output position along one axis.
struct Taps
{
    int n = 4;
    std::vector<int> index;
    std::vector<float> weight;
    int first = 0, last = 0; // the source positions they span
};

Taps makeTaps(int firstOut, int count, double s, double offset, int limit, bool down)
{
    Taps taps;
    const int e = down ? halfTaps(s) : 0;
    taps.n = down ? 2 * e : 4;
    const float o = down ? 2.0f / float(e) : 1.0f;
    taps.index.resize(size_t(count) * size_t(taps.n));
    taps.weight.resize(taps.index.size());
    taps.first = limit - 1;
    taps.last = 0;
    for (int i = 0; i < count; ++i) {
        const double u = (firstOut + i) / s + offset;
        const int base = int(u);
        const double bounded = std::min(std::max(u, 0.0), double(limit - 1));
        const float f = float(bounded - std::trunc(bounded));
        int* index = &taps.index[size_t(i) * size_t(taps.n)];
        float* weight = &taps.weight[size_t(i) * size_t(taps.n)];
        if (down) {
            const float q = float(int(f * float(2 * e) + 0.5f)) / float(2 * e);
            for (int t = 1 - e, j = 0; t <= e; ++t, ++j) {
                index[j] = base + t;
                weight[j] = PostImageFilter::cubic(std::fabs(float(t) - q) * o) * o;
            }
        } else {
            const float w[4] = {PostImageFilter::cubic(1 + f), PostImageFilter::cubic(f),
                                PostImageFilter::cubic(1 - f), PostImageFilter::cubic(2 - f)};
            for (int j = 0; j < 4; ++j) {
                index[j] = base - 1 + j;
                weight[j] = w[j];
            }
        }
        for (int j = 0; j < taps.n; ++j) {
            index[j] = std::min(std::max(index[j], 0), limit - 1);
            taps.first = std::min(taps.first, index[j]);
            taps.last = std::max(taps.last, index[j]);
        }
    }
    return taps;
}

} // namespace

QString PostImageFilter::name()
{
    return QStringLiteral("PostImage");
}

bool PostImageFilter::needsToRun(ProcessingSettings const&, PipeSettings const& pipe)
{
    return extraOf(pipe) != nullptr;
}

bool PostImageFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool PostImageFilter::isLargeRadius(ProcessingSettings const&, PipeSettings const& pipe)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    return e && sharpening(*e);
}

bool PostImageFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

float PostImageFilter::cubic(float x)
{
    const float t = std::fabs(x);
    if (t < 1)
        return (t - 2) * t * t + 1;
    if (t < 2)
        return ((-t + 5) * t - 8) * t + 4;
    return 0;
}

int PostImageFilter::workingPad(PipeSettings const& pipe)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    if (!e || !sharpening(*e))
        return pipe.pad;
    return std::max(pipe.pad, sharpenReach(e->sharpenRadius));
}

QSize PostImageFilter::size(ProcessingSettings const&, PipeSettings const& pipe, QSize in)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    if (!e || !scaleUsable(e->scale) || !cropUsable(*e))
        return in;
    const double w = e->hasCrop() ? e->right - e->left + 1 : in.width();
    const double h = e->hasCrop() ? e->bottom - e->top + 1 : in.height();
    return QSize(int(std::floor(w * e->scale + 0.5)), int(std::floor(h * e->scale + 0.5)));
}

QTransform PostImageFilter::transform(ProcessingSettings const&, PipeSettings const& pipe, QSize)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    if (!e || !scaleUsable(e->scale) || !cropUsable(*e))
        return QTransform();
    const double s = e->scale;
    return QTransform(s, 0, 0, s, -s * cropLeft(*e), -s * cropTop(*e));
}

QList<BaseAssetPtr> PostImageFilter::prerequisites(ProcessingSettings const&, PipeSettings const& pipe,
                                                   StackTile& tile)
{
    QList<BaseAssetPtr> assets;
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    if (!e || !scaleUsable(e->scale) || !cropUsable(*e) || passesThrough(*e))
        return assets;
    const double s = e->scale;
    const int m = workingPad(pipe);
    const int n = halfTaps(s);
    const int x0 = std::max(0, int((tile.x() - m) / s - n) + cropLeft(*e));
    const int y0 = std::max(0, int((tile.y() - m) / s - n) + cropTop(*e));
    const int w = int((pipe.tileSize.width() + 2 * m) / s + 2 * n + 1.5);
    const int h = int((pipe.tileSize.height() + 2 * m) / s + 2 * n + 1.5);
    const QSize in = geometry::inputSize(tile, step());
    const QRect rect(QPoint(x0 - 1, y0 - 1), QPoint(std::min(x0 + w, in.width()), std::min(y0 + h, in.height())));
    AssetPtr<TileStack> stack = tile.stack();
    for (const AssetPtr<StackTile>& source : stack->tilesIn(rect, step() - 1))
        assets.append(source);
    return assets;
}

void PostImageFilter::run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    if (!e)
        return;
    if (!scaleUsable(e->scale))
        THROW_BERROR(QStringLiteral("PostImage: the scale %1 is not a positive number").arg(e->scale),
                     BError::eInvalidImageSize);
    if (!cropUsable(*e))
        THROW_BERROR(QStringLiteral("PostImage: the crop rectangle %1, %2, %3, %4 is empty")
                         .arg(e->top).arg(e->left).arg(e->bottom).arg(e->right),
                     BError::eInvalidImageSize);
    geometry::tileImage(pipe, tile);
    const int m = workingPad(pipe);
    AutoUser user;
    // Without scaling, crop offset or sharpening the tile keeps the image
    // it received.
    if (!passesThrough(*e)) {
        geometry::waitForPrerequisites(tile, user);
        geometry::tileImageWithPad(pipe, tile, m);
        if (e->scale == 1.0)
            copyTile(&tile, pipe);
        else if (e->scale > 1.0)
            bicubicTile(&tile, pipe);
        else
            bicubicDownsampleTile(&tile, pipe);
    }

    if (!e->sourceProfile.isEmpty() && !e->outputProfile.isEmpty()
        && e->sourceProfile.toQString() != e->outputProfile.toQString()) {
        BString names[2] = {e->sourceProfile, e->outputProfile};
        QSharedPointer<ICCTransform> transform = ICCManager::instance()->getTransform(2, names, true, 161, nullptr);
        // Passing the pixels through would write a file in the wrong
        // colours (a linear image reads about two stops dark) as success.
        if (!transform)
            THROW_BERROR(QStringLiteral("PostImage: no colour transform from \"%1\" to \"%2\"")
                             .arg(e->sourceProfile.toQString(), e->outputProfile.toQString()),
                         BError::eMissingTransform);
        bool volatile cancel = false;
        transform->ApplyFast(tile.image(), cancel, 0, 0, false, 0);
        transform->releaseTransform();
    }
    if (sharpening(*e))
        sharpen(&tile, pipe);

    if (m != pipe.pad) {
        // Back to the tile format: the tile and its pipe-wide border.
        BImage* work = tile.image();
        const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
        auto* image = new BImage(1, tw, th, 3, 2, true, p);
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < th + p; ++y)
                std::memcpy(at(image, k, -p, y), at(work, k, -p, y), size_t(tw + 2 * p) * 2);
        tile.setImage(image, true);
        delete work;
    }
}

void PostImageFilter::copyTile(StackTile* tile, PipeSettings const& pipe)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    BImage* out = tile->image();
    if (!e || !out)
        THROW_BERROR(QStringLiteral("PostImage: image is NULL"), BError::eNullImage);
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const int m = out->padColumns;
    const QSize in = geometry::inputSize(*tile, step());
    const int w = in.width(), h = in.height();
    geometry::SourceTiles sources(*tile, step() - 1, geometry::prerequisiteList(*tile), kMiss);
    const int lastColumn = std::max(0, sources.columns() - 1), lastRow = std::max(0, sources.rows() - 1);
    const int left = cropLeft(*e), top = cropTop(*e);
    // Source positions beyond the input's border repeat its outermost
    // samples, so a wide working border stays defined.
    for (int j = -m; j < th + m; ++j) {
        const int sy = std::min(std::max(tile->y() + j + top, -p), h - 1 + p);
        const int row = std::min(std::max(floorDiv(sy, th), 0), lastRow);
        const int dy = sy - row * th;
        int i = -m;
        while (i < tw + m) {
            const int sx = std::min(std::max(tile->x() + i + left, -p), w - 1 + p);
            const int column = std::min(std::max(floorDiv(sx, tw), 0), lastColumn);
            BImage* source = sources.image(column, row);
            if (!source)
                THROW_BERROR(QStringLiteral("PostImage: a source tile has no image"), BError::eNullImage);
            const int dx = sx - column * tw;
            // A run of unclamped positions within this source tile.
            int run = 1;
            if (sx == tile->x() + i + left) {
                const int tileEnd = column == lastColumn ? tw + p : tw;
                const int imageEnd = w - 1 + p - sx + 1;
                run = std::max(1, std::min({tileEnd - dx, imageEnd, tw + m - i}));
            }
            for (int k = 0; k < 3; ++k)
                std::memcpy(at(out, k, i, j), at(source, k, dx, dy), size_t(run) * 2);
            i += run;
        }
    }
}

void PostImageFilter::bicubicTile(StackTile* tile, PipeSettings const& pipe)
{
    resample(tile, pipe, false);
}

void PostImageFilter::bicubicDownsampleTile(StackTile* tile, PipeSettings const& pipe)
{
    resample(tile, pipe, true);
}

void PostImageFilter::resample(StackTile* tile, PipeSettings const& pipe, bool down)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    BImage* out = tile->image();
    if (!e || !out)
        THROW_BERROR(QStringLiteral("PostImage: image is NULL"), BError::eNullImage);
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height();
    const int m = out->padColumns;
    const int cols = out->width + 2 * m, rows = out->height + 2 * m;
    const QSize in = geometry::inputSize(*tile, step());
    const int w = in.width(), h = in.height();
    if (w <= 0 || h <= 0)
        THROW_BERROR(QStringLiteral("PostImage: the input is empty"), BError::eInvalidImageSize);
    const double s = e->scale;
    const Taps across = makeTaps(tile->x() - m, cols, s, cropLeft(*e), w, down);
    const Taps downward = makeTaps(tile->y() - m, rows, s, cropTop(*e), h, down);
    geometry::SourceTiles sources(*tile, step() - 1, geometry::prerequisiteList(*tile), kMiss);

    // One source row, its needed columns gathered from the tiles.
    const int span = across.last - across.first + 1;
    // Three samples of slack: four columns side by side read their taps in
    // blocks of four, up to three past the last tap (with weight 0).
    std::vector<float> line(size_t(span) * 3 + 3);
    // Columns whose taps are consecutive source columns (all but a few at
    // the image's edges) read them without the index table.
    std::vector<char> consecutive(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i) {
        const int* index = &across.index[size_t(i) * across.n];
        bool run = true;
        for (int j = 1; j < across.n && run; ++j)
            run = index[j] == index[0] + j;
        consecutive[size_t(i)] = run;
    }
    // For four columns side by side from column i: their weights tap by
    // tap, a lane a column, and zeros past the last tap up to a multiple
    // of four.
    const int taps4 = (across.n + 3) & ~3;
    std::vector<float> laneWeights(cols >= 4 ? size_t(cols - 3) * size_t(taps4) * 4 : 0);
    for (int i = 0; i + 4 <= cols; ++i)
        for (int j = 0; j < across.n; ++j)
            for (int l = 0; l < 4; ++l)
                laneWeights[(size_t(i) * size_t(taps4) + size_t(j)) * 4 + size_t(l)] =
                    across.weight[size_t(i + l) * size_t(across.n) + size_t(j)];
    // The row cache: source rows already resampled across.
    const int n = downward.n;
    std::vector<quint16> cache(size_t(n) * size_t(cols) * 3);
    std::vector<int> cachedRow(size_t(n), -1);
    std::vector<float> sum(static_cast<size_t>(cols));

    auto resampleRow = [&](int r, quint16* target) {
        const int row = r / th;
        for (int column = across.first / tw; column <= across.last / tw; ++column) {
            BImage* source = sources.image(column, row);
            if (!source)
                THROW_BERROR(QStringLiteral("PostImage: a source tile has no image"), BError::eNullImage);
            const int from = std::max(across.first, column * tw), to = std::min(across.last, column * tw + tw - 1);
            for (int k = 0; k < 3; ++k) {
                const quint16* from16 = at(source, k, from - column * tw, r - row * th);
                float* to32 = &line[size_t(k) * span + size_t(from - across.first)];
                for (int c = 0; c <= to - from; ++c)
                    to32[c] = float(from16[c]);
            }
        }
        const int taps = across.n;
        for (int k = 0; k < 3; ++k) {
            const float* samples = &line[size_t(k) * span] - across.first;
            quint16* result = target + size_t(k) * cols;
            // Four columns side by side where their taps are consecutive,
            // a lane each: four taps of each column are loaded and turned
            // into four vectors of one tap across the columns. Each sum keeps
            // its order of additions (a zero weight past the last tap adds
            // nothing), so the result is that of one column at a time.
            for (int i = 0; i < cols;) {
                const int* index = &across.index[size_t(i) * taps];
                const float* weight = &across.weight[size_t(i) * taps];
                if (i + 4 <= cols && consecutive[size_t(i)] && consecutive[size_t(i) + 1]
                    && consecutive[size_t(i) + 2] && consecutive[size_t(i) + 3]) {
                    const float *x0 = samples + index[0], *x1 = samples + index[taps],
                                *x2 = samples + index[2 * taps], *x3 = samples + index[3 * taps];
                    const float* w = &laneWeights[size_t(i) * size_t(taps4) * 4];
                    __m128 v = _mm_setzero_ps();
                    for (int j = 0; j < taps4; j += 4, w += 16) {
                        __m128 t0 = _mm_loadu_ps(x0 + j), t1 = _mm_loadu_ps(x1 + j), t2 = _mm_loadu_ps(x2 + j),
                               t3 = _mm_loadu_ps(x3 + j);
                        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
                        v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(w), t0));
                        v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(w + 4), t1));
                        v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(w + 8), t2));
                        v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(w + 12), t3));
                    }
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(result + i), limited8(v, v));
                    i += 4;
                    continue;
                }
                float value = 0;
                if (consecutive[size_t(i)]) {
                    const float* x = samples + index[0];
                    for (int j = 0; j < taps; ++j)
                        value += weight[j] * x[j];
                } else {
                    for (int j = 0; j < taps; ++j)
                        value += weight[j] * samples[index[j]];
                }
                result[i] = limited(value);
                ++i;
            }
        }
    };

    std::vector<const quint16*> tapRows(static_cast<size_t>(n));
    for (int j = 0; j < rows; ++j) {
        const int* index = &downward.index[size_t(j) * n];
        const float* weight = &downward.weight[size_t(j) * n];
        // Free the cached rows this output row does not use.
        std::vector<bool> used(size_t(n), false);
        for (int slot = 0; slot < n; ++slot)
            for (int t = 0; t < n && !used[size_t(slot)]; ++t)
                used[size_t(slot)] = cachedRow[size_t(slot)] == index[t];
        for (int t = 0; t < n; ++t) {
            int found = -1;
            for (int slot = 0; slot < n && found < 0; ++slot)
                if (cachedRow[size_t(slot)] == index[t])
                    found = slot;
            if (found < 0) {
                for (int slot = 0; slot < n && found < 0; ++slot)
                    if (!used[size_t(slot)])
                        found = slot;
                cachedRow[size_t(found)] = -1;
                resampleRow(index[t], &cache[size_t(found) * cols * 3]);
                cachedRow[size_t(found)] = index[t];
                used[size_t(found)] = true;
            }
            tapRows[size_t(t)] = &cache[size_t(found) * cols * 3];
        }
        for (int k = 0; k < 3; ++k) {
            quint16* target = at(out, k, -m, j - m);
            // Eight columns at a time, the sums kept in registers; each adds
            // its taps in the same order as the remaining columns below.
            int first = 0;
            for (; first + 8 <= cols; first += 8) {
                const __m128i zero = _mm_setzero_si128();
                __m128 lower = _mm_setzero_ps(), upper = _mm_setzero_ps();
                for (int t = 0; t < n; ++t) {
                    const __m128i x = _mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(tapRows[size_t(t)] + size_t(k) * cols + size_t(first)));
                    const __m128 wt = _mm_set1_ps(weight[t]);
                    lower = _mm_add_ps(lower, _mm_mul_ps(wt, _mm_cvtepi32_ps(_mm_unpacklo_epi16(x, zero))));
                    upper = _mm_add_ps(upper, _mm_mul_ps(wt, _mm_cvtepi32_ps(_mm_unpackhi_epi16(x, zero))));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + first), limited8(lower, upper));
            }
            std::fill(sum.begin() + first, sum.end(), 0.0f);
            for (int t = 0; t < n; ++t) {
                const quint16* samples = tapRows[size_t(t)] + size_t(k) * cols;
                const float wt = weight[t];
                for (int i = first; i < cols; ++i)
                    sum[size_t(i)] += wt * float(samples[i]);
            }
            for (int i = first; i < cols; ++i)
                target[i] = limited(sum[size_t(i)]);
        }
    }
}

void PostImageFilter::sharpen(StackTile* tile, PipeSettings const& pipe)
{
    const PostImageExtraPipeSettings* e = extraOf(pipe);
    BImage* image = tile->image();
    if (!e || !image)
        THROW_BERROR(QStringLiteral("PostImage: image is NULL"), BError::eNullImage);
    if (!sharpening(*e))
        return;
    const float radius = float(e->sharpenRadius);
    const int end = sharpenReach(e->sharpenRadius);
    if (end > image->padColumns || end > image->padRows)
        THROW_BERROR(QStringLiteral("PostImage: the sharpening radius %1 reaches beyond the tile's border")
                         .arg(e->sharpenRadius),
                     BError::eInvalidImageSize);
    const QSize outSize = geometry::outputSize(*tile, step());
    const int aw = std::min(image->width, outSize.width() - tile->x());
    const int ah = std::min(image->height, outSize.height() - tile->y());
    if (aw <= 0 || ah <= 0)
        return;
    const int taps = 2 * end + 1;
    std::vector<float> weight(static_cast<size_t>(taps));
    float total = 0;
    for (int t = -end; t <= end; ++t)
        total += weight[size_t(t + end)] = std::exp(-float(t * t) / (radius * radius));
    for (float& w : weight)
        w /= total;
    const qint64 T = qint64(e->sharpenThreshold) * 128, T2 = T / 2;
    const float factor = float(e->sharpenAmount) / 100.0f;

    // Rows -end ... ah - 1 + end blurred across, then down at each sample.
    std::vector<quint16> blurred(size_t(ah + 2 * end) * size_t(aw));
    std::vector<float> sum(static_cast<size_t>(aw));
    for (int k = 0; k < 3; ++k) {
        for (int r = -end; r < ah + end; ++r) {
            quint16* target = &blurred[size_t(r + end) * aw];
            const quint16* row = at(image, k, 0, r);
            for (int c = 0; c < aw; ++c) {
                float value = 0;
                for (int t = -end; t <= end; ++t)
                    value += weight[size_t(t + end)] * float(row[c + t]);
                target[c] = value > 65535 ? 65535 : quint16(value);
            }
        }
        for (int r = 0; r < ah; ++r) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int t = -end; t <= end; ++t) {
                const quint16* source = &blurred[size_t(r + t + end) * aw];
                const float wt = weight[size_t(t + end)];
                for (int c = 0; c < aw; ++c)
                    sum[size_t(c)] += wt * float(source[c]);
            }
            quint16* row = at(image, k, 0, r);
            for (int c = 0; c < aw; ++c) {
                const float b = std::min(sum[size_t(c)], 65535.0f);
                const int v = row[c];
                qint64 d = qint64(b - float(v));
                const qint64 magnitude = d < 0 ? -d : d;
                if (magnitude < T) {
                    if (magnitude < T2)
                        d = 0;
                    else
                        d = d > 0 ? magnitude * (d - T2) / T2 : magnitude * (d + T2) / T2;
                }
                const qint64 result = v - qint64(float(d) * factor);
                row[c] = quint16(std::min<qint64>(std::max<qint64>(result, 0), 65535));
            }
        }
    }
}
