// White balance and vibrancy on pictures: a patch in the light's own colour
// becomes neutral, one white point unit for both depths, settings beyond the
// model's range, and the same bits on any number of row threads.
#include "engine/colour/ColorUtils.h"
#include "engine/commands/VibrancyCommand.h"
#include "engine/commands/WhiteBalanceCommand.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace HDREngine;

namespace {

struct Settings
{
    int temperature = 6500;
    int tint = 0;
    unsigned short red = 255, green = 255, blue = 255;
};

// width x height pixels of 8 or 16 bits, rows padded as the engine lays them out.
template <typename T>
struct Picture
{
    int width, height;
    std::vector<T> samples;
    Picture(int w, int h) : width(w), height(h), samples(std::size_t(Layout::stride(w * 3, sizeof(T))) * h) {}
    T* at(int x, int y) { return samples.data() + std::size_t(Layout::stride(width * 3, sizeof(T))) * y + 3 * x; }
};

template <typename T>
Picture<T> balance(Picture<T> const& in, Settings const& s)
{
    BaseData<T const> source(in.samples.data(), in.width, in.height, 3);
    Picture<T> out(in.width, in.height);
    BaseData<T> destination(out.samples.data(), in.width, in.height, 3, false);
    WhiteBalanceCommand<T const> command(&source, &destination);
    command.m_temperature = s.temperature;
    command.m_tint = s.tint;
    command.m_red = s.red;
    command.m_green = s.green;
    command.m_blue = s.blue;
    EXPECT_TRUE(command.doImpl());
    return out;
}

template <typename T>
Picture<T> vibrant(Picture<T> const& in, int vibrancy)
{
    BaseData<T const> source(in.samples.data(), in.width, in.height, 3);
    Picture<T> out(in.width, in.height);
    BaseData<T> destination(out.samples.data(), in.width, in.height, 3, false);
    VibrancyCommand<T const> command(&source, &destination);
    command.m_vibrancy = vibrancy;
    EXPECT_TRUE(command.doImpl());
    return out;
}

// The 8-bit monitor colour of a light's chromaticity at CIE L* 50.
void lightPatch(int temperature, int tint, unsigned char* rgb)
{
    double x = 0, y = 0;
    ASSERT_TRUE(ColorUtils::TempTinttoxy(temperature, tint * 0.0005, x, y));
    const double Y = 0.18419;  // L* 50
    ColorUtils::XYZ2MonitorRGB(x / y * Y, Y, (1 - x - y) / y * Y, rgb[0], rgb[1], rgb[2]);
}

} // namespace

TEST(WhiteBalance, ThePatchOfTheLightBecomesNeutral)
{
    for (int temperature : {3000, 6500, 9000})
        for (int tint : {0, 50, -50}) {
            Picture<unsigned char> patch(3, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    lightPatch(temperature, tint, patch.at(x, y));
            const Picture<unsigned char> out = balance(patch, {temperature, tint});
            unsigned char const* p = const_cast<Picture<unsigned char>&>(out).at(1, 1);
            const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            EXPECT_LE(spread, 2) << temperature << " K, tint " << tint << ": " << int(p[0]) << ", " << int(p[1])
                                 << ", " << int(p[2]);
        }
}

namespace {

template <typename T>
Picture<T> randomPicture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, std::numeric_limits<T>::max());
    Picture<T> p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.at(x, y)[c] = static_cast<T>(value(random));
    return p;
}

template <typename T>
std::vector<T> pixels(Picture<T> p)
{
    std::vector<T> out;
    for (int y = 0; y < p.height; ++y)
        out.insert(out.end(), p.at(0, y), p.at(0, y) + 3 * p.width);
    return out;
}

} // namespace

// One unit for the white point: 8-bit values, widened for 16-bit pictures.
TEST(WhiteBalance, WhitePointMeansTheSameAtBothDepths)
{
    Picture<unsigned char> eight = randomPicture<unsigned char>(16, 9, 5);
    Picture<unsigned short> sixteen(16, 9);
    for (int y = 0; y < 9; ++y)
        for (int i = 0; i < 48; ++i)
            sixteen.at(0, y)[i] = static_cast<unsigned short>(eight.at(0, y)[i] * 257);
    const Settings whitePoint{0, 0, 200, 180, 160};
    const auto a = pixels(balance(eight, whitePoint));
    const auto b = pixels(balance(sixteen, whitePoint));
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i]) / 257));
    EXPECT_LE(worst, 2);
    EXPECT_NE(a, pixels(eight));
}

// Settings the model has no colour for act as the nearest it has; a black
// white point as white; the default light still changes the picture.
TEST(WhiteBalance, SettingsBeyondTheModel)
{
    const Picture<unsigned char> picture = randomPicture<unsigned char>(11, 7, 9);
    const struct
    {
        Settings given, same;
    } cases[] = {
        {{100000, 0}, {40000, 0}},
        {{500, 0}, {1667, 0}},
        {{5000, 300}, {5000, 100}},
        {{5000, -1000}, {5000, -100}},
        {{0, 0, 0, 0, 0}, {0, 0, 255, 255, 255}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(pixels(balance(picture, c.given)), pixels(balance(picture, c.same)))
            << c.given.temperature << " K, tint " << c.given.tint;
    EXPECT_NE(pixels(balance(picture, Settings())), pixels(picture));
}

TEST(ColourEngines, SameBitsOnAnyThreadCount)
{
    for (auto size : {std::make_pair(1, 1), std::make_pair(1, 13), std::make_pair(19, 1), std::make_pair(23, 17)}) {
        const auto eight = randomPicture<unsigned char>(size.first, size.second, 3);
        const auto sixteen = randomPicture<unsigned short>(size.first, size.second, 4);
        Primitives::setRowThreadCount(1);
        const auto eightAlone = pixels(balance(eight, {3500, 20}));
        const auto sixteenAlone = pixels(balance(sixteen, {0, 0, 240, 250, 200}));
        const auto vividAlone = pixels(vibrant(sixteen, 60));
        const auto greyAlone = pixels(vibrant(eight, -100));
        for (int threads : {2, 3, 8}) {
            Primitives::setRowThreadCount(threads);
            EXPECT_EQ(pixels(balance(eight, {3500, 20})), eightAlone) << threads << " threads";
            EXPECT_EQ(pixels(balance(sixteen, {0, 0, 240, 250, 200})), sixteenAlone) << threads << " threads";
            EXPECT_EQ(pixels(vibrant(sixteen, 60)), vividAlone) << threads << " threads";
            EXPECT_EQ(pixels(vibrant(eight, -100)), greyAlone) << threads << " threads";
        }
    }
    Primitives::setRowThreadCount(0);
}
