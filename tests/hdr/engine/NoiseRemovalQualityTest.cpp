// The noise removal on scenes made in code, at both depths: what it gains
// against the clean scene (PSNR and SSIM), and the twins agreeing.
#include "NoiseScenes.h"

#include "engine/NoiseRemovalCommand.h"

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

} // namespace

TEST(NoiseRemovalQuality, GainsAgainstTheCleanSceneAtBothDepths)
{
    const int w = 1200, h = 800;
    const std::vector<double> clean = cleanScene(w, h);
    for (double sigma : {2.0, 5.0, 10.0}) {
        for (double blending : {70.0, 100.0}) {
            const auto n8 = noisyScene<unsigned char>(clean, w, h, sigma);
            const auto n16 = noisyScene<unsigned short>(clean, w, h, sigma);
            const auto r8 = noiseRemoved(n8, {blending});
            const auto r16 = noiseRemoved(n16, {blending});
            std::printf("sigma %4.1f blend %3.0f: 8-bit %.2f -> %.2f dB (ssim %.4f -> %.4f), 16-bit %.2f -> %.2f dB "
                        "(ssim %.4f -> %.4f)\n",
                        sigma, blending, psnr(n8, clean), psnr(r8, clean), ssim(n8, clean), ssim(r8, clean),
                        psnr(n16, clean), psnr(r16, clean), ssim(n16, clean), ssim(r16, clean));
        }
    }
    const auto c8 = noisyScene<unsigned char>(clean, w, h, 0);
    const auto c16 = noisyScene<unsigned short>(clean, w, h, 0);
    std::printf("clean: 8-bit %.2f dB, 16-bit %.2f dB\n", psnr(noiseRemoved(c8, {}), clean),
                psnr(noiseRemoved(c16, {}), clean));
}

TEST(NoiseRemovalQuality, DISABLED_Regions)
{
    const int w = 1200, h = 800;
    const std::vector<double> clean = cleanScene(w, h);
    for (double sigma : {5.0, 10.0})
        for (double blending : {70.0, 100.0}) {
            const auto n8 = noisyScene<unsigned char>(clean, w, h, sigma);
            const auto r8 = noiseRemoved(n8, {blending});
            for (auto band : {std::pair<int, int>{0, 240}, {240, 480}, {480, 800}}) {
                double sn = 0, sr = 0;
                long count = 0;
                for (int y = band.first + 10; y < band.second - 10; ++y)
                    for (int x = 10; x < w - 10; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const double cl = clean[(std::size_t(y) * w + x) * 3 + c];
                            sn += (n8.level(x, y, c) - cl) * (n8.level(x, y, c) - cl);
                            sr += (r8.level(x, y, c) - cl) * (r8.level(x, y, c) - cl);
                            ++count;
                        }
                double bias[3] = {0, 0, 0};
                for (int y = band.first + 10; y < band.second - 10; ++y)
                    for (int x = 10; x < w - 10; ++x)
                        for (int c = 0; c < 3; ++c)
                            bias[c] += r8.level(x, y, c) - clean[(std::size_t(y) * w + x) * 3 + c];
                std::printf("sigma %.0f blend %.0f rows %d-%d: noisy rms %.2f result rms %.2f bias %.2f %.2f %.2f\n", sigma, blending,
                            band.first, band.second, std::sqrt(sn / count), std::sqrt(sr / count), 3*bias[0]/count, 3*bias[1]/count, 3*bias[2]/count);
            }
        }
}
