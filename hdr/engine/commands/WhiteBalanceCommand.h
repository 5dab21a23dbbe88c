// White balance: a picture re-coloured as if lit by another light. Every
// colour is adapted from the chosen white to the reference white (von Kries
// in CAT02 space, the degree fading out in the highlights, then the CIECAM02
// post-adaptation compression at one luminance level and its inverse at
// another); the model runs only at the nodes of a 30 x 30 x 30 table, which
// then maps every pixel by tetrahedral interpolation.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/EngineCheck.h"

namespace HDREngine {

class VTetra;

template <typename T>
class WhiteBalanceCommand;

template <typename T>
class WhiteBalanceCommand<T const> : public BaseCommand<T const>
{
public:
    struct SWBParams
    {
        double Rw = 1, Gw = 1, Bw = 1;
        double Yw = 1;
        int degree = 100;
        int adaptingLuminance = 90;
    };

    // The temperatures and tints the model has chromaticities for.
    static constexpr int MinTemperature = 1667;
    static constexpr int MaxTemperature = 40000;

    WhiteBalanceCommand(BaseData<T const>* source, BaseData<T>* destination)
        : m_source(source), m_pWBImage(destination)
    {
        HDR_ENGINE_CHECK(m_pWBImage != nullptr, "m_pWBImage != NULLPTR && \"Dest image can not be NULL!\"");
    }

    bool doImpl() override;

    // From a light's temperature and tint (both limited to what the model
    // covers); from an RGB white point in 8-bit units (the 16-bit command
    // widens it; black counts as white).
    bool calculateWBParams(int temperature, int tint, SWBParams& params) const;
    bool calculateWBParams(unsigned short r, unsigned short g, unsigned short b, SWBParams& params) const;
    bool doEffect(BaseData<T const>* source, SWBParams const& params, BaseData<T>* destination);

    BaseData<T const>* m_source;
    BaseData<T>* m_pWBImage;
    unsigned short m_red = 255, m_green = 255, m_blue = 255;
    int m_temperature = 6500;
    int whiteCorrection[3] = {0, 0, 0};
    int luminanceLevel = 250;
    int m_sensitivity = 100;
    int m_tint = 0;

private:
    void finish(SWBParams& params, double X, double Y, double Z) const;
};

} // namespace HDREngine
