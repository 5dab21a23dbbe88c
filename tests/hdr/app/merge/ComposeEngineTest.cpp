// The compose engine on brackets made from a known radiance map with the
// shipped sRGB substitute curve, its refusals, progress and cancellation, and
// the curve folder lookup.
#include "../HDRAppTestSupport.h"

#include "app/options/ComposeOptions.h"
#include "app/base/HDRException.h"
#include "app/merge/ImageComposeEngine.h"
#include "app/adjust/ImageOptimizeEngine.h"
#include "core/state/Globals.h"
#include "primitives/RowThreads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace hdrtest;

namespace {

// The worst median of radiance / true radiance over the half-decade bands
// that some exposure shows unclipped (noise-free level 16 ... 250) throughout,
// after one global scale; darker bands rest on a few codes.
double worstBand(ComposeEngineScene const& scene, HDREngine::ComposeData<float> const& radiance, std::vector<double> const& times)
{
    std::map<int, std::vector<double>> bands;
    std::set<int> partial;  // bands that no exposure shows wholly unclipped
    std::vector<double> all;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x)
            for (int c = 0; c < 3; ++c) {
                bool seen = false;
                for (double t : times) {
                    const double level = 256.0 * srgbEncode(std::min(1.0, scene.at(x, y, c) * t)) - 0.5;
                    seen = seen || (level >= 16 && level <= 250);
                }
                const int band = int(std::floor(2 * std::log10(scene.at(x, y, c))));
                if (!seen) {
                    partial.insert(band);
                    continue;
                }
                const double ratio = radiance.data()[y * radiance.stride() + x * 3 + c] / scene.at(x, y, c);
                bands[band].push_back(ratio);
                all.push_back(ratio);
            }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double scale = median(all);
    double worst = 0;
    for (auto& band : bands)
        if (!partial.count(band.first))
            worst = std::max(worst, std::abs(median(band.second) / scale - 1.0));
    return worst;
}

class ComposeEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES)); }
};

std::vector<float> radianceOf(ComposedDataSet const& set)
{
    auto const* r = set.data()->m_radiance;
    return std::vector<float>(r->data(), r->data() + r->size());
}

} // namespace

TEST_F(ComposeEngineTest, BracketsComposeToTheRadianceMap)
{
    struct Case
    {
        char const* name;
        std::vector<double> evs;
        bool sixteen;
        bool times;
    } cases[] = {{"3 x 8 bit", {-2, 0, 2}, false, true},
                 {"5 x 8 bit", {-4, -2, 0, 2, 4}, false, true},
                 {"3 x 16 bit", {-2, 0, 2}, true, true},
                 {"5 x 16 bit", {-4, -2, 0, 2, 4}, true, true},
                 {"3 x 8 bit without times", {-2, 0, 2}, false, false},
                 {"3 x 16 bit without times", {-2, 0, 2}, true, false}};
    const ComposeEngineScene scene;
    for (auto const& c : cases) {
        std::vector<double> times;
        const QList<HDRImage> images = composeEngineBracket(scene, c.evs, c.sixteen, c.times, &times);
        ComposeOptions options;
        options.setFStop(2);
        ImageComposeEngine engine;
        const ComposedDataSet set = engine.compose(images, options);
        ASSERT_TRUE(set.isValid()) << c.name;
        ASSERT_EQ(set.data()->m_radiance->width(), scene.width);
        ASSERT_EQ(set.data()->m_base->colorCount(), 1);
        const double worst = worstBand(scene, *set.data()->m_radiance, times);
        EXPECT_LT(worst, 0.05) << c.name;
        std::printf("[ worst band ] %s: %.4f\n", c.name, worst);
        EXPECT_GT(set.data()->m_radiance->m_mean, 0);
    }
}

TEST_F(ComposeEngineTest, MadeUpTimes)
{
    const ComposeEngineScene scene(60, 20);
    ImageComposeEngine engine;
    auto withTimes = [&](std::vector<double> const& t, double iso3 = 100) {
        QList<HDRImage> images = composeEngineBracket(scene, {-2, 0, 2}, false, false);
        for (int i = 0; i < 3; ++i) {
            images[i].sharedAttributes()->m_exif.m_exposureTime = t[size_t(i)];
            images[i].sharedAttributes()->m_exif.m_translatedExposureTime = t[size_t(i)] == 0 ? 0 : t[size_t(i)] * 3;
        }
        images[2].sharedAttributes()->m_exif.m_isoSpeed = int(iso3);
        return images;
    };
    ComposeOptions two;
    two.setFStop(2);
    const auto expected = radianceOf(engine.compose(withTimes({0.0000625, 0.00025, 0.001}), two));
    EXPECT_EQ(radianceOf(engine.compose(withTimes({0, 0, 0}), two)), expected);
    // One unknown time makes up all of them.
    EXPECT_EQ(radianceOf(engine.compose(withTimes({0.5, 0, 3}), two)), expected);
    // Out-of-range steps count as 1 EV.
    const auto oneEv = radianceOf(engine.compose(withTimes({0.00025, 0.0005, 0.001}), two));
    for (float step : {0.05f, 12.0f}) {
        ComposeOptions options;
        options.setFStop(step);
        EXPECT_EQ(radianceOf(engine.compose(withTimes({0, 0, 0}), options)), oneEv) << step;
    }
    // Mixed ISO: the translated times (here three times the shutter times) count.
    const auto translated = radianceOf(engine.compose(withTimes({0.0000625 * 3, 0.00025 * 3, 0.001 * 3}), two));
    EXPECT_EQ(radianceOf(engine.compose(withTimes({0.0000625, 0.00025, 0.001}, 200), two)), translated);
}

TEST_F(ComposeEngineTest, SizesProgressAndFailures)
{
    const ComposeEngineScene scene(120, 40);
    const QList<HDRImage> images = composeEngineBracket(scene, {-2, 0, 2}, false, true);
    ImageComposeEngine engine;
    ComposeOptions reduced;
    reduced.setComposeRect(QRect(QPoint(0, 0), QPoint(20, 59)));  // 60 x 21
    ComposedDataSet set = engine.compose(images, reduced);
    EXPECT_EQ(set.data()->m_radiance->width(), 60);
    EXPECT_EQ(set.data()->m_radiance->height(), 21);
    ComposeOptions huge;
    huge.setComposeRect(QRect(QPoint(0, 0), QPoint(2999, 4000)));  // 4001 wide
    set = engine.compose(images, huge);
    EXPECT_EQ(set.data()->m_radiance->width(), 120);
    // Masks (all untouched) merge at full size.
    QList<ImageMasks> masks;
    for (int i = 0; i < 3; ++i) {
        ImageMasks mask(new ImageMasksData);
        mask->m_addSection.create(120, 40, 1, true);
        mask->m_removeSection.create(120, 40, 1, true);
        masks.append(mask);
    }
    set = engine.compose(images, masks, reduced);
    EXPECT_EQ(set.data()->m_radiance->width(), 120);
    EXPECT_EQ(set.data()->m_base->height(), 40);

    RecordingDelegate delegate;
    engine.compose(images, ComposeOptions(), &delegate);
    QList<int> values;
    for (auto const& call : delegate.calls)
        values.append(call.value);
    EXPECT_EQ(delegate.kinds(), QStringLiteral("PPPPPF"));
    EXPECT_EQ(values, (QList<int>{0, 34, 57, 99, 100, 100}));

    struct CancelAt : RecordingDelegate
    {
        void reportProgressAsync(int v, ProgressRange const& r, QString const& t) override
        {
            RecordingDelegate::reportProgressAsync(v, r, t);
            cancelled = v >= 34;
        }
    } cancelling;
    EXPECT_THROW(engine.compose(images, ComposeOptions(), &cancelling), CancellationException);

    // Refusals before any work.
    HDRImage other(60, 40, Format8Bit);
    HDRImage deeper(120, 40, Format16Bit);
    QList<ImageMasks> wrongSize = masks;
    ImageMasks small(new ImageMasksData);
    small->m_addSection.create(60, 40, 1, true);
    small->m_removeSection.create(60, 40, 1, true);
    wrongSize[1] = small;
    struct
    {
        QList<HDRImage> images;
        QList<ImageMasks> masks;
        QString message;
    } refusals[] = {
        {{}, {}, QStringLiteral("null compose images")},
        {{images[0], other}, {}, QStringLiteral("argument constrait failed")},
        {{images[0], deeper}, {}, QStringLiteral("argument constrait failed")},
        {images, masks.mid(0, 2), QStringLiteral("masks and image count not matched")},
        {images, wrongSize, QStringLiteral("masks and image size not matched")},
    };
    for (auto const& r : refusals)
        EXPECT_EQ(failureOf([&] { engine.compose(r.images, r.masks, ComposeOptions()); }), r.message);

    // A uniform surface has no base layer range to filter.
    QList<HDRImage> flat;
    for (int i = 0; i < 3; ++i) {
        HDRImage image(40, 20, Format8Bit);
        for (int y = 0; y < 20; ++y)
            std::fill(image.scanLine(y), image.scanLine(y) + 120, static_cast<unsigned char>(60 + 40 * i));
        image.sharedAttributes()->m_exif.m_exposureTime = 0.1 * (i + 1);
        flat.append(image);
    }
    EXPECT_EQ(failureOf([&] { engine.compose(flat, ComposeOptions()); }), QStringLiteral("Unknow exception"));
}

TEST_F(ComposeEngineTest, GhostMaskRemovesAMovedSquare)
{
    const ComposeEngineScene scene(480, 160);
    std::vector<double> times;
    const QList<HDRImage> clean = composeEngineBracket(scene, {-2, 0, 2}, false, true, &times);
    QList<HDRImage> ghosted;
    for (auto const& image : clean) {
        ghosted.append(image.clone());
        for (int y = 0; y < 160; ++y)
            std::copy(image.constScanLine(y), image.constScanLine(y) + 480 * 3, ghosted.back().scanLine(y));
    }
    for (int y = 60; y < 80; ++y)
        std::fill(ghosted[1].scanLine(y) + 385 * 3, ghosted[1].scanLine(y) + 405 * 3, static_cast<unsigned char>(230));
    QList<ImageMasks> masks;
    for (int i = 0; i < 3; ++i) {
        ImageMasks mask(new ImageMasksData);
        mask->m_addSection.create(480, 160, 1, true);
        mask->m_removeSection.create(480, 160, 1, true);
        if (i == 1)
            for (int y = 60; y < 80; ++y)
                std::fill(mask->m_removeSection.data() + y * mask->m_removeSection.stride() + 385,
                          mask->m_removeSection.data() + y * mask->m_removeSection.stride() + 405,
                          static_cast<unsigned char>(255));
        masks.append(mask);
    }
    ImageComposeEngine engine;
    const auto reference = radianceOf(engine.compose(clean, ComposeOptions()));
    const auto ghost = radianceOf(engine.compose(ghosted, ComposeOptions()));
    const auto mended = radianceOf(engine.compose(ghosted, masks, ComposeOptions()));
    double ghostError = 0, mendedError = 0;
    for (int y = 60; y < 80; ++y)
        for (int x = 385 * 3; x < 405 * 3; ++x) {
            const size_t i = size_t(y * 480 * 3 + x);
            ghostError = std::max(ghostError, std::abs(double(ghost[i]) / reference[i] - 1));
            mendedError = std::max(mendedError, std::abs(double(mended[i]) / reference[i] - 1));
        }
    EXPECT_GT(ghostError, 0.5);
    EXPECT_LT(mendedError, 0.10);
}

TEST_F(ComposeEngineTest, CurveFolderLookupStaysInsideTheFolder)
{
    QTemporaryDir support;
    ASSERT_TRUE(support.isValid());
    QDir(support.path()).mkpath(QStringLiteral("CameraCurve"));
    const QString folder = support.path() + QStringLiteral("/CameraCurve");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZANDREL_TEST_RESOURCES "/CameraCurve/Canon.CCF"), folder + "/Canon.CCF"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZANDREL_TEST_RESOURCES "/CameraCurve/Canon.CCF"), folder + "/Nikon.ccf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZANDREL_TEST_RESOURCES "/CameraCurve/Canon.CCF"), support.path() + "/Out.CCF"));
    ASSERT_TRUE(QFile::link(support.path() + "/Out.CCF", folder + "/Link.CCF"));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/Pipe.CCF").constData(), 0600), 0);
    Globals::setSourceSupportFolder(support.path());
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString fallback = ComposeOptions::defaultCCFFile();
    struct
    {
        QString name;
        QString stored;
    } cases[] = {
        {QStringLiteral("Canon"), canonicalFolder + "/Canon.CCF"},
        {QStringLiteral("Nikon.ccf"), canonicalFolder + "/Nikon.ccf"},
        {folder + "/Canon.CCF", canonicalFolder + "/Canon.CCF"},
        {QStringLiteral("Missing"), fallback},
        {QStringLiteral("../Out"), fallback},
        {QStringLiteral("../Out.CCF"), fallback},
        {support.path() + "/Out.CCF", fallback},
        {QStringLiteral("Link"), fallback},
        {QStringLiteral("Pipe"), fallback},
        {QStringLiteral(".."), fallback},
    };
    for (auto const& c : cases) {
        ComposeOptions options;
        options.setCCFFile(c.name);
        EXPECT_EQ(options.getCCFFile(), c.stored) << c.name.toStdString();
    }
    ComposeOptions options;
    EXPECT_EQ(failureOf([&] { options.setCCFFile(QString(260, QLatin1Char('a'))); }), QStringLiteral("CCF too long"));
    EXPECT_EQ(options.getCCFFile(), fallback);  // nothing stored
    Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
}

TEST_F(ComposeEngineTest, TimesScaledByTenThousandGiveTheSamePicture)
{
    const ComposeEngineScene scene(160, 60);
    const QList<HDRImage> images = composeEngineBracket(scene, {-2, 0, 2}, false, true);
    QList<HDRImage> scaled;
    for (HDRImage const& image : images) {
        HDRImage copy(scene.width, scene.height, Format8Bit);  // its own record
        for (int y = 0; y < scene.height; ++y)
            std::copy(image.constScanLine(y), image.constScanLine(y) + scene.width * 3, copy.scanLine(y));
        copy.sharedAttributes()->m_exif.m_exposureTime = image.shutterSpeedEx() * 1e4;
        scaled.append(copy);
    }
    ImageComposeEngine composer;
    const ComposedDataSet plain = composer.compose(images, ComposeOptions());
    const ComposedDataSet dim = composer.compose(scaled, ComposeOptions());
    // Every base value of the dim map is negative (its maximum must not
    // read 0).
    float hi = 0, lo = 0;
    ASSERT_TRUE(HDREngine::ImageUtils::getMaxMin(hi, lo, dim.data()->m_base, false));
    EXPECT_LT(hi, 0);
    for (int i = 0; i < plain.data()->m_radiance->size(); i += 37)
        ASSERT_NEAR(dim.data()->m_radiance->data()[i] / plain.data()->m_radiance->data()[i], 1e-4, 1e-8);
    ImageOptimizeEngine optimizer;
    for (int mode : {0, 1}) {
        OptimizationOptions options;
        options.setMode(OptimizationMode(mode));
        const HDRImage a = optimizer.optimize(plain, QSize(scene.width, scene.height), options);
        const HDRImage b = optimizer.optimize(dim, QSize(scene.width, scene.height), options);
        int worst = 0, beyondOne = 0;
        for (int y = 0; y < scene.height; ++y)
            for (int x = 0; x < scene.width * 3; ++x) {
                const int d = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
                worst = std::max(worst, d);
                beyondOne += d > 1;
            }
        // Rounding moves a mapped value by at most one code; in mode 1 the
        // equalisation's slope can widen that for a few pixels.
        EXPECT_LE(worst, mode == 0 ? 1 : 3) << mode;
        EXPECT_LE(beyondOne, scene.width * scene.height * 3 / 100) << mode;
        std::printf("[ invariance ] mode %d: worst %d, beyond one code %d\n", mode, worst, beyondOne);
    }
}

TEST_F(ComposeEngineTest, LowContrastBracketComposes)
{
    // A base layer range below the filter's 0.4 (codes 100 ... 129 of one
    // exposure) still filters, with two levels.
    QList<HDRImage> images;
    HDRImage image(120, 40, Format8Bit);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            for (int c = 0; c < 3; ++c)
                image.scanLine(y)[3 * x + c] = static_cast<unsigned char>(100 + x / 4);
    image.sharedAttributes()->m_exif.m_exposureTime = 0.01;
    images.append(image);
    ImageComposeEngine engine;
    const ComposedDataSet set = engine.compose(images, ComposeOptions());
    EXPECT_TRUE(set.isValid());
}

TEST_F(ComposeEngineTest, ComposesAndOptimizesRunSideBySide)
{
    const ComposeEngineScene scene(150, 50);
    const QList<HDRImage> eight = composeEngineBracket(scene, {-2, 0, 2}, false, true);
    const QList<HDRImage> sixteen = composeEngineBracket(scene, {-2, 0, 2}, true, true);
    ImageComposeEngine composer;
    ImageOptimizeEngine optimizer;
    auto run = [&](QList<HDRImage> const& images, int mode) {
        const ComposedDataSet set = composer.compose(images, ComposeOptions());
        OptimizationOptions options;
        options.setMode(OptimizationMode(mode));
        const HDRImage picture = optimizer.optimize(set, QSize(scene.width, scene.height), options);
        std::vector<unsigned char> bytes;
        for (int y = 0; y < scene.height; ++y)
            bytes.insert(bytes.end(), picture.constScanLine(y), picture.constScanLine(y) + scene.width * 3);
        return bytes;
    };
    const auto alone8 = run(eight, 0);
    const auto alone16 = run(sixteen, 1);
    std::vector<unsigned char> together8, together16;
    std::thread a([&] { together8 = run(eight, 0); });
    std::thread b([&] { together16 = run(sixteen, 1); });
    a.join();
    b.join();
    EXPECT_EQ(together8, alone8);
    EXPECT_EQ(together16, alone16);
}

// The engines' row loops give the same bits on any number of threads:
// composes with and without masks, both tone-mapping modes, 8 and 16 bits,
// and the preview.
TEST_F(ComposeEngineTest, RowThreadCountChangesNoBit)
{
    const ComposeEngineScene scene(240, 90);
    const QList<HDRImage> eight = composeEngineBracket(scene, {-2, 0, 2}, false, true);
    const QList<HDRImage> sixteen = composeEngineBracket(scene, {-4, -2, 0, 2, 4}, true, false);
    QList<ImageMasks> masks;
    for (int i = 0; i < 3; ++i) {
        ImageMasks mask(new ImageMasksData);
        mask->m_addSection.create(scene.width, scene.height, 1, true);
        mask->m_removeSection.create(scene.width, scene.height, 1, true);
        for (int y = 20 + 10 * i; y < 70; ++y)
            std::fill_n(mask->m_removeSection.data() + y * mask->m_removeSection.stride() + 100, 40,
                        static_cast<unsigned char>(90 * i));
        masks.append(mask);
    }
    auto bytesOf = [](auto const* data) {
        auto const* first = reinterpret_cast<unsigned char const*>(data->data());
        return std::vector<unsigned char>(first, first + data->height() * data->stride());
    };
    auto pictureBytes = [&](HDRImage const& picture) {
        std::vector<unsigned char> bytes;
        for (int y = 0; y < picture.height(); ++y)
            bytes.insert(bytes.end(), picture.constScanLine(y), picture.constScanLine(y) + picture.width() * HDRImage::bytesPerPixel(picture.format()));
        return bytes;
    };
    auto everything = [&] {
        ImageComposeEngine composer;
        ImageOptimizeEngine optimizer;
        std::vector<std::vector<unsigned char>> results;
        const ComposedDataSet plain = composer.compose(eight, ComposeOptions());
        const ComposedDataSet masked = composer.compose(eight, masks, ComposeOptions());
        const ComposedDataSet deep = composer.compose(sixteen, ComposeOptions());
        for (ComposedDataSet const* set : {&plain, &masked, &deep}) {
            results.push_back(bytesOf(set->data()->m_radiance));
            results.push_back(bytesOf(set->data()->m_base));
            const float mean = set->data()->m_radiance->m_mean;
            results.emplace_back(reinterpret_cast<unsigned char const*>(&mean),
                                 reinterpret_cast<unsigned char const*>(&mean + 1));
        }
        const QSize size(scene.width, scene.height);
        for (int mode : {0, 1}) {
            OptimizationOptions options;
            options.setMode(OptimizationMode(mode));
            results.push_back(pictureBytes(optimizer.optimize(plain, size, options)));
            results.push_back(pictureBytes(optimizer.optimize(deep, size, options, nullptr, true)));
        }
        results.push_back(pictureBytes(optimizer.render(masked, size)));
        return results;
    };
    Primitives::setRowThreadCount(1);
    const auto serial = everything();
    for (int threads : {4, 7}) {
        Primitives::setRowThreadCount(threads);
        const auto parallel = everything();
        ASSERT_EQ(parallel.size(), serial.size());
        for (size_t i = 0; i < serial.size(); ++i)
            EXPECT_TRUE(parallel[i] == serial[i]) << "result " << i << " on " << threads << " threads";
    }
    Primitives::setRowThreadCount(0);
}
