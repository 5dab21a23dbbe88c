#include "filters/RegionBlurAssets.h"

#include "filters/RegionImageAssets.h"
#include "filters/RegionTaskSupport.h"
#include "image/BImage.h"
#include "image/BImageTileAsset.h"
#include "settings/CShapeRegion.h"
#include "tasks/Allocator.h"
#include "tasks/AutoUser.h"

#include <QDebug>

#include <cmath>
#include <vector>

using namespace regiontask;

namespace {

BImage* tileImage(BaseTileAsset* tile)
{
    auto* imageTile = dynamic_cast<BImageTileAsset*>(tile);
    return imageTile ? imageTile->image() : nullptr;
}

// Samples of one line (a row or a column) of a tiled image, reached through
// the tile that holds each position along it.
template <class T> class Line
{
public:
    // `starts[i]` is the first sample of the line in tile i; `step` the
    // distance between neighbouring samples; tiles are `edge` long.
    Line(std::vector<T*> starts, qint64 step, int edge) : m_starts(std::move(starts)), m_step(step), m_edge(edge) {}
    T& operator[](int i) const { return m_starts[size_t(i / m_edge)][qint64(i % m_edge) * m_step]; }

private:
    std::vector<T*> m_starts;
    qint64 m_step;
    int m_edge;
};

// Forward, then backward along a line of `n` samples already in the stored
// form; returns the accumulator. `seen` gets every value the backward
// sweep stores.
template <class T, class Seen>
void sweep(const Line<T>& line, int n, const RegionBlurCoefficients& c, Seen seen)
{
    int acc = c.toAccumulator(line[0]);
    for (int i = 1; i < n; ++i) {
        acc = c.step(acc, c.toAccumulator(line[i]));
        line[i] = T(c.toStored(acc));
    }
    for (int i = n - 2; i >= 0; --i) {
        acc = c.step(acc, c.toAccumulator(line[i]));
        line[i] = T(c.toStored(acc));
        seen(int(line[i]));
    }
}

// A row: the forward sweep reads the 8-bit source, the backward sweep the
// stored result.
template <class T>
void blurRow(const Line<const quint8>& source, const Line<T>& row, int n, const RegionBlurCoefficients& c)
{
    int acc = c.fromSource(source[0]);
    row[0] = T(c.toStored(acc));
    for (int i = 1; i < n; ++i) {
        acc = c.step(acc, c.fromSource(source[i]));
        row[i] = T(c.toStored(acc));
    }
    for (int i = n - 2; i >= 0; --i) {
        acc = c.step(acc, c.toAccumulator(row[i]));
        row[i] = T(c.toStored(acc));
    }
}

} // namespace

RegionBlurCoefficients::RegionBlurCoefficients(int featherRadius, bool sixteenBit)
    : sixteenBit(sixteenBit), shift(sixteenBit ? 12 : 16)
{
    const int h = (featherRadius + 1) / 2;
    const double a = std::exp(-2.3 / (h + 1.0));
    k = int(double(1 << shift) * (1.0 - a));
}

// ---------------------------------------------------------------------------

CBlurRowAsset::CBlurRowAsset(int band, AssetPtr<CRegionAlphaImgAsset> alpha, Allocator* allocator)
    : Asset(BaseAssetPtr(alpha), allocator), m_alpha(std::move(alpha)), m_band(band)
{
}

CBlurRowAsset::~CBlurRowAsset() = default;

TMReturnStatus CBlurRowAsset::run()
{
    AutoUser user;
    const AssetPtr<CRegionAlphaImgAsset> alpha = m_alpha;
    if (alpha)
        user.add(alpha.get());
    if (m_phase == 2) {
        allocator()->touchAsset(this);
        return finish(this, 0);
    }
    if (const int error = inputError(this))
        return finish(this, error);
    const AssetPtr<CRegionSourceImgAsset> source = alpha ? alpha->sourceImage() : AssetPtr<CRegionSourceImgAsset>();
    if (m_phase == 0) {
        if (!alpha) {
            qDebug("CBlurRowAsset::run() - Region Alpha Image is NULL.");
            return finish(this, 1);
        }
        if (!source) {
            qDebug("CBlurRowAsset::run() - no src image");
            return finish(this, 1);
        }
        pinAndWait(user, source.get());
        const QRect band(QPoint(m_band * alpha->tileHeight, 0), QPoint(m_band * alpha->tileHeight, INT_MAX / 2));
        m_sourceTiles = source->tilesIn(band);
        const QList<BaseTileAsset*> alphaTiles = alpha->tilesIn(band);
        const char* failure = nullptr;
        if (m_sourceTiles.isEmpty())
            failure = "CBlurRowAsset::run() - No source tiles";
        else if (alphaTiles.isEmpty())
            failure = "CBlurRowAsset::run() - No destination tiles";
        for (BaseTileAsset* tile : m_sourceTiles) {
            if (failure)
                break;
            if (!tile)
                failure = "CBlurRowAsset::run() - Source tile is NULL";
            else if (!tileImage(tile))
                failure = "CBlurRowAsset::run() - Source tile's BImage is NULL";
        }
        for (BaseTileAsset* tile : alphaTiles) {
            if (failure)
                break;
            if (!tile)
                failure = "CBlurRowAsset::run() - Destination tile is NULL";
            else if (!tileImage(tile))
                failure = "CBlurRowAsset::run() - Destination tile's BImage is NULL";
        }
        if (!failure && !alpha->shape())
            failure = "CBlurRowAsset::run() - Shape object is NULL";
        if (failure) {
            qDebug("%s", failure);
            m_sourceTiles.clear();
            return finish(this, 1);
        }
        m_phase = 1;
    }

    pinAndWait(user, source.get());
    for (BaseTileAsset* tile : m_sourceTiles)
        pinAndWait(user, tile);
    const int top = m_band * alpha->tileHeight;
    const QList<BaseTileAsset*> alphaTiles = alpha->tilesIn(QRect(QPoint(top, 0), QPoint(top, INT_MAX / 2)));
    for (BaseTileAsset* tile : alphaTiles)
        user.add(tile);
    const bool sixteen = alphaTiles.first()->bytesPerChannel == 2;
    const RegionBlurCoefficients c(alpha->shape()->getFeatherRadius(), sixteen);
    const int w = alpha->width;
    const int bottom = std::min(top + alpha->tileHeight, alpha->height);
    for (int y = top; y < bottom; ++y) {
        std::vector<const quint8*> in;
        std::vector<quint8*> out;
        for (BaseTileAsset* tile : m_sourceTiles)
            in.push_back(tileImage(tile)->rowTable[y - top]);
        for (BaseTileAsset* tile : alphaTiles)
            out.push_back(tileImage(tile)->rowTable[y - top]);
        const Line<const quint8> sourceRow(in, 1, source->tileWidth);
        if (sixteen) {
            std::vector<quint16*> out16;
            for (quint8* p : out)
                out16.push_back(reinterpret_cast<quint16*>(p));
            blurRow(sourceRow, Line<quint16>(out16, 1, alpha->tileWidth), w, c);
        } else {
            blurRow(sourceRow, Line<quint8>(out, 1, alpha->tileWidth), w, c);
        }
    }
    m_valid.store(true);
    m_phase = 2;
    allocator()->touchAsset(this);
    return finish(this, 0);
}

// ---------------------------------------------------------------------------

CBlurColAsset::CBlurColAsset(int band, AssetPtr<CRegionAlphaImgAsset> alpha, Allocator* allocator)
    : Asset(BaseAssetPtr(alpha), allocator), m_alpha(std::move(alpha)), m_band(band)
{
}

CBlurColAsset::~CBlurColAsset() = default;

void CBlurColAsset::scaleToRange(int low, int top)
{
    m_min = low;
    m_max = top;
    m_phase.store(2);
    m_valid.store(false);
}

TMReturnStatus CBlurColAsset::run()
{
    AutoUser user;
    const AssetPtr<CRegionAlphaImgAsset> alpha = m_alpha;
    if (alpha)
        user.add(alpha.get());
    switch (m_phase.load()) {
    case 0: {
        if (!alpha) {
            qDebug("CBlurColAsset::run() - Region Alpha Image is NULL.");
            return finish(this, 1);
        }
        const int left = m_band * alpha->tileWidth;
        m_tiles = alpha->tilesIn(QRect(QPoint(0, left), QPoint(INT_MAX / 2, left)));
        const char* failure = nullptr;
        if (m_tiles.isEmpty())
            failure = "CBlurColAsset::run() - No source tiles";
        for (BaseTileAsset* tile : m_tiles) {
            if (failure)
                break;
            if (!tile)
                failure = "CBlurColAsset::run() - Source tile is NULL";
            else if (!tileImage(tile))
                failure = "CBlurColAsset::run() - Source tile's BImage is NULL";
        }
        if (!failure && !alpha->shape())
            failure = "CBlurColAsset::run() - Shape object is NULL";
        if (failure) {
            qDebug("%s", failure);
            m_tiles.clear();
            return finish(this, 1);
        }
        m_min = INT_MAX;
        m_max = INT_MIN;
        m_phase.store(1);
    }
        [[fallthrough]];
    case 1:
        for (BaseTileAsset* tile : m_tiles)
            user.add(tile);
        blur();
        break;
    case 2:
        for (BaseTileAsset* tile : m_tiles)
            user.add(tile);
        rescale();
        break;
    default:
        break;
    }
    m_valid.store(true);
    m_phase.store(3);
    allocator()->touchAsset(this);
    return finish(this, 0);
}

void CBlurColAsset::blur()
{
    CRegionAlphaImgAsset* alpha = m_alpha.get();
    const bool sixteen = m_tiles.first()->bytesPerChannel == 2;
    const RegionBlurCoefficients c(alpha->shape()->getFeatherRadius(), sixteen);
    const int h = alpha->height;
    const int left = m_band * alpha->tileWidth;
    const int right = std::min(left + alpha->tileWidth, alpha->width);
    auto seen = [this](int v) {
        m_min = std::min(m_min, v);
        m_max = std::max(m_max, v);
    };
    for (int x = left; x < right; ++x) {
        std::vector<quint8*> starts;
        qint64 rowBytes = 0;
        for (BaseTileAsset* tile : m_tiles) {
            BImage* image = tileImage(tile);
            starts.push_back(image->rowTable[0] + qint64(x - left) * (sixteen ? 2 : 1));
            rowBytes = image->rowBytes;
        }
        if (sixteen) {
            std::vector<quint16*> starts16;
            for (quint8* p : starts)
                starts16.push_back(reinterpret_cast<quint16*>(p));
            sweep(Line<quint16>(starts16, rowBytes / 2, alpha->tileHeight), h, c, seen);
        } else {
            sweep(Line<quint8>(starts, rowBytes, alpha->tileHeight), h, c, seen);
        }
    }
}

void CBlurColAsset::rescale()
{
    CRegionAlphaImgAsset* alpha = m_alpha.get();
    const bool sixteen = !m_tiles.isEmpty() && m_tiles.first()->bytesPerChannel == 2;
    const int full = sixteen ? 65535 : 255;
    const int low = m_min;
    const int top = m_max;
    // A band of one value everywhere (a shape filling its box without
    // feather) has no range to stretch: what reaches the lowest value is
    // inside. Without any value (one-pixel-high images) everything is 0.
    const bool flat = top <= low && low != INT_MAX;
    const qint32 range = qint32(quint32(top) - quint32(low));
    const int e = flat ? 0 : int(double(full) / double(range) * 32768.0 + 0.5);
    auto scaled = [&](int v) -> int {
        if (flat)
            return v >= low ? full : 0;
        const qint64 d = v > low ? qint64(v) - low : 0;
        const qint64 p = d * e;
        if (sixteen)
            return p > INT_MAX || p < 0 ? 65535 : int(p >> 15);
        return p > 0x7FFFFF || p < 0 ? 255 : int(p >> 15);
    };
    for (BaseTileAsset* tile : m_tiles) {
        BImage* image = tileImage(tile);
        const int right = std::min(alpha->tileWidth, alpha->width - tile->x);
        for (int y = 0; y < tile->height; ++y) {
            quint8* row = image->rowTable[y];
            for (int x = 0; x < right; ++x) {
                if (sixteen) {
                    quint16& v = reinterpret_cast<quint16*>(row)[x];
                    v = quint16(scaled(v));
                } else {
                    row[x] = quint8(scaled(row[x]));
                }
            }
        }
    }
}
