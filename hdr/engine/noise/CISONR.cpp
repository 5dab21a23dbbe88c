#include "engine/noise/CISONR.h"

#include "primitives/Planes.h"

#include <cstring>

namespace HDREngine {

CISONRCore::CISONRCore() = default;

CISONRCore::~CISONRCore()
{
    end();
}

void CISONRCore::end()
{
    for (FloatPlane* p : {&m_ppChannel, &m_ppWorkA, &m_ppWorkB, &m_ppWorkC, &m_ppCoarse, &m_ppCorrection, &m_ppLuma,
                          &m_ppCoarseLuma, &m_ppHalfLuma, &m_ppHalf})
        p->release();
    m_ppRowBlocks.release();
    for (std::vector<float*>* s : {&m_ppScratch1, &m_ppScratch2, &m_ppScratch3, &m_ppScratch4})
        *s = std::vector<float*>();
    m_width = m_height = m_coarseWidth = m_coarseHeight = m_halfWidth = m_halfHeight = 0;
}

void CISONRCore::initCore(int width, int height, int channels, float** attenuation, float*** detailDeviation,
                          float*** residualDeviation)
{
    if (m_cutoff[0] == -1) {
        for (int l = 0; l < 3; ++l) {
            m_cutoff[l] = -1;
            for (int i = 0; i < 256; ++i)
                if (double(attenuation[l][i]) < 1e-6) {
                    m_cutoff[l] = i;
                    break;
                }
        }
        for (int ch = 0; ch < std::min(3, channels); ++ch)
            for (int l = 0; l < 3; ++l) {
                std::memcpy(m_detailDeviation[ch][l], detailDeviation[ch][l], sizeof(float) * 256);
                std::memcpy(m_residualDeviation[ch][l], residualDeviation[ch][l], sizeof(float) * 256);
            }
    }
    if (width == m_width && height == m_height)
        return;
    end();
    m_width = width;
    m_height = height;
    m_coarseWidth = int(0.35 * width);
    m_coarseHeight = int(0.35 * height);
    m_halfWidth = int(0.5 * width);
    m_halfHeight = int(0.5 * height);
    for (FloatPlane* p : {&m_ppChannel, &m_ppWorkA, &m_ppWorkB, &m_ppWorkC, &m_ppCoarse, &m_ppCorrection, &m_ppLuma})
        p->allocate(width, height);
    m_ppCoarseLuma.allocate(m_coarseWidth, m_coarseHeight);
    m_ppHalfLuma.allocate(m_halfWidth, m_halfHeight);
    m_ppHalf.allocate(m_halfWidth, m_halfHeight);
    m_ppRowBlocks.allocate(4 * width, height);
    std::vector<float*>* scratchPlanes[4] = {&m_ppScratch1, &m_ppScratch2, &m_ppScratch3, &m_ppScratch4};
    for (int k = 0; k < 4; ++k) {
        scratchPlanes[k]->resize(std::size_t(height));
        for (int y = 0; y < height; ++y)
            (*scratchPlanes[k])[std::size_t(y)] = m_ppRowBlocks.data() + (std::size_t(y) * 4 + std::size_t(k)) * width;
    }
}

float CISONRCore::combine(float luminance, float value, float* noise, float* attenuation, float meanH, float meanD,
                          float meanV, float meanA, float momentH, float momentD, float momentV, float momentA,
                          float criterionV, float criterionA, float criterionH, float criterionD) const
{
    float mean, moment;
    if (criterionA > std::max(std::max(criterionV, criterionH), criterionD)) {
        mean = meanA;
        moment = momentA;
    } else if (criterionV > std::max(criterionH, criterionD)) {
        mean = meanV;
        moment = momentV;
    } else if (criterionD > criterionH) {
        mean = meanD;
        moment = momentD;
    } else {
        mean = meanH;
        moment = momentH;
    }
    const float var = moment - mean * mean;
    const float n = noise[NoiseMath::tableIndex(luminance, 0, 255)];
    if (n * n > float(m_cutoffSquared) * var)
        return mean;
    const float g = attenuation[NoiseMath::tableIndex(n * NoiseMath::rsqrt(var), 0, 255)];
    return (1 - g) * mean + g * value;
}

void CISONRCore::smoothingAlongEdges(int width, int height, int radius, float** meanH, float** meanD, float** meanV,
                                     float** meanA, float** luminance, float** detail, float** result, float* noise,
                                     float* attenuation)
{
    if (width <= 0 || height <= 0)
        return;
    float** means[4] = {meanH, meanD, meanV, meanA};
    for (int d = 0; d < 4; ++d)
        ImageUtils::averageAnisotropic(width, height, radius, d, detail, means[d]);
    const int r = std::max(0, std::min(std::min(width, height) - 1, radius));
    const float inv = 1.0f / (float(r) + float(r) + 1.0f);
    auto squares = [&](float** plane) { return ImageUtils::PlaneSample<true, false>{plane, width, height}; };
    const float cutoffSquared = float(m_cutoffSquared);
    NoiseMath::forEachFixedBand(height, 16, [&](int first, int last) {
        const std::size_t bandSize = std::size_t(last - first) * std::size_t(width);
        // Sums 0-3: the detail's squares along H, D, V, A; 4-7: the criteria
        // C_V (M_V across, horizontally), C_A, C_H, C_D.
        thread_local std::vector<float> sums;
        thread_local std::vector<double> carry;
        sums.resize(8 * bandSize);
        carry.resize(2 * std::size_t(width));
        for (int d = 0; d < 4; ++d)
            ImageUtils::directionalBandSums(width, r, d, first, last, squares(detail), &sums[std::size_t(d) * bandSize],
                                            carry.data());
        // C_V = S(M_V, H), C_A = S(M_A, D), C_H = S(M_H, V), C_D = S(M_D, A).
        float** criterionPlanes[4] = {meanV, meanA, meanH, meanD};
        for (int d = 0; d < 4; ++d)
            ImageUtils::directionalBandSums(width, r, d, first, last, squares(criterionPlanes[d]),
                                            &sums[std::size_t(4 + d) * bandSize], carry.data());
        for (int y = first; y < last; ++y) {
            const std::size_t row = std::size_t(y - first) * std::size_t(width);
            float const* E[4];
            for (int d = 0; d < 4; ++d)
                E[d] = &sums[std::size_t(d) * bandSize + row];
            float const* cV = &sums[4 * bandSize + row];
            float const* cA = &sums[5 * bandSize + row];
            float const* cH = &sums[6 * bandSize + row];
            float const* cD = &sums[7 * bandSize + row];
            const bool interiorRow = y >= r + 1 && y <= height - 2 - r;
            for (int x = 0; x < width; ++x) {
                const float M[4] = {meanH[y][x], meanD[y][x], meanV[y][x], meanA[y][x]};
                const float C[4] = {cH[x] * inv, cD[x] * inv, cV[x] * inv, cA[x] * inv};  // by direction
                const float value = detail[y][x];
                if (!interiorRow || x < r + 1 || x > width - 2 - r) {
                    result[y][x] = combine(luminance[y][x], value, noise, attenuation, M[0], M[1], M[2], M[3],
                                           E[0][x] * inv, E[1][x] * inv, E[2][x] * inv, E[3][x] * inv, C[2], C[3],
                                           C[0], C[1]);
                    continue;
                }
                // Rank in the order V, A, H, D; ties keep the earlier one.
                int w = 2, s = 3;
                if (C[3] > C[2])
                    std::swap(w, s);
                for (int d : {0, 1}) {
                    if (C[d] > C[w]) {
                        s = w;
                        w = d;
                    } else if (C[d] > C[s]) {
                        s = d;
                    }
                }
                const float q = C[s] / C[w];
                float B = M[w];
                if (q > 0.5f) {
                    const float q3 = q * q * q;
                    if (std::isfinite(q3))
                        B = (q3 * M[s] + M[w]) / (q3 + 1);
                }
                const float var = E[w][x] * inv - M[w] * M[w];
                const float n = noise[NoiseMath::tableIndex(luminance[y][x], 0, 255)];
                if (n * n > cutoffSquared * var) {
                    result[y][x] = B;
                } else {
                    const float g = attenuation[NoiseMath::tableIndex(n * NoiseMath::rsqrt(var), 0, 255)];
                    result[y][x] = g * value + (1 - g) * B;
                }
            }
        }
    });
}

void CISONRCore::localVariance(int w, int h, int k, float** plane)
{
    float** s1 = scratch(1);
    float** s3 = scratch(3);
    float** s4 = scratch(4);
    NoiseMath::forEachFixedBand(h, 64, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < w; ++x)
                s3[y][x] = plane[y][x] * plane[y][x];
    });
    ImageUtils::averaging(w, h, k, k, plane, s1);
    ImageUtils::averaging(w, h, k, k, s3, s4);
    NoiseMath::forEachFixedBand(h, 64, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            for (int x = 0; x < w; ++x)
                s4[y][x] = s4[y][x] - s1[y][x] * s1[y][x];
    });
}

namespace {

// Copies the w × h corner of one plane into another.
void isonrCopyCorner(float** from, float** to, int w, int h)
{
    for (int y = 0; y < h; ++y)
        std::memcpy(to[y], from[y], sizeof(float) * std::size_t(w));
}

} // namespace

void CISONRCore::filterChannel(int ch, float u, float coarseOffset, double const* sigmas, float* sharpeningGains,
                               float** attenuation, std::function<void(float**)> const& storeLevel,
                               std::function<void(float**)> const& loadLevel)
{
    const int W = m_width, H = m_height;
    const int W2 = m_coarseWidth, H2 = m_coarseHeight, W1 = m_halfWidth, H1 = m_halfHeight;
    float** s1 = scratch(1);
    float** s2 = scratch(2);
    float** s3 = scratch(3);
    float** s4 = scratch(4);
    auto rows = [](int height, std::function<void(int)> const& row) {
        NoiseMath::forEachFixedBand(height, 64, [&](int first, int last) {
            for (int y = first; y < last; ++y)
                row(y);
        });
    };

    // Coarse level.
    m_cutoffSquared = m_cutoff[2] * m_cutoff[2];
    ImageUtils::gaussianBlurRec(true, W, H, sigmas[1], sigmas[1], m_ppChannel, m_ppWorkC);
    Primitives::resize32f(m_ppWorkC.data(), W, H, W, m_ppWorkB.data(), W2, H2, W, Primitives::PlaneInterpolation::Linear);
    if (ch == 0)
        isonrCopyCorner(m_ppWorkB, m_ppCoarseLuma, W2, H2);
    {
        const double sigma = std::sqrt(sigmas[2] * sigmas[2] - sigmas[1] * sigmas[1]) * 0.9;
        ImageUtils::gaussianBlurRec(true, W2, H2, W2 * sigma / W, H2 * sigma / H, m_ppWorkB, m_ppWorkC);
    }
    rows(H2, [&](int y) {
        for (int x = 0; x < W2; ++x)
            m_ppWorkA[y][x] = m_ppWorkB[y][x] - m_ppWorkC[y][x];
    });
    smoothingAlongEdges(W2, H2, 4, s1, s2, s3, s4, m_ppCoarseLuma, m_ppWorkA, m_ppWorkB, m_detailDeviation[ch][2],
                        attenuation[2]);
    localVariance(W2, H2, 7, m_ppWorkB);
    {
        float const* table = m_residualDeviation[ch][2];
        const float cutoffSquared = float(m_cutoffSquared);
        rows(H2, [&](int y) {
            for (int x = 0; x < W2; ++x) {
                const float V = s4[y][x];
                const float n = table[NoiseMath::tableIndex(m_ppCoarseLuma[y][x], 0, 255)];
                if (n * n > cutoffSquared * V) {
                    m_ppWorkB[y][x] = m_ppWorkC[y][x] + coarseOffset;
                } else {
                    const float g = attenuation[2][NoiseMath::tableIndex(n * NoiseMath::rsqrt(V), 0, 255)];
                    m_ppWorkB[y][x] = m_ppWorkB[y][x] * g + m_ppWorkC[y][x] + coarseOffset;
                }
            }
        });
    }
    Primitives::resize32f(m_ppWorkB.data(), W2, H2, W, m_ppWorkA.data(), W, H, W,
                          Primitives::PlaneInterpolation::CubicBSpline);
    ImageUtils::averaging(W, H, 1, 1, m_ppWorkA, m_ppCoarse);

    // Middle level: only its detail is kept, biased by 128.
    m_cutoffSquared = m_cutoff[1] * m_cutoff[1];
    ImageUtils::gaussianBlurRec(true, W, H, sigmas[0], sigmas[0], m_ppChannel, m_ppWorkC);
    Primitives::resize32f(m_ppWorkC.data(), W, H, W, m_ppHalf.data(), W1, H1, W1, Primitives::PlaneInterpolation::Linear);
    if (ch == 0)
        isonrCopyCorner(m_ppHalf, m_ppHalfLuma, W1, H1);
    {
        const double sigma = std::sqrt(sigmas[1] * sigmas[1] - sigmas[0] * sigmas[0]) * 0.8;
        ImageUtils::gaussianBlurRec(true, W1, H1, W1 * sigma / W, H1 * sigma / H, m_ppHalf, m_ppWorkB);
    }
    rows(H1, [&](int y) {
        for (int x = 0; x < W1; ++x)
            m_ppWorkA[y][x] = m_ppHalf[y][x] - m_ppWorkB[y][x];
    });
    smoothingAlongEdges(W1, H1, 3, s1, s2, s3, s4, m_ppHalfLuma, m_ppWorkA, m_ppWorkB, m_detailDeviation[ch][1],
                        attenuation[1]);
    localVariance(W1, H1, 5, m_ppWorkB);
    {
        float const* table = m_residualDeviation[ch][1];
        const float cutoffSquared = float(m_cutoffSquared);
        rows(H1, [&](int y) {
            for (int x = 0; x < W1; ++x) {
                const float V = s4[y][x];
                const float n = table[NoiseMath::tableIndex(m_ppHalfLuma[y][x], 0, 255)];
                if (n * n > cutoffSquared * V) {
                    m_ppHalf[y][x] = 128 + u;
                } else {
                    const float g = attenuation[1][NoiseMath::tableIndex(n * NoiseMath::rsqrt(V), 0, 255)];
                    m_ppHalf[y][x] = m_ppWorkB[y][x] * g + 128 + u;
                }
            }
        });
    }
    Primitives::resize32f(m_ppHalf.data(), W1, H1, W1, m_ppWorkA.data(), W, H, W,
                          Primitives::PlaneInterpolation::CubicBSpline);
    storeLevel(m_ppWorkA);

    // Fine level.
    m_cutoffSquared = m_cutoff[0] * m_cutoff[0];
    rows(H, [&](int y) {
        for (int x = 0; x < W; ++x)
            m_ppWorkA[y][x] = m_ppChannel[y][x] - m_ppWorkC[y][x];
    });
    smoothingAlongEdges(W, H, 3, s1, s2, s3, s4, m_ppLuma, m_ppWorkA, m_ppWorkB, m_detailDeviation[ch][0],
                        attenuation[0]);
    localVariance(W, H, 4, m_ppWorkB);
    loadLevel(m_ppWorkC);
    const bool sharpen = std::trunc(double(sharpeningGains[256] * 100.0f) + 0.5) != 0;
    {
        float const* table = m_residualDeviation[ch][0];
        const float cutoffSquared = float(m_cutoffSquared);
        rows(H, [&](int y) {
            for (int x = 0; x < W; ++x) {
                const float P = m_ppCorrection[y][x];
                const float n = table[NoiseMath::tableIndex(m_ppLuma[y][x], 0, 255)];
                const float M = m_ppWorkC[y][x];
                const float K = (m_ppCoarse[y][x] + M) + (-128.0f);
                const float V = s4[y][x];
                float F, D;
                if (n * n > cutoffSquared * V) {
                    F = K;
                    D = M - 128;
                } else {
                    const float g = attenuation[0][NoiseMath::tableIndex(n * NoiseMath::rsqrt(V), 0, 255)];
                    m_ppWorkB[y][x] = m_ppWorkB[y][x] * g;
                    F = K + m_ppWorkB[y][x];
                    D = (M - 128) + m_ppWorkB[y][x];
                }
                const float R = F * P + (1 - P) * (m_ppChannel[y][x] + u);
                if (sharpen) {
                    m_ppWorkA[y][x] = R;
                    m_ppWorkB[y][x] = D;
                } else {
                    m_ppWorkC[y][x] = R;
                }
            }
        });
    }
    if (sharpen) {
        ImageUtils::averaging(W, H, 2, 2, m_ppWorkB, s3);
        rows(H, [&](int y) {
            for (int x = 0; x < W; ++x) {
                const float D = m_ppWorkB[y][x];
                const float gain = sharpeningGains[NoiseMath::tableIndex(D, -256, 255) + 256];
                m_ppWorkC[y][x] = m_ppWorkA[y][x] + gain * float(NoiseMath::roundHalfAway(D - s3[y][x]));
            }
        });
    }
}

} // namespace HDREngine
