// The histogram of a version's image as it leaves one stage of the main
// pipe, at one pyramid level: 256 bins for red, green, blue and luminance,
// with counts, extremes and peaks. The data also turns the luminance
// histogram into black and white points and applies those levels to tiles.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QRect>
#include <QSize>

class BImage;
class PipeVersion;
class StackTile;
class TileStack;

struct HistogramAssetData
{
    enum { kLuminance = 3 };

    quint32 counts[4][256];
    quint32 total;
    quint32 minimum[4];
    quint32 maximum[4];
    quint32 peak[4];
    int bits = 14;
    int shift = 6;
    bool linear = false;
    double weights[3] = {0.2126, 0.7152, 0.0722};

    static int m_snSIMDVersion;
    // Tabulation takes sixteen pixels a step with AVX2 where the processor
    // has it; off, the eight-pixel SSE2 loop does the work (the results are
    // the same).
    static bool s_wideVectors;

    HistogramAssetData() { clear(); }
    // Counts, total, extremes and peaks; depth, mode and weights stay.
    void clear();
    // Adds the first size.width() x size.height() pixels of a 16-bit planar
    // image; a null size means the whole image.
    void tabulateLinear(BImage* image, QSize size);
    // Black and white points for the share (in percent) of the pixels that
    // clips, in value units of the data's depth.
    int calculatedInLow(float percent) const;
    int calculatedInHigh(float percent) const;
    // Levels from the two shares, mapped through the sRGB curve first when
    // the histogram is not of linear data. `size` counts from the buffer's
    // first (pad) sample.
    void apply(BImage* image, QSize size, float lowPercent, float highPercent) const;
    static void applyData(BImage* image, QSize size, int black, int white, int bits);
    static void applyDataSIMD(BImage* image, QSize size, int black, int white, int bits);
};

class HistogramAsset : public Asset
{
public:
    // The stage count of the version's main pipe stands for the final
    // output: steps outside 0 up to it become it; levels outside 0 to 4
    // become 4.
    HistogramAsset(PipeVersion* version, int step, int mip);
    ~HistogramAsset() override;

    void setStep(int step);
    void invalidate() { m_valid.store(false); }
    PipeVersion* version() const { return m_version; }
    bool valid() override { return m_valid.load(); }
    TMReturnStatus run() override;

    int step() const { return m_step; }
    int mip() const { return m_mip; }
    QRect rect() const { return m_rect; }

    HistogramAssetData data;

    static Allocator* s_allocator;

private:
    void releaseTiles();

    QList<AssetPtr<StackTile>> m_tiles;
    AssetPtr<TileStack> m_stack;
    PipeVersion* m_version;
    int m_step = 0;
    int m_mip = 4;
    int m_stageCount = 0;
    QRect m_rect;
    std::atomic<bool> m_valid{false};
};
