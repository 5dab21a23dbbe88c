// The colour model of white balance at one colour. This file includes Tetra.h and therefore not
// BaseData.h (both name HDREngine::Private).
#pragma once

#include "engine/colour/Tetra.h"
#include "engine/colour/ColourTables.h"

namespace HDREngine {

// The per-run constants of the colour model.
class CWhiteBalanceKernel
{
public:
    // Adapting luminance L_A in cd/m2, degree of adaptation in percent, and
    // the white in CAT02 with its luminance.
    CWhiteBalanceKernel(double Yw, double Rw, double Gw, double Bw, int degree, int adaptingLuminance);

    void Kernel(double X, double Y, double Z, double& Xo, double& Yo, double& Zo) const;

    // CIECAM02's luminance-level adaptation factor of an adapting luminance.
    static double luminanceFactor(int adaptingLuminance);

    double m_Yw, m_Rw, m_Gw, m_Bw;
    double m_D;
    double m_forward = 0.79;
    double m_FL;
    double m_oneMinusD;
    double m_DYw;
};

class CWhiteBalance8 : public VUserFunctor8, public CWhiteBalanceKernel
{
public:
    explicit CWhiteBalance8(CWhiteBalanceKernel const& kernel) : CWhiteBalanceKernel(kernel) {}
    void operator()(unsigned char* in, unsigned char* out) override;
};

class CWhiteBalance16 : public VUserFunctor16, public CWhiteBalanceKernel
{
public:
    explicit CWhiteBalance16(CWhiteBalanceKernel const& kernel) : CWhiteBalanceKernel(kernel) {}
    void operator()(unsigned short* in, unsigned short* out) override;
};

} // namespace HDREngine
