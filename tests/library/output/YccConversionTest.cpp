// Luma and chroma from 16-bit planes against the JFIF weights worked out in
// double precision: every sample within one level, at lengths that end
// inside and after the vector steps, with halved chroma from each 2 x 2
// block (an odd last pixel and a line without partner taken alone).
#include "library/output/YccConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Ycc {
    double y, cb, cr;
};

Ycc jfif(double r, double g, double b)
{
    // From 16-bit levels to 8-bit ones as the 8-bit lines take them: the
    // high byte, here with its fraction.
    r /= 256.0;
    g /= 256.0;
    b /= 256.0;
    return {0.299 * r + 0.587 * g + 0.114 * b, -0.168736 * r - 0.331264 * g + 0.5 * b + 128.0,
            0.5 * r - 0.418688 * g - 0.081312 * b + 128.0};
}

void expectNear(double want, quint8 got, const char* what, int i)
{
    const double clipped = std::min(255.0, std::max(0.0, want));
    EXPECT_LE(std::abs(clipped - got), 1.0) << what << " at " << i << ": " << int(got) << " for " << want;
}

} // namespace

TEST(YccConversion, SamplesFollowTheWeightsAtEveryLength)
{
    std::mt19937 random(4343);
    for (int round = 0; round < 40; ++round) {
        const int n = 1 + int(random() % 80);
        // Extremes now and then, where rounding could wrap or clip.
        auto sample = [&] {
            const unsigned pick = random() % 8;
            return quint16(pick == 0 ? 0 : pick == 1 ? 65535 : random() % 65536);
        };
        std::vector<quint16> a[3], b[3];
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i) {
                a[k].push_back(sample());
                b[k].push_back(sample());
            }
        SCOPED_TRACE(testing::Message() << "n " << n);
        // One more byte than each row needs: nothing is written past it.
        std::vector<quint8> y(n + 1, 0xAB), cb(n + 1, 0xAB), cr(n + 1, 0xAB);
        YccConversion::fullChroma(a[0].data(), a[1].data(), a[2].data(), n, y.data(), cb.data(), cr.data());
        for (int i = 0; i < n; ++i) {
            const Ycc want = jfif(a[0][i], a[1][i], a[2][i]);
            expectNear(want.y, y[i], "luma", i);
            expectNear(want.cb, cb[i], "blue", i);
            expectNear(want.cr, cr[i], "red", i);
        }
        EXPECT_EQ(y[n], 0xAB);
        EXPECT_EQ(cb[n], 0xAB);
        EXPECT_EQ(cr[n], 0xAB);

        const bool alone = round % 5 == 0;
        const quint16* const top[3] = {a[0].data(), a[1].data(), a[2].data()};
        const quint16* const bottom[3] = {b[0].data(), b[1].data(), b[2].data()};
        const int half = (n + 1) / 2;
        std::vector<quint8> ya(n + 1, 0xAB), yb(n + 1, 0xAB), hcb(half + 1, 0xAB), hcr(half + 1, 0xAB);
        YccConversion::halvedChroma(top, alone ? top : bottom, n, ya.data(), yb.data(), hcb.data(), hcr.data());
        const std::vector<quint16>* under = alone ? a : b;
        for (int i = 0; i < n; ++i) {
            expectNear(jfif(a[0][i], a[1][i], a[2][i]).y, ya[i], "upper luma", i);
            expectNear(jfif(under[0][i], under[1][i], under[2][i]).y, yb[i], "lower luma", i);
        }
        for (int j = 0; j < half; ++j) {
            const int right = std::min(2 * j + 1, n - 1);
            double m[3];
            for (int k = 0; k < 3; ++k)
                m[k] = (a[k][2 * j] + a[k][right] + under[k][2 * j] + under[k][right]) / 4.0;
            const Ycc want = jfif(m[0], m[1], m[2]);
            expectNear(want.cb, hcb[j], "halved blue", j);
            expectNear(want.cr, hcr[j], "halved red", j);
        }
        EXPECT_EQ(ya[n], 0xAB);
        EXPECT_EQ(hcb[half], 0xAB);
        EXPECT_EQ(hcr[half], 0xAB);
    }
}
