// Camera response curve files and the weights of pixel values.
#include "engine/kernels/RecoverHDRI.h"
#include "../EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

using HDREngine::CwRecoverHDRI;

namespace {

std::vector<unsigned char> ccfBytes(std::u16string const& name)
{
    std::vector<unsigned char> bytes(3592, 0);
    for (size_t i = 0; i < name.size() && i < 259; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(name[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(name[i] >> 8);
    }
    for (int c = 0; c < 3; ++c)
        for (int z = 0; z < 256; ++z) {
            // Gamma 2.2 decoding, a different offset per channel.
            const float g = float(std::log(std::pow((z + 0.5) / 256.0, 2.2)) + c);
            unsigned int bits;
            std::memcpy(&bits, &g, 4);
            for (int b = 0; b < 4; ++b)
                bytes[size_t(520 + 1024 * c + 4 * z + b)] = static_cast<unsigned char>(bits >> (8 * b));
        }
    return bytes;
}

std::string tempPath(char const* name)
{
    char const* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

void writeBytes(std::string const& path, std::vector<unsigned char> const& bytes, size_t count)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, count, f), count);
    std::fclose(f);
}

int openFiles()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

} // namespace

TEST(CameraCurve, WrittenCurveReadsBack)
{
    const std::string path = tempPath("curve.CCF");
    const auto bytes = ccfBytes(u"Substitute \u00e9 curve");
    writeBytes(path, bytes, bytes.size());
    CwRecoverHDRI recover;
    ASSERT_TRUE(recover.readCameraCurveW(enginetest::wide(path).c_str()));
    EXPECT_EQ(std::u16string(recover.curveName()), u"Substitute \u00e9 curve");
    float const* curves = recover.curves();
    EXPECT_FLOAT_EQ(curves[100], float(std::log(std::pow(100.5 / 256.0, 2.2))));
    EXPECT_FLOAT_EQ(curves[256 + 100], curves[100] + 1);
    float const* c16 = recover.curves16();
    for (int i = 0; i < 255; i += 17) {
        ASSERT_FLOAT_EQ(c16[256 * i], curves[i]) << i;
        ASSERT_NEAR(c16[256 * i + 128], (curves[i] + curves[i + 1]) / 2, 1e-4) << i;
    }
    for (int v : {65280, 65400, 65535})
        EXPECT_FLOAT_EQ(c16[v], curves[255]);
    // Green and blue 16-bit curves repeat the red one.
    for (int v = 0; v < 65536; v += 1021) {
        ASSERT_EQ(c16[65536 + v], c16[v]);
        ASSERT_EQ(c16[131072 + v], c16[v]);
    }
    std::remove(path.c_str());
}

TEST(CameraCurve, ShortOrMissingFilesAreRefused)
{
    const std::string path = tempPath("cut.CCF");
    const auto bytes = ccfBytes(u"cut");
    const int before = openFiles();
    for (size_t cut : {size_t(0), size_t(519), size_t(520), size_t(3591)}) {
        writeBytes(path, bytes, cut);
        CwRecoverHDRI recover;
        EXPECT_FALSE(recover.readCameraCurveW(enginetest::wide(path).c_str())) << cut;
        EXPECT_EQ(recover.curves()[10], 0.0f);  // nothing stored
    }
    std::remove(path.c_str());
    CwRecoverHDRI recover;
    EXPECT_FALSE(recover.readCameraCurveW(enginetest::wide(path).c_str()));
    EXPECT_FALSE(recover.readCameraCurveW(nullptr));
    EXPECT_EQ(openFiles(), before);  // no file left open
}

TEST(CameraCurve, Weights)
{
    CwRecoverHDRI recover;
    struct
    {
        int z;
        float w;
    } eight[] = {{0, 3.486f}, {8, 8.1f}, {9, 9}, {127, 127}, {128, 127}, {200, 55},
                 {246, 9},    {247, 8.1f}, {252, 1}, {255, 0.0001f}};
    for (auto const& e : eight)
        EXPECT_FLOAT_EQ(recover.weight(static_cast<unsigned char>(e.z)), e.w) << e.z;
    struct
    {
        int v;
        float w;
    } sixteen[] = {{0, 3.486f}, {256, 3.874f}, {2048, 8.1f}, {2304, 9}, {32767, 127.99609f}, {32768, 127.99609f},
                   {63232, 8.1f}, {63488, 7}, {65024, 0.01f}, {65280, 0.0001f}};
    for (auto const& e : sixteen)
        EXPECT_NEAR(recover.weight16(static_cast<unsigned short>(e.v)), e.w, 1e-4) << e.v;
    // Between table points the weights move linearly.
    EXPECT_NEAR(recover.weight16(128), (3.486f + 3.874f) / 2, 1e-4);
    EXPECT_NEAR(recover.weight16(65535), 0.0001f - 255 * 0.00000039f, 1e-7);
    EXPECT_GT(recover.weight16(65535), 0);
}
