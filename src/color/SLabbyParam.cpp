#include "color/SLabbyParam.h"

#include "cameras/base/CameraColorSpace.h"
#include "image/CLBuffer.h"

#include <QDebug>
#include <QFile>


#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int k16 = 65536;
constexpr int k8 = 256;

template <typename T> T* duplicate(const T* table, size_t entries)
{
    if (!table)
        return nullptr;
    T* copy = new T[entries];
    std::memcpy(copy, table, entries * sizeof(T));
    return copy;
}

struct CurveSet
{
    cmsToneCurve* curves[3] = {nullptr, nullptr, nullptr};
    bool owned = false;
    ~CurveSet()
    {
        if (!owned)
            return;
        for (cmsToneCurve* curve : curves) {
            if (curve)
                cmsFreeToneCurve(curve);
        }
    }
};

} // namespace

SLabbyParam::SLabbyParam(const SLabbyParam& other)
{
    CopyStuff(other);
}

SLabbyParam& SLabbyParam::operator=(const SLabbyParam& other)
{
    if (this == &other)
        return *this;
    freeTables();
    if (clGammaLut) {
        clReleaseMemObject(clGammaLut);
        clGammaLut = nullptr;
    }
    CopyStuff(other);
    return *this;
}

SLabbyParam::~SLabbyParam()
{
    freeTables();
    if (clGammaLut)
        clReleaseMemObject(clGammaLut);
}

void SLabbyParam::CopyStuff(const SLabbyParam& other)
{
    fGamma = other.fGamma;
    bProfileLut = other.bProfileLut;
    bSRgb = other.bSRgb;
    std::copy(other.whiteXYZ, other.whiteXYZ + 3, whiteXYZ);
    xyzToRgb = other.xyzToRgb;
    rgbToXyz = other.rgbToXyz;
    nNumCurves = other.nNumCurves;
    const size_t curves = size_t(std::max(nNumCurves, 1));
    pGammaLut = duplicate(other.pGammaLut, curves * k16);
    pInvGammaLut = duplicate(other.pInvGammaLut, curves * k16);
    pGammaLut8 = duplicate(other.pGammaLut8, curves * k8);
    pInvGammaLut8 = duplicate(other.pInvGammaLut8, curves * k8);
    clGammaLut = nullptr;
    setChannelPointers();
}

void SLabbyParam::freeTables()
{
    delete[] pGammaLut;
    delete[] pInvGammaLut;
    delete[] pGammaLut8;
    delete[] pInvGammaLut8;
    pGammaLut = pInvGammaLut = nullptr;
    pGammaLut8 = pInvGammaLut8 = nullptr;
    setChannelPointers();
}

void SLabbyParam::setChannelPointers()
{
    const bool three = nNumCurves == 3;
    pGammaLutG = three && pGammaLut ? pGammaLut + k16 : nullptr;
    pGammaLutB = three && pGammaLut ? pGammaLut + 2 * k16 : nullptr;
    pInvGammaLutG = three && pInvGammaLut ? pInvGammaLut + k16 : nullptr;
    pInvGammaLutB = three && pInvGammaLut ? pInvGammaLut + 2 * k16 : nullptr;
    pGammaLut8G = three && pGammaLut8 ? pGammaLut8 + k8 : nullptr;
    pGammaLut8B = three && pGammaLut8 ? pGammaLut8 + 2 * k8 : nullptr;
    pInvGammaLut8G = three && pInvGammaLut8 ? pInvGammaLut8 + k8 : nullptr;
    pInvGammaLut8B = three && pInvGammaLut8 ? pInvGammaLut8 + 2 * k8 : nullptr;
}

void SLabbyParam::toCmsMAT3(cmsMAT3& out, const FMatrixType& in)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.v[r].n[c] = in[r][c];
}

void SLabbyParam::toFMatrix(FMatrixType& out, const cmsMAT3& in)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[r][c] = float(in.v[r].n[c]);
        out[r][3] = 0.0f;
    }
}

void createMatrix(cmsHTRANSFORM transform, cmsMAT3& matrix)
{
    const double rgb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double xyz[9] = {};
    cmsDoTransform(transform, rgb, xyz, 3);
    for (int primary = 0; primary < 3; ++primary)
        for (int row = 0; row < 3; ++row)
            matrix.v[row].n[primary] = xyz[primary * 3 + row];
}

bool SLabbyParam::Init(cmsHPROFILE profile)
{
    if (!profile)
        return false;
    bool haveWhite = false;
    if (auto* white = static_cast<cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag))) {
        whiteXYZ[0] = float(white->X);
        whiteXYZ[1] = float(white->Y);
        whiteXYZ[2] = float(white->Z);
        haveWhite = true;
    }
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    if (!xyzProfile)
        return false;
    if (auto* white = static_cast<cmsCIEXYZ*>(cmsReadTag(xyzProfile, cmsSigMediaWhitePointTag))) {
        whiteXYZ[0] = float(white->X);
        whiteXYZ[1] = float(white->Y);
        whiteXYZ[2] = float(white->Z);
        haveWhite = true;
    }
    cmsHTRANSFORM transform =
        cmsCreateTransform(profile, TYPE_RGB_DBL, xyzProfile, TYPE_XYZ_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
    cmsCloseProfile(xyzProfile);
    if (!transform || !haveWhite) {
        if (transform)
            cmsDeleteTransform(transform);
        return false;
    }
    cmsMAT3 forward;
    createMatrix(transform, forward);
    cmsDeleteTransform(transform);
    cmsMAT3 inverse;
    if (!_cmsMAT3inverse(&forward, &inverse))
        return false;
    toFMatrix(rgbToXyz, forward);
    toFMatrix(xyzToRgb, inverse);

    freeTables();
    int curves = 0;
    pGammaLut = static_cast<quint16*>(createGammaLut(profile, curves, true, true));
    nNumCurves = pGammaLut ? curves : 0;
    // Without tone curves there is no profile table: conversions compute theirs.
    bProfileLut = pGammaLut != nullptr;
    setChannelPointers();
    if (auto* red = static_cast<cmsToneCurve*>(cmsReadTag(profile, cmsSigRedTRCTag)))
        fGamma = float(cmsEstimateGamma(red, 0.01));
    return true;
}

bool SLabbyParam::Init(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return false;
    const bool ok = Init(profile);
    cmsCloseProfile(profile);
    return ok;
}

bool SLabbyParam::Init(float gamma, float X, float Y, float Z, const FMatrixType* xyzToRgbMatrix, bool sRGB)
{
    fGamma = gamma;
    whiteXYZ[0] = X;
    whiteXYZ[1] = Y;
    whiteXYZ[2] = Z;
    if (xyzToRgbMatrix)
        xyzToRgb = *xyzToRgbMatrix;
    bSRgb = sRGB;
    bProfileLut = false;
    return true;
}

bool SLabbyParam::Init(float gamma, UPixelF white, UPixelF red, UPixelF green, UPixelF blue, bool sRGB)
{
    fGamma = gamma;
    bSRgb = sRGB;
    bProfileLut = false;
    const cmsCIExyY whitexyY = {white[0], white[1], white[2]};
    cmsCIEXYZ whiteXyz;
    cmsxyY2XYZ(&whiteXyz, &whitexyY);
    whiteXYZ[0] = float(whiteXyz.X);
    whiteXYZ[1] = float(whiteXyz.Y);
    whiteXYZ[2] = float(whiteXyz.Z);
    const cmsCIExyYTRIPLE primaries = {
        {red[0], red[1], red[2]}, {green[0], green[1], green[2]}, {blue[0], blue[1], blue[2]}};
    cmsMAT3 forward;
    cmsMAT3 inverse;
    if (!CameraColorSpace::rgbToXyz(whitexyY, primaries, forward) || !_cmsMAT3inverse(&forward, &inverse))
        return false;
    toFMatrix(rgbToXyz, forward);
    toFMatrix(xyzToRgb, inverse);
    return true;
}

void* SLabbyParam::createGammaLut(cmsHPROFILE profile, int& curves, bool reverse, bool sixteenBit)
{
    CurveSet set;
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    cmsToneCurve* read[3];
    for (int c = 0; c < 3; ++c) {
        read[c] = static_cast<cmsToneCurve*>(cmsReadTag(profile, tags[c]));
        if (!read[c])
            return nullptr;
    }
    set.owned = reverse;
    for (int c = 0; c < 3; ++c) {
        set.curves[c] = reverse ? cmsReverseToneCurve(read[c]) : read[c];
        if (!set.curves[c])
            return nullptr;
    }
    bool equal = true;
    for (int i = 0; i < k16 && equal; ++i) {
        const cmsUInt16Number r = cmsEvalToneCurve16(set.curves[0], cmsUInt16Number(i));
        equal = r == cmsEvalToneCurve16(set.curves[1], cmsUInt16Number(i))
                && r == cmsEvalToneCurve16(set.curves[2], cmsUInt16Number(i));
    }
    curves = equal ? 1 : 3;
    if (sixteenBit) {
        auto* table = new quint16[size_t(curves) * k16];
        for (int c = 0; c < curves; ++c)
            for (int i = 0; i < k16; ++i)
                table[c * k16 + i] = cmsEvalToneCurve16(set.curves[c], cmsUInt16Number(i));
        return table;
    }
    auto* table = new quint8[size_t(curves) * k8];
    for (int c = 0; c < curves; ++c)
        for (int i = 0; i < k8; ++i)
            table[c * k8 + i] =
                quint8(std::floor(cmsEvalToneCurve16(set.curves[c], cmsUInt16Number(i * 257)) / 257.0 + 0.5));
    return table;
}

template <typename T> T* SLabbyParam::tableWithSetLayout(cmsHPROFILE profile, bool reverse, bool sixteenBit)
{
    int curves = 0;
    T* table = static_cast<T*>(createGammaLut(profile, curves, reverse, sixteenBit));
    if (!table)
        return nullptr;
    if (nNumCurves == 0)
        nNumCurves = curves;
    if (curves == nNumCurves)
        return table;
    // The set's layout rules: one table from the red curve, or one per channel.
    const size_t entries = sixteenBit ? k16 : k8;
    T* shaped = new T[size_t(nNumCurves) * entries];
    for (int c = 0; c < nNumCurves; ++c)
        std::memcpy(shaped + c * entries, table + (curves == 3 ? c * entries : 0), entries * sizeof(T));
    delete[] table;
    return shaped;
}

bool SLabbyParam::InitInverseGamma(cmsHPROFILE profile)
{
    if (!pInvGammaLut)
        pInvGammaLut = tableWithSetLayout<quint16>(profile, false, true);
    setChannelPointers();
    return pInvGammaLut != nullptr;
}

bool SLabbyParam::Init8bitGamma(cmsHPROFILE profile)
{
    if (!pGammaLut8)
        pGammaLut8 = tableWithSetLayout<quint8>(profile, true, false);
    if (!pInvGammaLut8)
        pInvGammaLut8 = tableWithSetLayout<quint8>(profile, false, false);
    setChannelPointers();
    return pGammaLut8 && pInvGammaLut8;
}

cl_mem SLabbyParam::gammaLutCL()
{
    if (cl_mem existing = __atomic_load_n(&clGammaLut, __ATOMIC_ACQUIRE))
        return existing;
    std::lock_guard<std::mutex> locker(m_lock);
    if (!pGammaLut || nNumCurves == 0)
        return nullptr;
    if (clGammaLut)
        return clGammaLut;
    CLBufferManager* manager = CLBufferManager::installed();
    cl_context context = manager ? manager->context() : nullptr;
    cl_int status = CL_INVALID_CONTEXT;
    cl_mem buffer = context ? clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                             size_t(nNumCurves) * k16 * sizeof(quint16), pGammaLut, &status)
                            : nullptr;
    if (status != CL_SUCCESS || !buffer) {
        qDebug() << "SLabbyParam::gammaLutCL(): OpenCL error:" << status;
        return nullptr;
    }
    __atomic_store_n(&clGammaLut, buffer, __ATOMIC_RELEASE);
    return buffer;
}
