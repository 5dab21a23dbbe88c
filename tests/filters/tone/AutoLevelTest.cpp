#include "FilterTestSupport.h"
#include "RawPipeSupport.h"

#include "core/base/BError.h"
#include "filters/tone/AutoLevelFilter.h"
#include "filters/base/HistogramAsset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/Darodere.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMRequestor.h"

#include "color/CGammaLut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

// A 16-bit planar image whose samples the test sets, pad included.
std::unique_ptr<BImage> image16(int w, int h, int pad)
{
    auto image = std::make_unique<BImage>(1, w, h, 3, 2, true, pad);
    image->clear(0, 0, 0);
    return image;
}

quint16& autoLevelAt(BImage& image, int k, int x, int y)
{
    return *reinterpret_cast<quint16*>(image.origin8 + qint64(y) * image.rowBytes + qint64(k) * image.planeBytes
                                       + qint64(x) * 2);
}

// Luminance bins: 1, 1 and 5 pixels in bins 0 to 2, 3 in bin 254, of 1000.
HistogramAssetData partData(int bits)
{
    HistogramAssetData data;
    data.bits = bits;
    data.shift = bits - 8;
    data.total = 1000;
    data.counts[3][0] = 1;
    data.counts[3][1] = 1;
    data.counts[3][2] = 5;
    data.counts[3][254] = 3;
    return data;
}

quint16 levelled(quint16 v, int black, int white, int bits)
{
    const float scale = float((1 << bits) - 1) / float(white - black);
    return quint16(std::lrint(std::min(std::max((float(v) - float(black)) * scale, 0.0f), 65535.0f)));
}

} // namespace

TEST(Histogram, BlackAndWhitePointsFromTheLuminanceBins)
{
    struct Case
    {
        int bits;
        float low, high;
        int black, white;
    };
    for (const Case& c : {Case{16, 0.2f, 0.2f, 512, 65279}, Case{16, 0, 0, 0, 65535},
                          Case{16, 50, 50, 0, 65535}, // never exceeded
                          Case{14, 0.2f, 0.2f, 128, 16319}, Case{14, 0, 0, 0, 16383}}) {
        const HistogramAssetData data = partData(c.bits);
        EXPECT_EQ(data.calculatedInLow(c.low), c.black) << c.bits << " " << c.low;
        EXPECT_EQ(data.calculatedInHigh(c.high), c.white) << c.bits << " " << c.high;
    }
}

TEST(Histogram, LevelsMapBlackAndWhiteToTheEnds)
{
    struct Case
    {
        quint16 in, out;
    };
    auto image = image16(16, 2, 2);
    const Case cases[] = {{512, 0}, {65279, 65535}, {1000, 494}, {0, 0}, {65535, 65535}, {33000, 32873}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            autoLevelAt(*image, k, i, 0) = cases[i].in;
    autoLevelAt(*image, 0, -2, -2) = 1000; // the buffer's first sample is mapped too
    HistogramAssetData::applyData(image.get(), QSize(20, 6), 512, 65279, 16);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(autoLevelAt(*image, k, i, 0), cases[i].out) << cases[i].in;
    EXPECT_EQ(autoLevelAt(*image, 0, -2, -2), 494);

    // Levels that would divide by zero or invert leave the tile unchanged.
    for (int white : {512, 100}) {
        HistogramAssetData::applyData(image.get(), QSize(20, 6), 512, white, 16);
        HistogramAssetData::applyDataSIMD(image.get(), QSize(20, 6), 512, white, 16);
        EXPECT_EQ(autoLevelAt(*image, 0, 2, 0), 494) << white;
    }
}

TEST(Histogram, VectorLevelsEqualTheScalarOnes)
{
    std::mt19937 random(4711);
    for (int round = 0; round < 8; ++round) {
        const int w = 5 + int(random() % 40), h = 1 + int(random() % 5), p = int(random() % 4);
        const int bits = random() % 2 ? 16 : 14;
        const int black = int(random() % 20000), white = black + 1 + int(random() % 60000);
        auto a = image16(w, h, p), b = image16(w, h, p);
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < h + p; ++y)
                for (int x = -p; x < w + p; ++x)
                    autoLevelAt(*a, k, x, y) = autoLevelAt(*b, k, x, y) = quint16(random());
        const QSize size(w + 2 * p - int(random() % 3), h + 2 * p);
        HistogramAssetData::applyData(a.get(), size, black, white, bits);
        HistogramAssetData::applyDataSIMD(b.get(), size, black, white, bits);
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < h + p; ++y)
                for (int x = -p; x < w + p; ++x)
                    ASSERT_EQ(autoLevelAt(*a, k, x, y), autoLevelAt(*b, k, x, y)) << round << " at " << x << "," << y;
    }
}

TEST(Histogram, TabulatesClampedChannelsAndWeightedLuminance)
{
    auto image = image16(3, 1, 1);
    const quint16 pixels[3][3] = {{100, 200, 16388}, {16383, 0, 40}, {7, 9000, 3}};
    for (int x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k)
            autoLevelAt(*image, k, x, 0) = pixels[x][k];

    // Linear at depth 14: a channel above 16383 is clamped for the extremes
    // and not counted; luminance is the weighted sum, truncated.
    HistogramAssetData linear;
    linear.linear = true;
    linear.weights[0] = 0.25;
    linear.weights[1] = 0.5;
    linear.weights[2] = 0.25;
    linear.tabulateLinear(image.get(), QSize(0, 0));
    EXPECT_EQ(linear.total, 3u);
    EXPECT_EQ(linear.maximum[2], 16383u);
    EXPECT_EQ(linear.minimum[0], 7u);
    EXPECT_EQ(linear.counts[2][16383 >> 6], 0u);
    EXPECT_EQ(linear.counts[2][40 >> 6], 2u); // 40 and 3 share bin 0
    EXPECT_EQ(linear.peak[2], 2u);
    const int l0 = int(0.25 * 100 + 0.5 * 200 + 0.25 * 16383);
    EXPECT_EQ(linear.counts[3][l0 >> 6], 1u);
    const int l2 = int(0.25 * 7 + 0.5 * 9000 + 0.25 * 3);
    EXPECT_EQ(linear.maximum[3], quint32(std::max(l0, l2)));

    // Not linear at depth 16: channels go through the sRGB encoding first.
    HistogramAssetData encoded;
    encoded.bits = 16;
    encoded.shift = 8;
    encoded.tabulateLinear(image.get(), QSize(1, 1));
    const quint16* table = Darodere::sRgbLut()->encodingTable();
    const int lum = int(0.299 * table[100] + 0.587 * table[200] + 0.114 * table[16388]);
    EXPECT_EQ(encoded.counts[3][lum >> 8], 1u);
    EXPECT_EQ(encoded.counts[0][table[100] >> 8], 1u);
    EXPECT_EQ(encoded.minimum[2], table[16388]);
    EXPECT_EQ(encoded.total, 1u);
}

// Random tiles of odd widths, both modes, three depths, tabulated twice into
// the same data: every count, extreme and peak equals the per-pixel rule.
TEST(Histogram, TabulationEqualsThePerPixelRule)
{
    // Both vector forms where the processor has the wider one.
    struct Restore
    {
        bool saved = HistogramAssetData::s_wideVectors;
        ~Restore() { HistogramAssetData::s_wideVectors = saved; }
    } restore;
    for (bool wide : {false, restore.saved}) {
        HistogramAssetData::s_wideVectors = wide;
        std::mt19937 random(815);
        const quint16* table = Darodere::sRgbLut()->encodingTable();
        for (int round = 0; round < 12; ++round) {
            const int bits = std::array<int, 3>{12, 14, 16}[round % 3];
            const bool linear = round % 2;
            HistogramAssetData data;
            data.bits = bits;
            data.shift = bits - 8;
            data.linear = linear;
            quint32 counts[4][256] = {};
            quint32 low[4] = {0x10000, 0x10000, 0x10000, 0x10000}, high[4] = {};
            quint32 total = 0;
            const quint32 max = (1u << bits) - 1;
            const int s = 16 - bits;
            for (int pass = 0; pass < 2; ++pass) {
                const int w = 1 + int(random() % 45), h = 1 + int(random() % 4);
                auto image = image16(w, h, 2);
                for (int k = 0; k < 3; ++k)
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            // Mostly in range, some above it, the ends included.
                            autoLevelAt(*image, k, x, y) = quint16(random() % 5 == 0 ? random() : random() % (max + 1));
                autoLevelAt(*image, 0, 0, 0) = 65535;
                autoLevelAt(*image, 1, w - 1, h - 1) = 0;
                data.tabulateLinear(image.get(), QSize(w, h));
                total += quint32(w * h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        quint32 c[3], v[4];
                        bool counted[4] = {true, true, true, true};
                        for (int k = 0; k < 3; ++k) {
                            c[k] = autoLevelAt(*image, k, x, y);
                            counted[k] = c[k] <= max;
                        }
                        if (linear) {
                            for (int k = 0; k < 3; ++k)
                                v[k] = std::min(c[k], max);
                            const qint64 l = qint64(data.weights[0] * v[0] + data.weights[1] * v[1] + data.weights[2] * v[2]);
                            counted[3] = l <= qint64(max);
                            v[3] = quint32(std::clamp<qint64>(l, 0, max));
                        } else {
                            quint32 e[3];
                            for (int k = 0; k < 3; ++k)
                                e[k] = table[std::min(c[k] << s, 65535u)];
                            v[3] = quint32(0.299 * e[0] + 0.587 * e[1] + 0.114 * e[2]) >> s;
                            for (int k = 0; k < 3; ++k)
                                v[k] = e[k] >> s;
                        }
                        for (int k = 0; k < 4; ++k) {
                            low[k] = std::min(low[k], v[k]);
                            high[k] = std::max(high[k], v[k]);
                            if (counted[k])
                                ++counts[k][std::min(v[k] >> (bits - 8), 255u)];
                        }
                    }
            }
            EXPECT_EQ(data.total, total) << wide << " round " << round;
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(data.minimum[k], low[k]) << wide << " round " << round << " plane " << k;
                EXPECT_EQ(data.maximum[k], high[k]) << wide << " round " << round << " plane " << k;
                EXPECT_EQ(data.peak[k], *std::max_element(counts[k], counts[k] + 256)) << wide << " round " << round << " plane " << k;
                for (int b = 0; b < 256; ++b)
                    ASSERT_EQ(data.counts[k][b], counts[k][b]) << wide << " round " << round << " plane " << k << " bin " << b;
            }
        }
    }
}

namespace {

// Grey tiles whose bin cycles through 10 ... 200 along the image, pad
// included: every bin holds the same count when the area is a multiple of 191.
quint16 grey(int x, int y, int w)
{
    return quint16((((x + y * w) % 191 + 191) % 191 + 10) * 256 + 128);
}

class GreySource : public PipeFilter
{
public:
    QString name() override { return QStringLiteral("Grey"); }
    bool needsToRun(ProcessingSettings const&, PipeSettings const&) override { return true; }
    bool isPixelSource(ProcessingSettings const&, PipeSettings const&) override { return true; }
    QSize size(ProcessingSettings const&, PipeSettings const& pipe, QSize) override
    {
        return QSize(full.width() >> pipe.mip, full.height() >> pipe.mip);
    }
    void run(ProcessingSettings const&, PipeSettings const& pipe, StackTile& tile) override
    {
        if (fails)
            THROW_BERROR(QStringLiteral("no pixels"), BError::eGeneric);
        const int w = pipe.tileSize.width(), h = pipe.tileSize.height(), p = pipe.pad;
        const int width = full.width() >> pipe.mip;
        auto* image = new BImage(1, w, h, 3, 2, true, p);
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < h + p; ++y)
                for (int x = -p; x < w + p; ++x)
                    autoLevelAt(*image, k, x, y) = grey(tile.x() + x, tile.y() + y, width);
        delete tile.image();
        tile.setImage(image, true);
    }
    QSize full;
    bool fails = false;
};

class LevelsVersion : public filtertest::RawVersion
{
public:
    BaseAssetPtr tileStack(int mip, bool) override { return mip == 4 ? stack : BaseAssetPtr(); }
    BaseAssetPtr autoLevelHistogram() override { return histogram; }
    BaseAssetPtr cameraReader() const override { return reader; }
    BaseAssetPtr stack;
    BaseAssetPtr reader;
    BaseAssetPtr histogram;
};

} // namespace

TEST(AutoLevel, StretchesTilesBetweenTheImagesClipPoints)
{
    MemoryManager::instance();
    GreySource source;
    source.full = QSize(191 * 16, 16 * 16);
    AutoLevelFilter autoLevel;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&autoLevel, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    auto& version = *new LevelsVersion; // outlives stacks kept by the allocator
    struct Case
    {
        bool on;
        double shadow, highlight;
        int black, white;
    };
    for (const Case& c : {Case{true, 0.2, 0.2, 2560, 51455}, Case{true, 0, 0, 0, 65535}, Case{false, 0.2, 0.2, 0, 0}}) {
        version.configure = [&c](Settings& s) {
            OptionList* options = s.layerByID(0)->options;
            options->setBool(FactoryOption::autolevel, 0, c.on, false);
            options->setDouble(FactoryOption::shadowval, 0, c.shadow, false);
            options->setDouble(FactoryOption::highlightval, 0, c.highlight, false);
        };
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 4, true));
        version.stack = stack;
        AssetPtr<HistogramAsset> histogram(new HistogramAsset(&version, 0, -1));
        version.histogram = histogram;
        EXPECT_EQ(histogram->mip(), 4);
        EXPECT_EQ(histogram->rect(), QRect(0, 0, 191, 16));
        AssetPtr<StackTile> tile = stack->tileAt(0, 0);
        filtertest::renderTiles({tile});
        ASSERT_EQ(tile->status(), 0);
        BImage* image = tile->image();
        const int p = stack->pipeSettings().pad;
        if (c.on) {
            ASSERT_TRUE(histogram->valid());
            EXPECT_EQ(histogram->data.total, 191u * 16u);
            EXPECT_EQ(histogram->data.calculatedInLow(float(c.shadow)), c.black);
            EXPECT_EQ(histogram->data.calculatedInHigh(float(c.highlight)), c.white);
        }
        // The active area and its pad, as far as the buffer reaches.
        for (int k = 0; k < 3; ++k)
            for (int y = -p; y < 16 + p; ++y)
                for (int x = -p; x < 191 + p; ++x) {
                    const quint16 in = grey(x, y, 191);
                    const quint16 want = c.on ? levelled(in, c.black, c.white, 16) : in;
                    ASSERT_EQ(filtertest::sample(image, k, x, y), want) << c.shadow << " at " << x << "," << y;
                }
        version.histogram = BaseAssetPtr();
        version.stack = BaseAssetPtr();
    }
}

TEST(Histogram, RawStepsUseTheCameraProfilesLuminanceAndPassFailures)
{
    filtertest::ColorEnvironment env;
    const cmsCIExyYTRIPLE primaries = {{0.68, 0.31, 1.0}, {0.24, 0.70, 1.0}, {0.14, 0.05, 1.0}};
    const QString path = env.path(QStringLiteral("camera.icc"));
    ASSERT_TRUE(filtertest::writeMatrixProfile(path, 1.0, primaries));
    // The oracle: the profile's own colorant Y values.
    double wantWeights[3];
    {
        cmsHPROFILE profile = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
        ASSERT_NE(profile, nullptr);
        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
        for (int k = 0; k < 3; ++k)
            wantWeights[k] = static_cast<cmsCIEXYZ*>(cmsReadTag(profile, tags[k]))->Y;
        cmsCloseProfile(profile);
    }
    MemoryManager::instance();
    filtertest::FakeReader reader;
    reader.cameraProfile = BString(path);
    GreySource source;
    source.full = QSize(191 * 16, 16 * 16);
    PassThroughFilter raw(QStringLiteral("CameraRgbToWorkingspace_Raw"));
    AutoLevelFilter autoLevel;
    ImagePipeline pipeline;
    pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&raw, ImagePipeline::eEnd, QString());
    pipeline.addFilter(&autoLevel, ImagePipeline::eEnd, QString());
    pipeline.numberSteps();
    auto& version = *new LevelsVersion;
    version.reader = BaseAssetPtr(new filtertest::ReaderAsset(&reader));
    for (bool fails : {false, true}) {
        source.fails = fails;
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 4, true));
        version.stack = stack;
        AssetPtr<HistogramAsset> histogram(new HistogramAsset(&version, 0, 4));
        TMRequestor requestor;
        requestor.setBasePriority(BackgroundRequestor::kBasePriority);
        requestor.addTask(histogram.get(), 0);
        int error = 0;
        {
            AutoUser user;
            error = histogram->waitBlock(user);
        }
        requestor.removeTask(histogram.get(), true);
        if (fails) {
            EXPECT_NE(error, 0);
            EXPECT_FALSE(histogram->valid());
        } else {
            ASSERT_EQ(error, 0);
            EXPECT_EQ(histogram->data.bits, 14);
            EXPECT_TRUE(histogram->data.linear);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(histogram->data.weights[k], wantWeights[k], 1e-4) << k;
            EXPECT_EQ(histogram->data.total, 191u * 16u);
            // Grey values above 16383 are not counted in the colour bins.
            quint32 counted = 0;
            for (quint32 bin : histogram->data.counts[0])
                counted += bin;
            quint32 want = 0;
            for (int b = 0; b < 191; ++b)
                want += (b + 10) * 256 + 128 <= 16383 ? 16 : 0; // 16 pixels per grey value
            EXPECT_EQ(counted, want);
        }
        version.stack = BaseAssetPtr();
    }
}
