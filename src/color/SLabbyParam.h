// One RGB colour space described so that the pipe converts between it, CIE
// XYZ and CIE Lab without calling Little CMS per pixel: the gamma of its tone
// curves, a reference white, the RGB-to-XYZ matrix and its inverse, tone
// tables at 16 and 8 bits in both directions, and an OpenCL copy of the
// 16-bit encoding table.
//
// Tables hold nNumCurves channel tables (1 when the three tone curves agree,
// 3 when they differ; red first). Copies are deep and start without an
// OpenCL copy. A filled set is shared between threads; only the OpenCL copy
// is made later, under the set's lock.
#pragma once

#include "color/ColorTypes.h"

#include <CL/cl.h>
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <QString>

#include <mutex>

class SLabbyParam
{
public:
    SLabbyParam() = default;
    SLabbyParam(const SLabbyParam& other);
    SLabbyParam& operator=(const SLabbyParam& other);
    ~SLabbyParam();

    // From an open profile: D50 white (the library's), the matrices probed
    // through a transform to XYZ, the encoding table from the tone curves,
    // the red curve's gamma. False for a null handle, and when the XYZ
    // profile, the transform or the inverse matrix cannot be made.
    bool Init(cmsHPROFILE profile);
    // The profile in a file; false when it cannot be read or is no profile.
    bool Init(const QString& path);
    // Gamma, white and XYZ-to-RGB matrix given; rgbToXyz stays as it was.
    bool Init(float gamma, float X, float Y, float Z, const FMatrixType* xyzToRgbMatrix, bool sRGB);
    // From xyY chromaticities of the white and the three primaries, adapted
    // to D50; false when the matrix cannot be built or inverted.
    bool Init(float gamma, UPixelF white, UPixelF red, UPixelF green, UPixelF blue, bool sRGB);

    // A new tone table of the profile's curves (reversed: linear to device
    // values): quint16[] at 16 bits, quint8[] at 8 bits, owned by the caller;
    // the curve count goes to curves. Null when a curve is missing or cannot
    // be reversed.
    static void* createGammaLut(cmsHPROFILE profile, int& curves, bool reverse, bool sixteenBit);
    // The 16-bit linearising table; true when it exists.
    bool InitInverseGamma(cmsHPROFILE profile);
    // The two 8-bit tables; true when both exist.
    bool Init8bitGamma(cmsHPROFILE profile);
    // The read-only OpenCL copy of the encoding table, made on first use in
    // the OpenCL manager's context; null (logged) without one.
    cl_mem gammaLutCL();

    static void toCmsMAT3(cmsMAT3& out, const FMatrixType& in);
    static void toFMatrix(FMatrixType& out, const cmsMAT3& in);

    float fGamma = 0.0f;
    bool bProfileLut = false;
    bool bSRgb = false;
    float whiteXYZ[3] = {0.0f, 0.0f, 0.0f};
    FMatrixType xyzToRgb;
    FMatrixType rgbToXyz;
    quint16* pGammaLut = nullptr;
    quint16* pGammaLutG = nullptr; // channel tables when there are three
    quint16* pGammaLutB = nullptr;
    quint16* pInvGammaLut = nullptr;
    quint16* pInvGammaLutG = nullptr;
    quint16* pInvGammaLutB = nullptr;
    quint8* pGammaLut8 = nullptr;
    quint8* pGammaLut8G = nullptr;
    quint8* pGammaLut8B = nullptr;
    quint8* pInvGammaLut8 = nullptr;
    quint8* pInvGammaLut8G = nullptr;
    quint8* pInvGammaLut8B = nullptr;
    int nNumCurves = 0;
    cl_mem clGammaLut = nullptr;

private:
    void CopyStuff(const SLabbyParam& other);
    void freeTables();
    void setChannelPointers();
    // Builds a table with the set's curve count whatever the curves say.
    template <typename T> T* tableWithSetLayout(cmsHPROFILE profile, bool reverse, bool sixteenBit);

    std::mutex m_lock;
};

// The RGB-to-XYZ matrix probed through a transform the caller made (RGB
// doubles to XYZ doubles): the primaries' X, Y, Z as columns.
void createMatrix(cmsHTRANSFORM transform, cmsMAT3& matrix);
