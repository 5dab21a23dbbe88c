// Radiance ".hdr" files as the save command writes them, read back by a
// decoder written here from the published format (header lines up to an
// empty line, the resolution line, then flat or run-length scanlines), plus
// the guarantee that a failed or cancelled save leaves no partial file.
#include "engine/colour/ColorUtils.h"
#include "engine/commands/SaveHDRFileCommand.h"
#include "../EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace HDREngine;

namespace {

std::vector<unsigned char> readAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RgbeFile
{
    std::vector<std::string> headerLines;  // up to the empty line
    std::string resolution;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width × height × 4, rows top first
    std::vector<bool> rowRunLength;
    std::vector<float> trailer;  // what follows the pixels, as floats
    std::string error;
};

// Decodes per the format description, independent of the writer.
RgbeFile decodeRgbe(std::vector<unsigned char> const& bytes)
{
    RgbeFile f;
    std::size_t pos = 0;
    auto line = [&](std::string& out) {
        out.clear();
        while (pos < bytes.size() && bytes[pos] != '\n')
            out += char(bytes[pos++]);
        if (pos >= bytes.size())
            return false;
        ++pos;
        return true;
    };
    std::string text;
    for (;;) {
        if (!line(text)) {
            f.error = "header not ended";
            return f;
        }
        if (text.empty())
            break;
        f.headerLines.push_back(text);
    }
    if (!line(f.resolution) || std::sscanf(f.resolution.c_str(), "-Y %d +X %d", &f.height, &f.width) != 2) {
        f.error = "no resolution";
        return f;
    }
    const std::size_t w = std::size_t(f.width);
    f.pixels.assign(w * std::size_t(f.height) * 4, 0);
    for (int y = 0; y < f.height; ++y) {
        unsigned char* row = &f.pixels[std::size_t(y) * w * 4];
        const bool rle = f.width >= 8 && f.width <= 0x7FFF && pos + 4 <= bytes.size() && bytes[pos] == 2 &&
                         bytes[pos + 1] == 2 && (bytes[pos + 2] & 0x80) == 0;
        f.rowRunLength.push_back(rle);
        if (!rle) {
            if (pos + w * 4 > bytes.size()) {
                f.error = "flat row cut";
                return f;
            }
            std::memcpy(row, &bytes[pos], w * 4);
            pos += w * 4;
            continue;
        }
        if (((bytes[pos + 2] << 8) | bytes[pos + 3]) != f.width) {
            f.error = "scanline width";
            return f;
        }
        pos += 4;
        for (int c = 0; c < 4; ++c) {
            std::size_t x = 0;
            while (x < w) {
                if (pos >= bytes.size()) {
                    f.error = "plane cut";
                    return f;
                }
                int count = bytes[pos++];
                if (count > 128) {
                    count -= 128;
                    if (x + std::size_t(count) > w || pos >= bytes.size()) {
                        f.error = "run overflows";
                        return f;
                    }
                    for (int k = 0; k < count; ++k)
                        row[(x++) * 4 + std::size_t(c)] = bytes[pos];
                    ++pos;
                } else {
                    if (count == 0 || x + std::size_t(count) > w || pos + std::size_t(count) > bytes.size()) {
                        f.error = "bad literal";
                        return f;
                    }
                    for (int k = 0; k < count; ++k)
                        row[(x++) * 4 + std::size_t(c)] = bytes[pos++];
                }
            }
        }
    }
    const std::size_t rest = bytes.size() - pos;
    f.trailer.resize(rest / 4);
    if (rest)
        std::memcpy(f.trailer.data(), &bytes[pos], rest / 4 * 4);
    if (rest % 4)
        f.error = "trailer not floats";
    return f;
}

float rgbeToFloat(unsigned char mantissa, unsigned char exponent)
{
    return exponent ? std::ldexp(float(mantissa) + 0.5f, int(exponent) - (128 + 8)) : 0.0f;
}

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/rgbe-test-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempFolder()
    {
        for (std::string const& name : entries())
            ::unlink((m_path + "/" + name).c_str());
        ::rmdir(m_path.c_str());
    }
    std::string file(std::string const& name) const { return m_path + "/" + name; }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_path.c_str())) {
            while (dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string m_path;
};

BaseData<float>* makeRadiance(int width, int height, std::mt19937& rng, bool withRuns)
{
    auto* map = new BaseData<float>();
    map->create(width, height, 3, true);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::uniform_int_distribution<int> octave(-20, 20);
    for (int y = 0; y < height; ++y) {
        float* row = map->data() + std::size_t(map->stride()) * std::size_t(y);
        for (int x = 0; x < width; ++x) {
            // Stretches of one colour give the encoder runs to find.
            const bool repeat = withRuns && x > 0 && (x / 13) % 2 == 0;
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = repeat ? row[3 * (x - 1) + c] : std::ldexp(value(rng), octave(rng));
        }
    }
    return map;
}

std::vector<unsigned char> expectedRgbe(BaseData<float> const& map)
{
    std::vector<unsigned char> out(std::size_t(map.width()) * std::size_t(map.height()) * 4);
    for (int y = 0; y < map.height(); ++y) {
        const float* row = map.data() + std::size_t(map.stride()) * std::size_t(y);
        for (int x = 0; x < map.width(); ++x)
            ColorUtils::Float2RGBE(&out[(std::size_t(y) * std::size_t(map.width()) + std::size_t(x)) * 4], row[3 * x],
                                   row[3 * x + 1], row[3 * x + 2]);
    }
    return out;
}

// Stops the command once it reports `stopAt` percent or more.
class StoppingEvent : public CommandEvent
{
public:
    explicit StoppingEvent(unsigned stopAt) : m_stopAt(stopAt) {}
    bool progressHandler(ProgressData const& data) override
    {
        m_reports.push_back(data.m_progress);
        return data.m_progress < m_stopAt;
    }
    void completeHandler() override {}
    std::vector<unsigned> m_reports;

private:
    unsigned m_stopAt;
};

std::vector<unsigned char> encodePlane(std::vector<unsigned char> plane)
{
    BaseData<float> dummy;
    dummy.create(1, 1, 3, true);
    SaveHDRFileCommand command(L"/unused", &dummy, nullptr);
    FILE* file = std::tmpfile();
    EXPECT_TRUE(command.writeRGBEBytes_RLE(file, plane.data(), int(plane.size())));
    std::vector<unsigned char> out(std::size_t(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), file), out.size());
    std::fclose(file);
    return out;
}

} // namespace

TEST(RgbeFile, PixelConversion)
{
    unsigned char rgbe[4];
    ColorUtils::Float2RGBE(rgbe, 1.0f, 0.5f, 0.25f);
    EXPECT_EQ(std::vector<int>(rgbe, rgbe + 4), (std::vector<int>{128, 64, 32, 129}));
    ColorUtils::Float2RGBE(rgbe, 0, 0, 0);
    EXPECT_EQ(std::vector<int>(rgbe, rgbe + 4), (std::vector<int>{0, 0, 0, 0}));
}

TEST(RgbeFile, NarrowMapIsWrittenFlatAfterTheHeader)
{
    TempFolder folder;
    std::mt19937 rng(4);
    std::unique_ptr<BaseData<float>> map(makeRadiance(4, 2, rng, false));
    SaveHDRFileCommand command(enginetest::wide(folder.file("flat.hdr")), map.get(), nullptr);
    ASSERT_TRUE(command.doImpl());
    const std::vector<unsigned char> bytes = readAll(folder.file("flat.hdr"));
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 4\n";
    ASSERT_EQ(bytes.size(), header.size() + 32);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(header.size())), header);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + long(header.size()), bytes.end()), expectedRgbe(*map));
}

TEST(RgbeFile, PlaneEncoding)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> plane;
        std::vector<unsigned char> encoded;
    };
    std::vector<unsigned char> zeros(1000, 0);
    std::vector<unsigned char> sevenRuns;
    for (int i = 0; i < 7; ++i)
        sevenRuns.insert(sevenRuns.end(), {0xFF, 0});
    sevenRuns.insert(sevenRuns.end(), {0xEF, 0});
    std::vector<unsigned char> literal200(200);
    for (int i = 0; i < 200; ++i)
        literal200[std::size_t(i)] = static_cast<unsigned char>(i);
    std::vector<unsigned char> literal200Encoded{128};
    literal200Encoded.insert(literal200Encoded.end(), literal200.begin(), literal200.begin() + 128);
    literal200Encoded.push_back(72);
    literal200Encoded.insert(literal200Encoded.end(), literal200.begin() + 128, literal200.end());
    const std::vector<Case> cases = {
        {"1000 zeros", zeros, sevenRuns},
        {"literals longer than 128", literal200, literal200Encoded},
        {"short run before a run", {7, 7, 7, 9, 9, 9, 9, 9}, {0x83, 7, 0x85, 9}},
        {"literal then run", {1, 2, 3, 5, 5, 5, 5}, {3, 1, 2, 3, 0x84, 5}},
        {"short tail stays literal", {5, 5, 5, 5, 1, 2}, {0x84, 5, 2, 1, 2}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(encodePlane(c.plane), c.encoded) << c.name;
}

TEST(RgbeFile, RunLengthScanlinesAndBaseLayer)
{
    TempFolder folder;
    std::mt19937 rng(1000);
    std::unique_ptr<BaseData<float>> map(makeRadiance(1000, 500, rng, true));
    BaseData<float> base;
    base.create(1000, 500, 1, true);
    for (int i = 0; i < base.size(); ++i)
        base.data()[i] = float(i % 977) * -0.25f;
    SaveHDRFileCommand command(enginetest::wide(folder.file("rle.hdr")), map.get(), &base);
    ASSERT_TRUE(command.doImpl());
    const std::vector<unsigned char> bytes = readAll(folder.file("rle.hdr"));
    const RgbeFile f = decodeRgbe(bytes);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.headerLines, (std::vector<std::string>{"#?RADIANCE", "# WITH THE BASE LAYER", "FORMAT=32-bit_rle_rgbe"}));
    EXPECT_EQ(f.resolution, "-Y 500 +X 1000");
    EXPECT_EQ(std::count(f.rowRunLength.begin(), f.rowRunLength.end(), true), 500);
    const std::size_t dataStart = std::string("#?RADIANCE\n# WITH THE BASE LAYER\nFORMAT=32-bit_rle_rgbe\n\n-Y 500 +X 1000\n").size();
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + long(dataStart), bytes.begin() + long(dataStart) + 4),
              (std::vector<unsigned char>{0x02, 0x02, 0x03, 0xE8}));
    EXPECT_EQ(f.pixels, expectedRgbe(*map));
    ASSERT_EQ(f.trailer.size(), std::size_t(1000 * 500));
    EXPECT_EQ(std::memcmp(f.trailer.data(), base.data(), f.trailer.size() * 4), 0);
}

TEST(RgbeFile, WidthsAtTheRunLengthLimitsReadBack)
{
    TempFolder folder;
    std::mt19937 rng(7);
    for (int width : {7, 8, 32767, 32768}) {
        std::unique_ptr<BaseData<float>> map(makeRadiance(width, 2, rng, true));
        SaveHDRFileCommand command(enginetest::wide(folder.file("w.hdr")), map.get(), nullptr);
        ASSERT_TRUE(command.doImpl()) << width;
        const RgbeFile f = decodeRgbe(readAll(folder.file("w.hdr")));
        ASSERT_EQ(f.error, "") << width;
        const bool rle = width >= 8 && width <= 32767;
        EXPECT_EQ(f.rowRunLength, std::vector<bool>(2, rle)) << width;
        EXPECT_EQ(f.pixels, expectedRgbe(*map)) << width;
        EXPECT_TRUE(f.trailer.empty()) << width;
    }
}

// Random maps decode to their input within the format's precision: every
// channel within one mantissa step of the pixel's largest channel.
TEST(RgbeFile, RandomMapsDecodeToTheirRadiance)
{
    TempFolder folder;
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<int> side(1, 300);
    for (int round = 0; round < 20; ++round) {
        const int width = side(rng);
        const int height = side(rng) / 10 + 1;
        std::unique_ptr<BaseData<float>> map(makeRadiance(width, height, rng, round % 2 == 0));
        SaveHDRFileCommand command(enginetest::wide(folder.file("r.hdr")), map.get(), nullptr);
        ASSERT_TRUE(command.doImpl());
        const RgbeFile f = decodeRgbe(readAll(folder.file("r.hdr")));
        ASSERT_EQ(f.error, "") << width << "x" << height;
        ASSERT_EQ(f.width, width);
        ASSERT_EQ(f.height, height);
        for (int y = 0; y < height; ++y) {
            const float* row = map->data() + std::size_t(map->stride()) * std::size_t(y);
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &f.pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                const float largest = std::max(row[3 * x], std::max(row[3 * x + 1], row[3 * x + 2]));
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(rgbeToFloat(p[c], p[3]), row[3 * x + c], largest / 128.0f)
                        << round << " " << x << "," << y << " c" << c;
            }
        }
    }
}

TEST(RgbeFile, CancelledSaveKeepsTheExistingFile)
{
    TempFolder folder;
    const std::string target = folder.file("keep.hdr");
    { std::ofstream(target) << "old contents"; }
    std::mt19937 rng(3);
    // The taller map is cancelled while later rows are still being encoded.
    for (int height : {1100, 40}) {
        std::unique_ptr<BaseData<float>> tall(makeRadiance(64, height, rng, true));
        StoppingEvent event(45);
        SaveHDRFileCommand command(enginetest::wide(target), tall.get(), nullptr);
        command.m_event = &event;
        EXPECT_FALSE(command.doImpl());
        EXPECT_TRUE(command.isStopped());
        ASSERT_FALSE(event.m_reports.empty());
        EXPECT_GE(event.m_reports.back(), 45u);
        EXPECT_LT(event.m_reports.back(), 90u);
        const std::vector<unsigned char> kept = readAll(target);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents") << height;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.hdr"});
    }
    std::unique_ptr<BaseData<float>> map(makeRadiance(64, 40, rng, true));

    // Uncancelled, the same command replaces it and reports up to 100.
    StoppingEvent never(1000);
    SaveHDRFileCommand again(enginetest::wide(target), map.get(), nullptr);
    again.m_event = &never;
    ASSERT_TRUE(again.doImpl());
    EXPECT_EQ(never.m_reports.back(), 100u);
    EXPECT_EQ(decodeRgbe(readAll(target)).pixels, expectedRgbe(*map));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.hdr"});
}

TEST(RgbeFile, UnwritablePlacesFailWithoutAFile)
{
    TempFolder folder;
    { std::ofstream(folder.file("plain")) << "x"; }
    std::mt19937 rng(5);
    std::unique_ptr<BaseData<float>> map(makeRadiance(9, 3, rng, false));
    BaseData<float> shortBase;
    shortBase.create(9, 2, 1, true);
    struct Case
    {
        std::string path;
        BaseData<float> const* base;
    };
    for (Case const& c : {Case{folder.file("plain") + "/x.hdr", nullptr}, Case{folder.file("none/x.hdr"), nullptr},
                          Case{folder.file("short.hdr"), &shortBase}}) {
        SaveHDRFileCommand command(enginetest::wide(c.path), map.get(), c.base);
        EXPECT_FALSE(command.doImpl()) << c.path;
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"plain"});
}

namespace {

// A PFM file: "PF", width and height, a scale (negative: little-endian),
// then float RGB rows from the bottom up.
bool readPfm(std::string const& path, int& width, int& height, std::vector<float>& rgbTopDown)
{
    const std::vector<unsigned char> bytes = readAll(path);
    std::size_t pos = 0;
    std::string tokens[4];
    for (std::string& token : tokens) {
        while (pos < bytes.size() && std::isspace(bytes[pos]))
            ++pos;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            token += char(bytes[pos++]);
    }
    ++pos;  // the single white-space character after the scale
    if (tokens[0] != "PF" || std::stod(tokens[3]) >= 0)
        return false;
    width = std::stoi(tokens[1]);
    height = std::stoi(tokens[2]);
    const std::size_t row = std::size_t(width) * 3;
    if (bytes.size() - pos != row * std::size_t(height) * 4)
        return false;
    rgbTopDown.resize(row * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&rgbTopDown[std::size_t(height - 1 - y) * row], &bytes[pos + std::size_t(y) * row * 4], row * 4);
    return true;
}

} // namespace

// pfstools reads our files (base layer and all) as the decoded RGBE values
// up to one exposure scale.
TEST(RgbeFile, PfstoolsReadsTheSameRadiance)
{
    if (std::system("command -v pfsin >/dev/null 2>&1 && command -v pfsout >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pfstools not installed (scripts/setup-bench-deps)";
    TempFolder folder;
    std::mt19937 rng(125);
    for (int round = 0; round < 4; ++round) {
        const int width = 20 + round * 37, height = 9 + round * 5;
        std::unique_ptr<BaseData<float>> map(makeRadiance(width, height, rng, round % 2 == 0));
        BaseData<float> base;
        base.create(width, height, 1, true);
        SaveHDRFileCommand command(enginetest::wide(folder.file("p.hdr")), map.get(), round % 2 ? &base : nullptr);
        ASSERT_TRUE(command.doImpl());
        // Read as written, magic line and all.
        const std::vector<unsigned char> named = readAll(folder.file("p.hdr"));
        ASSERT_EQ(std::string(named.begin(), named.begin() + 11), "#?RADIANCE\n");
        const std::string pipeline = "pfsin '" + folder.file("p.hdr") + "' | pfsout '" + folder.file("p.pfm") + "'";
        ASSERT_EQ(std::system(pipeline.c_str()), 0) << pipeline;
        int w = 0, h = 0;
        std::vector<float> read;
        ASSERT_TRUE(readPfm(folder.file("p.pfm"), w, h, read));
        ::unlink(folder.file("p.pfm").c_str());
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        const RgbeFile ours = decodeRgbe(readAll(folder.file("p.hdr")));
        ASSERT_EQ(ours.error, "");
        // One scale for the whole picture, taken from its brightest sample.
        std::size_t brightest = 0;
        std::vector<float> decoded(read.size());
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const std::size_t pixel = i / 3;
            decoded[i] = rgbeToFloat(ours.pixels[pixel * 4 + i % 3], ours.pixels[pixel * 4 + 3]);
            if (decoded[i] > decoded[brightest])
                brightest = i;
        }
        const double scale = read[brightest] / decoded[brightest];
        for (std::size_t i = 0; i < decoded.size(); ++i)
            ASSERT_NEAR(read[i], decoded[i] * scale, 2e-3 * decoded[brightest] * scale + 1e-3 * std::fabs(decoded[i] * scale))
                << round << " sample " << i;
    }
}

// Extreme samples convert exactly as the library conversion does.
TEST(RgbeFile, ExtremeSamplesMatchTheStandardConversion)
{
    TempFolder folder;
    const float values[] = {0.0f, 1e-33f, 1e-32f, 1.17e-38f, 3e38f, 1.0f, 0.999999f, 0.5f, 65504.0f, 1e30f,
                            std::nextafter(1.0f, 2.0f), 2e-31f};
    BaseData<float> map;
    map.create(12, 12, 3, true);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            float* p = map.data() + std::size_t(map.stride()) * std::size_t(y) + std::size_t(x) * 3;
            p[0] = values[x];
            p[1] = values[y];
            p[2] = values[(x + y) % 12] * 0.3f;
        }
    SaveHDRFileCommand command(enginetest::wide(folder.file("x.hdr")), &map, nullptr);
    ASSERT_TRUE(command.doImpl());
    const RgbeFile f = decodeRgbe(readAll(folder.file("x.hdr")));
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.pixels, expectedRgbe(map));
}
