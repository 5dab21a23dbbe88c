// The noise removal on scenes made in code, at both depths: what it gains
// against the clean scene (PSNR and SSIM), and the twins agreeing.
#include "../NoiseScenes.h"

#include "engine/commands/NoiseRemovalCommand.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace noisescene;

namespace {

struct NoiseRun
{
    double blending = 70, detail = 50, sharpening = 0;
};

template <typename T>
ScenePicture<T> noiseRemoved(ScenePicture<T> const& source, NoiseRun const& run)
{
    ScenePicture<T> result = source;
    const HDREngine::BaseData<T const> in = source.view();
    HDREngine::BaseData<T> out(result.pixels.data(), source.width, source.height, 3, false);
    HDREngine::NoiseRemovalCommand<T const> command(&in, &out);
    for (double& d : command.m_detail)
        d = run.detail;
    command.m_blending = run.blending;
    command.m_sharpening = run.sharpening;
    EXPECT_TRUE(command.doImpl());
    return result;
}

struct Quality
{
    double psnr = 0, ssim = 0;
};

template <typename T>
Quality qualityOf(ScenePicture<T> const& picture, std::vector<double> const& clean)
{
    return {psnr(picture, clean), ssim(picture, clean)};
}

// Each figure once: the scenes are large, and the report and the checks
// read the same ones.
struct Measures
{
    Quality noisy8, removed8, noisy16, removed16;
};

Measures measures(ScenePicture<unsigned char> const& n8, ScenePicture<unsigned char> const& r8,
                  ScenePicture<unsigned short> const& n16, ScenePicture<unsigned short> const& r16,
                  std::vector<double> const& clean)
{
    return {qualityOf(n8, clean), qualityOf(r8, clean), qualityOf(n16, clean), qualityOf(r16, clean)};
}

} // namespace

// What the filter reaches with its default settings (detail 50 %, blending
// 70 %) on a 1200 × 800 scene: the gains are pinned a little below the
// measured figures. Its offsets leave a colour bias of about one to two
// codes at blending 70 % (more at 100 %), and detail 50 % smooths fine
// texture of three times the noise, which caps the gains at σ 5.
TEST(NoiseRemovalQuality, GainsAgainstTheCleanSceneAtBothDepths)
{
    const int w = 1200, h = 800;
    const std::vector<double> clean = cleanScene(w, h);
    struct Case
    {
        double sigma, blending, minimumGain;
    };
    const Case cases[] = {{5, 70, 2.0}, {10, 70, 5.0}, {10, 100, 4.0}};
    for (Case const& c : cases) {
        const NoisyTwins noisy = noisyTwins(clean, w, h, c.sigma);
        const auto& n8 = noisy.eight;
        const auto& n16 = noisy.sixteen;
        const auto r8 = noiseRemoved(n8, {c.blending});
        const auto r16 = noiseRemoved(n16, {c.blending});
        const Measures m = measures(n8, r8, n16, r16, clean);
        std::printf("sigma %4.1f blending %3.0f: 8-bit %.2f -> %.2f dB, SSIM %.4f -> %.4f; 16-bit %.2f -> %.2f dB, "
                    "SSIM %.4f -> %.4f\n",
                    c.sigma, c.blending, m.noisy8.psnr, m.removed8.psnr, m.noisy8.ssim, m.removed8.ssim,
                    m.noisy16.psnr, m.removed16.psnr, m.noisy16.ssim, m.removed16.ssim);
        EXPECT_GE(m.removed8.psnr - m.noisy8.psnr, c.minimumGain) << c.sigma << " " << c.blending;
        EXPECT_GE(m.removed16.psnr - m.noisy16.psnr, c.minimumGain) << c.sigma << " " << c.blending;
        EXPECT_GT(m.removed8.ssim, m.noisy8.ssim + 0.02);
        EXPECT_GT(m.removed16.ssim, m.noisy16.ssim + 0.02);
        EXPECT_NEAR(m.removed8.psnr, m.removed16.psnr, 0.5);
    }
    // Luma-only noise is removed as well.
    const auto luma8 = noisyScene<unsigned char>(clean, w, h, 10, true);
    EXPECT_GE(psnr(noiseRemoved(luma8, {}), clean) - psnr(luma8, clean), 4.0);
    // A clean scene loses little.
    const NoisyTwins still = noisyTwins(clean, w, h, 0);
    const auto& c8 = still.eight;
    const auto& c16 = still.sixteen;
    const double clean8 = psnr(noiseRemoved(c8, {}), clean), clean16 = psnr(noiseRemoved(c16, {}), clean);
    std::printf("clean scene: 8-bit %.2f dB, 16-bit %.2f dB\n", clean8, clean16);
    EXPECT_GE(clean8, 44.0);
    EXPECT_GE(clean16, 44.0);
}

// Four times the area: the sampling window grows from 72 to 145 and the
// measured regions to 72 × 72; the gains stay those of the smaller scene.
TEST(NoiseRemovalQuality, LargerSceneWithALargerWindow)
{
    const int w = 2400, h = 1600;
    ASSERT_EQ(HDREngine::NoiseEstimation::samplingWindow(w, h), 145);
    const std::vector<double> clean = cleanScene(w, h);
    for (double sigma : {5.0, 10.0}) {
        const NoisyTwins noisy = noisyTwins(clean, w, h, sigma);
        const auto& n8 = noisy.eight;
        const auto& n16 = noisy.sixteen;
        const auto r8 = noiseRemoved(n8, {});
        const auto r16 = noiseRemoved(n16, {});
        const Measures m = measures(n8, r8, n16, r16, clean);
        std::printf("%dx%d sigma %4.1f: 8-bit %.2f -> %.2f dB, SSIM %.4f -> %.4f; 16-bit %.2f -> %.2f dB, "
                    "SSIM %.4f -> %.4f\n",
                    w, h, sigma, m.noisy8.psnr, m.removed8.psnr, m.noisy8.ssim, m.removed8.ssim, m.noisy16.psnr,
                    m.removed16.psnr, m.noisy16.ssim, m.removed16.ssim);
        const double minimumGain = sigma < 7 ? 2.0 : 5.0;
        EXPECT_GE(m.removed8.psnr - m.noisy8.psnr, minimumGain) << sigma;
        EXPECT_GE(m.removed16.psnr - m.noisy16.psnr, minimumGain) << sigma;
        EXPECT_GT(m.removed8.ssim, m.noisy8.ssim + 0.02);
        EXPECT_GT(m.removed16.ssim, m.noisy16.ssim + 0.02);
        EXPECT_NEAR(m.removed8.psnr, m.removed16.psnr, 0.5);
    }
}
