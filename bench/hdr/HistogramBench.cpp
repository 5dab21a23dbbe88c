// The fine-tune histogram of a 6000 × 4000 image, 8- and 16-bit, with the
// grey lookup table built in every run, next to lcms2 converting the same
// 512 × 384 sampled pixels from sRGB to a grey profile with the sRGB curve,
// transform creation included, and counting the same four histograms. Run
// with --benchmark_enable_random_interleaving=true and repetitions; compare
// the medians.
#include "app/controllers/finetune/ColorSpaceAreaChartEngine.h"
#include "app/images/HDRImage.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int HistogramWidth = 6000;
constexpr int HistogramHeight = 4000;

HDRImage histogramImage(HDRImageFormat format)
{
    HDRImage image(HistogramWidth, HistogramHeight, format);
    unsigned x = 2463534242u;
    for (int y = 0; y < HistogramHeight; ++y) {
        unsigned char* row = image.scanLine(y);
        const int bytes = HistogramWidth * HDRImage::bytesPerPixel(format);
        for (int i = 0; i < bytes; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            row[i] = (unsigned char)x;
        }
    }
    return image;
}

HDRImage const& histogramImage8()
{
    static const HDRImage image = histogramImage(Format8Bit);
    return image;
}

HDRImage const& histogramImage16()
{
    static const HDRImage image = histogramImage(Format16Bit);
    return image;
}

void BM_CalculateSeries8(benchmark::State& state)
{
    ColorSpaceAreaChartEngine engine;
    HDRImage const& image = histogramImage8();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.calculateSeries(image));
}

void BM_CalculateSeries16(benchmark::State& state)
{
    ColorSpaceAreaChartEngine engine;
    HDRImage const& image = histogramImage16();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.calculateSeries(image));
}

// The same grid as the engine's: every (width / 512)th column of every
// (height / 384)th row; 16-bit samples count by their high byte.
template <typename Sample>
void lcmsHistogram(benchmark::State& state, HDRImage const& image, cmsUInt32Number rgbType, cmsUInt32Number greyType)
{
    const int columnStep = image.width() / 512;
    const int rowStep = image.height() / 384;
    const int columns = (image.width() + columnStep - 1) / columnStep;
    const int rows = (image.height() + rowStep - 1) / rowStep;
    std::vector<Sample> sampled(std::size_t(columns) * rows * 3);
    std::vector<Sample> grey(std::size_t(columns) * rows);
    const int shift = sizeof(Sample) == 2 ? 8 : 0;
    for (auto _ : state) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, std::array<double, 5>{2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}.data());
        cmsHPROFILE greyProfile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsHTRANSFORM transform = cmsCreateTransform(srgb, rgbType, greyProfile, greyType, INTENT_PERCEPTUAL, 0);
        Sample* out = sampled.data();
        for (int y = 0; y < image.height(); y += rowStep) {
            Sample const* row = reinterpret_cast<Sample const*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += columnStep, out += 3)
                std::memcpy(out, row + 3 * x, 3 * sizeof(Sample));
        }
        cmsDoTransform(transform, sampled.data(), grey.data(), cmsUInt32Number(grey.size()));
        quint64 bins[4][256] = {};
        for (std::size_t i = 0; i < grey.size(); ++i) {
            ++bins[0][sampled[3 * i] >> shift];
            ++bins[1][sampled[3 * i + 1] >> shift];
            ++bins[2][sampled[3 * i + 2] >> shift];
            ++bins[3][grey[i] >> shift];
        }
        benchmark::DoNotOptimize(bins);
        cmsDeleteTransform(transform);
        cmsCloseProfile(greyProfile);
        cmsFreeToneCurve(curve);
        cmsCloseProfile(srgb);
    }
}

void BM_Lcms2GreyHistogram8(benchmark::State& state)
{
    lcmsHistogram<unsigned char>(state, histogramImage8(), TYPE_RGB_8, TYPE_GRAY_8);
}

void BM_Lcms2GreyHistogram16(benchmark::State& state)
{
    lcmsHistogram<unsigned short>(state, histogramImage16(), TYPE_RGB_16, TYPE_GRAY_16);
}

BENCHMARK(BM_CalculateSeries8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lcms2GreyHistogram8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalculateSeries16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lcms2GreyHistogram16)->Unit(benchmark::kMillisecond);

} // namespace
