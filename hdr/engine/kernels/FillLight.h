// Fill light's preparation: an 8-bit lightness plane, a narrow and a wide
// box blur of it, and a brightening tone curve per block of a 48 x 48 grid
// (from the block's smoothed histogram, a bimodal one split at its valley
// and equalised in two parts, averaged with a fixed brightening curve and
// never below the identity), with the tables that place each row and column
// between block centres.
#pragma once

#include "engine/base/BaseData.h"
#include "primitives/Planes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace HDREngine {

using Primitives::IppiRect;

// The base of region-editing workers.
class FastEdit
{
public:
    virtual void End() {}
    virtual ~FastEdit() = default;
};

// The settings of one fill light run (fill light 0 ... 128, clarity
// -127 ... 127).
struct ADJUSTPARA
{
    int fillLight = 0;
    int clarity = 0;
};

// The brightening curve every block curve is averaged with.
extern unsigned char const LumTable[256];

template <typename T>
class FillLight;

template <typename T>
class FillLight<T const> : public FastEdit
{
public:
    static constexpr int Grid = 48;
    static constexpr int Blocks = Grid * Grid;

    FillLight();
    ~FillLight() override;

    // False when already prepared. The area's pixels are read from the
    // source's top-left.
    bool Init(BaseData<T const> const* source, IppiRect const& rect);
    void End() override;
    // Fill light and clarity of a rectangle of the source into the same
    // rectangle of the result; `flag` must be false.
    bool Process_8u(BaseData<unsigned char const> const* source, BaseData<unsigned char>* result, IppiRect const& rect,
                    ADJUSTPARA& parameters, bool flag);
    bool Process_16u(BaseData<unsigned short const> const* source, BaseData<unsigned short>* result,
                     IppiRect const& rect, ADJUSTPARA& parameters, bool flag);

    // anchors[0]: the valley between the two main peaks, or 256; the rest 256.
    static bool FindAnchor(int* histogram, int* anchors);
    // Box blur of a plane in place (mode 0: rows, then columns).
    static void AvgBlur_8u_C1(int passes, unsigned char* plane, int width, int height, int step, int size, int mode);
    // Box blur of `rows` rows of a through the scratch b; divisionTable[s] is
    // s / min(size, width).
    static void HorAvgBlur_8u_C1(int passes, unsigned char* a, unsigned char* b, int width, int rows, int step,
                                 int size, unsigned char const* divisionTable);
    // Box blur of count integers in place through the scratch.
    static void HistoAvgBlur_32s_C1(int passes, int* bins, int* scratch, int count, int size);

    bool m_prepared = false;
    int m_scale = 0;
    int m_channels = 3;
    IppiRect m_area{0, 0, -1, -1};
    Primitives::Plane8 m_lightness, m_wideBlur, m_narrowBlur;
    std::vector<std::array<unsigned char, 256>> m_baseCurves;
    std::vector<std::array<unsigned char, 256>> m_curves;
    std::vector<std::array<int, 256>> m_blockHistograms;
    std::vector<std::array<int, 256>> m_smoothedHistograms;
    std::vector<std::array<int, 256>> m_scratchHistograms;
    std::vector<std::int16_t> m_rowBlock, m_colBlock;
    std::vector<int> m_rowWeight, m_colWeight;

private:
    void buildCurve(int block, bool small);
    template <typename U>
    bool process(BaseData<U const> const* source, BaseData<U>* result, IppiRect const& rect, ADJUSTPARA& parameters,
                 bool flag);
};

} // namespace HDREngine
