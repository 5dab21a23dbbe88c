#include "filters/detail/SharpenFilter.h"

#include "filters/base/BiasedWords.h"
#include "filters/base/PlaneSamples.h"
#include "core/base/BError.h"
#include "image/BImage.h"
#include "image/CSIMDUtils.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"

#include <algorithm>
#include <cstdlib>
#include <emmintrin.h>
#include <vector>

namespace {

inline quint16* planeRowOut(BImage* image, int k, int y)
{
    return const_cast<quint16*>(paddedPlaneRow(image, k, y));
}

int simdLevel()
{
    static const int level = CSIMDUtils::getSIMDVersion();
    return level;
}

} // namespace

QString SharpenFilter::name()
{
    return QStringLiteral("Sharpen");
}

bool SharpenFilter::needsMainLayerCopy()
{
    return true;
}

bool SharpenFilter::readOptions(OptionList const* options, int& amount, int& sensitivity)
{
    bool found = false;
    const bool on = options->getBool(FactoryOption::sharpenon, 0, found) && found;
    bool ok = false;
    amount = options->getInt(FactoryOption::newsharpen, 0, ok);
    if (!ok)
        amount = 0;
    sensitivity = options->getInt(FactoryOption::sharpensense, 0, ok);
    return on && amount != 0;
}

bool SharpenFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const&, SettingsLayer* layer)
{
    if (!layer)
        return false;
    if (!layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    int amount = 0, sensitivity = 0;
    return readOptions(layer->options, amount, sensitivity);
}

void SharpenFilter::runLayer(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile,
                             SettingsLayer* layer)
{
    if (!layer || !layer->options)
        THROW_BERROR(QStringLiteral("Option list is NULL"), BError::eNullOptionList);
    int amount = 0, sensitivity = 0;
    if (!readOptions(layer->options, amount, sensitivity))
        return;
    rgbSharpenSIMD(tile, pipe.mip, amount, sensitivity, layer->layerId == 0);
}

namespace {

// The base layer sharpens the tile in place; other layers read the
// main-layer copy and write the scratch image, blended in afterwards.
void sharpenTile(StackTile& tile, int mip, int amount, int sensitivity, bool baseLayer, bool vector)
{
    BImage* source = baseLayer ? tile.image() : tile.mainLayerImage();
    BImage* destination = baseLayer ? tile.image() : tile.tempImage();
    if (!source || !destination)
        THROW_BERROR(QStringLiteral("SharpenFilter::rgbSharpen: Image is NULL"), BError::eNullImage);
    if (!baseLayer)
        tile.setNeedsBlending(true);
    SharpenFilter::sharpenImage(source, destination, mip, amount, sensitivity, vector);
}

} // namespace

void SharpenFilter::rgbSharpen(StackTile& tile, int mip, int amount, int sensitivity, bool baseLayer)
{
    sharpenTile(tile, mip, amount, sensitivity, baseLayer, false);
}

void SharpenFilter::rgbSharpenSIMD(StackTile& tile, int mip, int amount, int sensitivity, bool baseLayer)
{
    if (simdLevel() <= 1) {
        rgbSharpen(tile, mip, amount, sensitivity, baseLayer);
        return;
    }
    sharpenTile(tile, mip, amount, sensitivity, baseLayer, true);
}

void SharpenFilter::rgbToLuma(unsigned short const* red, unsigned short const* green, unsigned short const* blue,
                              unsigned short* luma, int count)
{
    for (int x = 0; x < count; ++x)
        luma[x] = (unsigned short)((2 * red[x] + 5 * green[x] + blue[x] + 4) >> 3);
}

void SharpenFilter::rgbToLumaSIMD(unsigned short const* red, unsigned short const* green, unsigned short const* blue,
                                  unsigned short* luma, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i four = _mm_set1_epi32(4);
    auto lanes = [&](__m128i r, __m128i g, __m128i b) {
        const __m128i g5 = _mm_add_epi32(_mm_slli_epi32(g, 2), g);
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(r, 1), g5), _mm_add_epi32(b, four)), 3);
    };
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + x));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + x));
        const __m128i lo = lanes(_mm_unpacklo_epi16(r, zero), _mm_unpacklo_epi16(g, zero), _mm_unpacklo_epi16(b, zero));
        const __m128i hi = lanes(_mm_unpackhi_epi16(r, zero), _mm_unpackhi_epi16(g, zero), _mm_unpackhi_epi16(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + x), packUnsignedWords(lo, hi));
    }
    rgbToLuma(red + x, green + x, blue + x, luma + x, count - x);
}

int SharpenFilter::change(int luma, int blurSum, float factor, int sensitivity, int mip)
{
    const int d = luma - blurSum / 100;
    int p = int(float(d) * factor);
    const int t = sensitivity * 128;
    const int t2 = t >> 1;
    const int magnitude = std::abs(p);
    if (magnitude < t) {
        // Small differences are dropped, those just below the threshold
        // ramp up to it.
        p = magnitude < t2 ? 0 : int(float((magnitude - t2) * p) * (1.0f / float(t2)));
    }
    p >>= mip;
    if (mip > 0)
        p = p + p / 2;
    return p;
}

void SharpenFilter::sharpenImage(BImage const* source, BImage* destination, int mip, int amount, int sensitivity,
                                 bool vector)
{
    const int n = source->width + 2 * source->padColumns;
    const int rows = source->height + 2 * source->padRows;
    const int firstRow = -source->padRows;
    // The luminance of every row, taken before any row is written (the
    // image may be sharpened in place), each extended by two reflected
    // samples on either side.
    const int stride = n + 4;
    std::vector<quint16> luma(size_t(rows) * size_t(stride));
    for (int i = 0; i < rows; ++i) {
        quint16* row = luma.data() + size_t(i) * size_t(stride) + 2;
        const int y = firstRow + i;
        if (vector)
            rgbToLumaSIMD(paddedPlaneRow(source, 0, y), paddedPlaneRow(source, 1, y), paddedPlaneRow(source, 2, y), row, n);
        else
            rgbToLuma(paddedPlaneRow(source, 0, y), paddedPlaneRow(source, 1, y), paddedPlaneRow(source, 2, y), row, n);
        row[-1] = row[std::min(1, n - 1)];
        row[-2] = row[std::min(2, n - 1)];
        row[n] = row[std::max(n - 2, 0)];
        row[n + 1] = row[std::max(n - 3, 0)];
    }
    // Rows above the tile reflect about row 0; rows below repeat the rows
    // four above them.
    auto lumaRow = [&](int i) {
        if (i < 0)
            i = -i;
        if (i >= rows)
            i -= 4;
        i = std::clamp(i, 0, rows - 1);
        return luma.data() + size_t(i) * size_t(stride) + 2;
    };
    const float factor = float(amount) / 100.0f;
    std::vector<qint32> vertical(static_cast<size_t>(stride));
    std::vector<qint32> delta(static_cast<size_t>(n));
    for (int o = 0; o < rows; ++o) {
        const quint16* r[5] = {lumaRow(o - 2), lumaRow(o - 1), lumaRow(o), lumaRow(o + 1), lumaRow(o + 2)};
        qint32* v = vertical.data() + 2;
        int x = -2;
        if (vector) {
            const __m128i zero = _mm_setzero_si128();
            for (; x + 8 <= n + 2; x += 8) {
                __m128i sumLo = _mm_setzero_si128(), sumHi = _mm_setzero_si128();
                static const int kShift[5] = {0, 1, 2, 1, 0};
                for (int j = 0; j < 5; ++j) {
                    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[j] + x));
                    const __m128i shift = _mm_cvtsi32_si128(kShift[j]);
                    sumLo = _mm_add_epi32(sumLo, _mm_sll_epi32(_mm_unpacklo_epi16(words, zero), shift));
                    sumHi = _mm_add_epi32(sumHi, _mm_sll_epi32(_mm_unpackhi_epi16(words, zero), shift));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), sumLo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x + 4), sumHi);
            }
        }
        for (; x < n + 2; ++x)
            v[x] = r[0][x] + 2 * r[1][x] + 4 * r[2][x] + 2 * r[3][x] + r[4][x];
        const quint16* centre = r[2];
        for (int c = 0; c < n; ++c) {
            const int sum = v[c - 2] + 2 * v[c - 1] + 4 * v[c] + 2 * v[c + 1] + v[c + 2];
            delta[size_t(c)] = change(centre[c], sum, factor, sensitivity, mip);
        }
        const int y = firstRow + o;
        for (int k = 0; k < 3; ++k) {
            const quint16* in = paddedPlaneRow(source, k, y);
            quint16* out = planeRowOut(destination, k, y);
            for (int c = 0; c < n; ++c)
                out[c] = quint16(std::clamp(int(in[c]) + delta[size_t(c)], 0, 65535));
        }
    }
}
