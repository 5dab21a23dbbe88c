// A continuous textured scene for alignment tests: smooth waves plus discs
// with soft (about one pixel wide) edges, so that a frame can be rendered at
// any sub-pixel shift and rotation exactly, then exposed like a bracket
// (exposure, gamma, noise, 8 or 16 bits).
#pragma once

#include "engine/base/BaseData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace aligntest {

struct Motion
{
    double dx = 0;       // content moves right by dx pixels
    double dy = 0;       // and down by dy
    double degrees = 0;  // and turns by this angle about the frame centre
    double scale = 1;    // and grows by this factor about the frame centre
};

// Where a motion carries the scene point seen at (x, y) before it, in a frame
// of w × h: turned and scaled about the centre, then shifted.
inline void movedPoint(Motion const& m, int w, int h, double x, double y, double& u, double& v)
{
    const double a = m.degrees * M_PI / 180.0;
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    u = cx + m.scale * (std::cos(a) * (x - cx) - std::sin(a) * (y - cy)) + m.dx;
    v = cy + m.scale * (std::sin(a) * (x - cx) + std::cos(a) * (y - cy)) + m.dy;
}

class Scene
{
public:
    Scene(int width, int height, unsigned seed = 5) : m_width(width), m_height(height)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        const double scale = std::max(width, height) / 800.0;
        const int discs = 60;
        for (int i = 0; i < discs; ++i)
            m_discs.push_back({unit(gen) * width, unit(gen) * height, (8 + unit(gen) * 50) * scale,
                               (unit(gen) - 0.5) * 0.5});
        // Each cell of a grid over the frame and a margin lists, in the
        // scene's order, the discs whose box reaches it: a position asks
        // those only, and sums them in the same order as asking all.
        m_margin = 0;
        for (Disc const& d : m_discs)
            m_margin = std::max(m_margin, d.r + 4 + kCell);
        m_columns = int(std::ceil((width + 2 * m_margin) / kCell));
        m_rows = int(std::ceil((height + 2 * m_margin) / kCell));
        m_cells.resize(std::size_t(m_columns) * std::size_t(m_rows));
        for (int i = 0; i < int(m_discs.size()); ++i) {
            Disc const& d = m_discs[std::size_t(i)];
            const int left = cellOf(d.x - d.r - 4, m_columns), right = cellOf(d.x + d.r + 4, m_columns);
            const int top = cellOf(d.y - d.r - 4, m_rows), bottom = cellOf(d.y + d.r + 4, m_rows);
            for (int row = top; row <= bottom; ++row)
                for (int column = left; column <= right; ++column)
                    m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)].push_back(i);
        }
    }

    // Radiance at a continuous position, about 0.05 … 1.
    double at(double x, double y) const
    {
        double v = 0.5 + 0.12 * std::sin(0.031 * x + 0.017 * y) + 0.1 * std::sin(-0.043 * x + 0.029 * y + 1.0) +
                   0.06 * std::sin(0.09 * x + 0.07 * y + 2.0);
        const double gx = (x + m_margin) / kCell, gy = (y + m_margin) / kCell;
        if (gx < 0 || gy < 0 || gx >= m_columns || gy >= m_rows) {
            for (int i = 0; i < int(m_discs.size()); ++i)
                v += disc(i, x, y);
        } else {
            for (int i : m_cells[std::size_t(gy) * std::size_t(m_columns) + std::size_t(gx)])
                v += disc(i, x, y);
        }
        return std::clamp(v, 0.05, 1.0);
    }

    // Disc i's part of the radiance at (x, y).
    double disc(int i, double x, double y) const
    {
        Disc const& d = m_discs[std::size_t(i)];
        const double ex = x - d.x;
        const double ey = y - d.y;
        if (std::abs(ex) > d.r + 4 || std::abs(ey) > d.r + 4)
            return 0;
        const double dist = std::sqrt(ex * ex + ey * ey);
        return d.level * 0.5 * (1.0 - std::tanh((dist - d.r) / 0.8));
    }

    // The frame seen after a motion: pixel (x, y) shows the scene point that
    // the motion carried there.
    std::vector<double> render(Motion const& m) const
    {
        std::vector<double> out(std::size_t(m_width) * std::size_t(m_height));
        const double a = m.degrees * M_PI / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        const double cx = m_width / 2.0;
        const double cy = m_height / 2.0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const double ux = (x - m.dx - cx) / m.scale;
                const double uy = (y - m.dy - cy) / m.scale;
                out[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] =
                    at(cx + c * ux + s * uy, cy - s * ux + c * uy);
            }
        return out;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    struct Disc
    {
        double x, y, r, level;
    };
    static constexpr double kCell = 16;
    int cellOf(double at, int count) const { return std::clamp(int((at + m_margin) / kCell), 0, count - 1); }

    int m_width;
    int m_height;
    std::vector<Disc> m_discs;
    double m_margin = 0;
    int m_columns = 0, m_rows = 0;
    std::vector<std::vector<int>> m_cells;
};

// Exposes radiance at `ev` stops (0.25 × 2^ev), gamma 1/2.2, with ±`noise`
// codes of uniform noise, into 3 channels of T (channels slightly apart).
template <typename T>
std::unique_ptr<HDREngine::BaseData<T>> expose(std::vector<double> const& radiance, int width, int height, double ev,
                                               int noise, unsigned seed)
{
    auto frame = std::make_unique<HDREngine::BaseData<T>>();
    frame->create(width, height, 3, true);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    const double top = sizeof(T) == 1 ? 255.0 : 65535.0;
    const double t = 0.25 * std::pow(2.0, ev);
    for (int y = 0; y < height; ++y) {
        T* row = frame->data() + std::ptrdiff_t(y) * frame->stride();
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double l = radiance[std::size_t(y) * std::size_t(width) + std::size_t(x)] * (1.0 - 0.06 * c);
                const double v = std::pow(std::min(1.0, l * t), 1 / 2.2) * top + 0.5 + jitter(gen) * (top / 255.0);
                row[x * 3 + c] = T(std::clamp(v, 0.0, top));
            }
    }
    return frame;
}

// The shift (sx, sy) that best explains `moved` ≈ `reference` shifted by
// (sx, sy), by least squares on the reference's gradient, over the pixels
// at least `margin` inside the frame where both are valid (not black, not
// clipped). Channel 1 only.
template <typename T>
bool residualShift(HDREngine::BaseData<T> const& moved, HDREngine::BaseData<T> const& reference, int margin,
                   double& sx, double& sy)
{
    const double top = sizeof(T) == 1 ? 255.0 : 65535.0;
    auto at = [](HDREngine::BaseData<T> const& f, int x, int y) {
        return double(f.data()[std::ptrdiff_t(y) * f.stride() + x * 3 + 1]);
    };
    double axx = 0, axy = 0, ayy = 0, bx = 0, by = 0;
    int used = 0;
    for (int y = margin; y < reference.height() - margin; ++y)
        for (int x = margin; x < reference.width() - margin; ++x) {
            const double m = at(moved, x, y);
            const double r = at(reference, x, y);
            if (m <= 0 || m >= top || r <= 0.02 * top || r >= 0.98 * top)
                continue;
            const double gx = (at(reference, x + 1, y) - at(reference, x - 1, y)) / 2;
            const double gy = (at(reference, x, y + 1) - at(reference, x, y - 1)) / 2;
            const double d = m - r;  // m(x) = r(x - s) ≈ r(x) - g·s
            axx += gx * gx;
            axy += gx * gy;
            ayy += gy * gy;
            bx -= gx * d;
            by -= gy * d;
            ++used;
        }
    const double det = axx * ayy - axy * axy;
    if (used < 100 || det <= 0)
        return false;
    sx = (ayy * bx - axy * by) / det;
    sy = (axx * by - axy * bx) / det;
    return true;
}

} // namespace aligntest
