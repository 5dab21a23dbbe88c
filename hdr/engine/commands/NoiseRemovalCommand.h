// The noise removal of the fine-tune step. The command measures the noise in
// the picture itself: it finds the flattest windows of a few brightness
// classes, measures there how strongly each luma/chroma channel fluctuates in
// three frequency bands, completes the deviation tables over all luma values,
// turns the user's detail, blending and sharpening into the filter's curves
// and gains, and runs the noise filter (CISONR) once over the picture.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/noise/CISONR.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/FloatPlane.h"
#include "engine/base/HDRGeometry.h"
#include "engine/noise/NoiseImageUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace HDREngine {

// The measurements that do not depend on the sample type.
class NoiseEstimation
{
public:
    // The largest local standard deviation over (2 radius + 1)² windows of
    // the plane's interior; 0 when the window is too large for the plane.
    static float getMaxDeviation(int width, int height, int radius, float** plane);
    // Population standard deviation of a plane, 0 when not positive.
    static float standardDeviation(int width, int height, float** plane);
    // Completes one 3 × 256 deviation table in place (−1 marks unmeasured).
    static void interpolateDeviationArray(float** table);
    // The filter's attenuation curves (3 × 256), sharpening gains (512) and
    // the factors by which the deviation tables of each level are scaled.
    struct FilterTables
    {
        float attenuation[3][256];
        float sharpening[512];
        float detailFactor[3];
        float residualFactor[3];
    };
    static void buildFilterTables(float const* detail, float sharpening, FilterTables& out);
    // The blending fraction limited to at most 0.999 (NaN too).
    static float blendWeight(float blending);
    // The sampling window of a width × height picture, and the side of the
    // measured regions.
    static int samplingWindow(int width, int height);
    static int sampleSide(int window) { return window >= 66 ? window / 2 : 33; }
};

template <typename T>
class NoiseRemovalCommand;

template <typename T>
class NoiseRemovalCommand<T const> : public BaseCommand<T const>, public NoiseEstimation
{
public:
    NoiseRemovalCommand(BaseData<T const> const* source, BaseData<T>* result)
        : m_pSourceData(source), m_pResultBuf(result)
    {
        HDR_ENGINE_CHECK(m_pSourceData, "m_pSourceData");
        HDR_ENGINE_CHECK(m_pResultBuf, "m_pResultBuf");
    }

    bool doImpl() override;

    void iCalculateYChannel(BaseData<T const> const& source, float** plane, HDRRect<int> const& rect) const;
    std::unique_ptr<HDRPoint<int>[]> iAutoSamplesAllocation(BaseData<T const> const& source, int n, int window,
                                                            HDRRect<int> const& rect) const;
    bool getDeviationArraysFromSamples(BaseData<T const> const& source, HDRPoint<int> const* points, int n,
                                       HDRPoint<int> const* sizes, float*** detailTables, float*** residualTables,
                                       double* sigmas) const;
    bool isoNoiseRemoval(BaseData<T const> const& source, BaseData<T>& result, float* detail, float blending,
                         float sharpening, float*** detailTables, float*** residualTables, double* sigmas,
                         unsigned char** hueLightnessTable) const;

    BaseData<T const> const* m_pSourceData;
    BaseData<T>* m_pResultBuf;
    std::unique_ptr<HDRPoint<int>[]> m_pSamplePoints;
    double m_detail[3] = {50.0, 50.0, 50.0};
    double m_blending = 70.0;
    double m_sharpening = 0.0;
    std::unique_ptr<HDRPoint<int>[]> m_pSampleSizes;
};

// Deviation tables of up to three channels: [channel][level][luma bin].
class NoiseDeviationTables
{
public:
    NoiseDeviationTables()
    {
        for (int c = 0; c < 3; ++c) {
            for (int l = 0; l < 3; ++l)
                m_levels[c][l] = m_values[c][l];
            m_channels[c] = m_levels[c];
        }
    }
    operator float***() { return m_channels; }

private:
    float m_values[3][3][256] = {};
    float* m_levels[3][3];
    float** m_channels[3];
};

template <typename T>
void NoiseRemovalCommand<T const>::iCalculateYChannel(BaseData<T const> const& source, float** plane,
                                                      HDRRect<int> const& rect) const
{
    const int format = source.format();
    if (format != 1 && format != 2 && format != 3 && format != 6)
        return;
    const int cc = source.colorCount();
    const int w = rect.right - rect.left;
    NoiseMath::forEachFixedBand(rect.bottom - rect.top, 64, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const DataRowIterator<T const> cursor(source, rect.top + i, rect.left);
            T const* px = cursor.checkedSpan(w * cc);
            float* o = plane[i];
            for (int k = 0; k < w; ++k, px += cc) {
                switch (format) {
                case 1: o[k] = float(px[0]); break;
                case 2: o[k] = float(px[0]) / 257.0f; break;
                case 3: o[k] = float(7471 * int(px[0]) + 38470 * int(px[1]) + 19595 * int(px[2])) / 65536.0f; break;
                default:
                    o[k] = float(px[0]) / 257.0f * 0.299f +
                           (float(px[2]) / 257.0f * 0.114f + float(px[1]) / 257.0f * 0.587f);
                    break;
                }
            }
        }
    });
}

template <typename T>
std::unique_ptr<HDRPoint<int>[]> NoiseRemovalCommand<T const>::iAutoSamplesAllocation(BaseData<T const> const& source,
                                                                                      int n, int window,
                                                                                      HDRRect<int> const& rect) const
{
    const int W = std::max(0, rect.right - rect.left);
    const int H = std::max(0, rect.bottom - rect.top);
    const int r = window / 2;
    const int classes = 2 * n;
    std::vector<double> bestVariance(std::size_t(std::max(classes, 0)), 65536.0);
    std::vector<HDRPoint<int>> bestPosition(std::size_t(std::max(classes, 0)));
    for (int j = 0; j < classes; ++j)
        bestPosition[std::size_t(j)] = {rect.left + r + j, rect.top + r + j};
    std::unique_ptr<HDRPoint<int>[]> points(new HDRPoint<int>[std::size_t(std::max(n, 0))]);
    const bool interior = r < H - r && r < W - r;
    const std::int64_t T_ = interior ? std::int64_t(W - 2 * r) * std::int64_t(H - 2 * r) : 0;
    const std::int64_t p = classes > 0 ? T_ / classes : 0;
    if (interior && p > 0) {
        FloatPlane M(W, H), Q(W, H);
        {
            FloatPlane Y(W, H);
            iCalculateYChannel(source, Y, rect);
            ImageUtils::averaging(W, H, r, r, Y, M);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    Y[y][x] = Y[y][x] * Y[y][x];
            ImageUtils::averaging(W, H, r, r, Y, Q);
        }
        std::int64_t histogram[256] = {};
        for (int y = r; y < H - r; ++y)
            for (int x = r; x < W - r; ++x)
                ++histogram[NoiseMath::tableIndex(M[y][x], 0, 255)];
        const std::int64_t low = T_ / 30, high = 29 * T_ / 30;
        int u = -1, v = -1;
        std::int64_t running = 0;
        int classOf[256];
        for (int k = 0; k < 256; ++k) {
            running += histogram[k];
            if (u < 0 && running >= low)
                u = k;
            if (v < 0 && running >= high)
                v = k;
            classOf[k] = int(std::min<std::int64_t>(running / p, classes - 1));
        }
        u = std::max(u, 0);
        v = std::max(v, 0);
        for (int y = r; y < H - r; ++y)
            for (int x = r; x < W - r; ++x) {
                const int b = NoiseMath::tableIndex(M[y][x], 0, 255);
                if (!(u < b && b < v))
                    continue;
                const float variance = Q[y][x] - M[y][x] * M[y][x];
                const int j = classOf[b];
                if (variance < bestVariance[std::size_t(j)]) {
                    bestVariance[std::size_t(j)] = variance;
                    bestPosition[std::size_t(j)] = {rect.left + x, rect.top + y};
                }
            }
    }
    int picked = 0;
    for (int i = 0; i < n; ++i) {
        double minimum = 65536.0;
        for (int j = 0; j < classes; ++j)
            if (bestVariance[std::size_t(j)] < minimum) {
                minimum = bestVariance[std::size_t(j)];
                picked = j;
            }
        points[std::size_t(i)] = bestPosition[std::size_t(picked)];
        bestVariance[std::size_t(picked)] = 65536.0;
    }
    return points;
}

template <typename T>
bool NoiseRemovalCommand<T const>::getDeviationArraysFromSamples(BaseData<T const> const& source,
                                                                 HDRPoint<int> const* points, int n,
                                                                 HDRPoint<int> const* sizes, float*** detailTables,
                                                                 float*** residualTables, double* sigmas) const
{
    const int cc = source.colorCount();
    const int measured = cc == 4 ? 3 : (cc == 2 ? 1 : cc);
    for (int c = 0; c < std::min(cc, 3); ++c)
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 256; ++k)
                detailTables[c][l][k] = residualTables[c][l][k] = -1.0f;
    if (n == 0) {
        for (int c = 0; c < std::min(cc, 3); ++c) {
            const float detail[3] = {4.0f, 4.0f * 0.5f, 4.0f * 0.33f};
            for (int l = 0; l < 3; ++l) {
                detailTables[c][l][128] = detail[l];
                residualTables[c][l][128] = 0.4f * detail[l];
            }
        }
        return true;
    }
    // Detail radius, residual averaging radius and residual measure radius.
    static const int radii[3][3] = {{3, 3, 4}, {6, 6, 10}, {10, 10, 20}};
    for (int i = 0; i < n; ++i) {
        const int w = sizes[i].x, h = sizes[i].y;
        const HDRRect<int> rect{points[i].x - w / 2, points[i].y - h / 2, points[i].x + w - w / 2,
                                points[i].y + h - h / 2};
        FloatPlane P(w, h), G0(w, h), G1(w, h), band(w, h), along(w, h), across(w, h);
        int bin = 0;
        for (int j = 0; j < std::min(measured, 3); ++j) {
            ImageUtils::converToYCrCB(source, j, P, rect);
            if (j == 0) {
                double sum = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        sum += P[y][x];
                bin = std::clamp(int(float(sum / (double(w) * h))), 0, 255);
            }
            FloatPlane* base = &G0;
            FloatPlane* next = &G1;
            for (int l = 0; l < 3; ++l) {
                // Band l: the previous base minus the next blur.
                ImageUtils::gaussianBlurRec(false, w, h, sigmas[l], sigmas[l], P, *next);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        band[y][x] = (l == 0 ? P[y][x] : (*base)[y][x]) - (*next)[y][x];
                const float D = std::max(getMaxDeviation(w, h, radii[l][0], band), standardDeviation(w, h, band));
                float& detail = detailTables[j][l][bin];
                detail = std::max(detail, D);
                ImageUtils::averageAnisotropic(w, h, radii[l][1], 0, band, along);
                ImageUtils::averageAnisotropic(w, h, radii[l][1], 2, band, across);
                const float sH = standardDeviation(w, h, along), sV = standardDeviation(w, h, across);
                const float E = std::max(getMaxDeviation(w, h, radii[l][2], sH > sV ? along : across), std::max(sH, sV));
                float& residual = residualTables[j][l][bin];
                residual = std::max(residual, E);
                if (j >= 1) {
                    detail *= 1.3f;
                    residual *= 1.3f;
                }
                std::swap(base, next);
            }
        }
    }
    return true;
}

template <typename T>
bool NoiseRemovalCommand<T const>::isoNoiseRemoval(BaseData<T const> const& source, BaseData<T>& result, float* detail,
                                                   float blending, float sharpening, float*** detailTables,
                                                   float*** residualTables, double* sigmas,
                                                   unsigned char** hueLightnessTable) const
{
    auto tables = std::make_unique<FilterTables>();
    buildFilterTables(detail, sharpening, *tables);
    for (int c = 0; c < std::min(3, source.colorCount()); ++c)
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 256; ++k) {
                detailTables[c][l][k] *= tables->detailFactor[l];
                residualTables[c][l][k] *= tables->residualFactor[l];
            }
    float* curves[3] = {tables->attenuation[0], tables->attenuation[1], tables->attenuation[2]};
    auto filter = std::make_unique<CISONR<T>>();
    filter->iISONoiseRemovalTiled(source, result, blendWeight(blending), detailTables, residualTables, sigmas,
                                  tables->sharpening, curves, hueLightnessTable);
    return true;
}

template <typename T>
bool NoiseRemovalCommand<T const>::doImpl()
{
    if (!m_pSourceData || !m_pResultBuf || m_pResultBuf->width() != m_pSourceData->width() ||
        m_pResultBuf->height() != m_pSourceData->height())
        return false;
    BaseData<T const> const& source = *m_pSourceData;
    m_pResultBuf->copy(m_pSourceData, false);
    const int W = source.width(), H = source.height();
    const int window = samplingWindow(W, H);
    // The sample search needs at least 2 × 2 window centres; smaller or
    // thinner pictures are left as they are.
    const int r = window / 2;
    if (W - 2 * r < 2 || H - 2 * r < 2)
        return true;
    NoiseDeviationTables detailTables, residualTables;
    std::vector<unsigned char> hueLightness(256 * 256, 0);
    for (int k = 0; k < 360; ++k)
        for (int row = 0; row < 256; ++row)
            hueLightness[std::size_t(row) * 256 + std::size_t(256 * k / 360)] = 100;
    std::vector<unsigned char*> hueLightnessRows(256);
    for (int row = 0; row < 256; ++row)
        hueLightnessRows[std::size_t(row)] = &hueLightness[std::size_t(row) * 256];
    double sigmas[3] = {1.3, 4.0, 8.0};
    m_pSamplePoints = iAutoSamplesAllocation(source, 2, window, {0, 0, W, H});
    const int side = sampleSide(window);
    m_pSampleSizes.reset(new HDRPoint<int>[2]{{side, side}, {side, side}});
    getDeviationArraysFromSamples(source, m_pSamplePoints.get(), 2, m_pSampleSizes.get(), detailTables,
                                  residualTables, sigmas);
    for (int c = 0; c < std::min(3, source.colorCount()); ++c) {
        interpolateDeviationArray(static_cast<float***>(detailTables)[c]);
        interpolateDeviationArray(static_cast<float***>(residualTables)[c]);
    }
    float detail[3];
    for (int l = 0; l < 3; ++l)
        detail[l] = float(m_detail[l]) / 100.0f;
    isoNoiseRemoval(source, *m_pResultBuf, detail, float(m_blending) / 100.0f, float(m_sharpening) / 100.0f,
                    detailTables, residualTables, sigmas, hueLightnessRows.data());
    return true;
}

} // namespace HDREngine
