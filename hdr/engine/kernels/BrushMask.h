// Brush tip stamps of the clone and suntan brushes: square 8-bit opacity
// masks with an elliptic or rectangular opaque core, a Gaussian fall-off, an
// averaged centre when the core is smaller than a pixel and an optional
// dither of fractional opacities from a small deterministic generator.
#pragma once

#include "engine/base/HDRGeometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace HDREngine {

enum EBRUSHSHAPE { keRound = 0, keRectangular = 1, keCustom = 2 };

// A tip's settings as the brush options and tip files carry them.
struct SBrushTipData
{
    int shape = keRound;
    int size = 32;
    int hardness = 50;
    int step = 25;
    int rotation = 0;
    int thickness = 100;
    std::string name;
};

// A linear congruential generator (state × 214013 + 2531011, modulo 2^64).
class CRandom
{
public:
    CRandom() = default;
    explicit CRandom(unsigned int seed) : m_state(seed) {}
    void Seed(unsigned int seed) { m_state = seed; }
    // 0 … n.
    int Get(int n)
    {
        m_state = m_state * 214013u + 2531011u;
        const std::uint64_t r = (m_state >> 16) & 0x7FFF;
        return int(((std::uint64_t(n) + 1) * r) >> 15);
    }

private:
    std::uint64_t m_state = 1;
};

// 100 rows of 20 flags; row p sets about p per cent of them, evenly spread.
class CDitherDeltaLut
{
public:
    CDitherDeltaLut();
    unsigned char const* row(int percent) const { return m_table[percent]; }

private:
    unsigned char m_table[100][20];
};

struct SMaskRowInfo
{
    int first;
    int length;
};

// One stamp: m_iNumMasks planes of n × n bytes, n = m_iActualSize.
class CBrushMaskBuffer
{
public:
    CBrushMaskBuffer() = default;
    CBrushMaskBuffer(CBrushMaskBuffer const&) = delete;
    CBrushMaskBuffer& operator=(CBrushMaskBuffer const&) = delete;

    void Clear(bool freeMemory);
    void Allocate(int size, bool rotatable);
    bool BuildRoundBrush(double size, int rotation, double thickness, int hardness, int maxOpacity, bool odd,
                         bool dither, CRandom* random);
    bool BuildRectBrush(double size, int rotation, double thickness, int hardness, int maxOpacity, bool odd,
                        bool dither, CRandom* random);
    void InitRowInfo();
    // Row `row` of plane 0 with its first non-zero column and run length;
    // requires clean row extents.
    unsigned char const* GetRow(int row, int* first, int* length) const;

    // The dither table, built once on first use.
    static CDitherDeltaLut const& sm_MaskDitherLut();

    unsigned char const* data() const { return m_pbyData.get(); }
    int actualSize() const { return m_iActualSize; }
    double centerX() const { return m_dCenterX; }
    double centerY() const { return m_dCenterY; }
    std::int64_t logicalLength() const { return m_lLogicalLenMaskBuffer; }
    std::int64_t allocatedLength() const { return m_lLenMaskBuffer; }
    bool rowInfoDirty() const { return m_bRowInfoDirty; }
    SMaskRowInfo const* rowInfo() const { return m_pstRowInfo.get(); }

private:
    struct Writer;

    std::unique_ptr<unsigned char[]> m_pbyData;
    std::int64_t m_lLogicalLenMaskBuffer = 0;
    std::int64_t m_lLenMaskBuffer = 0;
    int m_iNumMasks = 1;
    double m_dCenterX = 0;
    double m_dCenterY = 0;
    int m_iActualSize = 0;
    std::unique_ptr<SMaskRowInfo[]> m_pstRowInfo;
    int m_iRowInfoAllocatedLength = 0;
    bool m_bRowInfoDirty = true;
};

// The box of the non-zero bytes of one plane; false when they touch all four
// borders (the box is the whole plane). An all-zero plane: empty, box 0.
bool GetTightMaskRect(unsigned char const* mask, int width, int height, HDRRect<int>& rect, bool* empty);

class CBrushMask
{
public:
    CBrushMask();
    ~CBrushMask();
    CBrushMask(CBrushMask const&) = delete;
    CBrushMask& operator=(CBrushMask const&) = delete;

    void Reset();
    // Takes the tip's settings, kept within the tip panel's ranges (size
    // 1 … 999, hardness 0 … 100, thickness 1 … 100): tips also come from
    // files that users exchange.
    void InitFromStruct(SBrushTipData const& tip);
    bool InitializeOriginalMask();
    bool InitializeAdjustedMask();
    bool AdjustImpressionRect(HDRRect<int>& rect, bool reset);

    void setDither(bool dither) { m_bDither = dither; }
    CBrushMaskBuffer& originalMask() { return m_original; }
    CBrushMaskBuffer& adjustedMask() { return m_adjusted; }
    int size() const { return m_iSize; }
    int hardness() const { return m_iHardness; }
    int thickness() const { return m_iThickness; }
    int rotation() const { return m_iRotation; }
    EBRUSHSHAPE shape() const { return m_eShape; }

private:
    bool build(CBrushMaskBuffer& buffer);

    bool m_bDither = true;
    CBrushMaskBuffer m_original;
    CBrushMaskBuffer m_adjusted;
    CRandom m_random;
    int m_iSize = 0;
    int m_iThickness = 0;
    int m_iRotation = 0;
    int m_iHardness = 0;
    EBRUSHSHAPE m_eShape = keRound;
    std::string m_customName;
};

} // namespace HDREngine
