#include "color/CLabbyConversion.h"

#include "core/base/SimdLevel.h"
#include "image/BImage.h"
#include "image/CSIMDUtils.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <mutex>

float CLabbyConversion::m_xyzLut[65536];
std::atomic<bool> CLabbyConversion::bLutInited{false};
bool CLabbyConversion::m_sbHasSIMD = CLabbyConversion::CheckSIMD(false);
bool CLabbyConversion::m_sbHasSSE2 = CLabbyConversion::CheckSIMD(true);
int CLabbyConversion::s_nSIMDVersion = CSIMDUtils::getSIMDVersion();
bool CLabbyConversion::s_bWideMatrix = simd::has(simd::Level::Avx2);
bool CLabbyConversion::s_bWidenedLookUps = simd::has(simd::Level::Avx512);
bool CLabbyConversion::s_bSmallWidenedLookUps = true;

namespace {

constexpr float kLabbyEpsilon = 0.008856f;
constexpr float kLabbyKappa = 903.3f;
constexpr float kEpsilonKappa = 7.999625f;
constexpr float kInv116 = 0.00862069f;
constexpr float kInvKappa = 0.001107052f;
constexpr float kInv65535 = 1.5259022e-05f;
constexpr float k100Over65280 = 0.0015318628f;

std::once_flag s_xyzLutOnce;

inline float cieF(float t)
{
    return t > kLabbyEpsilon ? std::cbrt(t) : (kLabbyKappa * t + 16.0f) / 116.0f;
}

inline float cieFInverse(float v)
{
    const float cube = v * v * v;
    return cube > kLabbyEpsilon ? cube : (116.0f * v - 16.0f) * kInvKappa;
}

// Lab16 samples to X, Y, Z (no clamping).
inline void lab16ToXyz(float L16, float a16, float b16, const float white[3], float xyz[3])
{
    const float L = L16 * k100Over65280;
    float fy = (L + 16.0f) * kInv116;
    const float Y = L > kEpsilonKappa ? fy * fy * fy : L * kInvKappa;
    if (Y <= kLabbyEpsilon)
        fy = (kLabbyKappa * Y + 16.0f) * kInv116;
    const float fx = fy + (a16 * (1.0f / 256.0f) - 128.0f) * 0.002f;
    const float fz = fy - (b16 * (1.0f / 256.0f) - 128.0f) * 0.005f;
    xyz[0] = cieFInverse(fx) * white[0];
    xyz[1] = Y * white[1];
    xyz[2] = cieFInverse(fz) * white[2];
}

inline float matrixRow(const FMatrixType& m, int row, const float v[3])
{
    return m[row][0] * v[0] + m[row][1] * v[1] + m[row][2] * v[2];
}

// The scalar index: the integer part of the clamped value times 65535.
inline int scalarIndex(float v)
{
    return int(std::min(std::max(v, 0.0f), 1.0f) * 65535.0f);
}

// Eight Lab16 pixels (as floats) to table indices with 4-wide arithmetic;
// both branches of every CIE test are computed and selected per lane.
void vectorIndices(const float* L16, const float* a16, const float* b16, const FMatrixType& m, const float white[3],
                   int indices[3][8])
{
    static const __m128 v100over65280 = _mm_set1_ps(k100Over65280);
    static const __m128 vEpsilon = _mm_set1_ps(kLabbyEpsilon);
    static const __m128 vKappa = _mm_set1_ps(kLabbyKappa);
    static const __m128 vEpsilonKappa = _mm_set1_ps(kEpsilonKappa);
    static const __m128 vInvKappa = _mm_set1_ps(kInvKappa);
    static const __m128 vInv116 = _mm_set1_ps(kInv116);
    static const __m128 vInv256 = _mm_set1_ps(1.0f / 256.0f);
    static const __m128 v16 = _mm_set1_ps(16.0f);
    static const __m128 v116 = _mm_set1_ps(116.0f);
    static const __m128 v128 = _mm_set1_ps(128.0f);
    static const __m128 v0_002 = _mm_set1_ps(0.002f);
    static const __m128 v0_005 = _mm_set1_ps(0.005f);
    static const __m128 v65535 = _mm_set1_ps(65535.0f);
    static const __m128 vOne = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    auto select = [](__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    };
    auto inverse = [&](__m128 v) {
        const __m128 cube = _mm_mul_ps(_mm_mul_ps(v, v), v);
        const __m128 linear = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(v116, v), v16), vInvKappa);
        return select(_mm_cmpgt_ps(cube, vEpsilon), cube, linear);
    };
    for (int half = 0; half < 2; ++half) {
        const int o = half * 4;
        const __m128 L = _mm_mul_ps(_mm_loadu_ps(L16 + o), v100over65280);
        __m128 fy = _mm_mul_ps(_mm_add_ps(L, v16), vInv116);
        const __m128 Y = select(_mm_cmpgt_ps(L, vEpsilonKappa), _mm_mul_ps(_mm_mul_ps(fy, fy), fy),
                                _mm_mul_ps(L, vInvKappa));
        fy = select(_mm_cmple_ps(Y, vEpsilon), _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vKappa, Y), v16), vInv116), fy);
        const __m128 fx =
            _mm_add_ps(fy, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(a16 + o), vInv256), v128), v0_002));
        const __m128 fz =
            _mm_sub_ps(fy, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(b16 + o), vInv256), v128), v0_005));
        const __m128 xyz[3] = {_mm_mul_ps(inverse(fx), _mm_set1_ps(white[0])), _mm_mul_ps(Y, _mm_set1_ps(white[1])),
                               _mm_mul_ps(inverse(fz), _mm_set1_ps(white[2]))};
        for (int c = 0; c < 3; ++c) {
            __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[c][0]), xyz[0]),
                                             _mm_mul_ps(_mm_set1_ps(m[c][1]), xyz[1])),
                                  _mm_mul_ps(_mm_set1_ps(m[c][2]), xyz[2]));
            v = _mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), vOne), v65535);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(indices[c] + o), _mm_cvtps_epi32(v));
        }
    }
}

} // namespace

bool CLabbyConversion::CheckSIMD(bool)
{
    return true;
}

CLabbyConversion::CLabbyConversion()
{
    std::call_once(s_xyzLutOnce, [] {
        for (int i = 0; i < 65536; ++i)
            m_xyzLut[i] = cieF(float(i) * kInv65535);
        bLutInited.store(true);
    });
}

CLabbyConversion::~CLabbyConversion()
{
    delete[] m_ownLut;
    delete pXyzImage;
}

// ---- single pixels ----

void CLabbyConversion::LabToXYZ(const UPixelF& in, UPixelF* out, const SLabbyParam* p)
{
    const float L = in[0];
    float fy = (L + 16.0f) * kInv116;
    const float Y = L > kEpsilonKappa ? fy * fy * fy : L * kInvKappa;
    if (Y <= kLabbyEpsilon)
        fy = (kLabbyKappa * Y + 16.0f) * kInv116;
    (*out)[0] = cieFInverse(fy + in[1] * 0.002f) * p->whiteXYZ[0];
    (*out)[1] = Y * p->whiteXYZ[1];
    (*out)[2] = cieFInverse(fy - in[2] * 0.005f) * p->whiteXYZ[2];
}

void CLabbyConversion::XYZToRGB(const UPixelF& in, UPixelF* out, const SLabbyParam* p)
{
    const float xyz[3] = {in[0], in[1], in[2]};
    const quint16* tables[3] = {p->pGammaLut, p->pGammaLutG ? p->pGammaLutG : p->pGammaLut,
                                p->pGammaLutB ? p->pGammaLutB : p->pGammaLut};
    for (int c = 0; c < 3; ++c) {
        const float v = matrixRow(p->xyzToRgb, c, xyz);
        if (p->bProfileLut && p->pGammaLut) {
            const int index = std::clamp(int(std::floor(v * 65535.0f + 0.5f)), 0, 65535);
            (*out)[c] = tables[c][index] / 65535.0f;
        } else {
            (*out)[c] = std::pow(v, 1.0f / p->fGamma);
        }
    }
}

void CLabbyConversion::LabToRGB(const UPixelF& in, UPixelF* out, const SLabbyParam* p)
{
    UPixelF xyz;
    LabToXYZ(in, &xyz, p);
    XYZToRGB(xyz, out, p);
}

void CLabbyConversion::RGBToXYZ(const UPixelF& in, UPixelF* out, const SLabbyParam* p)
{
    float rgb[3] = {in[0], in[1], in[2]};
    if (p->fGamma != 1.0f) {
        for (float& v : rgb)
            v = std::pow(v, p->fGamma);
    }
    for (int c = 0; c < 3; ++c)
        (*out)[c] = matrixRow(p->rgbToXyz, c, rgb);
}

void CLabbyConversion::XYZToLab(const UPixelF& in, UPixelF* out, const SLabbyParam* p)
{
    const float fx = cieF(in[0] / p->whiteXYZ[0]);
    const float fy = cieF(in[1] / p->whiteXYZ[1]);
    const float fz = cieF(in[2] / p->whiteXYZ[2]);
    (*out)[0] = 116.0f * fy - 16.0f;
    (*out)[1] = 500.0f * (fx - fy);
    (*out)[2] = 200.0f * (fy - fz);
}

void CLabbyConversion::RGBToLab(const UPixelF& in, UPixelF* out, const SLabbyParam* p)
{
    UPixelF xyz;
    RGBToXYZ(in, &xyz, p);
    XYZToLab(xyz, out, p);
}

void CLabbyConversion::LabFToLab16(const UPixelF& in, UPixel16* out)
{
    if (!out)
        return;
    const float L = std::max(in[0], 0.0f);
    (*out)[0] = L > 100.0f ? 65280 : quint16(std::floor(652.8f * L));
    for (int c = 1; c < 3; ++c)
        (*out)[c] = quint16(std::floor((std::clamp(in[c], -128.0f, 127.996f) + 128.0f) * 256.0f));
}

void CLabbyConversion::Lab16ToLabF(const UPixel16& in, UPixelF* out)
{
    if (!out)
        return;
    (*out)[0] = in[0] * 100.0f / 65280.0f;
    (*out)[1] = in[1] / 256.0f - 128.0f;
    (*out)[2] = in[2] / 256.0f - 128.0f;
}

void CLabbyConversion::RGBFToRGB16(const UPixelF& in, UPixel16* out)
{
    for (int c = 0; c < 3; ++c)
        (*out)[c] = quint16(std::clamp(int(std::floor(in[c] * 65535.0f + 0.5f)), 0, 65535));
}

void CLabbyConversion::RGB16ToRGBF(const UPixel16& in, UPixelF* out)
{
    for (int c = 0; c < 3; ++c)
        (*out)[c] = in[c] / 65535.0f;
}

// ---- encoding tables ----

void CLabbyConversion::InitGammaLut()
{
    if (param.bProfileLut && param.pGammaLut) {
        m_luts[0] = param.pGammaLut;
        m_luts[1] = param.pGammaLutG ? param.pGammaLutG : param.pGammaLut;
        m_luts[2] = param.pGammaLutB ? param.pGammaLutB : param.pGammaLut;
        pLut = m_luts[0];
        return;
    }
    if (!m_ownLut || fLutGamma != param.fGamma || bLutSRgb != param.bSRgb) {
        if (!m_ownLut)
            m_ownLut = new quint16[65536];
        // A set without a usable gamma (a profile without tone curves) encodes linearly.
        const float gamma = param.fGamma > 0.0f ? param.fGamma : 1.0f;
        for (int i = 0; i < 65536; ++i) {
            const float x = i / 65535.0f;
            float v;
            if (param.bSRgb)
                v = x > 0.0031308f ? 1.055f * std::pow(x, 0.41666666f) - 0.055f : 12.92f * x;
            else
                v = std::pow(x, 1.0f / gamma);
            m_ownLut[i] = quint16(std::floor(v * 65535.0f + 0.5f));
        }
        fLutGamma = param.fGamma;
        bLutSRgb = param.bSRgb;
    }
    m_luts[0] = m_luts[1] = m_luts[2] = m_ownLut;
    pLut = m_ownLut;
}

// ---- one-pass Lab16 to RGB ----

void CLabbyConversion::runBands(BImage* image, int rows, void (CLabbyConversion::*worker)())
{
    for (BImage* stripe : image->stripeImages) {
        pImage = stripe;
        const int padded = stripe->height + 2 * stripe->padRows;
        for (nStartRow = 0; nStartRow < std::min(rows, padded); nStartRow += nBandRows)
            (this->*worker)();
    }
    pImage = image;
}

void CLabbyConversion::convertSingle(BImage* image, bool vector)
{
    if (!image || !image->data8 || image->bytesPerChannel != 2 || image->numChannels < 3)
        return;
    nBandRows = image->height + 2 * image->padRows;
    InitGammaLut();
    auto worker = image->planar ? (vector ? &CLabbyConversion::DoLabToRGBPlanarSIMD
                                          : &CLabbyConversion::DoLabToRGBSinglePlanar)
                                : (vector ? &CLabbyConversion::DoLabToRGBChunkySIMD
                                          : &CLabbyConversion::DoLabToRGBSingleChunky);
    runBands(image, nBandRows, worker);
}

void CLabbyConversion::ConvertLabToRGBSingle(BImage* image)
{
    convertSingle(image, m_sbHasSIMD);
}

void CLabbyConversion::ConvertLabToRGBScalar(BImage* image)
{
    convertSingle(image, false);
}

namespace {
// Rows of a band of the current stripe and the padded width.
struct Band
{
    int first;
    int end;
    int columns;
};

Band bandOf(const BImage* image, int start, int rows)
{
    const int padded = image->height + 2 * image->padRows;
    return Band{start, std::min(start + rows, padded), image->width + 2 * image->padColumns};
}

inline quint16* rowOf(const BImage* image, int row, int channel)
{
    return reinterpret_cast<quint16*>(image->data8 + qint64(row) * image->rowBytes + channel * image->planeBytes);
}
} // namespace

void CLabbyConversion::DoLabToRGBSinglePlanar()
{
    InitGammaLut();
    const Band band = bandOf(pImage, nStartRow, nBandRows);
    for (int row = band.first; row < band.end; ++row) {
        quint16* p[3] = {rowOf(pImage, row, 0), rowOf(pImage, row, 1), rowOf(pImage, row, 2)};
        for (int x = 0; x < band.columns; ++x) {
            float xyz[3];
            lab16ToXyz(p[0][x], p[1][x], p[2][x], param.whiteXYZ, xyz);
            for (int c = 0; c < 3; ++c)
                p[c][x] = m_luts[c][scalarIndex(matrixRow(param.xyzToRgb, c, xyz))];
        }
    }
}

void CLabbyConversion::DoLabToRGBSingleChunky()
{
    InitGammaLut();
    const Band band = bandOf(pImage, nStartRow, nBandRows);
    const int step = pImage->numChannels;
    for (int row = band.first; row < band.end; ++row) {
        quint16* s = rowOf(pImage, row, 0);
        for (int x = 0; x < band.columns; ++x, s += step) {
            float xyz[3];
            lab16ToXyz(s[0], s[1], s[2], param.whiteXYZ, xyz);
            for (int c = 0; c < 3; ++c)
                s[c] = m_luts[c][scalarIndex(matrixRow(param.xyzToRgb, c, xyz))];
        }
    }
}

void CLabbyConversion::DoLabToRGBPlanarSIMD()
{
    InitGammaLut();
    const Band band = bandOf(pImage, nStartRow, nBandRows);
    alignas(16) float in[3][8];
    alignas(16) int indices[3][8];
    for (int row = band.first; row < band.end; ++row) {
        quint16* p[3] = {rowOf(pImage, row, 0), rowOf(pImage, row, 1), rowOf(pImage, row, 2)};
        // Rows are 16-byte aligned, so a last step past the padded width
        // stays inside the row.
        for (int x = 0; x < band.columns; x += 8) {
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 8; ++k)
                    in[c][k] = p[c][x + k];
            vectorIndices(in[0], in[1], in[2], param.xyzToRgb, param.whiteXYZ, indices);
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 8; ++k)
                    p[c][x + k] = m_luts[c][indices[c][k]];
        }
    }
}

void CLabbyConversion::DoLabToRGBChunkySIMD()
{
    InitGammaLut();
    const Band band = bandOf(pImage, nStartRow, nBandRows);
    const int step = pImage->numChannels;
    alignas(16) float in[3][8] = {};
    alignas(16) int indices[3][8];
    for (int row = band.first; row < band.end; ++row) {
        quint16* s = rowOf(pImage, row, 0);
        // Steps of 8 pixels never reach past the row: a shorter last step
        // goes through the same arithmetic on the pixels that remain.
        for (int x = 0; x < band.columns; x += 8) {
            const int count = std::min(8, band.columns - x);
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < 3; ++c)
                    in[c][k] = s[(x + k) * step + c];
            vectorIndices(in[0], in[1], in[2], param.xyzToRgb, param.whiteXYZ, indices);
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < 3; ++c)
                    s[(x + k) * step + c] = m_luts[c][indices[c][k]];
        }
    }
}

// ---- two-pass Lab16 to RGB ----

void CLabbyConversion::ConvertLabToRGB(BImage* image)
{
    if (!image || !image->data8 || image->bytesPerChannel != 2 || image->numChannels < 3)
        return;
    pImage = image;
    nBandRows = 4;
    delete pXyzImage;
    pXyzImage = new BImage(1, image->width, nBandRows, 3, 4, image->planar, 16);
    for (nStartRow = 0; nStartRow < image->height; nStartRow += nBandRows) {
        if (image->planar) {
            DoLabToXYZPlanar();
            DoXYZToRGBPlanar();
        } else {
            DoLabToXYZChunky();
            DoXYZToRGBChunky();
        }
    }
    delete pXyzImage;
    pXyzImage = nullptr;
}

void CLabbyConversion::ConvertLabToXYZ(BImage* image)
{
    if (!image || !pXyzImage)
        return;
    pImage = image;
    for (nStartRow = 0; nStartRow < image->height; nStartRow += nBandRows)
        image->planar ? DoLabToXYZPlanar() : DoLabToXYZChunky();
}

void CLabbyConversion::ConvertXYZToRGB(BImage* image)
{
    if (!image || !pXyzImage || image->planar)
        return;
    pImage = image;
    for (nStartRow = 0; nStartRow < image->height; nStartRow += nBandRows)
        DoXYZToRGBChunky();
}

namespace {
// Sample (x, row) of channel c of a band, x counted from the left pad.
inline quint16* labSample(const BImage* image, int row, int x, int c)
{
    const qint64 offset = image->originOffset + qint64(row) * image->rowBytes - qint64(image->padColumns) *
                                                                                   image->nextPixel * 2;
    auto* base = reinterpret_cast<quint16*>(image->data8 + offset);
    return image->planar ? base + x + c * (image->planeBytes / 2) : base + x * image->nextPixel + c;
}

inline float* xyzSample(const BImage* scratch, int row, int x, int c, int pad)
{
    const qint64 offset = scratch->originOffset + qint64(row) * scratch->rowBytes - qint64(pad) *
                                                                                      scratch->nextPixel * 4;
    auto* base = reinterpret_cast<float*>(scratch->data8 + offset);
    return scratch->planar ? base + x + c * (scratch->planeBytes / 4) : base + x * scratch->nextPixel + c;
}
} // namespace

void CLabbyConversion::DoLabToXYZPlanar()
{
    const int rows = std::min(nBandRows, pImage->height - nStartRow);
    const int columns = pImage->width + 2 * pImage->padColumns;
    const int pad = pImage->padColumns;
    for (int j = 0; j < rows; ++j) {
        for (int x = 0; x < columns; ++x) {
            float xyz[3];
            lab16ToXyz(*labSample(pImage, nStartRow + j, x, 0), *labSample(pImage, nStartRow + j, x, 1),
                       *labSample(pImage, nStartRow + j, x, 2), param.whiteXYZ, xyz);
            for (int c = 0; c < 3; ++c)
                *xyzSample(pXyzImage, j, x, c, pad) = std::max(xyz[c], 0.0f);
        }
    }
}

void CLabbyConversion::DoLabToXYZChunky()
{
    DoLabToXYZPlanar(); // the sample addressing follows the image's layout
}

void CLabbyConversion::DoXYZToRGBPlanar()
{
    InitGammaLut();
    const int rows = std::min(nBandRows, pImage->height - nStartRow);
    const int columns = pImage->width + 2 * pImage->padColumns;
    const int pad = pImage->padColumns;
    for (int j = 0; j < rows; ++j) {
        for (int x = 0; x < columns; ++x) {
            const float xyz[3] = {*xyzSample(pXyzImage, j, x, 0, pad), *xyzSample(pXyzImage, j, x, 1, pad),
                                  *xyzSample(pXyzImage, j, x, 2, pad)};
            for (int c = 0; c < 3; ++c) {
                const float v = std::max(matrixRow(param.xyzToRgb, c, xyz), 0.0f);
                const int index = v > 1.0f ? 65535 : int(v * 65535.0f);
                *labSample(pImage, nStartRow + j, x, c) = m_luts[c][index];
            }
        }
    }
}

void CLabbyConversion::DoXYZToRGBChunky()
{
    DoXYZToRGBPlanar();
}

// ---- linear RGB to Lab16 ----

void CLabbyConversion::ConvertMatrixRgbToLab(BImage* image, cmsCIEXYZ white, cmsMAT3 matrix, int width, int height)
{
    if (!image || !image->data8)
        return;
    CLabbyConversion tables; // fills m_xyzLut once
    const int columns = width > 0 ? width + 2 * image->padColumns : image->width + 2 * image->padColumns;
    const int rows = height > 0 ? height + 2 * image->padRows : image->height + 2 * image->padRows;
    const float inverse[3] = {float(1.0 / white.X), float(1.0 / white.Y), float(1.0 / white.Z)};
    float m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = float(matrix.v[r].n[c]);
    auto encodeAb = [](float v) {
        return v > 127.996f ? quint16(65535) : quint16(std::floor((std::max(v, -128.0f) + 128.0f) * 256.0f + 0.5f));
    };
    for (int row = 0; row < rows; ++row) {
        quint16* p[3] = {rowOf(image, row, 0), rowOf(image, row, 1), rowOf(image, row, 2)};
        for (int x = 0; x < columns; ++x) {
            const float rgb[3] = {p[0][x] * kInv65535, p[1][x] * kInv65535, p[2][x] * kInv65535};
            float f[3];
            for (int c = 0; c < 3; ++c) {
                const float v = (m[c][0] * rgb[0] + m[c][1] * rgb[1] + m[c][2] * rgb[2]) * inverse[c];
                const int index = std::clamp(int(std::floor(v * 65535.0f + 0.5f)), 0, 65535);
                f[c] = m_xyzLut[index];
            }
            const float L = std::max(0.0f, 116.0f * f[1] - 16.0f);
            p[0][x] = L > 100.0f ? 65280 : quint16(std::floor(L * 652.8f + 0.5f));
            p[1][x] = encodeAb(500.0f * (f[0] - f[1]));
            p[2][x] = encodeAb(200.0f * (f[1] - f[2]));
        }
    }
}
