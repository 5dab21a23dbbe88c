#include "color/CLabbyConversion.h"

#include "image/BImage.h"

#include "ColorTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

FMatrixType identity()
{
    FMatrixType m;
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
    return m;
}

quint16* planeSample(BImage& image, int x, int y, int c)
{
    return reinterpret_cast<quint16*>(image.data8 + qint64(y) * image.rowBytes + c * image.planeBytes) + x;
}

// Runs a conversion with the SIMD level forced, so both forms are exercised.
template <typename F> void withSimdLevel(int level, F f)
{
    const int saved = CLabbyConversion::s_nSIMDVersion;
    CLabbyConversion::s_nSIMDVersion = level;
    f();
    CLabbyConversion::s_nSIMDVersion = saved;
}

} // namespace

TEST(MatrixConversion, IdentityMaximaAndClamping)
{
    for (int level : {2, 1}) {
        BImage image(1, 12, 3, 3, 2, true, 2);
        const int columns = 16, rows = 7;
        QRandomGenerator random(1);
        std::vector<quint16> before;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                    before.push_back(*planeSample(image, x, y, c) = quint16(random.bounded(65536)));
        withSimdLevel(level, [&] {
            CLabbyConversion::matrixLinearRgbToRgb_P16(&image, identity(), nullptr, 65535, 0, -1, -1);
        });
        size_t i = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x, ++i)
                    ASSERT_EQ(*planeSample(image, x, y, c), before[i]) << level; // pad included

        // 14-bit input scaled to 16 bits; above the maximum stays full.
        *planeSample(image, 2, 2, 0) = 16383;
        *planeSample(image, 3, 2, 0) = 20000;
        *planeSample(image, 4, 2, 0) = 8192;
        withSimdLevel(level, [&] {
            CLabbyConversion::matrixLinearRgbToRgb_P16(&image, identity(), nullptr, 16383, 65535, 0, 0);
        });
        EXPECT_EQ(*planeSample(image, 2, 2, 0), 65535);
        EXPECT_EQ(*planeSample(image, 3, 2, 0), 65535);
        EXPECT_EQ(*planeSample(image, 4, 2, 0), 32770); // 8192 / 16383 * 65535 = 32770.0

        // Negative results give 0, above 1 the output maximum through the table.
        FMatrixType m;
        m[0][0] = -1.0f;
        m[1][1] = 2.0f;
        m[2][2] = 1.0f;
        std::vector<quint16> table(65536);
        for (int k = 0; k < 65536; ++k)
            table[size_t(k)] = quint16(65535 - k);
        *planeSample(image, 5, 2, 0) = *planeSample(image, 5, 2, 1) = *planeSample(image, 5, 2, 2) = 40000;
        withSimdLevel(level, [&] {
            CLabbyConversion::matrixLinearRgbToRgb_P16(&image, m, table.data(), 65535, 65535, 0, 0);
        });
        EXPECT_EQ(*planeSample(image, 5, 2, 0), 65535); // 0 through the reversing table
        EXPECT_EQ(*planeSample(image, 5, 2, 1), 0);     // clipped to 1
        EXPECT_EQ(*planeSample(image, 5, 2, 2), 65535 - 40000);
    }
}

TEST(MatrixConversion, TableCombinationsAgreeAcrossForms)
{
    std::vector<quint16> in3(3 * 65536), out3(3 * 65536);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 65536; ++k) {
            in3[size_t(c * 65536 + k)] = quint16(std::pow(k / 65535.0, 1.8 + 0.2 * c) * 65535 + 0.5);
            // Output slopes below 1, so one index apart stays one value apart.
            out3[size_t(c * 65536 + k)] = quint16(k * (0.9 + 0.05 * c) + 0.5);
        }
    FMatrixType m;
    const float values[3][3] = {{0.8f, 0.15f, 0.05f}, {0.1f, 0.85f, 0.05f}, {0.02f, 0.08f, 0.9f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = values[r][c];
    using Routine = std::function<void(BImage*)>;
    const std::vector<std::pair<const char*, Routine>> routines = {
        {"rgb", [&](BImage* i) { CLabbyConversion::matrixRgbToRgb_P16(i, m, in3.data(), out3.data(), 0, 0, 0, 0); }},
        {"gamma3 in", [&](BImage* i) {
             CLabbyConversion::matrixRgbGamma3ToRgb_P16(i, m, in3.data(), out3.data(), 0, 0, 0, 0);
         }},
        {"gamma3 out", [&](BImage* i) {
             CLabbyConversion::matrixRgbToRgbGamma3_P16(i, m, in3.data(), out3.data(), 0, 0, 0, 0);
         }},
        {"gamma3 both", [&](BImage* i) {
             CLabbyConversion::matrixRgbGamma3ToRgbGamma3_P16(i, m, in3.data(), out3.data(), 0, 0, 0, 0);
         }},
        {"linear gamma3", [&](BImage* i) {
             CLabbyConversion::matrixLinearRgbToRgbGamma3_P16(i, m, out3.data(), 0, 0, 0, 0);
         }},
    };
    for (const auto& routine : routines) {
        BImage a(1, 16, 4, 3, 2, true, 0), b(1, 16, 4, 3, 2, true, 0);
        QRandomGenerator random(2);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 16; ++x)
                    *planeSample(a, x, y, c) = *planeSample(b, x, y, c) = quint16(random.bounded(65536));
        const quint16 red = *planeSample(a, 0, 0, 0), green = *planeSample(a, 0, 0, 1), blue = *planeSample(a, 0, 0, 2);
        withSimdLevel(2, [&] { routine.second(&a); });
        withSimdLevel(1, [&] { routine.second(&b); });
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_LE(std::abs(*planeSample(a, x, y, c) - *planeSample(b, x, y, c)), 1) << routine.first;
        // One pixel by hand for the three-table case.
        if (std::string(routine.first) == "gamma3 both") {
            const float v[3] = {in3[red] / 65535.0f, in3[65536 + green] / 65535.0f, in3[131072 + blue] / 65535.0f};
            for (int r = 0; r < 3; ++r) {
                const float y = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
                const int k = int(std::floor(y * 65535 + 0.5f));
                EXPECT_EQ(*planeSample(b, 0, 0, r), out3[size_t(r * 65536 + k)]);
            }
        }
    }
    // A required table that is missing: nothing happens.
    BImage c(1, 8, 1, 3, 2, true, 0);
    *planeSample(c, 0, 0, 0) = 77;
    CLabbyConversion::matrixRgbToRgb_P16(&c, m, nullptr, out3.data(), 0, 0, 0, 0);
    EXPECT_EQ(*planeSample(c, 0, 0, 0), 77);
}

TEST(MatrixConversion, QImagesKeepAlpha)
{
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 77));
    FMatrixType swap; // red and blue exchanged
    swap[0][2] = swap[1][1] = swap[2][0] = 1.0f;
    CLabbyConversion::matrixLinearRgbToRgb_C8(&image, swap, nullptr, 0, 300, -1, -1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgba(30, 200, 10, 77));

    std::vector<quint8> invert(256);
    for (int k = 0; k < 256; ++k)
        invert[size_t(k)] = quint8(255 - k);
    CLabbyConversion::matrixRgbToRgb_C8(&image, identity(), invert.data(), invert.data(), 255, 255, 2, 1);
    EXPECT_EQ(image.pixel(0, 0), qRgba(30, 200, 10, 77)); // inverted twice
    EXPECT_EQ(image.pixel(2, 0), qRgba(30, 200, 10, 77));
}

TEST(MatrixConversion, MatrixBetweenSpaces)
{
    SLabbyParam a;
    colortest::Chromaticities adobe;
    adobe.green = colortest::xyY(0.21f, 0.71f);
    ASSERT_TRUE(a.Init(2.2f, adobe.white, adobe.red, adobe.green, adobe.blue, false));
    FMatrixType m;
    CLabbyConversion::CreateRgbToRgbMatrix(m, &a, &a);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
        EXPECT_EQ(m[r][3], 0.0f);
    }
    FMatrixType untouched;
    untouched[1][1] = 7.0f;
    CLabbyConversion::CreateRgbToRgbMatrix(untouched, nullptr, &a);
    EXPECT_EQ(untouched[1][1], 7.0f);

    FMatrixType product;
    CLabbyConversion::MatrixMult(product, a.xyzToRgb, a.rgbToXyz);
    EXPECT_NEAR(product[2][2], 1.0f, 1e-5f);
}

namespace {

using MatrixRoutine = std::function<void(BImage*, const FMatrixType&, int, int)>;
using NamedRoutine = std::pair<const char*, MatrixRoutine>;

// Tables of seeded entries with the last ones marked, and every planar
// routine over them.
struct MatrixRoutines
{
    explicit MatrixRoutines(QRandomGenerator& random) : in3(3 * 65536), out3(3 * 65536)
    {
        for (quint16& v : in3)
            v = quint16(random.bounded(65536));
        for (quint16& v : out3)
            v = quint16(random.bounded(65536));
        in3[65535] = 1, in3[3 * 65536 - 1] = 3;
        out3[65535] = 5, out3[3 * 65536 - 1] = 7;
        const quint16* in = in3.data();
        const quint16* out = out3.data();
        all = {
            {"linear", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixLinearRgbToRgb_P16(i, m, nullptr, a, b, -1, -1);
             }},
            {"linear table", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixLinearRgbToRgb_P16(i, m, out, a, b, -1, -1);
             }},
            {"linear gamma3", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixLinearRgbToRgbGamma3_P16(i, m, out, a, b, -1, -1);
             }},
            {"rgb", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixRgbToRgb_P16(i, m, in, out, a, b, -1, -1);
             }},
            {"gamma3 in", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixRgbGamma3ToRgb_P16(i, m, in, out, a, b, -1, -1);
             }},
            {"gamma3 out", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixRgbToRgbGamma3_P16(i, m, in, out, a, b, -1, -1);
             }},
            {"gamma3 both", [=](BImage* i, const FMatrixType& m, int a, int b) {
                 CLabbyConversion::matrixRgbGamma3ToRgbGamma3_P16(i, m, in, out, a, b, 6, 2);
             }},
        };
    }
    std::vector<quint16> in3, out3;
    std::vector<NamedRoutine> all;
};

FMatrixType seededMatrix(QRandomGenerator& random)
{
    FMatrixType m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = float(random.bounded(1.6) - 0.3);
    return m;
}

// How the eight-lane form looks up the inputs of widened 8-bit samples.
enum class WidenedForm { FullTables, Permuted, SmallEntries };

// The routine on a with the eight-lane form (its widened look-ups as asked)
// and on b with the SSE2 form.
void runWideAndSse2(const MatrixRoutine& routine, BImage& a, BImage& b, const FMatrixType& m, int inMax, int outMax,
                    WidenedForm form)
{
    const bool saved = CLabbyConversion::s_bWideMatrix;
    const bool savedLookUps = CLabbyConversion::s_bWidenedLookUps;
    const bool savedSmall = CLabbyConversion::s_bSmallWidenedLookUps;
    CLabbyConversion::s_bWideMatrix = true;
    CLabbyConversion::s_bWidenedLookUps = form == WidenedForm::Permuted;
    CLabbyConversion::s_bSmallWidenedLookUps = form == WidenedForm::SmallEntries;
    withSimdLevel(2, [&] { routine(&a, m, inMax, outMax); });
    CLabbyConversion::s_bWideMatrix = false;
    withSimdLevel(2, [&] { routine(&b, m, inMax, outMax); });
    CLabbyConversion::s_bWideMatrix = saved;
    CLabbyConversion::s_bWidenedLookUps = savedLookUps;
    CLabbyConversion::s_bSmallWidenedLookUps = savedSmall;
}

} // namespace

// The eight-lane form against the SSE2 one it stands in for: every table
// combination, seeded samples, pads and the column overrun included, the
// last table entries marked, maxima below the samples, and matrices that
// push sums below 0 and above 1.
TEST(MatrixConversion, WideFormMatchesSse2BitForBit)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    QRandomGenerator random(81);
    const MatrixRoutines routines(random);
    for (int round = 0; round < 6; ++round) {
        const FMatrixType m = seededMatrix(random);
        // Full range, then maxima below the samples (clamped at 1) and odd ones.
        const int inMax = round < 2 ? 65535 : round < 4 ? 40000 : 255;
        const int outMax = round % 2 ? 65535 : 30001;
        for (const auto& routine : routines.all) {
            const int width = 13 + round, height = 3, pad = round % 3;
            BImage a(1, width, height, 3, 2, true, pad), b(1, width, height, 3, 2, true, pad);
            const qint64 bytes = 3 * a.planeBytes;
            for (qint64 k = 0; k < bytes; k += 2) {
                // A share of the extremes, where clamps and the last entry act.
                const quint32 pick = random.bounded(8u);
                const quint16 v = pick == 0 ? 65535 : pick == 1 ? 0 : quint16(random.bounded(65536));
                std::memcpy(a.data8 + k, &v, 2);
            }
            std::memcpy(b.data8, a.data8, size_t(bytes));
            runWideAndSse2(routine.second, a, b, m, inMax, outMax, WidenedForm::FullTables);
            ASSERT_EQ(std::memcmp(a.data8, b.data8, size_t(bytes)), 0) << routine.first << " round " << round;
        }
    }
}

// The input look-ups of widened 8-bit samples, permuted (AVX-512) and from
// the small entries (AVX2), against the SSE2 form: rows long enough for runs
// of 32 and a remainder of eight, every 8-bit value with 0 and 255 frequent,
// pads, and some steps spoiled by one sample that is no multiple of 256
// (those take the full tables between widened neighbours).
TEST(MatrixConversion, WidenedLookUpsMatchSse2BitForBit)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    std::vector<WidenedForm> forms{WidenedForm::SmallEntries};
    if (CLabbyConversion::s_bWidenedLookUps)
        forms.push_back(WidenedForm::Permuted);
    for (const WidenedForm form : forms) {
        QRandomGenerator random(1500);
        const MatrixRoutines routines(random);
        for (int round = 0; round < 6; ++round) {
            const FMatrixType m = seededMatrix(random);
            const int inMax = round < 3 ? 65535 : 52000;
            const int outMax = round % 2 ? 65535 : 30001;
            for (const auto& routine : routines.all) {
                const int width = 67 + 9 * round, height = 5, pad = round % 3;
                BImage a(1, width, height, 3, 2, true, pad), b(1, width, height, 3, 2, true, pad);
                const qint64 samples = 3 * a.planeBytes / 2;
                for (qint64 k = 0; k < samples; ++k) {
                    const quint32 pick = random.bounded(8u);
                    const quint32 value = pick == 0 ? 0 : pick == 1 ? 255 : random.bounded(256u);
                    a.data16[k] = quint16(value << 8);
                }
                for (int spoiled = 0; spoiled < 4; ++spoiled)
                    a.data16[random.bounded(quint32(samples))] |= quint16(1 + random.bounded(255u));
                std::memcpy(b.data8, a.data8, size_t(2 * samples));
                runWideAndSse2(routine.second, a, b, m, inMax, outMax, form);
                ASSERT_EQ(std::memcmp(a.data8, b.data8, size_t(2 * samples)), 0)
                    << routine.first << " round " << round << " form " << int(form);
            }
        }
    }
}
