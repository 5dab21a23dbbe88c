#include "engine/kernels/BrushMask.h"

#include "engine/base/EngineCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace HDREngine {

namespace {

const int kBrushOversamples = 20;

// ceil(v), except that a value less than 1e-6 above an integer stays as it is.
double brushUp(double v)
{
    const double c = std::ceil(v);
    return c - v > 0.999999 ? v : c;
}

// The centre of a core smaller than half a pixel, averaged over 20 samples
// of the fall-off.
double brushCentreValue(double opaque, double halfSize, int hardness, double inverse, int maxOpacity)
{
    if (!(opaque < 0.499 && hardness < 100))
        return maxOpacity;
    const double area = 0.5 + (halfSize - 0.5) * hardness / 100.0;
    HDR_ENGINE_CHECK(area >= 0.0, "fSampleArea >= 0.0");
    const double step = std::min(0.5, area) / kBrushOversamples;
    const int k0 = int(opaque / step);
    HDR_ENGINE_CHECK(k0 <= kBrushOversamples, "iOpaque <= OVERSAMPLES");
    double sum = double(k0) * maxOpacity;
    for (int k = k0 + 1; k <= kBrushOversamples; ++k) {
        const double rad = k * step - opaque;
        HDR_ENGINE_CHECK(rad > 0.0, "fRad > 0.0");
        const double x = rad * inverse;
        sum += maxOpacity * std::exp(-(x * x));
    }
    const double mean = sum / kBrushOversamples;
    HDR_ENGINE_CHECK(mean >= 0.0, "dV >= 0.0");
    HDR_ENGINE_CHECK(mean <= maxOpacity, "dV <= fMaxOpacity");
    return double(int(mean + 0.4999));
}

// Beyond this exponent the fall-off, at most maxOpacity · e^(−6.25) =
// 0.00193 · maxOpacity, lies below the cut at 0.002 · maxOpacity: the value
// is 0 without evaluating it.
const double kBrushCutExponent = 12.5;

// Maps lo … hi linearly onto 0 … hi and drops what lies below lo.
inline double brushFallOffCut(double g, int maxOpacity)
{
    const double lo = 0.002 * maxOpacity;
    const double hi = 0.02 * maxOpacity;
    if (g <= lo)
        g = 0;
    else if (g < hi)
        g = hi - (hi - g) * hi / (hi - lo);
    HDR_ENGINE_CHECK(g >= 0.0, "dV >= 0.0");
    HDR_ENGINE_CHECK(g <= maxOpacity, "dV <= fMaxOpacity");
    return g;
}

struct BrushTurn
{
    bool turned;
    double c;
    double s;

    explicit BrushTurn(int rotation) : turned(rotation != 0), c(1), s(0)
    {
        if (turned) {
            const double theta = (360.0 - rotation) / 180.0 * 3.14159;
            c = std::cos(theta);
            s = std::sin(theta);
        }
    }
    // (across, along) of an offset from the centre.
    void apply(double dx, double dy, double& u, double& v) const
    {
        if (!turned) {
            u = dx;
            v = dy;
            return;
        }
        u = dx * c - dy * s;
        v = dy * c + dx * s;
    }
};

} // namespace

CDitherDeltaLut::CDitherDeltaLut()
{
    for (int p = 0; p < 100; ++p) {
        int a = 50;
        for (int i = 0; i < 20; ++i) {
            if (a > p) {
                m_table[p][i] = 0;
                a -= p;
            } else {
                m_table[p][i] = 1;
                a += 100 - p;
            }
        }
    }
}

CDitherDeltaLut const& CBrushMaskBuffer::sm_MaskDitherLut()
{
    static const CDitherDeltaLut lut;
    return lut;
}

// Writes a value and its point mirror into every plane. The buffer's
// geometry is copied in (the planes must be allocated first): byte stores
// could alias the buffer's members and make every pixel read them again.
struct CBrushMaskBuffer::Writer
{
    CBrushMaskBuffer& buffer;
    int maxOpacity;
    bool dither;
    CRandom* random;
    CDitherDeltaLut const* lut = &sm_MaskDitherLut();
    unsigned char* data = buffer.m_pbyData.get();
    std::size_t n = std::size_t(buffer.m_iActualSize);
    int planes = buffer.m_iNumMasks;

    void put(int row, int column, unsigned char const* perPlane)
    {
        const std::size_t plane = n * n;
        const std::size_t at = std::size_t(row) * n + std::size_t(column);
        const std::size_t mirror = (n - 1 - std::size_t(row)) * n + (n - 1 - std::size_t(column));
        for (int k = 0; k < planes; ++k) {
            unsigned char* base = data + plane * std::size_t(k);
            base[at] = perPlane[k];
            base[mirror] = perPlane[k];
        }
    }

    void exact(int row, int column, double value)
    {
        unsigned char bytes[8];
        for (int k = 0; k < planes && k < 8; ++k)
            bytes[k] = (unsigned char)(int(value));
        put(row, column, bytes);
    }

    // g ≥ 0.
    void soft(int row, int column, double g)
    {
        // Nothing to write where the fall-off is cut to 0: the planes start
        // zeroed, and a pixel and its mirror are 0 together (the fall-off is
        // point symmetric). The dither still draws its number, which keeps
        // the sequence of the pixels that follow.
        if (g == 0.0) {
            if (dither)
                random->Get(10);
            return;
        }
        unsigned char bytes[8];
        if (!dither) {
            for (int k = 0; k < planes && k < 8; ++k)
                bytes[k] = (unsigned char)(int(g + 0.4999));
        } else {
            const int pick = random->Get(10);
            const int byte = int(g);
            // The fraction of g (its floor is its integer part, g ≥ 0).
            const int percent = int((g - double(byte)) * 100);
            HDR_ENGINE_CHECK(byte < maxOpacity || percent == 0, "(byPixelVal < iMaxOpacity) || (iDeltaChange == 0)");
            unsigned char const* flags = lut->row(percent);
            for (int k = 0; k < planes && k < 8; ++k)
                bytes[k] = (unsigned char)(byte + flags[std::min(pick + k, 19)]);
        }
        put(row, column, bytes);
    }
};

void CBrushMaskBuffer::Clear(bool freeMemory)
{
    m_iActualSize = 0;
    m_dCenterX = 0;
    m_dCenterY = 0;
    m_bRowInfoDirty = true;
    if (freeMemory) {
        m_pbyData.reset();
        m_lLenMaskBuffer = 0;
        m_lLogicalLenMaskBuffer = 0;
        m_pstRowInfo.reset();
        m_iRowInfoAllocatedLength = 0;
    }
}

void CBrushMaskBuffer::Allocate(int size, bool rotatable)
{
    HDR_ENGINE_CHECK(size != 0, "iSize");
    int n = size;
    if (rotatable) {
        n = int(size * 1.4142135623731 + 0.5);
        if ((n & 1) != (size & 1))
            ++n;
    }
    HDR_ENGINE_CHECK(m_iNumMasks != 0, "m_iNumMasks");
    const std::int64_t needed = std::int64_t(n) * n * m_iNumMasks;
    Clear(m_lLenMaskBuffer < needed);
    m_iActualSize = n;
    m_lLogicalLenMaskBuffer = needed;
    HDR_ENGINE_CHECK(m_iActualSize != 0, "m_iActualSize");
    m_dCenterX = m_dCenterY = (n - 1) * 0.5;
    if (!m_pbyData) {
        m_pbyData.reset(new unsigned char[std::size_t(needed)]);
        m_lLenMaskBuffer = needed;
    }
}

bool CBrushMaskBuffer::BuildRoundBrush(double size, int rotation, double thickness, int hardness, int maxOpacity,
                                       bool odd, bool dither, CRandom* random)
{
    if (dither && !random)
        return false;
    const BrushTurn turn(rotation);
    const double radius = std::max(0.005, size * 0.5);
    const double core = radius / 100.0 * hardness;
    const double soft = (radius - core) * 0.5;
    const double inverse = soft > 0.0001 ? 1.0 / soft : 10000.0;
    const double centre = brushCentreValue(core, radius, hardness, inverse, maxOpacity);
    if (soft + core < 1)
        thickness = thickness / (soft + core);
    if (thickness * radius < 1.42)
        thickness = std::min(1.42 / radius, 1.0);
    const double extent = soft * 1.5 + radius;
    int n = int(brushUp(2 * extent - 0.0001) + 0.0001);
    if (((n & 1) && !odd) || (!(n & 1) && odd))
        ++n;
    if (size * thickness < 1)
        thickness = 1;
    if (m_iNumMasks == 0)
        m_iNumMasks = 1;
    if (n <= 0) {
        Clear(true);
        return false;
    }
    Allocate(n, false);
    const double reach = brushUp(extent - 0.0001);
    const int first = std::max(0, int(m_dCenterX - reach));
    std::memset(m_pbyData.get(), 0, std::size_t(m_lLenMaskBuffer));
    Writer writer{*this, maxOpacity, dither, random};
    // An unturned tip is mirror symmetric across its centre column (the
    // offsets of column c and n − 1 − c are exact negatives): the right half
    // of a row takes the values of the left, still written in column order
    // so that the dither draws its numbers as before.
    const bool mirrored = !turn.turned;
    const double kCore = -1.0, kNothing = -2.0;
    std::vector<double> rowValues(mirrored ? std::size_t(n) : 0);
    for (int row = first; row < (n + 1) / 2; ++row) {
        for (int column = first; column < n - first; ++column) {
            double value;
            if (mirrored && column > n - 1 - column) {
                value = rowValues[std::size_t(n - 1 - column)];
            } else {
                double u, v;
                turn.apply(m_dCenterX - column, m_dCenterY - row, u, v);
                u /= thickness;
                const double d2 = u * u + v * v;
                if (d2 <= core * core) {
                    value = kCore;
                } else if (hardness != 100) {
                    const double d = std::sqrt(d2);
                    const double t = d - core;
                    const double gu = std::fabs(u) * t / d * inverse;
                    const double gv = std::fabs(v) * t / d * inverse;
                    const double q = gu * gu + gv * gv;
                    value = q > kBrushCutExponent ? 0.0
                                                  : brushFallOffCut(maxOpacity * std::exp(-0.5 * q), maxOpacity);
                } else {
                    value = kNothing;
                }
                if (mirrored)
                    rowValues[std::size_t(column)] = value;
            }
            if (value == kCore)
                writer.exact(row, column, centre);
            else if (value != kNothing)
                writer.soft(row, column, value);
        }
    }
    m_bRowInfoDirty = true;
    return true;
}

bool CBrushMaskBuffer::BuildRectBrush(double size, int rotation, double thickness, int hardness, int maxOpacity,
                                      bool, bool dither, CRandom* random)
{
    if (dither && !random)
        return false;
    const BrushTurn turn(rotation);
    const double side = std::max(0.005, size);
    const double a = side * thickness * 0.5;
    const double b = a / 100.0 * hardness;
    if ((a + b) / 2 < 1)
        thickness = thickness / ((a + b) / 2);
    if (thickness * side < 1.42)
        thickness = 1.42 / side;
    if (thickness > 1 || side <= 1.0001)
        thickness = 1;
    const double narrow = std::max(1.0, side * thickness);
    const double half = std::min(narrow, side) * 0.5;
    const double core = half / 100.0 * hardness;
    const double soft = (half - core) * 0.5;
    const double inverse = soft > 0.0001 ? 1.0 / soft : 10000.0;
    const double lengthPad = std::max(0.0, (side - narrow) * 0.5);
    const double widthPad = std::max(0.0, (narrow - side) * 0.5);
    const double across = core + widthPad;
    const double along = core + lengthPad;
    const double centre = brushCentreValue(along, half, hardness, inverse, maxOpacity);
    const double outer = (soft * 1.5 + half) * 2;
    int K = int(brushUp(2 * widthPad + outer - 0.0001) + 0.0001);
    if ((K & 1) != (int(brushUp(narrow) + 0.0001) & 1))
        ++K;
    int L = int(brushUp(2 * lengthPad + outer - 0.0001) + 0.0001);
    if ((L & 1) != (int(brushUp(side) + 0.0001) & 1))
        ++L;
    int m = int(std::sqrt(double(K) * K + double(L) * L) + 0.5);
    if ((m & 1) != (std::max(K, L) & 1))
        ++m;
    if (m <= 0) {
        Clear(true);
        return false;
    }
    Allocate(m, true);
    std::memset(m_pbyData.get(), 0, std::size_t(m_lLenMaskBuffer));
    const int n = m_iActualSize;
    Writer writer{*this, maxOpacity, dither, random};
    for (int row = 0; row < (n + 1) / 2; ++row) {
        for (int column = 0; column < n; ++column) {
            double u, v;
            turn.apply(m_dCenterX - column, m_dCenterY - row, u, v);
            const double ex = std::max(0.0, std::fabs(u) - across);
            const double ey = std::max(0.0, std::fabs(v) - along);
            if (ex <= 0.0001 && ey <= 0.0001) {
                writer.exact(row, column, centre);
            } else if (hardness != 100) {
                const double gx = ex * inverse;
                const double gy = ey * inverse;
                const double q = gx * gx + gy * gy;
                // The centre value is at most maxOpacity.
                writer.soft(row, column,
                            q > kBrushCutExponent ? 0.0 : brushFallOffCut(centre * std::exp(-0.5 * q), maxOpacity));
            }
        }
    }
    m_bRowInfoDirty = true;
    return true;
}

void CBrushMaskBuffer::InitRowInfo()
{
    if (m_pstRowInfo && !m_bRowInfoDirty)
        return;
    if (m_pstRowInfo) {
        HDR_ENGINE_CHECK(m_iRowInfoAllocatedLength >= m_iActualSize, "m_iRowInfoAllocatedLength >= m_iActualSize");
    } else {
        m_pstRowInfo.reset(new SMaskRowInfo[std::size_t(std::max(m_iActualSize, 1))]);
        m_iRowInfoAllocatedLength = m_iActualSize;
    }
    const int n = m_iActualSize;
    for (int row = 0; row < n; ++row) {
        unsigned char const* line = m_pbyData.get() + std::size_t(row) * std::size_t(n);
        int first = -1;
        int last = -1;
        for (int c = 0; c < n; ++c) {
            if (line[c]) {
                if (first < 0)
                    first = c;
                last = c;
            }
        }
        m_pstRowInfo[std::size_t(row)] = first < 0 ? SMaskRowInfo{0, 0} : SMaskRowInfo{first, last - first + 1};
    }
    m_bRowInfoDirty = false;
}

unsigned char const* CBrushMaskBuffer::GetRow(int row, int* first, int* length) const
{
    HDR_ENGINE_CHECK(!m_bRowInfoDirty && m_pstRowInfo, "!m_bRowInfoDirty");
    HDR_ENGINE_CHECK(row >= 0 && row < m_iActualSize, "iRow < m_iActualSize");
    if (first)
        *first = m_pstRowInfo[std::size_t(row)].first;
    if (length)
        *length = m_pstRowInfo[std::size_t(row)].length;
    return m_pbyData.get() + std::size_t(row) * std::size_t(m_iActualSize);
}

bool GetTightMaskRect(unsigned char const* mask, int width, int height, HDRRect<int>& rect, bool* empty)
{
    rect = {0, 0, width, height};
    int top = -1;
    int left = 0;
    if (mask && width > 0) {
        for (int i = 0; i < width * std::max(height, 0); ++i) {
            if (mask[i]) {
                top = i / width;
                left = i % width;
                break;
            }
        }
    }
    if (top < 0) {
        if (empty)
            *empty = true;
        rect = {0, 0, 0, 0};
        return true;
    }
    if (empty)
        *empty = false;
    int right = left;
    int bottom = top;
    for (int row = height - 1; row >= top; --row) {
        unsigned char const* line = mask + std::size_t(row) * std::size_t(width);
        int firstColumn = -1;
        int lastColumn = -1;
        for (int c = 0; c < width; ++c) {
            if (line[c]) {
                if (firstColumn < 0)
                    firstColumn = c;
                lastColumn = c;
            }
        }
        if (firstColumn >= 0) {
            bottom = row;
            left = std::min(left, firstColumn);
            right = std::max(right, lastColumn);
            break;
        }
    }
    const auto columnHasInk = [&](int c) {
        for (int row = top; row <= bottom; ++row)
            if (mask[std::size_t(row) * std::size_t(width) + std::size_t(c)])
                return true;
        return false;
    };
    for (int c = 0; c < left; ++c) {
        if (columnHasInk(c)) {
            left = c;
            break;
        }
    }
    for (int c = width - 1; c > right; --c) {
        if (columnHasInk(c)) {
            right = c;
            break;
        }
    }
    rect = {left, top, right + 1, bottom + 1};
    return !(rect.left == 0 && rect.top == 0 && rect.right == width && rect.bottom == height);
}

CBrushMask::CBrushMask()
{
    Reset();
}

CBrushMask::~CBrushMask()
{
    m_original.Clear(true);
    m_adjusted.Clear(true);
}

void CBrushMask::Reset()
{
    m_bDither = true;
    m_original.Clear(true);
    m_adjusted.Clear(true);
    m_random.Seed(1);
    m_iSize = 0;
    m_iThickness = 0;
    m_iRotation = 0;
    m_iHardness = 0;
    m_eShape = keRound;
    m_customName.clear();
}

void CBrushMask::InitFromStruct(SBrushTipData const& tip)
{
    HDR_ENGINE_CHECK(tip.shape <= 1 || tip.shape == keCustom, "0");
    m_eShape = EBRUSHSHAPE(tip.shape);
    if (m_eShape == keCustom)
        m_customName = tip.name;
    m_iSize = std::clamp(tip.size, 1, 999);
    m_iHardness = m_iSize == 1 ? 100 : std::clamp(tip.hardness, 0, 100);
    m_iRotation = tip.rotation;
    m_iThickness = std::clamp(tip.thickness, 1, 100);
}

bool CBrushMask::build(CBrushMaskBuffer& buffer)
{
    HDR_ENGINE_CHECK(m_eShape != keCustom, "Unsupport Custom Brush");
    HDR_ENGINE_CHECK(m_eShape == keRound || m_eShape == keRectangular, "m_eShape == keRectangular");
    const double size = m_iSize;
    const int rotation = m_iRotation % 360;
    const double thickness = m_iThickness * 0.01;
    const int hardness = (std::fabs(size - 1) < 0.000001 || size <= 0) ? 100 : m_iHardness;
    const bool odd = m_iSize % 2 == 1;
    if (m_eShape == keRectangular)
        return buffer.BuildRectBrush(size, rotation, thickness, hardness, 255, odd, m_bDither, &m_random);
    return buffer.BuildRoundBrush(size, rotation, thickness, hardness, 255, odd, m_bDither, &m_random);
}

bool CBrushMask::InitializeOriginalMask()
{
    build(m_original);
    return true;
}

bool CBrushMask::InitializeAdjustedMask()
{
    return build(m_adjusted);
}

bool CBrushMask::AdjustImpressionRect(HDRRect<int>& rect, bool reset)
{
    const bool adjustedHasData = m_adjusted.data() && m_adjusted.actualSize() > 0;
    if (reset) {
        const int n = adjustedHasData ? m_adjusted.actualSize() : m_original.actualSize();
        rect = {0, 0, n, n};
    }
    unsigned char const* plane = adjustedHasData ? m_adjusted.data() : m_original.data();
    const int side = m_adjusted.actualSize();
    HDRRect<int> tight{0, 0, 0, 0};
    bool empty = false;
    if (!GetTightMaskRect(plane, side, side, tight, &empty))
        return false;
    rect.left += tight.left;
    rect.top += tight.top;
    rect.right += tight.right - side;
    rect.bottom += tight.bottom - side;
    return true;
}

} // namespace HDREngine
