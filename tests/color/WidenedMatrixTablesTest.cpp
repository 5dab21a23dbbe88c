// The 8-bit form of the planar matrix conversion against the routines it
// stands for: samples widened by a shift of 8, converted, narrowed to their
// high bytes, for every table combination, both forms of the routine and
// random matrices and curves (clamping on both sides included), and an
// output table that shows every rounded value's last bits; and every
// kernel of the vector form against the plain per-pixel one over all 2^24
// colours, for each table layout and output tables of many shapes,
// including tables and matrices that the searched kernel cannot stand for.
#include "color/CLabbyConversion.h"
#include "color/WidenedMatrixTables.h"
#include "core/base/SimdLevel.h"

#include "image/BImage.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Routine = void (*)(BImage*, const FMatrixType&, const quint16*, const quint16*, int, int, int, int);

void linearToRgb(BImage* image, const FMatrixType& m, const quint16*, const quint16* out, int inMax, int outMax,
                 int width, int height)
{
    CLabbyConversion::matrixLinearRgbToRgb_P16(image, m, out, inMax, outMax, width, height);
}

void linearToRgbGamma3(BImage* image, const FMatrixType& m, const quint16*, const quint16* out, int inMax,
                       int outMax, int width, int height)
{
    CLabbyConversion::matrixLinearRgbToRgbGamma3_P16(image, m, out, inMax, outMax, width, height);
}

struct WidenedCase {
    const char* name;
    int inTables;
    int outTables;
    Routine routine;
};

const WidenedCase kWidenedCases[] = {
    {"linear to one curve", 0, 1, linearToRgb},
    {"linear to three curves", 0, 3, linearToRgbGamma3},
    {"one curve to one", 1, 1, CLabbyConversion::matrixRgbToRgb_P16},
    {"three curves to one", 3, 1, CLabbyConversion::matrixRgbGamma3ToRgb_P16},
    {"one curve to three", 1, 3, CLabbyConversion::matrixRgbToRgbGamma3_P16},
    {"three curves to three", 3, 3, CLabbyConversion::matrixRgbGamma3ToRgbGamma3_P16},
};

// Power curves with a random exponent each, some running backwards, so
// that table order and per-channel tables are both seen.
std::vector<quint16> randomCurves(QRandomGenerator& random, int count)
{
    std::vector<quint16> tables(size_t(count) * 65536);
    for (int c = 0; c < count; ++c) {
        const double exponent = 0.3 + 2.5 * random.generateDouble();
        const bool backwards = random.bounded(4) == 0;
        for (int k = 0; k < 65536; ++k) {
            const double x = (backwards ? 65535 - k : k) / 65535.0;
            tables[size_t(c) * 65536 + size_t(k)] = quint16(std::lround(65535 * std::pow(x, exponent)));
        }
    }
    return tables;
}

// Coefficients from -0.6 to 1.6: sums below 0 and above 1 both occur.
FMatrixType randomMatrix(QRandomGenerator& random)
{
    FMatrixType m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = float(-0.6 + 2.2 * random.generateDouble());
    return m;
}

} // namespace

TEST(WidenedMatrixTables, GiveTheHighBytesOfTheWidenedRoutineForEveryTableCombinationAndForm)
{
    QRandomGenerator random(20261219);
    // Not a multiple of eight, so the vector loop's remainder is converted
    // pixel by pixel too; every grey level, then random colours.
    const int width = 301;
    const int height = 7;
    for (const WidenedCase& c : kWidenedCases) {
        for (int round = 0; round < 3; ++round) {
            const FMatrixType m = randomMatrix(random);
            const std::vector<quint16> in = randomCurves(random, c.inTables > 0 ? c.inTables : 1);
            std::vector<quint16> out = randomCurves(random, c.outTables);
            if (round == 0) {
                // The output's high byte is the low byte of the rounded
                // value here, so a result one off anywhere shows.
                for (size_t k = 0; k < out.size(); ++k)
                    out[k] = quint16((k & 0xff) << 8);
            }
            const WidenedMatrixTables tables(m, in.data(), c.inTables, out.data(), c.outTables);
            std::vector<quint32> pixels(size_t(width) * height);
            for (size_t i = 0; i < pixels.size(); ++i) {
                const quint32 grey = quint32(i % 256);
                pixels[i] = i < 256 ? 0xff000000u | grey << 16 | grey << 8 | grey
                                    : (quint32(random.bounded(256)) << 24) | (random.generate() & 0xffffff);
            }
            for (const int level : {2, 1}) {
                const int saved = CLabbyConversion::s_nSIMDVersion;
                CLabbyConversion::s_nSIMDVersion = level;
                BImage planes(1, width, height, 3, 2, true, 0);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        for (int k = 0; k < 3; ++k)
                            reinterpret_cast<quint16*>(planes.rowTable[y] + k * planes.planeBytes)[x] =
                                quint16(((pixels[size_t(y * width + x)] >> (16 - 8 * k)) & 0xff) << 8);
                c.routine(&planes, m, in.data(), out.data(), 65535, 65535, -1, -1);
                std::vector<quint32> converted = pixels;
                tables.apply(converted.data(), qint64(converted.size()));
                CLabbyConversion::s_nSIMDVersion = saved;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const size_t i = size_t(y * width + x);
                        quint32 wanted = pixels[i] & 0xff000000u;
                        for (int k = 0; k < 3; ++k)
                            wanted |= quint32(reinterpret_cast<const quint16*>(planes.rowTable[y]
                                                                               + k * planes.planeBytes)[x]
                                              >> 8)
                                      << (16 - 8 * k);
                        ASSERT_EQ(converted[i], wanted)
                            << c.name << ", round " << round << ", level " << level << ", pixel " << x << "," << y;
                    }
            }
        }
    }
}

namespace {

// Shapes of one output table: a steep start whose high byte jumps by many
// between neighbours, a falling curve, a linear toe then a power, a few
// jumps of 17, a flat line (no steps at all), and one whose high byte turns
// back (the searched kernel cannot stand for it).
enum class Shape { Steep, Falling, Toe, Jumps, Flat, Wavy };

void fillShape(quint16* table, Shape shape)
{
    for (int k = 0; k < 65536; ++k) {
        const double x = k / 65535.0;
        double y = 0;
        switch (shape) {
        case Shape::Steep: y = std::pow(x, 0.25); break;
        case Shape::Falling: y = std::pow(1 - x, 1.8); break;
        case Shape::Toe: y = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; break;
        case Shape::Jumps: y = ((k >> 12) * 17 << 8) / 65535.0; break;
        case Shape::Flat: y = 0.5; break;
        case Shape::Wavy: y = ((k & 0xff) << 8) / 65535.0; break;
        }
        table[k] = quint16(std::lround(65535 * std::clamp(y, 0.0, 1.0)));
    }
}

struct KernelCase {
    int inTables;
    int outTables;
    Shape shapes[3];
    // A coefficient so large that a sum times 65535 leaves 32 bits.
    bool hugeCoefficient;
    bool searchable;
};

const KernelCase kKernelCases[] = {
    {0, 1, {Shape::Steep}, false, true},
    {0, 3, {Shape::Toe, Shape::Falling, Shape::Jumps}, false, true},
    {1, 1, {Shape::Falling}, false, true},
    {3, 1, {Shape::Jumps}, false, true},
    {1, 3, {Shape::Flat, Shape::Steep, Shape::Toe}, false, true},
    {3, 3, {Shape::Steep, Shape::Falling, Shape::Toe}, false, true},
    {3, 1, {Shape::Wavy}, false, false},
    {1, 3, {Shape::Toe, Shape::Toe, Shape::Wavy}, false, false},
    {1, 1, {Shape::Toe}, true, false},
};

} // namespace

TEST(WidenedMatrixTables, KernelsOfTheVectorFormGiveThePerPixelPixelsForEveryColour)
{
    const int saved = CLabbyConversion::s_nSIMDVersion;
    CLabbyConversion::s_nSIMDVersion = 2;
    QRandomGenerator random(20261220);
    std::vector<quint32> colours(size_t(1) << 24);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = quint32(random.bounded(256)) << 24 | quint32(i);
    for (const KernelCase& c : kKernelCases) {
        std::vector<quint16> out(size_t(c.outTables) * 65536);
        for (int t = 0; t < c.outTables; ++t)
            fillShape(out.data() + size_t(t) * 65536, c.shapes[t]);
        for (int round = 0; round < 2; ++round) {
            FMatrixType m;
            std::vector<quint16> in(size_t(c.inTables > 0 ? c.inTables : 1) * 65536);
            if (round == 0) {
                // Identity curves, and rows giving 256 times one channel
                // plus the next: every rounded index occurs on every row,
                // so each step of each output table is met on both sides.
                for (size_t k = 0; k < in.size(); ++k)
                    in[k] = quint16(k);
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 3; ++col)
                        m[r][col] = col == r ? 1.0f : col == (r + 1) % 3 ? 1.0f / 256 : 0.0f;
            } else {
                m = randomMatrix(random);
                in = randomCurves(random, c.inTables > 0 ? c.inTables : 1);
            }
            if (c.hugeCoefficient)
                m[1][2] = 40000.0f;
            const WidenedMatrixTables tables(m, in.data(), c.inTables, out.data(), c.outTables);
            EXPECT_EQ(tables.searchable(), c.searchable) << "case " << (&c - kKernelCases);
            std::vector<quint32> wanted = colours;
            ASSERT_TRUE(tables.apply(wanted.data(), qint64(wanted.size()), WidenedMatrixTables::Kernel::PerPixel));
            for (const auto kernel : {WidenedMatrixTables::Kernel::Gathered, WidenedMatrixTables::Kernel::Searched,
                                      WidenedMatrixTables::Kernel::Automatic}) {
                std::vector<quint32> converted = colours;
                // Runs of many lengths, so that every kernel's last,
                // partial run is seen at many offsets.
                bool done = true;
                for (size_t i = 0; i < converted.size() && done;) {
                    const size_t n = std::min<size_t>(1 + random.bounded(100), converted.size() - i);
                    done = tables.apply(converted.data() + i, qint64(n), kernel);
                    i += n;
                }
                if (!done) {
                    // Refused only where tables turn back or the processor
                    // lacks the instructions.
                    const bool avx512 = simd::has(simd::Level::Avx512Vbmi);
                    const bool mayRefuse = kernel == WidenedMatrixTables::Kernel::Searched
                                               ? !c.searchable || !avx512
                                               : kernel == WidenedMatrixTables::Kernel::Gathered
                                                     && !simd::has(simd::Level::Avx2);
                    ASSERT_TRUE(mayRefuse) << "case " << (&c - kKernelCases) << ", kernel " << int(kernel);
                    ASSERT_EQ(converted[0], colours[0]) << "a refused run converts nothing";
                    continue;
                }
                const size_t i = size_t(std::mismatch(converted.begin(), converted.end(), wanted.begin()).first
                                        - converted.begin());
                if (i < converted.size())
                    FAIL() << "case " << (&c - kKernelCases) << ", round " << round << ", kernel " << int(kernel)
                           << ", colour " << i << ": " << std::hex << converted[i] << " for " << wanted[i];
            }
        }
    }
    CLabbyConversion::s_nSIMDVersion = saved;
}
