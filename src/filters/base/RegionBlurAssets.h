// The band passes that feather a region's alpha image: a first-order
// recursive low-pass run forward and backward along each row (from the
// source image), then along each column (in place), in integer fixed point
// so the cost does not depend on the feather radius. Each pass owns one band
// of 256 rows or columns and writes only there; the alpha image orders them.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>

#include <atomic>
#include <climits>

class BaseTileAsset;
class CRegionAlphaImgAsset;

// The filter constants for a feather radius and a sample size.
struct RegionBlurCoefficients
{
    RegionBlurCoefficients(int featherRadius, bool sixteenBit);

    // One step: acc += ((input - acc) * K) >> shift.
    int step(int acc, int input) const { return acc + ((input - acc) * k >> shift); }
    // A stored sample in the accumulator's terms and back.
    int toAccumulator(int stored) const { return sixteenBit ? stored : stored << 7; }
    int toStored(int acc) const { return sixteenBit ? acc : acc >> 7; }
    // An 8-bit source sample in the accumulator's terms.
    int fromSource(int source) const { return sixteenBit ? source << 8 : source << 7; }

    bool sixteenBit;
    int shift;
    int k;
};

class CBlurRowAsset : public Asset
{
public:
    CBlurRowAsset(int band, AssetPtr<CRegionAlphaImgAsset> alpha, Allocator* allocator);
    ~CBlurRowAsset() override;

    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(); }

private:
    AssetPtr<CRegionAlphaImgAsset> m_alpha;
    QList<BaseTileAsset*> m_sourceTiles;
    std::atomic<bool> m_valid{false};
    int m_band;
    int m_phase = 0;
};

class CBlurColAsset : public Asset
{
public:
    CBlurColAsset(int band, AssetPtr<CRegionAlphaImgAsset> alpha, Allocator* allocator);
    ~CBlurColAsset() override;

    TMReturnStatus run() override;
    bool valid() override { return m_valid.load(); }

    // Asks the next run to stretch the band: low and below to 0, top and
    // above to full scale.
    void scaleToRange(int low, int top);
    // Of the values the backward sweep wrote; read once the pass is valid.
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

private:
    void blur();
    void rescale();

    AssetPtr<CRegionAlphaImgAsset> m_alpha;
    QList<BaseTileAsset*> m_tiles;
    std::atomic<bool> m_valid{false};
    int m_band;
    std::atomic<int> m_phase{0};
    int m_min = INT_MAX;
    int m_max = INT_MIN;
};
