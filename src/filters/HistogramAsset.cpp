#include "filters/HistogramAsset.h"

#include "cameras/CameraReader.h"
#include "core/base/BError.h"
#include "color/CGammaLut.h"
#include "color/ICCManager.h"
#include "color/ICCProfile.h"
#include "color/SLabbyParam.h"
#include "filters/CameraReaderSource.h"
#include "image/BImage.h"
#include "image/CSIMDUtils.h"
#include "pipe/Darodere.h"
#include "pipe/ImagePipeline.h"
#include "pipe/PipeSettings.h"
#include "pipe/StackTile.h"
#include "pipe/TileStack.h"
#include "tasks/AutoUser.h"
#include "tasks/CachingAllocator.h"
#include "tasks/MemoryManager.h"
#include "tasks/TMWaitList.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

int HistogramAssetData::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();
Allocator* HistogramAsset::s_allocator = nullptr;

namespace {

// The code a tile finishes with when a settings change made its render out
// of date; a histogram waiting on it simply fetches it again.
constexpr int kOutOfDate = 4242;

const bool s_registered = [] {
    MemoryManager::registerAllocator([]() -> Allocator* {
        return new CachingAllocator(&HistogramAsset::s_allocator, 8, 8, 12, false, QStringLiteral("Histogram"));
    });
    return true;
}();

inline const quint16* row16(BImage* image, int k, int y)
{
    return reinterpret_cast<const quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                            + qint64(k) * image->planeBytes);
}

// Row y of plane k counted from the buffer's first (pad) sample.
inline quint16* bufferRow(BImage* image, int k, int y)
{
    return reinterpret_cast<quint16*>(image->origin8 + qint64(y - image->padRows) * image->rowBytes
                                      + qint64(k) * image->planeBytes - qint64(image->padColumns) * 2);
}

int threshold(float percent, quint32 total)
{
    return int(double(percent * float(total)) * 0.01);
}

inline quint16 level(quint16 v, int black, float scale)
{
    const float mapped = std::min(std::max((float(v) - float(black)) * scale, 0.0f), 65535.0f);
    return quint16(std::lrint(mapped));
}

} // namespace

void HistogramAssetData::clear()
{
    std::memset(counts, 0, sizeof(counts));
    total = 0;
    for (int k = 0; k < 4; ++k) {
        minimum[k] = 0x10000;
        maximum[k] = 0;
        peak[k] = 0;
    }
}

void HistogramAssetData::tabulateLinear(BImage* image, QSize size)
{
    if (!image)
        return;
    if (size.width() == 0 && size.height() == 0)
        size = QSize(image->width, image->height);
    if (size.width() < 0 || size.height() < 0)
        return;
    const quint32 max = (1u << bits) - 1;
    const int s = 16 - bits;
    const quint16* encode = nullptr;
    if (!linear) {
        CGammaLut* lut = Darodere::sRgbLut();
        encode = lut ? lut->encodingTable() : nullptr;
        if (!encode)
            return;
    }
    // Extremes in locals (the counts would alias them); counts only grow,
    // so the peaks are taken once at the end.
    quint32 low[4], high[4];
    for (int k = 0; k < 4; ++k) {
        low[k] = minimum[k];
        high[k] = maximum[k];
    }
    const int binShift = shift;
    auto count = [&](int k, quint32 value, bool counted) {
        low[k] = std::min(low[k], value);
        high[k] = std::max(high[k], value);
        if (counted)
            ++counts[k][std::min(value >> binShift, 255u)];
    };
    for (int y = 0; y < size.height(); ++y) {
        const quint16* planes[3] = {row16(image, 0, y), row16(image, 1, y), row16(image, 2, y)};
        for (int x = 0; x < size.width(); ++x) {
            const quint32 c[3] = {planes[0][x], planes[1][x], planes[2][x]};
            quint32 v[3];
            quint32 luminance;
            bool luminanceCounted = true;
            if (linear) {
                for (int k = 0; k < 3; ++k)
                    v[k] = std::min(c[k], max);
                const qint64 l = qint64(weights[0] * v[0] + weights[1] * v[1] + weights[2] * v[2]);
                luminanceCounted = l <= qint64(max);
                luminance = quint32(std::min<qint64>(std::max<qint64>(l, 0), max));
            } else {
                quint32 e[3];
                for (int k = 0; k < 3; ++k)
                    e[k] = encode[std::min(c[k] << s, 65535u)];
                luminance = quint32(0.299 * e[0] + 0.587 * e[1] + 0.114 * e[2]) >> s;
                for (int k = 0; k < 3; ++k)
                    v[k] = e[k] >> s;
            }
            for (int k = 0; k < 3; ++k)
                count(k, v[k], c[k] <= max);
            count(kLuminance, luminance, luminanceCounted);
        }
    }
    for (int k = 0; k < 4; ++k) {
        minimum[k] = low[k];
        maximum[k] = high[k];
        for (int bin = 0; bin < 256; ++bin)
            peak[k] = std::max(peak[k], counts[k][bin]);
    }
    total += quint32(size.width()) * quint32(size.height());
}

int HistogramAssetData::calculatedInLow(float percent) const
{
    const int limit = threshold(percent, total);
    if (limit == 0)
        return 0;
    qint64 sum = 0;
    for (int bin = 0; bin < 256; ++bin) {
        sum += counts[kLuminance][bin];
        if (sum > limit)
            return bin << shift;
    }
    return 0;
}

int HistogramAssetData::calculatedInHigh(float percent) const
{
    const int whitest = (256 << shift) - 1;
    const int limit = threshold(percent, total);
    if (limit == 0)
        return whitest;
    qint64 sum = 0;
    for (int bin = 255; bin >= 0; --bin) {
        sum += counts[kLuminance][bin];
        if (sum > limit)
            return ((bin + 1) << shift) - 1;
    }
    return whitest;
}

void HistogramAssetData::apply(BImage* image, QSize size, float lowPercent, float highPercent) const
{
    int black = calculatedInLow(lowPercent);
    int white = calculatedInHigh(highPercent);
    if (!linear) {
        CGammaLut* lut = Darodere::sRgbLut();
        const quint16* decode = lut ? lut->linearisingTable() : nullptr;
        if (decode) {
            const int s = 16 - bits;
            black = decode[std::min(black << s, 65535)] >> s;
            white = decode[std::min(white << s, 65535)] >> s;
        }
    }
    applyDataSIMD(image, size, black, white, bits);
}

void HistogramAssetData::applyData(BImage* image, QSize size, int black, int white, int bits)
{
    // Levels that would divide by zero or invert leave the tile as it is.
    if (!image || white <= black)
        return;
    const float scale = float((1 << bits) - 1) / float(white - black);
    for (int k = 0; k < 3 && k < image->numChannels; ++k)
        for (int y = 0; y < size.height(); ++y) {
            quint16* row = bufferRow(image, k, y);
            for (int x = 0; x < size.width(); ++x)
                row[x] = level(row[x], black, scale);
        }
}

void HistogramAssetData::applyDataSIMD(BImage* image, QSize size, int black, int white, int bits)
{
    if (m_snSIMDVersion <= 0) {
        applyData(image, size, black, white, bits);
        return;
    }
    if (!image || white <= black)
        return;
    const float scale = float((1 << bits) - 1) / float(white - black);
    const __m128 vBlack = _mm_set1_ps(float(black));
    const __m128 vScale = _mm_set1_ps(scale);
    const __m128 vZero = _mm_setzero_ps();
    const __m128 vTop = _mm_set1_ps(65535.0f);
    const __m128i vHalfRange = _mm_set1_epi32(32768);
    const __m128i vBias = _mm_set1_epi16(short(0x8000));
    const __m128i vZeroI = _mm_setzero_si128();
    // (v - black) * scale, clamped and rounded to nearest; packed through
    // the signed range, as SSE2 has no unsigned 32-to-16 pack.
    auto convert = [&](__m128i wide) {
        __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(wide), vBlack), vScale);
        f = _mm_min_ps(_mm_max_ps(f, vZero), vTop);
        return _mm_sub_epi32(_mm_cvtps_epi32(f), vHalfRange);
    };
    for (int k = 0; k < 3 && k < image->numChannels; ++k)
        for (int y = 0; y < size.height(); ++y) {
            quint16* row = bufferRow(image, k, y);
            int x = 0;
            for (; x + 8 <= size.width(); x += 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                const __m128i low = convert(_mm_unpacklo_epi16(v, vZeroI));
                const __m128i high = convert(_mm_unpackhi_epi16(v, vZeroI));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                                 _mm_xor_si128(_mm_packs_epi32(low, high), vBias));
            }
            for (; x < size.width(); ++x)
                row[x] = level(row[x], black, scale);
        }
}

// ---------------------------------------------------------------- asset

HistogramAsset::HistogramAsset(PipeVersion* version, int step, int mip)
    : Asset(version ? version->asset() : BaseAssetPtr(), s_allocator), m_version(version)
{
    m_mip = unsigned(mip) > 4u ? 4 : mip;
    m_stack = AssetPtr<TileStack>(version ? version->tileStack(m_mip, true) : BaseAssetPtr());
    m_stageCount = m_stack ? m_stack->pipeline().count() : 0;
    m_step = step < 0 || step >= m_stageCount ? m_stageCount : step;
    if (m_stack) {
        const QVector<QSize>& sizes = m_stack->steps().stepSizes;
        const QSize size = m_step < sizes.size() ? sizes[m_step] : m_stack->size();
        m_rect = QRect(0, 0, size.width(), size.height());
    }
}

HistogramAsset::~HistogramAsset()
{
    releaseTiles();
}

void HistogramAsset::setStep(int step)
{
    step = std::min(std::max(step, 0), m_stageCount);
    if (step == m_step)
        return;
    m_step = step;
    m_valid.store(false);
}

void HistogramAsset::releaseTiles()
{
    for (const AssetPtr<StackTile>& tile : m_tiles)
        tile->removeDependent(this);
    m_tiles.clear();
}

TMReturnStatus HistogramAsset::run()
{
    QMutexLocker lock(assetLock());
    auto finish = [this](int error) {
        TMWaitList* own = waitList();
        own->lock();
        own->setError(error);
        return TMReturnStatus(TMReturnStatus::Done, own);
    };
    const int woken = lastWaitError();
    if (woken != 0 && woken != kOutOfDate) {
        releaseTiles();
        return finish(woken);
    }
    if (!m_stack)
        return finish(BError::eNullStack);
    AutoUser user;
    for (const BaseAssetPtr& asset : {m_version->asset(), m_version->masterAsset(), m_version->cameraReader()})
        if (asset)
            StackTile::waitValid(asset.get(), user);
    const ImagePipeline& pipeline = m_stack->pipeline();
    const int rawStep = pipeline.step(QStringLiteral("CameraRgbToWorkingspace_Raw"));
    const int autoLevelStep = pipeline.step(QStringLiteral("AutoLevel"));
    const BaseAssetPtr readerAsset = m_version->cameraReader();
    auto* source = dynamic_cast<CameraReaderSource*>(readerAsset.get());
    CameraReader* reader = source ? source->cameraReader() : nullptr;
    const int oldBits = data.bits;
    const bool oldLinear = data.linear;
    if (m_step < rawStep && reader && reader->dataFormat != 2) {
        data.bits = 14;
        data.shift = 6;
        BString name = reader->getCameraProfileNew(0);
        QSharedPointer<ICCProfile> profile = ICCManager::instance()->getProfile(name, nullptr, eLittleCms);
        SLabbyParam* param = profile ? profile->rgbToXyzParam() : nullptr;
        if (param)
            for (int k = 0; k < 3; ++k)
                data.weights[k] = param->rgbToXyz[1][k];
    } else {
        data.bits = 16;
        data.shift = 8;
    }
    data.linear = autoLevelStep >= m_step;
    if (data.bits != oldBits || data.linear != oldLinear)
        data.clear();
    if (m_tiles.isEmpty()) {
        m_tiles = m_stack->tilesIn(m_rect, m_step >= m_stageCount ? -1 : m_step);
        for (const AssetPtr<StackTile>& tile : m_tiles) {
            tile->addDependent(this, 1000);
            tile->waitRedispatch()->unlock();
        }
    }
    for (const AssetPtr<StackTile>& tile : m_tiles)
        StackTile::waitValid(tile.get(), user);
    data.clear();
    for (const AssetPtr<StackTile>& tile : m_tiles)
        data.tabulateLinear(tile->image(), m_stack->activeSize(tile->column(), tile->row(), tile->step()));
    releaseTiles();
    m_valid.store(true);
    allocator()->touchAsset(this);
    return finish(0);
}
