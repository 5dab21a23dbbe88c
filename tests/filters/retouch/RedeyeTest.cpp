// Red-eye removal: spot lists, the per-pixel correction, the disc limit of
// the mask, and whole renders of a red pupil on skin over a tile stack.
#include "RawPipeSupport.h"
#include "RegionTestSupport.h"
#include "TaskTestSupport.h"

#include "color/ColorMath.h"
#include "core/base/BError.h"
#include "primitives/CMask08.h"
#include "filters/geometry/CropMirrorFilters.h"
#include "filters/retouch/RedeyeFilter.h"
#include "image/TileSize.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "pipe/engine/PipeSourceFilters.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/threads/TMRequestor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct SpotLists
{
    SpotLists(QString track = QString(), QString stra = QString(), QString crop = QString(), bool enable = true,
              bool setEnable = true)
        : track(track), stra(stra), crop(crop), enable(enable), setEnable(setEnable)
    {
    }
    QString track, stra, crop;
    bool enable;
    bool setEnable;
};

void setLists(Settings& s, const SpotLists& lists)
{
    OptionList* options = s.layerByID(0)->options;
    if (lists.setEnable)
        options->setBool(FactoryOption::redeyeEnable, 0, lists.enable, false);
    options->setString(FactoryOption::redeyeTrack, 0, lists.track, false);
    options->setString(FactoryOption::redeyeTrackStra, 0, lists.stra, false);
    options->setString(FactoryOption::redeyeTrackCrop, 0, lists.crop, false);
}

// A red pupil of radius 9 at `centre` on skin, as display values.
struct RedeyeScene
{
    QPoint centre{256, 256};
    bool inPupil(int x, int y) const { return std::hypot(x - centre.x(), y - centre.y()) <= 9.0; }
    quint16 value(int k, int x, int y) const
    {
        static const quint16 pupil[3] = {52000, 6000, 7000};
        static const quint16 skin[3] = {56000, 42000, 36000};
        // A faint ramp so the skin is not one colour.
        return inPupil(x, y) ? pupil[k] : quint16(skin[k] + (x + 2 * y) % 200);
    }
};

// The scene, or an image that replaces it (planes of rows, edges repeated).
struct SceneInput
{
    quint16 operator()(int k, int x, int y) const
    {
        if (image.empty())
            return scene.value(k, x, y);
        const int cx = std::clamp(x, 0, 599), cy = std::clamp(y, 0, 399);
        return image[(size_t(k) * 400 + size_t(cy)) * 600 + size_t(cx)];
    }
    RedeyeScene scene;
    std::vector<quint16> image;
};

struct RedeyePipe
{
    explicit RedeyePipe(bool withCrop = false)
    {
        MemoryManager::instance();
        source.full = QSize(600, 400);
        source.value = [this](int k, int x, int y) { return input(k, x, y); };
        pipeline.addFilter(&source, ImagePipeline::eEnd, QString());
        if (withCrop)
            pipeline.addFilter(&crop, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&buffer, ImagePipeline::eEnd, QString());
        pipeline.addFilter(&redeye, ImagePipeline::eEnd, QString());
        pipeline.numberSteps();
    }

    AssetPtr<TileStack> newStack(const std::function<void(Settings&)>& configure, int tile = 256, bool cropped = true)
    {
        version.configure = configure;
        const int oldWidth = TileSize::s_width, oldHeight = TileSize::s_height;
        TileSize::s_width = TileSize::s_height = tile;
        AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, &version, 0, cropped));
        TileSize::s_width = oldWidth;
        TileSize::s_height = oldHeight;
        return stack;
    }

    // The whole output image, row by row, channel by channel.
    std::vector<quint16> render(const AssetPtr<TileStack>& stack)
    {
        const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()));
        filtertest::renderTiles(tiles);
        const QSize size = stack->size();
        std::vector<quint16> out(size_t(size.width()) * size_t(size.height()) * 3);
        for (const AssetPtr<StackTile>& tile : tiles) {
            EXPECT_EQ(tile->status(), 0);
            if (!tile->image())
                continue;
            const QSize active = tile->activeSize();
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < active.height(); ++y)
                    for (int x = 0; x < active.width(); ++x)
                        out[(size_t(k) * size.height() + size_t(tile->y() + y)) * size.width() + size_t(tile->x() + x)]
                            = filtertest::sample(tile->image(), k, x, y);
        }
        return out;
    }

    SceneInput input;
    filtertest::FunctionSource source;
    CropFilter crop;
    RedeyeBufFilter buffer;
    RedeyeFilter redeye;
    ImagePipeline pipeline;
    // Stacks released to their allocator may outlive the test.
    filtertest::RawVersion& version = *new filtertest::RawVersion;
};

double deltaE(const std::vector<quint16>& a, const std::vector<quint16>& b, size_t plane, size_t i)
{
    double L1, a1, b1, L2, a2, b2;
    RGBDtoLab(a[i] / 65535.0, a[plane + i] / 65535.0, a[2 * plane + i] / 65535.0, L1, a1, b1);
    RGBDtoLab(b[i] / 65535.0, b[plane + i] / 65535.0, b[2 * plane + i] / 65535.0, L2, a2, b2);
    return std::sqrt((L1 - L2) * (L1 - L2) + (a1 - a2) * (a1 - a2) + (b1 - b2) * (b1 - b2));
}

} // namespace

TEST(Redeye, SpotListsAreReadSafely)
{
    const struct
    {
        const char* text;
        std::vector<QRect> rects;
    } cases[] = {
        {"0.01,0.5,0.5", {QRect(1960, 1460, 80, 80)}},
        {"0.01,0.5,0.5;", {QRect(1960, 1460, 80, 80)}},
        {"", {}},
        {"0.01,0.5", {}},
        {"0.01,0.5,0.5,1", {}},
        {"nan,0.5,0.5;0.01,inf,0.5;0.01,0.5,x", {}},
        {"1e9,0.5,0.5", {QRect(1500, 1000, 1000, 1000)}}, // radius limited to W / 8
        {"-0.01,0.5,0.5", {QRect(1999, 1499, 2, 2)}},     // and to at least 1
        {"0.01,5,0.5;0.01,0.5,-1", {}},                   // off the image
        {"0.001,0.25,0.75;;0.002,0,0", {QRect(996, 2246, 8, 8), QRect(-8, -8, 16, 16)}},
    };
    for (const auto& c : cases) {
        QList<RedeyeRect> rects;
        RedeyeTrackTrans(QString::fromLatin1(c.text), QSize(4000, 3000)).transToRedeyeRect(rects);
        std::vector<QRect> got;
        for (const RedeyeRect& r : rects)
            got.push_back(r.rect);
        EXPECT_EQ(got, c.rects) << c.text;
    }
    QList<RedeyeRect> one;
    RedeyeTrackTrans(QStringLiteral("0.01,0.5,0.5"), QSize(4000, 3000)).transToRedeyeRect(one);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].x, 2000.0);
    EXPECT_EQ(one[0].y, 1500.0);
    EXPECT_FLOAT_EQ(one[0].radius, 40.0f);
}

TEST(Redeye, StageRunsWhenEnabledWithAToolList)
{
    const struct
    {
        SpotLists lists;
        bool runs;
    } cases[] = {
        {{"0.01,0.5,0.5", "", "", true, true}, true},
        {{"0.01,0.5,0.5", "", "", true, false}, true}, // enabled by default
        {{"0.01,0.5,0.5", "", "", false, true}, false},
        {{"", "0.01,0.5,0.5", "0.01,0.5,0.5", true, true}, false},
    };
    RedeyeFilter stage;
    PipeSettings pipe(0, true, nullptr, nullptr);
    for (const auto& c : cases) {
        filtertest::RawVersion version;
        version.configure = [&](Settings& s) { setLists(s, c.lists); };
        std::unique_ptr<ProcessingSettings> settings(version.processingSettingsAcquire());
        EXPECT_EQ(stage.needsToRun(*settings, pipe), c.runs) << c.lists.track.size();
    }
    ProcessingSettings empty;
    EXPECT_THROW(stage.needsToRun(empty, pipe), BError);
}

TEST(Redeye, PixelCorrection)
{
    const struct
    {
        double r, g, b, weight;
    } cases[] = {{1.0, 0.0, 0.0, 1.0}, {0.5, 0.5, 0.5, 1.0}, {0.8, 0.1, 0.1, 0.0}, {0.7, 0.3, 0.3, 0.5}};
    for (const auto& c : cases) {
        double r = c.r, g = c.g, b = c.b;
        RedeyeRenderer::removeRedEyeColor(r, g, b, c.weight);
        double lr, lg, lb;
        RGBDtoRGBL(c.r, c.g, c.b, lr, lg, lb);
        const double reduced = RGBLGetL(lr, lg, lb) * std::clamp(1.0 - 0.01 * RGBLGetC(lr, lg, lb), 0.0, 1.0);
        const double want[3] = {LtoD((reduced - lr) * c.weight + lr), LtoD((reduced - lg) * c.weight + lg),
                                LtoD((reduced - lb) * c.weight + lb)};
        EXPECT_NEAR(r, want[0], 1e-12);
        EXPECT_NEAR(g, want[1], 1e-12);
        EXPECT_NEAR(b, want[2], 1e-12);
    }
    // Saturated red (chroma above 100) at full weight: black. A grey keeps
    // its lightness, weight 0 keeps the colour.
    double r = 1.0, g = 0.0, b = 0.0;
    RedeyeRenderer::removeRedEyeColor(r, g, b, 1.0);
    EXPECT_NEAR(r + g + b, 0.0, 1e-9);
    r = g = b = 0.5;
    RedeyeRenderer::removeRedEyeColor(r, g, b, 1.0);
    EXPECT_NEAR(r, 0.5, 0.5 / 65535); // within half a 16-bit step
    EXPECT_NEAR(b, 0.5, 0.5 / 65535);
}

TEST(Redeye, MaskLimitedToADisc)
{
    for (bool smooth : {true, false}) {
        CMask08 mask(11, 11, 255, 0, 0);
        RedeyeRenderer::attenuateMask(mask, 4, 5, 5, smooth);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                const double dist = std::hypot(x - 5, y - 5);
                const double t = smooth ? std::clamp((4.0 - dist) / 2.0, 0.0, 1.0) : (dist <= 4.0 ? 1.0 : 0.0);
                EXPECT_EQ(mask(x, y), CastReal64toFF(t)) << x << "," << y;
            }
    }
}

TEST(Redeye, RedPupilDarkensAndSkinStays)
{
    RedeyePipe pipe;
    const RedeyeScene scene;
    // Spots of several sizes at the tile corner; one with a second spot
    // overlapping it.
    auto spot = [](double radius, double x, double y) {
        return QStringLiteral("%1,%2,%3;").arg(radius / 600).arg(x / 600).arg(y / 400);
    };
    std::vector<SpotLists> cases;
    for (double radius : {14.0, 20.0, 24.0})
        cases.push_back(SpotLists{spot(radius, 256, 256)});
    const std::vector<quint16> original = pipe.render(pipe.newStack([](Settings&) {}));
    for (const SpotLists& lists : cases) {
        const std::vector<quint16> result = pipe.render(pipe.newStack([&](Settings& s) { setLists(s, lists); }));
        const size_t plane = 600 * 400;
        double pupilBefore = 0, pupilAfter = 0;
        double worstSkin = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                const size_t i = size_t(y) * 600 + size_t(x);
                const bool nearSpot = std::abs(x - 256) <= 24 && std::abs(y - 256) <= 24;
                if (!nearSpot) {
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(result[k * plane + i], original[k * plane + i]) << x << "," << y;
                    continue;
                }
                if (scene.inPupil(x, y) && std::hypot(x - 256, y - 256) <= 5) {
                    pupilBefore += original[i];
                    pupilAfter += result[i];
                } else if (std::hypot(x - 256, y - 256) >= 13) {
                    worstSkin = std::max(worstSkin, deltaE(original, result, plane, i));
                }
            }
        EXPECT_LT(pupilAfter, pupilBefore * 0.5) << "the pupil's red darkens";
        EXPECT_LE(worstSkin, 1.0) << "skin around the pupil moves at most 1 delta E: " << qPrintable(lists.track);

        // The same result whatever the tiles.
        for (int tile : {512, 1024})
            EXPECT_EQ(pipe.render(pipe.newStack([&](Settings& s) { setLists(s, lists); }, tile)), result) << tile;
    }
}

TEST(Redeye, LaterSpotsSeeEarlierCorrections)
{
    // Two overlapping spots give what the second alone gives on the image
    // the first one corrected.
    auto spot = [](double radius, double x, double y) {
        return QStringLiteral("%1,%2,%3;").arg(radius / 600).arg(x / 600).arg(y / 400);
    };
    const QString first = spot(20, 256, 256), second = spot(16, 262, 250);
    RedeyePipe pipe;
    const std::vector<quint16> both
        = pipe.render(pipe.newStack([&](Settings& s) { setLists(s, SpotLists{first + second}); }));
    const std::vector<quint16> afterFirst
        = pipe.render(pipe.newStack([&](Settings& s) { setLists(s, SpotLists{first}); }));
    RedeyePipe again;
    again.input.image = afterFirst;
    const std::vector<quint16> sequential
        = again.render(again.newStack([&](Settings& s) { setLists(s, SpotLists{second}); }));
    EXPECT_EQ(both, sequential);
    EXPECT_NE(both, afterFirst);
}

TEST(Redeye, CorrectionSurvivesPurgedBufferTiles)
{
    RedeyePipe pipe;
    const SpotLists lists{QStringLiteral("%1,%2,%3").arg(20.0 / 600).arg(256.0 / 600).arg(256.0 / 400)};
    AssetPtr<TileStack> stack = pipe.newStack([&](Settings& s) { setLists(s, lists); });
    const std::vector<quint16> first = pipe.render(stack);
    const int bufferStep = stack->pipeline().step(QStringLiteral("RedeyeBuf"));
    for (int step : {bufferStep, bufferStep + 1})
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(QPoint(0, 0), stack->size()), step))
            tile->purge();
    EXPECT_EQ(pipe.render(stack), first);
    EXPECT_NE(first, pipe.render(pipe.newStack([](Settings&) {})));
}

TEST(Redeye, ATileUnderASpotThatFailsFailsTheCorrectionOnce)
{
    // The spot straddles the first two tile columns; the source fails on the
    // second column only, so the tile asked for gets through its own steps
    // and waits for the correction, which waits for the failing neighbour.
    RedeyePipe pipe;
    std::atomic<int> failedReads{0};
    pipe.source.value = [&](int k, int x, int y) -> quint16 {
        if (x >= 300) {
            failedReads.fetch_add(1);
            THROW_BERROR(QStringLiteral("unreadable source"), BError::eGeneric);
        }
        return pipe.input(k, x, y);
    };
    const SpotLists lists{QStringLiteral("%1,%2,%3").arg(20.0 / 600).arg(256.0 / 600).arg(200.0 / 400)};
    AssetPtr<TileStack> stack = pipe.newStack([&](Settings& s) { setLists(s, lists); });
    const AssetPtr<StackTile> tile = stack->tileAt(0, 0);
    ASSERT_TRUE(tile);
    TMRequestor requestor;
    requestor.setBasePriority(BackgroundRequestor::kBasePriority);
    requestor.addTask(tile.get(), 0);
    tile->validate();
    // Asking the failed neighbour again and again would never end the run.
    const bool ended
        = tasktest::waitUntil([&] { return tile->state() == StackTile::eFinished && !tile->isQueued(); }, 20000);
    requestor.removeTask(tile.get(), true);
    ASSERT_TRUE(ended) << failedReads.load() << " failed reads";
    EXPECT_EQ(tile->status(), StackTile::eFailed);
    EXPECT_GT(failedReads.load(), 0);
}

TEST(Redeye, ListChosenByTheCropAspect)
{
    const QString track = QStringLiteral("0.02,0.1,0.1"), stra = QStringLiteral("0.02,0.2,0.2"),
                  crop = QStringLiteral("0.02,0.3,0.3");
    const struct
    {
        bool cropped;
        SpotLists lists;
        double x; // fraction of the width the chosen list names
    } cases[] = {
        {true, {track, stra, crop}, 0.3},
        {true, {track, stra, QString()}, 0.2},
        {true, {track, QString(), QString()}, 0.1},
        // The uncropped image (another aspect) is the straightened canvas.
        {false, {track, stra, crop}, 0.2},
        {false, {track, QString(), crop}, 0.1},
    };
    for (const auto& c : cases) {
        RedeyePipe pipe(true);
        AssetPtr<TileStack> stack = pipe.newStack(
            [&](Settings& s) {
                setLists(s, c.lists);
                OptionList* options = s.layerByID(0)->options;
                options->setBool(FactoryOption::cropon, 0, true, false);
                options->setInt(FactoryOption::cropstyle, 0, 1, false);
                options->setDouble(FactoryOption::cropwidth, 0, 200, false);
                options->setDouble(FactoryOption::cropheight, 0, 200, false);
            },
            256, c.cropped);
        auto* renderer = new RedeyeRenderer(stack);
        stack->addChildAsset(QStringLiteral("RedeyeRenderer"), BaseAssetPtr(renderer));
        filtertest::RawVersion version;
        version.configure = pipe.version.configure;
        std::unique_ptr<ProcessingSettings> settings(version.processingSettingsAcquire());
        renderer->getRedeyeRectList(*settings);
        const QSize size = stack->steps().stepSizes.value(renderer->step());
        ASSERT_EQ(renderer->spots().size(), 1);
        EXPECT_NEAR(renderer->spots()[0].x, c.x * size.width(), 1e-3) << c.cropped << " " << c.x;
        stack->clearChildAsset(QStringLiteral("RedeyeRenderer"));
    }
}

