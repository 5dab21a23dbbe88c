// Alignment by edges: each frame is registered on the frame before it by a
// rotation, a scale and a shift found by phase correlation of edge images
// (grey minus its box blur, at a power-of-two working size), so that frames
// of different exposure compare; the motions are cumulated from the first
// frame, which is never moved, and every later frame is warped in place.
#pragma once

#include "engine/align/AlignData.h"
#include "engine/align/AlignThreads.h"
#include "engine/base/BaseData.h"
#include "engine/base/CommandEvent.h"
#include "engine/base/HDRGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace HDREngine {

namespace EdgeDetail {

// The sizes of the estimation for frames of w × h: the border, the inner
// (grey) size, the sizes the grey images pass through on the way to the
// working size, and the transform size (powers of two).
struct EdgeGrid
{
    int borderX, borderY;
    int innerW, innerH;
    std::vector<std::pair<int, int>> steps;  // each resize, in order
    int W, H;
};
EdgeGrid edgeGrid(int w, int h);

// The motion that registers grey image A on grey image B (both of the grid's
// inner size): outputs in the frames' pixels and degrees, and the scale by
// which A is enlarged about the centre (1 for none).
void estimateFromGrey(std::vector<std::uint8_t> const& greyA, std::vector<std::uint8_t> const& greyB,
                      EdgeGrid const& grid, float& dx, float& dy, float& angle, float& scale);

// Box blur of an 8-bit plane in place: `passes` passes of a `window`-long
// running mean along the rows, then along the columns.
void avgBlur(int passes, std::uint8_t* plane, int width, int height, int step, int window);

// `passes` passes of the running mean along `rows` rows of `width` pixels,
// alternating between the two buffers; the result ends in `destination`.
void horAvgBlur(int passes, std::uint8_t* source, std::uint8_t* destination, int width, int rows, int step,
                int window, std::uint8_t const* divisionTable);

// The largest rectangle of zeros of a coverage mask (see AlignByEdge).
void autoCropRect(HDRRect<int>& rect, std::vector<std::uint8_t> const& mask, int width, int height);

} // namespace EdgeDetail

template <typename T>
class AlignByEdge
{
public:
    // The motion of one frame relative to the first.
    struct affine_transform
    {
        float s;  // scale about the centre
        float a;  // degrees
        float dx;
        float dy;
    };

    AlignByEdge(std::vector<BaseData<T>*> const& images, bool autoCrop) : m_autoCrop(autoCrop)
    {
        for (BaseData<T>* image : images)
            m_views.emplace_back(*image);
        m_count = int(m_views.size());
        if (m_count > 0) {
            m_width = m_views.front().width();
            m_height = m_views.front().height();
        }
    }

    void setEvent(CommandEvent* event) { m_event = event; }
    HDRRect<int> const& cropRect() const { return m_cropRect; }

    // Runs the alignment; false when stopped.
    bool operator()()
    {
        report(0);
        std::vector<affine_transform> transforms(std::size_t(std::max(m_count, 1)), affine_transform{1, 0, 0, 0});
        bool estimated = !stopped();
        for (int i = 0; estimated && i < m_count; ++i) {
            if (i > 0) {
                float dx = 0;
                float dy = 0;
                float angle = 0;
                float scale = 1;
                estimateOffset(m_views[std::size_t(i)], m_views[std::size_t(i - 1)], dx, dy, angle, scale);
                transforms[std::size_t(i)] = {scale, angle, dx, dy};
            }
            report(int((i + 1) * 0.8 / m_count * 100));
            estimated = !stopped();
        }
        if (estimated) {
            const float limitX = 0.2f * float(m_width);
            const float limitY = 0.2f * float(m_height);
            for (int j = 1; j < m_count; ++j) {
                affine_transform& t = transforms[std::size_t(j)];
                affine_transform const& previous = transforms[std::size_t(j - 1)];
                t.a += previous.a;
                t.dx += previous.dx;
                t.dy += previous.dy;
                t.s *= previous.s;
                if (std::abs(t.a) > 20 || std::abs(t.dx) > limitX || std::abs(t.dy) > limitY)
                    break;
            }
            for (int j = 1; j < m_count; ++j) {
                imageTransformation(m_views[std::size_t(j)], transforms[std::size_t(j)]);
                report(int((0.8 + 0.15 * (j + 1) / m_count) * 100));
                if (stopped())
                    break;
            }
            if (m_autoCrop)
                getAutoCropRect(m_cropRect, m_count, m_width, m_height, transforms.data());
        }
        report(100);
        return !stopped();
    }

    // The motion that registers `current` on `previous` (turn, scale about
    // the centre, shift); false, outputs untouched, for frames of different
    // sizes.
    bool estimateOffset(AlignData<T> const& current, AlignData<T> const& previous, float& dx, float& dy,
                        float& angle, float& scale)
    {
        const int w = current.width();
        const int h = current.height();
        if (w != previous.width() || h != previous.height())
            return false;
        const EdgeDetail::EdgeGrid grid = EdgeDetail::edgeGrid(w, h);
        if (grid.innerW < 1 || grid.innerH < 1)
            return false;
        EdgeDetail::estimateFromGrey(grey(current, grid), grey(previous, grid), grid, dx, dy, angle, scale);
        return true;
    }

    // Warps a frame in place, each channel as a plane of its own would be
    // (the source position is found once for the three); false (frame
    // unchanged) for a transform out of range.
    bool imageTransformation(AlignData<T>& view, affine_transform const& t)
    {
        if (isIdentity(t))
            return true;
        if (outOfRange(t))
            return false;
        const int w = view.width();
        const int h = view.height();
        const int stride = view.stride();
        const std::vector<T> source(view.data(), view.data() + std::size_t(stride) * std::size_t(h));
        warpRows(source.data(), view.data(), w, h, stride, 3, mappingOf(t, w, h));
        return true;
    }

    // Warps one plane in place; pixels without source become 0.
    static bool imageTransformation(T* plane, int w, int h, int channels, float s, float a, float dx, float dy)
    {
        const affine_transform t{s, a, dx, dy};
        if (channels != 1 || isIdentity(t))
            return true;
        if (outOfRange(t))
            return false;
        const std::vector<T> source(plane, plane + std::size_t(w) * std::size_t(h));
        warpRows(source.data(), plane, w, h, w, 1, mappingOf(t, w, h));
        return true;
    }

    // The mapping of a transform: output pixel (x, y) takes its value from
    // the source position it gives, inside when within the frame.
    struct Mapping
    {
        float cx, cy, dx, dy, s;
        double sinT, cosT;
        int w, h;

        bool sourceOf(int x, int y, float& column, float& row) const
        {
            const float ox = float(x) - dx - cx;
            const float oy = float(y) - dy - cy;
            column = float((sinT * oy + cosT * ox) / s + cx);
            row = float((cosT * oy - sinT * ox) / s + cy);
            return column >= 0 && column < w && row >= 0 && row < h;
        }
    };

    static Mapping mappingOf(affine_transform const& t, int w, int h)
    {
        const float theta = float(double(t.a / 180.0f) * M_PI);
        return Mapping{float(w) / 2, float(h) / 2, t.dx, t.dy, t.s, std::sin(double(theta)), std::cos(double(theta)),
                       w, h};
    }

    static bool sourceOf(affine_transform const& t, int w, int h, int x, int y, float& column, float& row)
    {
        return mappingOf(t, w, h).sourceOf(x, y, column, row);
    }

    // The largest rectangle that every frame covers under its transform; a
    // single frame covers the whole frame. False, rectangle unchanged,
    // without transforms.
    bool getAutoCropRect(HDRRect<int>& rect, int n, int w, int h, affine_transform const* transforms)
    {
        if (!transforms)
            return false;
        rect = {0, 0, 0, 0};
        if (n < 2) {
            rect = {0, 0, w, h};
            return true;
        }
        std::vector<std::uint8_t> mask(std::size_t(w) * std::size_t(h), 0);
        for (int j = 1; j < n; ++j) {
            const Mapping mapping = mappingOf(transforms[j], w, h);
            AlignThreads::forRows(h, [&](int firstRow, int lastRow) {
                for (int y = firstRow; y < lastRow; ++y)
                    for (int x = 0; x < w; ++x) {
                        float column;
                        float row;
                        if (!mapping.sourceOf(x, y, column, row)) {
                            std::uint8_t& m = mask[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                            m = std::uint8_t(std::min(255, m + 1));
                        }
                    }
            });
            getAutoCropRect_(rect, mask, w, h);
        }
        if (rect.left < 0 || rect.top < 0 || rect.right > w || rect.bottom > h)
            rect = {0, 0, w, h};
        return true;
    }

    static void getAutoCropRect_(HDRRect<int>& rect, std::vector<std::uint8_t> const& mask, int w, int h)
    {
        EdgeDetail::autoCropRect(rect, mask, w, h);
    }

    static void avgBlur_8u_C1(int passes, std::uint8_t* plane, int width, int height, int step, int window)
    {
        EdgeDetail::avgBlur(passes, plane, width, height, step, window);
    }

    static void horAvgBlur_8u_C1(int passes, std::uint8_t* source, std::uint8_t* destination, int width, int rows,
                                 int step, int window, std::uint8_t const* divisionTable)
    {
        EdgeDetail::horAvgBlur(passes, source, destination, width, rows, step, window, divisionTable);
    }

private:
    // Bilinear warp of interleaved samples (`channels` per pixel, `stride`
    // per row) from `source` into `target`; 0 where the source is missing.
    template <typename M>
    static void warpRows(T const* source, T* target, int w, int h, int stride, int channels, M const& m)
    {
        const float maxValue = sizeof(T) == 1 ? 255.0f : 65535.0f;
        AlignThreads::forRows(h, [&](int firstRow, int lastRow) {
            for (int y = firstRow; y < lastRow; ++y) {
                T* out = target + std::ptrdiff_t(y) * stride;
                for (int x = 0; x < w; ++x) {
                    float column;
                    float row;
                    if (!m.sourceOf(x, y, column, row)) {
                        for (int c = 0; c < channels; ++c)
                            out[x * channels + c] = 0;
                        continue;
                    }
                    const int r0 = int(row);
                    const int c0 = int(column);
                    const float fr = row - r0;
                    const float fc = column - c0;
                    const int r1 = std::min(r0 + 1, h - 1);
                    const int c1 = std::min(c0 + 1, w - 1);
                    T const* top = source + std::ptrdiff_t(r0) * stride;
                    T const* bottom = source + std::ptrdiff_t(r1) * stride;
                    for (int c = 0; c < channels; ++c) {
                        const float v = float(top[c0 * channels + c]) * (1 - fc) * (1 - fr) +
                                        float(top[c1 * channels + c]) * fc * (1 - fr) +
                                        float(bottom[c0 * channels + c]) * (1 - fc) * fr +
                                        float(bottom[c1 * channels + c]) * fc * fr;
                        out[x * channels + c] = T(std::clamp(v, 0.0f, maxValue));
                    }
                }
            }
        });
    }

    static bool isIdentity(affine_transform const& t) { return t.s == 1 && t.a == 0 && t.dx == 0 && t.dy == 0; }
    static bool outOfRange(affine_transform const& t) { return t.s < 0 || t.s > 10 || t.dx > 1000 || t.dy > 1000; }

    // (c0 + 2 c1 + c2) >> 2 of the inner area's pixels, 8-bit.
    static std::vector<std::uint8_t> grey(AlignData<T> const& frame, EdgeDetail::EdgeGrid const& grid)
    {
        const int bx = grid.borderX;
        const int by = grid.borderY;
        const int w = grid.innerW;
        const int h = grid.innerH;
        std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y) {
            T const* row = frame.data() + std::ptrdiff_t(y + by) * frame.stride() + std::ptrdiff_t(bx) * 3;
            for (int x = 0; x < w; ++x)
                out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    std::uint8_t((eightBitLevel(row[x * 3]) + 2 * eightBitLevel(row[x * 3 + 1]) + eightBitLevel(row[x * 3 + 2])) >> 2);
        }
        return out;
    }

    void report(int percent)
    {
        if (m_event && !m_event->progressHandler(ProgressData(std::uint32_t(percent))))
            m_event->m_stopped = true;
    }
    bool stopped() const { return m_event && m_event->m_stopped; }

    std::vector<AlignData<T>> m_views;
    int m_count = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_autoCrop;
    HDRRect<int> m_cropRect{0, 0, 0, 0};
    CommandEvent* m_event = nullptr;
};

} // namespace HDREngine
