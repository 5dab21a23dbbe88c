#include "engine/kernels/RecoverHDRI.h"

#include "engine/kernels/ExposureHistory.h"
#include "engine/base/StringUtils.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace HDREngine {

namespace {

float fromLittleEndian(unsigned char const* p)
{
    const unsigned int bits = unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Row y of an image, checked to hold `count` elements.
template <typename Image>
auto rowOf(Image const& image, int y, int count)
{
    HDR_ENGINE_CHECK(image.data() && y >= 0 && y < image.height() && count <= image.stride(),
                     "index < m_maxIndex && \"Out of range!\"");
    return image.data() + std::ptrdiff_t(y) * image.stride();
}

// One exposure's contribution stops at a saturated level that is no
// brighter than the last one used, or after a fully saturated one.
inline bool stopsAt(unsigned z, unsigned previous)
{
    return (z > 240 && z <= previous) || (previous == 255 && z > 230);
}

inline float radianceOf(float sum, float weights)
{
    const float x = weights != 0 ? sum / weights : 0.0f;
    return std::exp(std::min(70.0f, x));
}

} // namespace

CwRecoverHDRI::CwRecoverHDRI() : m_curves16(new float[3 * 65536]())
{
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_curves, 0, sizeof m_curves);
}

CwRecoverHDRI::~CwRecoverHDRI() = default;

bool CwRecoverHDRI::readCameraCurveW(const wchar_t* path)
{
    if (!path)
        return false;
    FILE* file = FileUtils::wfopen(std::wstring(path), L"rb");
    if (!file)
        return false;
    const bool read = readCameraCurveFile(file);
    std::fclose(file);
    return read;
}

bool CwRecoverHDRI::readCameraCurveFile(FILE* file)
{
    if (!file)
        return false;
    unsigned char name[NameBytes];
    if (std::fread(name, 1, NameBytes, file) != size_t(NameBytes))
        return false;
    unsigned char curves[CurveBytes];
    if (std::fread(curves, 1, CurveBytes, file) != size_t(CurveBytes))
        return false;
    for (int i = 0; i < NameChars; ++i)
        m_name[i] = char16_t(name[2 * i] | name[2 * i + 1] << 8);
    m_name[NameChars - 1] = u'\0';
    for (int i = 0; i < 768; ++i)
        m_curves[i] = fromLittleEndian(curves + 4 * i);
    updateCameraCurve16();
    return true;
}

void CwRecoverHDRI::updateCameraCurve16()
{
    float* red = m_curves16.get();
    for (int i = 0; i < 255; ++i) {
        const float step = (m_curves[i + 1] - m_curves[i]) * 0.00390625f;
        float value = m_curves[i];
        red[256 * i] = value;
        for (int k = 1; k < 256; ++k) {
            value += step;
            red[256 * i + k] = value;
        }
    }
    for (int v = 65280; v < 65536; ++v)
        red[v] = m_curves[255];
    std::memcpy(red + 65536, red, 65536 * sizeof(float));
    std::memcpy(red + 131072, red, 65536 * sizeof(float));
}

float CwRecoverHDRI::weight(unsigned char z)
{
    if (!m_weights) {
        m_weights.reset(new float[256]);
        for (int i = 0; i < 256; ++i)
            m_weights[i] = float(i < 128 ? i : 255 - i);
        static const float low[9] = {3.486f, 3.874f, 4.304f, 4.782f, 5.314f, 5.9f, 6.561f, 7.29f, 8.1f};
        static const float high[9] = {8.1f, 7.f, 6.f, 5.f, 3.f, 1.f, 0.1f, 0.01f, 0.0001f};
        for (int i = 0; i < 9; ++i) {
            m_weights[i] = low[i];
            m_weights[247 + i] = high[i];
        }
    }
    return m_weights[z];
}

float CwRecoverHDRI::weight16(unsigned short v)
{
    if (!m_weights16) {
        std::unique_ptr<float[]> w(new float[65536]);
        for (int i = 0; i < 65536; ++i)
            w[i] = float(i < 32768 ? i : 65535 - i) * 0.00390625f;
        // Between the 8-bit weights of the top end, 256 steps each.
        for (int k = 0; k < 8; ++k) {
            const float a = weight(static_cast<unsigned char>(247 + k));
            const float b = weight(static_cast<unsigned char>(248 + k));
            const float step = (b - a) * 0.00390625f;
            float value = a;
            w[63232 + 256 * k] = value;
            for (int m = 1; m < 256; ++m) {
                value += step;
                w[63232 + 256 * k + m] = value;
            }
        }
        float value = 0.0001f;
        for (int i = 0; i < 256; ++i) {
            w[65280 + i] = value;
            value += -0.00000039f;
        }
        for (int k = 0; k < 9; ++k) {
            const float a = weight(static_cast<unsigned char>(k));
            const float b = weight(static_cast<unsigned char>(k + 1));
            const float step = (b - a) * 0.00390625f;
            float running = a;
            w[256 * k] = running;
            for (int l = 1; l < 256; ++l) {
                running += step;
                w[256 * k + l] = running;
            }
        }
        m_weights16 = std::move(w);
    }
    return m_weights16[v];
}

template <typename T>
bool CwRecoverHDRI::constructHDRI(BaseData<float>* result, std::vector<ComposeData<T>*> const& sources,
                                  HDRRect<int> const* rect,
                                  CExposureHistograms<std::remove_const_t<T>> const* histograms,
                                  std::vector<BaseData<unsigned char>*> const* masks)
{
    using Element = std::remove_const_t<T>;
    constexpr bool sixteen = sizeof(Element) == 2;
    constexpr unsigned shift = sixteen ? 8 : 0;
    const int n = int(sources.size());
    if (n == 0 || !result)
        return false;
    if (masks && (int(masks->size()) != 2 * n || !histograms))
        return false;

    std::vector<float> lnTime(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        lnTime[std::size_t(k)] = std::log(sources[std::size_t(k)]->m_exposureTime);
    weight(0);
    weight16(0);
    float const* w8 = m_weights.get();
    float const* w16 = m_weights16.get();
    float const* c16 = m_curves16.get();

    const int width = sources[0]->width();
    const int height = sources[0]->height();
    HDR_ENGINE_CHECK(result->colorCount() == 3 && result->width() >= width && result->height() >= height,
                     "result->width() >= width && result->height() >= height");

    // The region where masks are read: the rectangle widened by half its
    // size to the left, right and top.
    int left = 0, right = -1, top = 0, bottom = -1;
    if (rect && masks) {
        const int hw = std::max(0, (rect->right - rect->left) / 2);
        const int hh = std::max(0, (rect->bottom - rect->top) / 2);
        left = rect->left - hw;
        right = rect->right + hw;
        top = rect->top - hh;
        bottom = rect->bottom;
    }
    std::unique_ptr<CExposureHistory> history;
    if (masks) {
        history.reset(new CExposureHistory(n));
        history->InitializeExposureHistory(histograms->m_red, histograms->m_green, histograms->m_blue);
    }

    auto respond = [&](int c, unsigned value, float& w, float& r) {
        if (sixteen) {
            w = w16[value];
            r = c16[c * 65536 + int(value)];
        } else {
            w = w8[value];
            r = m_curves[c * 256 + int(value)];
        }
    };

    std::vector<int> channels(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        channels[std::size_t(k)] = sources[std::size_t(k)]->colorCount();

    Primitives::forEachRowBand(height, [&](int first, int last) {
        std::vector<T*> rows(static_cast<std::size_t>(n));
        std::vector<unsigned char const*> maskRows(static_cast<std::size_t>(n));
        std::vector<int> maskChannels(static_cast<std::size_t>(n));
        std::vector<int> strength(static_cast<std::size_t>(n));
        std::vector<unsigned> levels(static_cast<std::size_t>(n));
        for (int y = first; y < last; ++y) {
            for (int k = 0; k < n; ++k) {
                auto const& source = *sources[std::size_t(k)];
                HDR_ENGINE_CHECK(channels[std::size_t(k)] >= 3, "colorCount >= 3");
                rows[std::size_t(k)] = rowOf(source, y, width * channels[std::size_t(k)]);
            }
            float* out = rowOf(*result, y, width * 3);
            const bool rowInRegion = y >= top && y <= bottom;
            if (rowInRegion) {
                for (int k = 0; k < n; ++k) {
                    BaseData<unsigned char> const* mask = (*masks)[std::size_t(2 * k)];
                    HDR_ENGINE_CHECK(mask, "mask");
                    maskChannels[std::size_t(k)] = mask->colorCount();
                    const int to = std::min(width - 1, right);
                    maskRows[std::size_t(k)] = rowOf(*mask, y, (to + 1) * mask->colorCount());
                }
            }
            for (int x = 0; x < width; ++x) {
                float plain[3];
                for (int c = 0; c < 3; ++c) {
                    float sum = 0, weights = 0;
                    unsigned previous = 0;
                    for (int k = 0; k < n; ++k) {
                        const unsigned v = unsigned(rows[std::size_t(k)][x * channels[std::size_t(k)] + c]);
                        const unsigned z = v >> shift;
                        if (stopsAt(z, previous))
                            break;
                        float w, r;
                        respond(c, v, w, r);
                        sum += (r - lnTime[std::size_t(k)]) * w;
                        weights += w;
                        previous = z;
                    }
                    plain[c] = radianceOf(sum, weights);
                }
                bool masked = false;
                if (rowInRegion && x >= left && x <= right) {
                    int first = -1, last = -1, kept = 0, t = -1;
                    bool painted = false;
                    for (int k = 0; k < n; ++k) {
                        const unsigned m = maskRows[std::size_t(k)][x * maskChannels[std::size_t(k)]];
                        const int s = m == 0 ? 0 : std::min(255, int(float(m) * 1.5f));
                        strength[std::size_t(k)] = s;
                        if (s == 0) {
                            if (first < 0)
                                first = k;
                            last = k;
                            ++kept;
                        } else {
                            painted = true;
                            if (t < 0 && s != 255)
                                t = s;
                        }
                    }
                    if (painted && kept > 0) {
                        masked = true;
                        if (kept < 2)
                            last = -1;
                        if (t < 0)
                            t = 255;
                        for (int c = 0; c < 3; ++c) {
                            for (int k = 0; k < n; ++k)
                                levels[std::size_t(k)] =
                                    unsigned(rows[std::size_t(k)][x * channels[std::size_t(k)] + c]) >> shift;
                            const bool predicted = history->GetPixel(n, c, levels.data(), first, last);
                            float sum = 0, weights = 0;
                            unsigned previous = 0;
                            for (int k = 0; k < n; ++k) {
                                if (!predicted && k != first && k != last)
                                    continue;
                                const unsigned z = levels[std::size_t(k)];
                                if (stopsAt(z, previous))
                                    break;
                                float w, r;
                                respond(c, z << shift, w, r);
                                sum += (r - lnTime[std::size_t(k)]) * w;
                                weights += w;
                                previous = z;
                            }
                            const float predictedRadiance = radianceOf(sum, weights);
                            out[x * 3 + c] = (predictedRadiance * float(t) + plain[c] * float(255 - t)) / 255.0f;
                        }
                    }
                }
                if (!masked)
                    for (int c = 0; c < 3; ++c)
                        out[x * 3 + c] = plain[c];
            }
        }
    });
    return true;
}

template bool CwRecoverHDRI::constructHDRI<unsigned char>(BaseData<float>*, std::vector<ComposeData<unsigned char>*> const&,
                                                          HDRRect<int> const*, CExposureHistograms<unsigned char> const*,
                                                          std::vector<BaseData<unsigned char>*> const*);
template bool CwRecoverHDRI::constructHDRI<unsigned short>(BaseData<float>*,
                                                           std::vector<ComposeData<unsigned short>*> const&,
                                                           HDRRect<int> const*, CExposureHistograms<unsigned short> const*,
                                                           std::vector<BaseData<unsigned char>*> const*);
template bool CwRecoverHDRI::constructHDRI<unsigned char const>(BaseData<float>*,
                                                                std::vector<ComposeData<unsigned char const>*> const&,
                                                                HDRRect<int> const*, CExposureHistograms<unsigned char> const*,
                                                                std::vector<BaseData<unsigned char>*> const*);
template bool CwRecoverHDRI::constructHDRI<unsigned short const>(BaseData<float>*,
                                                                 std::vector<ComposeData<unsigned short const>*> const&,
                                                                 HDRRect<int> const*,
                                                                 CExposureHistograms<unsigned short> const*,
                                                                 std::vector<BaseData<unsigned char>*> const*);

} // namespace HDREngine
