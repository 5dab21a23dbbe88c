// The CIECAM02 chroma change of vibrancy at one colour. This file includes
// Tetra.h and therefore not BaseData.h (both name HDREngine::Private).
#pragma once

#include "engine/colour/ColourTables.h"
#include "engine/colour/Tetra.h"

namespace HDREngine {

// Viewing conditions of one run; the chroma is multiplied by
// (vibrancy + 100) / 100, lightness and hue are kept.
class ColorVibrancyK
{
public:
    explicit ColorVibrancyK(int vibrancy);

    // X, Y, Z on a scale of 0 ... 100; the result on 0 ... 1 (D65 white).
    void Kernel(double X, double Y, double Z, double& Xo, double& Yo, double& Zo) const;
    // The CIECAM02 lightness J of a colour (X, Y, Z on 0 ... 100).
    double lightness(double X, double Y, double Z) const;

    double m_k;
    unsigned char m_whiteRGB[3] = {255, 255, 255};
    double m_Xw, m_Yw, m_Zw;
    double m_D = 0.941;
    double m_forwardFL = 0.79;
    double m_inverseFL = 0.79;
    double m_Aw = 39.5;
    double m_c = 0.69;
    double m_z = 1.93;
    double m_n = 0.2;
    double m_Rw, m_Gw, m_Bw;
    double m_oneMinusD = 0.059;
    double m_DYw = 0.941;

private:
    struct Forward
    {
        double Ra, Ga, Ba, a, b, hr, A, et, J;
    };
    Forward forward(double X, double Y, double Z) const;
};

class ColorVibrancy8 : public VUserFunctor8, public ColorVibrancyK
{
public:
    using ColorVibrancyK::ColorVibrancyK;
    void operator()(unsigned char* in, unsigned char* out) override;
};

class ColorVibrancy16 : public VUserFunctor16, public ColorVibrancyK
{
public:
    using ColorVibrancyK::ColorVibrancyK;
    void operator()(unsigned short* in, unsigned short* out) override;
};

} // namespace HDREngine
