// Conversions between Lab, XYZ and RGB through the parameter set of the RGB
// space involved: single float pixels, the 16-bit Lab encoding (Lab16:
// L16 = L x 652.8, a16 and b16 = (value + 128) x 256), and whole 16-bit
// images in place: Lab16 to encoded RGB in one pass (scalar and SSE forms),
// the older two-pass Lab to XYZ to RGB path, and linear RGB to Lab16 with a
// matrix. One object serves one conversion job on one thread.
//
// Where a destination set has three channel tables, each channel is encoded
// with its own table.
#pragma once

#include "color/ColorTypes.h"
#include "color/SLabbyParam.h"

#include <lcms2.h>

#include <atomic>

class BImage;
class QImage;

class CLabbyConversion
{
public:
    CLabbyConversion();
    ~CLabbyConversion();
    CLabbyConversion(const CLabbyConversion&) = delete;
    CLabbyConversion& operator=(const CLabbyConversion&) = delete;

    // Single pixels.
    static void LabToXYZ(const UPixelF& in, UPixelF* out, const SLabbyParam* p);
    static void XYZToRGB(const UPixelF& in, UPixelF* out, const SLabbyParam* p);
    static void LabToRGB(const UPixelF& in, UPixelF* out, const SLabbyParam* p);
    static void RGBToXYZ(const UPixelF& in, UPixelF* out, const SLabbyParam* p);
    static void XYZToLab(const UPixelF& in, UPixelF* out, const SLabbyParam* p);
    static void RGBToLab(const UPixelF& in, UPixelF* out, const SLabbyParam* p);
    static void LabFToLab16(const UPixelF& in, UPixel16* out);
    static void Lab16ToLabF(const UPixel16& in, UPixelF* out);
    static void RGBFToRGB16(const UPixelF& in, UPixel16* out);
    static void RGB16ToRGBF(const UPixel16& in, UPixelF* out);

    // Lab16 to encoded RGB in place over the whole padded buffer of every
    // stripe, with the destination space in `param`.
    void ConvertLabToRGBSingle(BImage* image);
    // The same with the scalar form.
    void ConvertLabToRGBScalar(BImage* image);
    // The two-pass form through a float XYZ scratch image, and its halves.
    void ConvertLabToRGB(BImage* image);
    void ConvertLabToXYZ(BImage* image);
    void ConvertXYZToRGB(BImage* image);
    // Linear 16-bit planar RGB to Lab16 in place; width and height 0 mean the
    // padded size, else the size plus the pad on each side.
    static void ConvertMatrixRgbToLab(BImage* image, cmsCIEXYZ white, cmsMAT3 matrix, int width, int height);

    // Band workers over rows nStartRow .. nStartRow + nBandRows - 1 of pImage.
    void DoLabToRGBSinglePlanar();
    void DoLabToRGBSingleChunky();
    void DoLabToRGBPlanarSIMD();
    void DoLabToRGBChunkySIMD();
    void DoLabToXYZPlanar();
    void DoLabToXYZChunky();
    void DoXYZToRGBPlanar();
    void DoXYZToRGBChunky();
    // Chooses the encoding tables: the profile's, or ones computed from the
    // gamma or the sRGB curve.
    void InitGammaLut();
    static bool CheckSIMD(bool sse2);

    // RGB to RGB through one matrix (rows: destination channels), for spaces
    // of the matrix and tone-curve kind: destination xyzToRgb x source
    // rgbToXyz. A null set logs and leaves the matrix as it was.
    static void CreateRgbToRgbMatrix(FMatrixType& out, const SLabbyParam* source, const SLabbyParam* destination);
    static void MatrixMult(FMatrixType& out, const FMatrixType& a, const FMatrixType& b);
    // 16-bit planar images in place, pad included: optional input tables
    // (device to linear, 1 or 3 channel tables), the matrix, optional output
    // tables (linear to device). Maxima outside 1..65535 are 65535; width and
    // height 0 or less mean the padded size.
    static void matrixLinearRgbToRgb_P16(BImage* image, const FMatrixType& m, const quint16* out, int inMax,
                                         int outMax, int width, int height);
    static void matrixLinearRgbToRgbGamma3_P16(BImage* image, const FMatrixType& m, const quint16* out, int inMax,
                                               int outMax, int width, int height);
    static void matrixRgbToRgb_P16(BImage* image, const FMatrixType& m, const quint16* in, const quint16* out,
                                   int inMax, int outMax, int width, int height);
    static void matrixRgbGamma3ToRgb_P16(BImage* image, const FMatrixType& m, const quint16* in, const quint16* out,
                                         int inMax, int outMax, int width, int height);
    static void matrixRgbToRgbGamma3_P16(BImage* image, const FMatrixType& m, const quint16* in, const quint16* out,
                                         int inMax, int outMax, int width, int height);
    static void matrixRgbGamma3ToRgbGamma3_P16(BImage* image, const FMatrixType& m, const quint16* in,
                                               const quint16* out, int inMax, int outMax, int width, int height);
    // The same for 32-bit QImages (blue, green, red, alpha bytes; alpha kept)
    // with 8-bit tables; maxima outside 1..255 are 255.
    static void matrixLinearRgbToRgb_C8(QImage* image, const FMatrixType& m, const quint8* out, int inMax, int outMax,
                                        int width, int height);
    static void matrixLinearRgbToRgbGamma3_C8(QImage* image, const FMatrixType& m, const quint8* out, int inMax,
                                              int outMax, int width, int height);
    static void matrixRgbToRgb_C8(QImage* image, const FMatrixType& m, const quint8* in, const quint8* out, int inMax,
                                  int outMax, int width, int height);
    static void matrixRgbGamma3ToRgb_C8(QImage* image, const FMatrixType& m, const quint8* in, const quint8* out,
                                        int inMax, int outMax, int width, int height);
    static void matrixRgbToRgbGamma3_C8(QImage* image, const FMatrixType& m, const quint8* in, const quint8* out,
                                        int inMax, int outMax, int width, int height);
    static void matrixRgbGamma3ToRgbGamma3_C8(QImage* image, const FMatrixType& m, const quint8* in,
                                              const quint8* out, int inMax, int outMax, int width, int height);

    int nStartRow = 0;
    int nBandRows = 4;
    BImage* pImage = nullptr;
    SLabbyParam param;
    BImage* pXyzImage = nullptr;
    const quint16* pLut = nullptr;
    float fLutGamma = -1.0f;
    bool bLutSRgb = false;

    static float m_xyzLut[65536];
    // Set once m_xyzLut is filled (by the first construction).
    static std::atomic<bool> bLutInited;
    static bool m_sbHasSIMD;
    static bool m_sbHasSSE2;
    static int s_nSIMDVersion;
    // The planar matrix routines' vector form runs eight lanes wide (AVX2),
    // when the processor has it: the same pixels, faster. Off: the SSE2 form,
    // for processors without it and as the reference the wide one is held to.
    static bool s_bWideMatrix;
    // Where the processor has AVX-512 (with byte and word instructions), the
    // wide form looks the input tables up for widened 8-bit samples (each a
    // multiple of 256, as previews arrive) by permutes, 32 at a time: again
    // the same pixels. Off: one by one.
    static bool s_bWidenedLookUps;
    // Without those, the wide form takes the inputs of steps of widened
    // samples from 256-entry copies of the tables, which stay in the
    // first-level cache, and gathers their output entries: the same pixels.
    // Off: the full tables, one entry at a time.
    static bool s_bSmallWidenedLookUps;
    // The form the planar matrix routines take now: 0 scalar, 1 SSE2, 2 the
    // eight-lane one. The vector forms convert whole vectors of eight
    // samples, past the last column up to the next multiple of eight.
    static int planarMatrixForm();

private:
    void convertSingle(BImage* image, bool vector);
    void runBands(BImage* image, int rows, void (CLabbyConversion::*worker)());
    // The encoding table of channel c (0..2).
    const quint16* lutFor(int channel) const { return m_luts[channel]; }

    quint16* m_ownLut = nullptr;
    const quint16* m_luts[3] = {nullptr, nullptr, nullptr};
};
