// Takes the red out of one pupil. The pupil is found inside a square around
// the click: the square's colours are clustered, the most saturated cluster
// at the centre is grown and cleaned into a soft mask, and the masked pixels
// are pulled towards a darkened neutral grey of their own lightness. Pixels
// outside the mask keep their values.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/CMask08.h"
#include "engine/colour/ColorUtils.h"
#include "engine/base/EngineCheck.h"

namespace HDREngine {

template <typename T>
class RemovalRedeyeCommand;

template <typename T>
class RemovalRedeyeCommand<T const> : public BaseCommand<T const>
{
public:
    RemovalRedeyeCommand(BaseData<T const>* source, BaseData<T>* result)
        : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }
    ~RemovalRedeyeCommand() override = default;

    bool doImpl() override;

    // Turns the zero-filled mask into the eye's soft mask, reading the
    // colours of `data` under it.
    void buildMask(CMask08& mask, BaseData<T>* data, SColorSpecRGB& spec);
    // Caps every element by a radial weight: full within radius / 2 of the
    // centre, none from radius on (smooth), or a hard disc.
    static void attenuateMask(CMask08& mask, int radius, int centreX, int centreY, bool smooth);
    // Pulls one pixel (display values 0 ... 1) towards the neutral grey of
    // its lightness, darkened by its chroma, by `strength` (0 ... 1).
    static void removeRedEyeColor(double& r, double& g, double& b, double strength, SColorSpecRGB& spec);

    BaseData<T const>* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    double m_x = 0;
    double m_y = 0;
    double m_size = 0;
};

extern template class RemovalRedeyeCommand<unsigned short const>;
extern template class RemovalRedeyeCommand<unsigned char const>;

} // namespace HDREngine
