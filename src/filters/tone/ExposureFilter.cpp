#include "filters/tone/ExposureFilter.h"

#include "filters/base/BiasedWords.h"
#include "filters/base/CameraReaderSource.h"
#include "filters/tone/ExposureLutAsset.h"

#include "core/base/BError.h"
#include "image/BImage.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "settings/ProcessingSettings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace {

bool cameraRawSource(PipeSettings const& pipe)
{
    return pipe.fileType == PipeSettings::eRawFile;
}

// Present, readable and not 0 (NaN and infinities read as 0).
bool nonZeroDouble(OptionList const* options, int id)
{
    if (!options->contains(id, 0))
        return false;
    bool ok = false;
    const double value = options->getDouble(id, 0, ok);
    return std::isfinite(value) && value != 0.0;
}

bool nonZeroInt(OptionList const* options, int id)
{
    if (!options->contains(id, 0))
        return false;
    bool ok = false;
    return options->getInt(id, 0, ok) != 0;
}

// The first sample of padded row y (pad rows included) of plane k.
inline quint16* rowOf(BImage const* image, int k, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y) * image->rowBytes + qint64(k) * image->planeBytes
                                      - qint64(image->padColumns) * 2);
}

inline void widen(__m128i words, __m128& lo, __m128& hi)
{
    const __m128i zero = _mm_setzero_si128();
    lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
    hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
}

CameraReader* readerOf(PipeSettings const& pipe)
{
    return CameraReaderSource::of(pipe);
}

} // namespace

QString ExposureFilter::name()
{
    return QStringLiteral("Exposure");
}

bool ExposureFilter::isSlow(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

bool ExposureFilter::isPixelSource(ProcessingSettings const&, PipeSettings const&)
{
    return false;
}

QSize ExposureFilter::size(ProcessingSettings const&, PipeSettings const&, QSize in)
{
    return in;
}

bool ExposureFilter::needsToRunLayer(ProcessingSettings const&, PipeSettings const& pipe, SettingsLayer* layer)
{
    if (!layer)
        return false;
    const OptionList* options = layer->options;
    if (!options)
        THROW_BERROR(QStringLiteral("Current option list is NULL"), BError::eNullOptionList);
    return nonZeroDouble(options, FactoryOption::exposureval)
           || (cameraRawSource(pipe) && nonZeroInt(options, FactoryOption::highlightrecval))
           || nonZeroInt(options, FactoryOption::cont) || nonZeroDouble(options, FactoryOption::blackPoint);
}

bool ExposureFilter::needsLuts(OptionList const* options, PipeSettings const& pipe)
{
    if (!options)
        return false;
    return (cameraRawSource(pipe) && nonZeroInt(options, FactoryOption::highlightrecval))
           || nonZeroInt(options, FactoryOption::cont) || nonZeroDouble(options, FactoryOption::blackPoint);
}

QList<BaseAssetPtr> ExposureFilter::prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                                  StackTile& tile)
{
    QList<BaseAssetPtr> assets = LayerFilter::prerequisites(settings, pipe, tile);
    if (!pipe.version)
        return assets;
    for (SettingsLayer* layer : settings.layers) {
        if (!layer || !asksLayer(layer) || !needsToRunLayer(settings, pipe, layer) || !needsLuts(layer->options, pipe))
            continue;
        if (BaseAssetPtr table = pipe.version->exposureLut(layer, readerOf(pipe), cameraRawSource(pipe)))
            assets << table;
    }
    return assets;
}

void ExposureFilter::runLayer(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                              SettingsLayer* layer)
{
    BImage* image = tile.image();
    if (image && !image->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, 2, true, pipe.pad))
        qFatal("Bad tile format");
    runExposureSIMD(settings, pipe, tile, layer);
}

void ExposureFilter::runExposure(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile,
                                 SettingsLayer* layer)
{
    BImage* image = tile.image();
    if (!image) {
        qDebug("ExposureFilter::runExposure - NULL image.");
        return;
    }
    if (!layer) {
        qDebug("ExposureFilter::runExposure - NULL layer.");
        return;
    }
    if (!layer->options) {
        qDebug("ExposureFilter::runExposure - NULL options.");
        return;
    }
    CameraReader* reader = readerOf(pipe);
    const bool raw = cameraRawSource(pipe);
    BaseAssetPtr found;
    for (int i = 0; BaseAssetPtr asset = tile.prerequisite(i); ++i) {
        auto* table = dynamic_cast<ExposureLutAsset*>(asset.get());
        if (table && table->isIdentical(layer, reader, raw)) {
            found = asset;
            break;
        }
    }
    if (!found && pipe.version)
        found = pipe.version->exposureLut(layer, reader, raw);
    auto* table = dynamic_cast<ExposureLutAsset*>(found.get());
    if (!table)
        return;
    AutoUser user;
    StackTile::waitValid(table, user);
    if (!table->table()) {
        qDebug("ExposureFilter::runExposure - NULL exposure LUT.");
        return;
    }
    applyTable(image, layer->layerPos > 0 ? tile.alphaImage(layer->layerPos) : nullptr, table->table());
}

void ExposureFilter::runExposureSIMD(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile,
                                     SettingsLayer* layer)
{
    if (!layer)
        return;
    if (needsLuts(layer->options, pipe)) {
        runExposure(settings, pipe, tile, layer);
        return;
    }
    const OptionList* options = layer->options;
    if (!options || !options->contains(FactoryOption::exposureval, 0))
        return;
    bool ok = false;
    const double ev = options->getDouble(FactoryOption::exposureval, 0, ok);
    if (!ok || !std::isfinite(ev) || ev == 0.0 || !tile.image())
        return;
    applyGain(tile.image(), layer->layerPos > 0 ? tile.alphaImage(layer->layerPos) : nullptr, ev);
}

void ExposureFilter::applyTable(BImage* image, BImage const* alpha, const quint16* table)
{
    const int width = image->width + 2 * image->padColumns;
    for (int y = -image->padRows; y < image->height + image->padRows; ++y) {
        const quint16* a = alpha ? rowOf(alpha, 0, y) : nullptr;
        for (int k = 0; k < 3; ++k) {
            quint16* row = rowOf(image, k, y);
            if (!a) {
                for (int x = 0; x < width; ++x)
                    row[x] = table[row[x]];
                continue;
            }
            for (int x = 0; x < width; ++x) {
                const quint32 w = a[x];
                if (w != 0)
                    row[x] = quint16((quint32(row[x]) * (65535u - w) + w * quint32(table[row[x]])) >> 16);
            }
        }
    }
}

void ExposureFilter::applyGain(BImage* image, BImage const* alpha, double ev)
{
    const double f = std::exp2(ev);
    const float ff = float(f);
    const double white = std::min(std::trunc(double(float(65535.0 * f)) + 0.5), 65535.0);
    const float m = float(white);
    const int width = image->width + 2 * image->padColumns;
    const __m128 gain = _mm_set1_ps(ff);
    const __m128 top = _mm_set1_ps(m);
    const __m128 zero = _mm_setzero_ps();
    const __m128 full = _mm_set1_ps(65535.0f);
    const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
    for (int y = -image->padRows; y < image->height + image->padRows; ++y) {
        const quint16* a = alpha ? rowOf(alpha, 0, y) : nullptr;
        for (int k = 0; k < 3; ++k) {
            quint16* row = rowOf(image, k, y);
            int x = 0;
            for (; x + 8 <= width; x += 8) {
                const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                __m128 lo, hi;
                widen(words, lo, hi);
                __m128 outLo, outHi;
                if (!a) {
                    outLo = _mm_min_ps(_mm_max_ps(_mm_mul_ps(lo, gain), zero), top);
                    outHi = _mm_min_ps(_mm_max_ps(_mm_mul_ps(hi, gain), zero), top);
                } else {
                    const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
                    __m128 wLo, wHi;
                    widen(weights, wLo, wHi);
                    auto blend = [&](__m128 v, __m128 w) {
                        const __m128 lifted = _mm_mul_ps(_mm_min_ps(_mm_mul_ps(v, gain), top), w);
                        const __m128 kept = _mm_mul_ps(_mm_sub_ps(full, w), v);
                        return _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(lifted, kept), scale), zero), full);
                    };
                    outLo = blend(lo, wLo);
                    outHi = blend(hi, wHi);
                }
                __m128i result = packUnsignedWords(_mm_cvtps_epi32(outLo), _mm_cvtps_epi32(outHi));
                if (a) {
                    const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
                    const __m128i keep = _mm_cmpeq_epi16(weights, _mm_setzero_si128());
                    result = _mm_or_si128(_mm_and_si128(keep, words), _mm_andnot_si128(keep, result));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), result);
            }
            for (; x < width; ++x) {
                const double scaled = std::trunc(row[x] * f);
                if (!a) {
                    row[x] = quint16(std::min(std::max(scaled, 0.0), white));
                    continue;
                }
                const quint32 w = a[x];
                if (w == 0)
                    continue;
                const quint64 lifted = quint64(std::trunc(w * std::min(row[x] * f, white)));
                row[x] = quint16(std::min<quint64>(((65535u - w) * quint64(row[x]) + lifted) >> 16, 65535));
            }
        }
    }
}
