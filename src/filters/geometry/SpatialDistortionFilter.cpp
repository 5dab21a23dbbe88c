#include "filters/geometry/SpatialDistortionFilter.h"

#include "filters/base/BaseLayerOptions.h"
#include "core/base/BError.h"
#include "filters/geometry/GeometryTiles.h"
#include "lens/LensDB.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <emmintrin.h>

using geometry::at;

namespace {

const char kWarpMiss[] =
    "<<<<<<<<<<<<<<<<<<<<<<<<<<<<< Extreme Warping! >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>";
const char kRotationMiss[] =
    "<<<<<<<<<<<<<<<<<<<<<<<<<<<<< Rotation Prerequisite Failure >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>";

const OptionList* requiredOptions(ProcessingSettings const& settings)
{
    const OptionList* list = baseLayerOptions(settings);
    if (!list)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return list;
}

// An option without a value in the list counts as 0 or false.
double real(const OptionList* list, int id)
{
    bool ok = false;
    return list->contains(id, 0) ? list->getDouble(id, 0, ok) : 0.0;
}

bool flag(const OptionList* list, int id)
{
    bool ok = false;
    return list->contains(id, 0) && list->getBool(id, 0, ok);
}

bool isIdentity(const warpCoeff_tag& c)
{
    return c.a == 0 && c.b == 0 && c.c == 0 && c.dr == 1 && c.dg == 1 && c.db == 1;
}

// The quantities every mapping of one input size and angle shares.
struct Frame
{
    Frame(QSize in, double angle) : w(in.width()), h(in.height()), cx(in.width() / 2), cy(in.height() / 2)
    {
        const float diag = std::sqrt(float(w * w + h * h));
        const double theta = std::atan2(double(h), double(w));
        // Absolute values: the canvas of the rotation's bounding box at any
        // angle, not only up to 90 degrees.
        mh = (diag * std::max(std::fabs(std::cos(-theta - angle)), std::fabs(std::cos(theta - angle))) - w) * 0.5;
        mv = (diag * std::max(std::fabs(std::sin(theta - angle)), std::fabs(std::sin(-theta - angle))) - h) * 0.5;
        if (angle == 0)
            mh = mv = 0;
        cosA = float(std::cos(angle));
        sinA = float(std::sin(angle));
        const int shorter = std::max(1, std::min(w, h));
        norm = 2.0f / float(shorter);
        rmax = float(double(diag) * 2 / shorter);
        rotated = angle != 0;
    }

    // Steps 1 to 3 of the general mapping for one channel's constant term.
    void map(const warpCoeff_tag& c, double d, int X, int Y, float& xs, float& ys) const
    {
        float u, v;
        offsets(X, Y, u, v);
        place(factor(c, d, u, v), u, v, xs, ys);
    }
    // Offsets from the centre in the unrotated frame.
    void offsets(int X, int Y, float& u, float& v) const
    {
        u = float(cx - (X - mh));
        v = float(cy - (Y - mv));
    }
    static bool isLens(const warpCoeff_tag& c) { return c.a != 0 || c.b != 0 || c.c != 0; }
    // The radial polynomial without its constant term; false beyond the
    // image corner's radius.
    bool polynomial(const warpCoeff_tag& c, float u, float v, double& value) const
    {
        const float r = std::sqrt(u * u + v * v) * norm;
        value = ((c.a * r + c.b) * r + c.c) * r;
        return r <= rmax;
    }
    float factor(const warpCoeff_tag& c, double d, float u, float v) const
    {
        if (!isLens(c))
            return float(d);
        double value;
        return polynomial(c, u, v, value) ? float(value + d) : 1000.0f;
    }
    void place(float f, float u, float v, float& xs, float& ys) const
    {
        const float u1 = f * u, v1 = f * v;
        if (rotated) {
            xs = float(cx) - (u1 * cosA + v1 * sinA);
            ys = float(cy) + (u1 * sinA - v1 * cosA);
        } else {
            xs = float(cx) - u1;
            ys = float(cy) - v1;
        }
    }

    // The rotation alone: the positions plus one half.
    void rotate(int X, int Y, float& xs5, float& ys5) const
    {
        const float u = float(cx) - (float(X) - float(mh));
        const float v = float(cy) - (float(Y) - float(mv));
        xs5 = -u * cosA - v * sinA + float(cx) + 0.5f;
        ys5 = u * sinA - v * cosA + float(cy) + 0.5f;
    }

    int w, h, cx, cy;
    double mh = 0, mv = 0;
    float cosA = 1, sinA = 0, norm = 1, rmax = 0;
    bool rotated = false;
};

QRect bounded(int x0, int y0, int x1, int y1, int w, int h)
{
    // Clamped into the image: a mapping that leaves it reads its edge.
    x0 = std::min(std::max(x0, 0), w - 1);
    x1 = std::min(std::max(x1, 0), w - 1);
    y0 = std::min(std::max(y0, 0), h - 1);
    y1 = std::min(std::max(y1, 0), h - 1);
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// floor() without a library call on the baseline instruction set.
inline int floorToInt(float x)
{
    const int i = int(x);
    return x < float(i) ? i - 1 : i;
}

inline quint16 fillValue(PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eRawFile ? 3507 : 32768;
}

// Source positions of one output row for the three channels: the whole
// (clamped) positions and the fractions of the bilinear weights. Computed
// four pixels at a time with the same operations, in the same order and
// precision, as the per-pixel mapping, so the results are identical.
struct RowPositions
{
    explicit RowPositions(int n) : count((n + 3) & ~3)
    {
        for (int k = 0; k < 3; ++k) {
            U[k].resize(size_t(count));
            V[k].resize(size_t(count));
            fx[k].resize(size_t(count));
            fy[k].resize(size_t(count));
        }
    }
    int count;
    std::vector<qint32> U[3], V[3];
    std::vector<float> fx[3], fy[3];
};

// Whole part of x rounded down, as floorToInt does lane by lane.
inline __m128i floor4(__m128 x)
{
    const __m128i i = _mm_cvttps_epi32(x);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(i))));
}

inline __m128i clamp4(__m128i i, __m128i highest)
{
    i = _mm_and_si128(i, _mm_cmpgt_epi32(i, _mm_setzero_si128()));
    const __m128i over = _mm_cmpgt_epi32(i, highest);
    return _mm_or_si128(_mm_and_si128(over, highest), _mm_andnot_si128(over, i));
}

// `us` holds the row's horizontal offsets from the centre (they do not
// depend on the row), `v` its vertical offset; `dk` the channels' constant
// terms.
void mapRow(const Frame& frame, const warpCoeff_tag& c, bool lens, const double dk[3], const float* us, float v,
            RowPositions& out)
{
    const __m128 vv = _mm_set1_ps(v);
    const __m128 vSquared = _mm_mul_ps(vv, vv);
    const __m128 norm = _mm_set1_ps(frame.norm), rmax = _mm_set1_ps(frame.rmax);
    const __m128d a = _mm_set1_pd(c.a), b = _mm_set1_pd(c.b), cc = _mm_set1_pd(c.c);
    const __m128 cx = _mm_set1_ps(float(frame.cx)), cy = _mm_set1_ps(float(frame.cy));
    const __m128 cosA = _mm_set1_ps(frame.cosA), sinA = _mm_set1_ps(frame.sinA);
    const __m128 half = _mm_set1_ps(0.5f), outside = _mm_set1_ps(1000.0f);
    const __m128i lastU = _mm_set1_epi32(frame.w - 1), lastV = _mm_set1_epi32(frame.h - 1);
    for (int i = 0; i < out.count; i += 4) {
        const __m128 u = _mm_loadu_ps(us + i);
        __m128d polyLow = _mm_setzero_pd(), polyHigh = _mm_setzero_pd();
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        if (lens) {
            const __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), vSquared)), norm);
            auto poly = [&](__m128d rd) {
                return _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(a, rd), b), rd), cc), rd);
            };
            polyLow = poly(_mm_cvtps_pd(r));
            polyHigh = poly(_mm_cvtps_pd(_mm_movehl_ps(r, r)));
            inside = _mm_cmple_ps(r, rmax);
        }
        for (int k = 0; k < 3; ++k) {
            __m128 f;
            if (lens) {
                const __m128d d = _mm_set1_pd(dk[k]);
                const __m128 fk = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(polyLow, d)),
                                                _mm_cvtpd_ps(_mm_add_pd(polyHigh, d)));
                f = _mm_or_ps(_mm_and_ps(inside, fk), _mm_andnot_ps(inside, outside));
            } else {
                f = _mm_set1_ps(float(dk[k]));
            }
            const __m128 u1 = _mm_mul_ps(f, u), v1 = _mm_mul_ps(f, vv);
            __m128 xs, ys;
            if (frame.rotated) {
                xs = _mm_sub_ps(cx, _mm_add_ps(_mm_mul_ps(u1, cosA), _mm_mul_ps(v1, sinA)));
                ys = _mm_add_ps(cy, _mm_sub_ps(_mm_mul_ps(u1, sinA), _mm_mul_ps(v1, cosA)));
            } else {
                xs = _mm_sub_ps(cx, u1);
                ys = _mm_sub_ps(cy, v1);
            }
            const __m128 xh = _mm_add_ps(xs, half), yh = _mm_add_ps(ys, half);
            const __m128i U = floor4(xh), V = floor4(yh);
            _mm_storeu_ps(&out.fx[k][size_t(i)], _mm_sub_ps(xh, _mm_cvtepi32_ps(U)));
            _mm_storeu_ps(&out.fy[k][size_t(i)], _mm_sub_ps(yh, _mm_cvtepi32_ps(V)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&out.U[k][size_t(i)]), clamp4(U, lastU));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&out.V[k][size_t(i)]), clamp4(V, lastV));
        }
    }
}

} // namespace

QString SpatialDistortionFilter::name()
{
    return QStringLiteral("SpatialDistortion");
}

bool SpatialDistortionFilter::isWarpOn(OptionList const* list)
{
    if (!list)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    const bool lens = flag(list, FactoryOption::warpon)
                      && (real(list, FactoryOption::warpa) != 0 || real(list, FactoryOption::warpb) != 0
                          || real(list, FactoryOption::warpc) != 0);
    const bool ca = flag(list, FactoryOption::warpcaon)
                    && (real(list, FactoryOption::warpcarc) != 0 || real(list, FactoryOption::warpcaby) != 0);
    return lens || ca;
}

double SpatialDistortionFilter::rotateAngleRadians(OptionList const* list)
{
    if (!list)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    return real(list, FactoryOption::rotateangle) * M_PI / 180.0;
}

QTransform SpatialDistortionFilter::createTransform(double angle, QSize const& size)
{
    if (angle == 0)
        return QTransform();
    const int cx = size.width() / 2, cy = size.height() / 2;
    const QTransform rotation = QTransform().translate(cx, cy).rotateRadians(angle).translate(-cx, -cy);
    const QRectF box = rotation.mapRect(QRectF(0, 0, size.width(), size.height()));
    return rotation * QTransform::fromTranslate(-box.left(), -box.top());
}

warpCoeff_tag SpatialDistortionFilter::coefficients(OptionList const* list, QSize const& in)
{
    warpCoeff_tag c;
    if (!list)
        return c;
    if (flag(list, FactoryOption::warpon)) {
        c.a = real(list, FactoryOption::warpa);
        c.b = real(list, FactoryOption::warpb);
        c.c = real(list, FactoryOption::warpc);
        c.dr = c.dg = c.db = 1 - (c.a + c.b + c.c);
        if (flag(list, FactoryOption::warpresize))
            LensDB::calcResizeRadius(c, in.width(), in.height());
    }
    if (flag(list, FactoryOption::warpcaon)) {
        c.dr += real(list, FactoryOption::warpcarc) * 0.005;
        c.db += real(list, FactoryOption::warpcaby) * 0.005;
    }
    return c;
}

bool SpatialDistortionFilter::needsToRun(ProcessingSettings const& settings, PipeSettings const&)
{
    const OptionList* list = baseLayerOptions(settings);
    return list && (isWarpOn(list) || rotateAngleRadians(list) != 0);
}

bool SpatialDistortionFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return true;
}

bool SpatialDistortionFilter::isLargeRadius(ProcessingSettings const& settings, PipeSettings const&)
{
    const OptionList* list = baseLayerOptions(settings);
    return list && isWarpOn(list);
}

bool SpatialDistortionFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize SpatialDistortionFilter::size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in)
{
    const QRectF box = transform(settings, pipe, in).mapRect(QRectF(0, 0, in.width(), in.height()));
    return QSize(int(std::floor(box.width() + 0.5)), int(std::floor(box.height() + 0.5)));
}

QTransform SpatialDistortionFilter::transform(ProcessingSettings const& settings, PipeSettings const&, QSize in)
{
    const OptionList* list = baseLayerOptions(settings);
    if (!list)
        return QTransform();
    return createTransform(rotateAngleRadians(list), in);
}

QRect SpatialDistortionFilter::warpROI(PipeSettings const& pipe, StackTile& tile, OptionList const* list)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize in = geometry::inputSize(tile, step());
    const warpCoeff_tag c = coefficients(list, in);
    const double angle = rotateAngleRadians(list);
    const int left = tile.x() - p, top = tile.y() - p, right = tile.x() + tw + p, bottom = tile.y() + th + p;
    if (isIdentity(c) && angle == 0)
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    const Frame frame(in, angle);
    const double d[3] = {c.dr, c.dg, c.db};
    int largest = 0, smallest = 0;
    for (int k = 0; k < 3; ++k) {
        if (d[k] >= d[largest])
            largest = k;
        if (d[k] <= d[smallest])
            smallest = k;
    }
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    auto visit = [&](int k, int X, int Y) {
        float xs, ys;
        frame.map(c, d[k], X, Y, xs, ys);
        const int U = int(std::floor(xs + 0.5f)), V = int(std::floor(ys + 0.5f));
        x0 = std::min(x0, U);
        x1 = std::max(x1, U);
        y0 = std::min(y0, V);
        y1 = std::max(y1, V);
    };
    for (int k : {largest, smallest}) {
        for (int X = left; X < right; ++X)
            visit(k, X, top);
        for (int Y = top; Y < bottom; ++Y)
            visit(k, right, Y);
        for (int X = right; X > left; --X)
            visit(k, X, bottom);
        for (int Y = bottom; Y > top; --Y)
            visit(k, left, Y);
        if (largest == smallest)
            break;
    }
    return bounded(x0, y0, x1, y1, in.width(), in.height());
}

QRect SpatialDistortionFilter::rotateROI(PipeSettings const& pipe, StackTile& tile, OptionList const* list)
{
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize in = geometry::inputSize(tile, step());
    const Frame frame(in, rotateAngleRadians(list));
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int X : {tile.x() - p, tile.x() + tw + p})
        for (int Y : {tile.y() - p, tile.y() + th + p}) {
            float xs5, ys5;
            frame.rotate(X, Y, xs5, ys5);
            x0 = std::min(x0, int(xs5));
            x1 = std::max(x1, int(xs5));
            y0 = std::min(y0, int(ys5));
            y1 = std::max(y1, int(ys5));
        }
    return bounded(x0, y0, x1, y1, in.width(), in.height());
}

QList<BaseAssetPtr> SpatialDistortionFilter::prerequisites(ProcessingSettings const& settings,
                                                           PipeSettings const& pipe, StackTile& tile)
{
    const OptionList* list = requiredOptions(settings);
    const QRect rect = isWarpOn(list) ? warpROI(pipe, tile, list) : rotateROI(pipe, tile, list);
    QList<BaseAssetPtr> assets;
    AssetPtr<TileStack> stack = tile.stack();
    for (const AssetPtr<StackTile>& source : stack->tilesIn(rect, step() - 1))
        assets.append(source);
    return assets;
}

void SpatialDistortionFilter::run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile)
{
    const OptionList* list = requiredOptions(settings);
    geometry::tileImage(pipe, tile);
    AutoUser user;
    geometry::waitForPrerequisites(tile, user);
    const QSize in = geometry::inputSize(tile, step());
    // Even the identity resamples: the tile's own image is not the input
    // when the step reads other tiles.
    radialWarp(pipe, tile, coefficients(list, in), 1.0f, float(rotateAngleRadians(list)));
}

void SpatialDistortionFilter::radialWarp(PipeSettings const& pipe, StackTile& tile, warpCoeff_tag c, float scale,
                                         float angle)
{
    BImage* out = tile.image();
    if (!out)
        THROW_BERROR(QStringLiteral("image is NULL"), BError::eNullImage);
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize in = geometry::inputSize(tile, step());
    const int w = in.width(), h = in.height();
    if (w <= 0 || h <= 0)
        THROW_BERROR(QStringLiteral("SpatialDistortion: the input is empty"), BError::eInvalidImageSize);
    const Frame frame(in, angle);
    const quint16 fill = fillValue(pipe);
    const int x0 = tile.x(), y0 = tile.y();
    const bool rotationOnly = c.a == 0 && c.b == 0 && c.c == 0 && c.dr == 1 && c.dg == 1 && c.db == 1
                              && angle != 0 && scale == 1.0f;
    const QList<BaseAssetPtr> assets = geometry::prerequisiteList(tile);

    const geometry::TileSplit across(tw), down(th);
    if (rotationOnly) {
        geometry::SourceTiles sources(tile, step() - 1, assets, kRotationMiss);
        for (int Y = y0 - p; Y < y0 + th + p; ++Y)
            for (int X = x0 - p; X < x0 + tw + p; ++X) {
                float xs5, ys5;
                frame.rotate(X, Y, xs5, ys5);
                const int U = int(xs5), V = int(ys5);
                quint16 value[3] = {fill, fill, fill};
                BImage* source = nullptr;
                int column = 0, row = 0;
                if (U >= 0 && V >= 0 && U < w && V < h) {
                    column = across.index(U);
                    row = down.index(V);
                    source = sources.image(column, row);
                }
                if (source) {
                    const float fx = xs5 - float(U), fy = ys5 - float(V);
                    const int dx = across.offset(U, column), dy = down.offset(V, row);
                    for (int k = 0; k < 3; ++k) {
                        const float p00 = *at(source, k, dx, dy), p10 = *at(source, k, dx + 1, dy);
                        const float p01 = *at(source, k, dx, dy + 1), p11 = *at(source, k, dx + 1, dy + 1);
                        const float upper = p00 + fx * (p10 - p00), lower = p01 + fx * (p11 - p01);
                        const float v = upper + fy * (lower - upper);
                        // Limited: a fraction below 0 (a position just left
                        // of or above the image) extrapolates.
                        value[k] = v <= 0 ? 0 : v >= 65535 ? 65535 : quint16(v);
                    }
                }
                for (int k = 0; k < 3; ++k)
                    *at(out, k, X - x0, Y - y0) = value[k];
            }
        return;
    }

    geometry::SourceTiles sources(tile, step() - 1, assets, kWarpMiss);
    const double d[3] = {c.dr, c.dg, c.db};
    warpCoeff_tag scaled = c;
    scaled.a *= scale;
    scaled.b *= scale;
    scaled.c *= scale;
    const bool lens = Frame::isLens(scaled);
    const double dk[3] = {d[0] * scale, d[1] * scale, d[2] * scale};
    const int n = tw + 2 * p;
    RowPositions positions(n);
    // The horizontal offsets are the same on every row.
    std::vector<float> us(size_t(positions.count));
    for (int i = 0; i < positions.count; ++i) {
        float v;
        frame.offsets(x0 - p + i, 0, us[size_t(i)], v);
    }
    // One pass per row: the radius and the polynomial serve all three channels.
    for (int Y = y0 - p; Y < y0 + th + p; ++Y) {
        quint16* rows[3] = {at(out, 0, -p, Y - y0), at(out, 1, -p, Y - y0), at(out, 2, -p, Y - y0)};
        float u, v;
        frame.offsets(x0 - p, Y, u, v);
        mapRow(frame, scaled, lens, dk, us.data(), v, positions);
        // A channel at a time: its positions are read in order and its
        // samples mostly come from one source tile after another.
        for (int k = 0; k < 3; ++k) {
            const qint32* const Us = positions.U[k].data();
            const qint32* const Vs = positions.V[k].data();
            const float* const fxs = positions.fx[k].data();
            const float* const fys = positions.fy[k].data();
            quint16* const row = rows[k];
            for (int i = 0; i < n; ++i) {
                const int U = Us[i], V = Vs[i];
                const float fx = fxs[i], fy = fys[i];
                quint16& target = row[i];
                const int column = across.index(U), row = down.index(V);
                BImage* source = sources.image(column, row);
                if (!source) {
                    target = fill;
                    continue;
                }
                const int dx = across.offset(U, column), dy = down.offset(V, row);
                const quint16* s00 = at(source, k, dx, dy);
                const float p00 = s00[0];
                if (dx + 1 >= tw + 2 * p - 2 || dy + 1 >= th + 2 * p - 2 || U >= w - 1 || V >= h - 1) {
                    target = quint16(p00);
                    continue;
                }
                const quint16* s01 = s00 + source->rowBytes / 2;
                const float p10 = s00[1], p01 = s01[0], p11 = s01[1];
                const float upper = p00 + fx * (p10 - p00), lower = p01 + fx * (p11 - p01);
                const float value = upper + fy * (lower - upper);
                target = value >= 65535 ? 65535 : value <= 0 ? 0 : quint16(value);
            }
        }
    }
}
