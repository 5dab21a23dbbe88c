#include "primitives/CMask08.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {
// A span of row y from xl to xr whose parent row is y - dy.
struct MaskFillSegment
{
    int y, xl, xr, dy;
};
constexpr int kMaskFillMaxSegments = 100;
} // namespace

// The scanline seed fill over a width x height grid of marks: every
// 4-connected mark equal to `from` reachable from (x, y) becomes `to`, with at
// most 100 pending spans. `reached` is called for every pixel set.
namespace maskfill {
template<typename Reached>
void fill(std::vector<unsigned char>& marks, int width, int height, int x, int y, unsigned char from,
          unsigned char to, Reached reached)
{
    if (from == to || x < 0 || x >= width || y < 0 || y >= height)
        return;
    MaskFillSegment stack[kMaskFillMaxSegments];
    int sp = 0;
    // A push is dropped when the stack is full or the row it leads to does
    // not exist.
    auto push = [&](int sy, int xl, int xr, int dy) {
        if (sp < kMaskFillMaxSegments && sy + dy >= 0 && sy + dy < height)
            stack[sp++] = {sy, xl, xr, dy};
    };
    auto at = [&](int px, int py) -> unsigned char& { return marks[size_t(py) * width + px]; };
    auto set = [&](int px, int py) {
        at(px, py) = to;
        reached(px, py);
    };
    if (at(x, y) != from)
        return;
    push(y, x, x, 1);
    push(y + 1, x, x, -1);
    while (sp > 0) {
        const MaskFillSegment s = stack[--sp];
        const int dy = s.dy;
        const int row = s.y + dy;
        const int x1 = s.xl, x2 = s.xr;
        int px = x1;
        for (; px >= 0 && at(px, row) == from; --px)
            set(px, row);
        int left = 0;
        bool skip = px >= x1;
        if (!skip) {
            left = px + 1;
            if (left < x1)
                push(row, left, x1 - 1, -dy); // leak on the left
            px = x1 + 1;
        }
        do {
            if (!skip) {
                for (; px < width && at(px, row) == from; ++px)
                    set(px, row);
                push(row, left, px - 1, dy);
                if (px > x2 + 1)
                    push(row, x2 + 1, px - 1, -dy); // leak on the right
            }
            skip = false;
            for (++px; px <= x2 && at(px, row) != from; ++px) {
            }
            left = px;
        } while (px <= x2);
    }
}
}

CMask08::CMask08(int width, int height, unsigned char value, int xOffset, int yOffset)
    : m_xOffset(xOffset), m_yOffset(yOffset), m_width(std::max(0, width)), m_height(std::max(0, height)),
      m_data(size_t(m_width) * m_height, value)
{
}

CMask08::CMask08(CMask08 const& other) = default;

CMask08& CMask08::operator=(CMask08 const& other)
{
    copy(other);
    return *this;
}

CMask08::~CMask08() = default;

void CMask08::copy(CMask08 const& other)
{
    if (this == &other)
        return;
    m_xOffset = other.m_xOffset;
    m_yOffset = other.m_yOffset;
    m_width = other.m_width;
    m_height = other.m_height;
    m_data = other.m_data;
}

int CMask08::index(int x, int y) const
{
    x = std::clamp(x, 0, std::max(0, m_width - 1));
    y = std::clamp(y, 0, std::max(0, m_height - 1));
    return y * m_width + x;
}

bool CMask08::setValueConditional(int x, int y, unsigned char v)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    m_data[size_t(y) * m_width + x] = v;
    return true;
}

void CMask08::FillMaskRow(int y, int x1, int x2, unsigned char v)
{
    if (y < 0 || y >= m_height)
        return;
    for (int x = std::max(0, x1); x <= std::min(x2, m_width - 1); ++x)
        m_data[size_t(y) * m_width + x] = v;
}

void CMask08::FillMaskColumn(int x, int y1, int y2, unsigned char v)
{
    if (x < 0 || x >= m_width)
        return;
    for (int y = std::max(0, y1); y <= std::min(y2, m_height - 1); ++y)
        m_data[size_t(y) * m_width + x] = v;
}

namespace {
// One 3-tap pass over a line of n values spaced `step` apart.
void maskBlurLine(unsigned char* p, int n, int step, int cw, int rounding)
{
    if (n < 2)
        return;
    const int d = cw + 2;
    std::vector<int> in(n);
    for (int i = 0; i < n; ++i)
        in[i] = p[size_t(i) * step];
    p[0] = static_cast<unsigned char>((in[1] + (cw + 1) * in[0] + 1) / d);
    for (int i = 1; i + 1 < n; ++i)
        p[size_t(i) * step] = static_cast<unsigned char>((in[i - 1] + cw * in[i] + in[i + 1] + rounding) / d);
    p[size_t(n - 1) * step] = static_cast<unsigned char>((in[n - 2] + (cw + 1) * in[n - 1] + 1) / d);
}
}

void CMask08::blur(int k)
{
    const int cw = k <= 0 ? 1 : k;
    for (int y = 0; y < m_height; ++y)
        maskBlurLine(m_data.data() + size_t(y) * m_width, m_width, 1, cw, 2);
    for (int x = 0; x < m_width; ++x)
        maskBlurLine(m_data.data() + x, m_height, m_width, cw, 1);
}

namespace {
template<typename Pick>
void maskMorph(std::vector<unsigned char>& data, int w, int h, Pick pick)
{
    std::vector<unsigned char> out(data.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char v = data[size_t(y) * w + x];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                    v = pick(v, data[size_t(sy) * w + sx]);
                }
            out[size_t(y) * w + x] = v;
        }
    data.swap(out);
}
}

void CMask08::dilate()
{
    maskMorph(m_data, m_width, m_height, [](unsigned char a, unsigned char b) { return std::max(a, b); });
}

void CMask08::erode()
{
    maskMorph(m_data, m_width, m_height, [](unsigned char a, unsigned char b) { return std::min(a, b); });
}

int CMask08::seed(int x, int y, unsigned char value, unsigned char background)
{
    if (m_data.empty())
        return 0;
    if (value == background) {
        std::fill(m_data.begin(), m_data.end(), value);
        return int(m_data.size());
    }
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    const unsigned char seedValue = getValue(x, y);
    std::vector<unsigned char> marks(m_data.size());
    for (size_t i = 0; i < marks.size(); ++i)
        marks[i] = m_data[i] == seedValue ? 1 : 0;
    int count = 0;
    maskfill::fill(marks, m_width, m_height, x, y, 1, 2, [&](int, int) { ++count; });
    for (size_t i = 0; i < marks.size(); ++i)
        m_data[i] = marks[i] == 2 ? value : background;
    return count;
}

void CMask08::removeHoles(unsigned char v)
{
    std::vector<unsigned char> marks(m_data.size());
    int bx0 = m_width, by0 = m_height, bx1 = -1, by1 = -1;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const bool on = m_data[size_t(y) * m_width + x] == v;
            marks[size_t(y) * m_width + x] = on ? 1 : 0;
            if (on) {
                bx0 = std::min(bx0, x), bx1 = std::max(bx1, x);
                by0 = std::min(by0, y), by1 = std::max(by1, y);
            }
        }
    std::vector<std::pair<int, int>> region;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if (marks[size_t(y) * m_width + x] != 0)
                continue;
            region.clear();
            int rx0 = bx0, ry0 = by0, rx1 = bx1, ry1 = by1;
            maskfill::fill(marks, m_width, m_height, x, y, 0, 3, [&](int px, int py) {
                region.emplace_back(px, py);
                rx0 = std::min(rx0, px), rx1 = std::max(rx1, px);
                ry0 = std::min(ry0, py), ry1 = std::max(ry1, py);
            });
            const bool hole = rx0 == bx0 && ry0 == by0 && rx1 == bx1 && ry1 == by1;
            for (auto const& [px, py] : region)
                marks[size_t(py) * m_width + px] = hole ? 1 : 2;
        }
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i] == 1)
            m_data[i] = v;
}

long CMask08::getExtent(int& xmin, int& ymin, int& xmax, int& ymax) const
{
    xmin = m_width, ymin = m_height, xmax = -1, ymax = -1;
    long sum = 0;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            const unsigned char v = m_data[size_t(y) * m_width + x];
            if (v == 0)
                continue;
            sum += v;
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    return sum;
}

void CMask08::Circle(int cx, int cy, int r, unsigned char value, bool filled)
{
    if (r < 0)
        return;
    int x = 0, y = r, d = 1 - r;
    while (x <= y) {
        if (filled) {
            FillMaskRow(cy + y, cx - x, cx + x, value);
            FillMaskRow(cy - y, cx - x, cx + x, value);
            FillMaskRow(cy + x, cx - y, cx + y, value);
            FillMaskRow(cy - x, cx - y, cx + y, value);
            FillMaskColumn(cx + x, cy - y, cy + y, value);
            FillMaskColumn(cx - x, cy - y, cy + y, value);
            FillMaskColumn(cx + y, cy - x, cy + x, value);
            FillMaskColumn(cx - y, cy - x, cy + x, value);
        } else {
            const int pts[8][2] = {{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}};
            for (auto const& p : pts)
                setValueConditional(cx + p[0], cy + p[1], value);
        }
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

void CMask08::ScrollUp()
{
    if (m_height < 2)
        return;
    std::copy(m_data.begin() + m_width, m_data.end(), m_data.begin());
}

void CMask08::ScrollDown()
{
    if (m_height < 2)
        return;
    std::copy_backward(m_data.begin(), m_data.end() - m_width, m_data.end());
}
