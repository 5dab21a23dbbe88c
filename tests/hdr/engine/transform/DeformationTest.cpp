// The deformation resampler: its kernels, its edge handling, and a whole pass
// against a per-pixel reference that gathers every neighbourhood by
// addressing (no in-place reads, no tiles, no threads).
#include "engine/base/AllocManager.h"
#include "engine/geometry/CCoordinator.h"
#include "engine/geometry/CDeformation.h"
#include "engine/transform/ThinifyCommand.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace HDREngine;

namespace {

template <typename T>
std::unique_ptr<BaseData<T>> deformationNoise(int width, int height, unsigned seed)
{
    auto image = std::make_unique<BaseData<T>>();
    image->create(width, height, 3, true);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> value(0, CDeformation<T>::kMaxValue);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * 3; ++i)
            image->data()[std::size_t(y) * std::size_t(image->stride()) + std::size_t(i)] = T(value(gen));
    return image;
}

template <typename T>
T deformationSample(BaseData<T> const& image, int x, int y, int c)
{
    return image.data()[std::size_t(y) * std::size_t(image.stride()) + std::size_t(x) * 3 + std::size_t(c)];
}

// The pass computed pixel by pixel from the mapper's positions.
template <typename T>
std::vector<T> deformationReference(CCoordinator& mapper, int mode, BaseData<T> const& source, int width, int height)
{
    const int top = CDeformation<T>::kMaxValue;
    int const (*kernel)[4] = CDeformation<T>::GetBicubicKernel();
    std::vector<T> out(std::size_t(width) * std::size_t(height) * 3, T(top));
    std::vector<HDRPoint<int>> points(std::size_t(width), HDRPoint<int>{0, 0});
    const int sw = source.width();
    const int sh = source.height();
    auto at = [&](int x, int y, int c) -> int {
        if (mode == 0)
            return deformationSample(source, std::clamp(x, 0, sw - 1), std::clamp(y, 0, sh - 1), c);
        if (x < 0 || y < 0 || x >= sw || y >= sh)
            return top;
        return deformationSample(source, x, y, c);
    };
    for (int y = 0; y < height; ++y) {
        mapper.GetCoordinates(points.data(), y, 0, width);
        for (int x = 0; x < width; ++x) {
            const int px = points[std::size_t(x)].x;
            const int py = points[std::size_t(x)].y;
            if (mode == 1 && (px < -512 || px >= sw * 256 || py < -512 || py >= sh * 256))
                continue;
            const int ax = mode == 0 ? px - 256 : px;
            const int ay = mode == 0 ? py - 256 : py;
            const int sx = ax >> 8, sy = ay >> 8, fx = ax & 255, fy = ay & 255;
            for (int c = 0; c < 3; ++c) {
                int v;
                if (mode == 0) {
                    long acc = 0;
                    for (int j = 0; j < 4; ++j) {
                        long h = 0;
                        for (int k = 0; k < 4; ++k)
                            h += long(at(sx + k, sy + j, c)) * kernel[fx][k];
                        acc += (h >> 8) * kernel[fy][j];
                    }
                    v = int(std::clamp<long>(acc >> 8, 0, top));
                } else {
                    const unsigned long t = unsigned(at(sx, sy, c)) * (256u - fx) + unsigned(at(sx + 1, sy, c)) * fx;
                    const unsigned long b =
                        unsigned(at(sx, sy + 1, c)) * (256u - fx) + unsigned(at(sx + 1, sy + 1, c)) * fx;
                    v = int((t * (256u - fy) + b * fy) / 65536u);
                }
                out[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = T(v);
            }
        }
    }
    return out;
}

template <typename T>
std::vector<T> deformationPixels(BaseData<T> const& image)
{
    std::vector<T> out;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width() * 3; ++i)
            out.push_back(image.data()[std::size_t(y) * std::size_t(image.stride()) + std::size_t(i)]);
    return out;
}

struct RowThreadsReset
{
    ~RowThreadsReset() { Primitives::setRowThreadCount(0); }
};

template <typename T>
void deformationMatchesReference()
{
    // Taller than one 128-row band, odd sizes, tiles cut at both ends.
    const auto source = deformationNoise<T>(151, 301, 3);
    RowThreadsReset reset;
    for (int threads : {1, 2, 3, 8}) {
        Primitives::setRowThreadCount(threads);
        {
            HDRAllocManager<T> canvas;
            CDeformation<T> turn;
            turn.rotate(7.5);
            turn.setAllocator(&canvas);
            ASSERT_TRUE(turn(nullptr, *source));
            CCoordinatorRotate mapper(7.5);
            mapper.Realize(151, 301);
            EXPECT_EQ(deformationPixels(*canvas.buffer()),
                      deformationReference(mapper, 1, *source, mapper.GetWidth(), mapper.GetHeight()))
                << threads;
        }
        {
            BaseData<T> result;
            result.create(151, 301, 3, true);
            CDeformation<T> slim;
            slim.thinify(0.4, 35);
            BaseData<T const> view(source->data(), 151, 301, 3);
            ASSERT_TRUE(slim(&result, view));
            CCoordinatorThinify mapper(0.4, 35);
            mapper.Realize(151, 301);
            EXPECT_EQ(deformationPixels(result), deformationReference(mapper, 0, *source, 151, 301)) << threads;
        }
    }
}

} // namespace

TEST(Deformation, KernelRows)
{
    int const (*kernel)[4] = CDeformation<unsigned short>::GetBicubicKernel();
    const int expected[3][4] = {{0, 256, 0, 0}, {-36, 228, 76, -12}, {-32, 160, 160, -32}};
    const int rows[3] = {0, 64, 128};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(kernel[rows[r]][k], expected[r][k]);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(kernel[i][0] + kernel[i][1] + kernel[i][2] + kernel[i][3], 256) << i;
    EXPECT_EQ(CDeformation<unsigned char>::GetBicubicKernel(), kernel);
}

TEST(Deformation, BicubicOvershootIsClampedAndBilinearReachesTheTop)
{
    int const (*kernel)[4] = CDeformation<unsigned short>::GetBicubicKernel();
    const unsigned short M = 65535;
    // Four equal rows of one pattern, sampled half-way across and down.
    struct Case
    {
        unsigned short columns[4];
        unsigned short expected;
    } const cases[] = {
        {{0, M, M, M}, M},     // 288/256 of the top: clamped
        {{0, M, M, 0}, M},     // 320/256
        {{M, 0, 0, 0}, 0},     // −32/256: clamped at 0
        {{0, 0, M, M}, 32768}, // the middle of a rising edge
    };
    for (Case const& c : cases) {
        unsigned short patch[4 * 12];
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                for (int ch = 0; ch < 3; ++ch)
                    patch[j * 12 + k * 3 + ch] = c.columns[k];
        unsigned short out[3] = {1, 1, 1};
        CDeformation<unsigned short>::bicubicKernelSolid(out, patch, 12, kernel[128], kernel[128]);
        EXPECT_NEAR(out[0], c.expected, c.expected == 32768 ? 1 : 0);
        EXPECT_EQ(out[0], out[2]);
    }

    const unsigned short top[6] = {M, M, M, M, M, M};
    unsigned short out[3];
    CDeformation<unsigned short>::bicubicKernelSolid(out, top, top, 255u, 255u);
    EXPECT_EQ(out[0], M);  // unsigned 32-bit: no overflow at 16 bits
}

TEST(Deformation, EightBitPairKernelEqualsThePixelKernelAndTheFormula)
{
    // Random neighbourhoods and fractions, with the extremes of both (0, 255
    // samples; fractions 0 and 255) drawn often; the eight bytes after each
    // pixel pair are read, so rows are 8 wide. Two rows of each pixel, and
    // an output row with a guard byte on each side.
    std::mt19937 gen(87);
    std::uniform_int_distribution<int> any(0, 255);
    auto sample = [&] {
        const int pick = any(gen);
        return pick < 32 ? 0 : pick > 223 ? 255 : any(gen);
    };
    auto fraction = [&] {
        const int pick = any(gen);
        return pick < 24 ? 0 : pick > 231 ? 255 : any(gen);
    };
    for (int trial = 0; trial < 20000; ++trial) {
        unsigned char rows[2][2][8];
        for (auto& pixel : rows)
            for (auto& row : pixel)
                for (unsigned char& v : row)
                    v = static_cast<unsigned char>(sample());
        unsigned char neighbourhoods[2][16];
        for (int p = 0; p < 2; ++p) {
            std::copy(rows[p][0], rows[p][0] + 8, neighbourhoods[p]);
            std::copy(rows[p][1], rows[p][1] + 8, neighbourhoods[p] + 8);
        }
        const HDRPoint<int> points[2] = {{fraction() + 256 * any(gen), fraction() + 256 * any(gen)},
                                         {fraction() + 256 * any(gen), fraction() + 256 * any(gen)}};
        unsigned char pair[8] = {7, 0, 0, 0, 0, 0, 0, 7};
        CDeformation<unsigned char>::bilinearBytesPair(pair + 1, neighbourhoods[0], neighbourhoods[1], 8, points);
        ASSERT_EQ(pair[0], 7);
        ASSERT_EQ(pair[7], 7);
        for (int p = 0; p < 2; ++p) {
            const unsigned fx = unsigned(points[p].x & 255), fy = unsigned(points[p].y & 255);
            unsigned char single[3];
            CDeformation<unsigned char>::bicubicKernelSolid(single, neighbourhoods[p], neighbourhoods[p] + 8, fx, fy);
            for (int c = 0; c < 3; ++c) {
                const unsigned top = rows[p][0][c] * (256u - fx) + rows[p][0][c + 3] * fx;
                const unsigned bottom = rows[p][1][c] * (256u - fx) + rows[p][1][c + 3] * fx;
                const unsigned formula = (top * (256u - fy) + bottom * fy) / 65536u;
                ASSERT_EQ(single[c], formula) << trial;
                ASSERT_EQ(pair[1 + p * 3 + c], formula) << trial << " pixel " << p << " channel " << c;
            }
        }
    }
}

TEST(Deformation, StrengthZeroIsAnExactCopyAndEdgesRepeatNeverBlack)
{
    const auto source = deformationNoise<unsigned short>(45, 13, 9);
    BaseData<unsigned short const> view(source->data(), 45, 13, 3);
    BaseData<unsigned short> copy;
    copy.create(45, 13, 3, true);
    CDeformation<unsigned short> none;
    none.thinify(0.0, 50);
    ASSERT_TRUE(none(&copy, view));
    EXPECT_EQ(deformationPixels(copy), deformationPixels(*source));

    // A flat picture stays flat: the neighbourhoods past the sides read the
    // repeated edge, not zeros.
    BaseData<unsigned char> flat;
    flat.create(33, 5, 3, true);
    std::fill(flat.data(), flat.data() + flat.size(), (unsigned char)(200));
    BaseData<unsigned char> slim;
    slim.create(33, 5, 3, true);
    CDeformation<unsigned char> thin;
    thin.thinify(0.5, 20);
    ASSERT_TRUE(thin(&slim, flat));
    for (unsigned char v : deformationPixels(slim))
        ASSERT_EQ(v, 200);
}

TEST(Deformation, BilinearBackgroundIsWhiteAndFarPositionsAreSkipped)
{
    BaseData<unsigned char> source;
    source.create(10, 4, 3, true);
    std::fill(source.data(), source.data() + source.size(), (unsigned char)(40));
    for (double offset : {1.5, 2.5}) {
        const double shift[3][3] = {{1, 0, -offset}, {0, 1, 0}, {0, 0, 1}};
        CDeformation<unsigned char> pass(new CCoordinatorMatrix(shift), 1, nullptr);
        BaseData<unsigned char> destination;
        destination.create(12, 4, 3, true);
        std::fill(destination.data(), destination.data() + destination.size(), (unsigned char)(7));
        ASSERT_TRUE(pass(&destination, source));
        const unsigned char first = destination.data()[destination.stride() + 0];
        EXPECT_EQ(first, offset == 1.5 ? 255 : 7) << offset;
        // Well inside, the source itself.
        EXPECT_EQ(destination.data()[destination.stride() + 6 * 3], 40);
    }
}

TEST(Deformation, UnknownModesAndMissingAllocatorsAreRefused)
{
    EXPECT_DEATH(CDeformation<unsigned char>(new CCoordinatorMatrix(), 2, nullptr), "Unsupport mode!");
    BaseData<unsigned char> source;
    source.create(4, 4, 3, true);
    CDeformation<unsigned char> noAllocator;
    noAllocator.rotate(3);
    EXPECT_FALSE(noAllocator(nullptr, source));
    const double flat[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    HDRAllocManager<unsigned char> canvas;
    CDeformation<unsigned char> singular(new CCoordinatorMatrix(flat), 1, &canvas);
    EXPECT_FALSE(singular(nullptr, source));
    EXPECT_EQ(canvas.buffer(), nullptr);
}

TEST(Deformation, TicTacToeSplitsByTheBounds)
{
    HDRRect<int> grid[3][3];
    CDeformation<unsigned char>::ticTacToe(grid, {-2, -1, 2, 3}, {0, 0, 10, 10});
    EXPECT_EQ(grid[1][1].left, 0);
    EXPECT_EQ(grid[1][1].top, 0);
    EXPECT_EQ(grid[1][1].right, 2);
    EXPECT_EQ(grid[1][1].bottom, 3);
    EXPECT_EQ(grid[0][0].width(), 2);
    EXPECT_EQ(grid[0][0].height(), 1);
    EXPECT_TRUE(grid[2][2].isEmpty());
    EXPECT_TRUE(grid[1][2].isEmpty());
}

TEST(Deformation, PassesEqualThePerPixelReferenceForAnyThreadCount16)
{
    deformationMatchesReference<unsigned short>();
}

TEST(Deformation, PassesEqualThePerPixelReferenceForAnyThreadCount8)
{
    deformationMatchesReference<unsigned char>();
}

TEST(Deformation, TwoPassesAtOnceOnOneSourceGiveTheirLoneResults)
{
    const auto source = deformationNoise<unsigned char>(97, 203, 5);
    BaseData<unsigned char const> view(source->data(), 97, 203, 3);
    auto turn = [&] {
        HDRAllocManager<unsigned char> canvas;
        CDeformation<unsigned char> pass;
        pass.rotate(-11);
        pass.setAllocator(&canvas);
        pass(nullptr, view);
        return deformationPixels(*canvas.buffer());
    };
    auto slim = [&] {
        BaseData<unsigned char> result;
        result.create(97, 203, 3, true);
        CDeformation<unsigned char> pass;
        pass.thinify(0.25, 70);
        pass(&result, view);
        return deformationPixels(result);
    };
    const std::vector<unsigned char> turnedAlone = turn();
    const std::vector<unsigned char> slimAlone = slim();
    std::vector<unsigned char> turned, slimmed;
    std::thread a([&] {
        for (int i = 0; i < 4; ++i)
            turned = turn();
    });
    std::thread b([&] {
        for (int i = 0; i < 4; ++i)
            slimmed = slim();
    });
    a.join();
    b.join();
    EXPECT_EQ(turned, turnedAlone);
    EXPECT_EQ(slimmed, slimAlone);
}

TEST(Deformation, ThinifyCommandRefusesAResultOfAnotherSizeAndPassesEmptySources)
{
    const auto source = deformationNoise<unsigned short>(20, 10, 2);
    BaseData<unsigned short const> view(source->data(), 20, 10, 3);
    BaseData<unsigned short> narrow;
    narrow.create(19, 10, 3, true);
    std::fill(narrow.data(), narrow.data() + narrow.size(), (unsigned short)(9));
    ThinifyCommand<unsigned short const> mismatched(&view, &narrow);
    mismatched.m_strength = 0.3;
    mismatched.m_position = 50;
    EXPECT_FALSE(mismatched.doImpl());
    EXPECT_EQ(std::count(narrow.data(), narrow.data() + narrow.size(), 9), narrow.size());

    BaseData<unsigned short const> none(nullptr, 0, 0, 3);
    BaseData<unsigned short> empty;
    empty.create(0, 0, 3, true);
    ThinifyCommand<unsigned short const> nothing(&none, &empty);
    nothing.m_strength = 0.3;
    EXPECT_TRUE(nothing.doImpl());
}

TEST(Deformation, AnAreaOfAPassEqualsThatWindowOfTheWholePass)
{
    // Straighten and crop render only the part they keep: any window, at
    // any angle and thread count, must hold the whole pass's pixels, white
    // where the pass skips.
    const auto source = deformationNoise<unsigned short>(97, 203, 9);
    RowThreadsReset reset;
    std::mt19937 random(43);
    for (int round = 0; round < 24; ++round) {
        const double angle = (random() % 36000) / 100.0;
        Primitives::setRowThreadCount(1 + int(random() % 8));
        HDRAllocManager<unsigned short> canvas;
        CDeformation<unsigned short> whole;
        whole.rotate(angle);
        whole.setAllocator(&canvas);
        ASSERT_TRUE(whole(nullptr, *source));
        BaseData<unsigned short> const& all = *canvas.buffer();
        const int left = int(random() % unsigned(all.width())), top = int(random() % unsigned(all.height()));
        const HDRRect<int> area{left, top, left + 1 + int(random() % unsigned(all.width() - left)),
                                top + 1 + int(random() % unsigned(all.height() - top))};
        BaseData<unsigned short> part;
        part.create(area.width(), area.height(), 3, true);
        CDeformation<unsigned short> window;
        window.rotate(angle);
        ASSERT_TRUE(window.renderArea(part, *source, area));
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(deformationSample(part, x, y, c), deformationSample(all, area.left + x, area.top + y, c))
                        << "angle " << angle << " at " << x << "," << y;
        // An area outside the pass is refused.
        EXPECT_FALSE(window.renderArea(part, *source, {0, 0, all.width() + 1, 1}));
    }
}
