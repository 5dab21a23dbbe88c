#include "PipeTestSupport.h"

#include "image/TileSize.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/PipeStages.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "settings/ProcessingSettings.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A stage that records whether it was made as the OpenCL twin.
class RecordingFilter : public PipeFilter
{
public:
    RecordingFilter(const QString& name, bool twin) : m_name(name), twin(twin) {}
    QString name() override { return m_name; }
    QString m_name;
    bool twin;
};

QStringList namesOf(const ImagePipeline& pipeline)
{
    QStringList names;
    for (PipeFilter* filter : pipeline.filters())
        names << filter->name();
    return names;
}

// Every stage's step equals its index; the last step is count - 1.
void expectNumbered(const ImagePipeline& pipeline)
{
    for (int i = 0; i < pipeline.filters().size(); ++i) {
        EXPECT_EQ(pipeline.filters()[i]->step(), i);
        EXPECT_EQ(pipeline.step(pipeline.filters()[i]->name()), i);
    }
    EXPECT_EQ(pipeline.count(), pipeline.filters().size());
    EXPECT_EQ(pipeline.lastStep(), pipeline.count() - 1);
}

// A registry whose creators make RecordingFilters for every stage name.
PipeStages* recordingStages()
{
    static PipeStages* stages = [] {
        auto* s = new PipeStages;
        QStringList all = Pipe::stageNames(true) + Pipe::stageNames(false) + PostPipe::stageNames();
        for (const QString& name : all)
            s->add(name, [name](bool twin) { return new RecordingFilter(name, twin); });
        return s;
    }();
    return stages;
}

} // namespace

TEST(Pipe, StageOrderWithAndWithoutProfilerMode)
{
    PipeInputs off;
    Pipe plain(off);
    const ImagePipeline& p = *plain.pipeline();
    ASSERT_EQ(p.count(), 34);
    expectNumbered(p);
    const QMap<QString, int> offSteps = {{"UncompressedRawData", 0}, {"PreScalingFilter", 6},
                                         {"CameraRgbToWorkingspace_Rendered", 7}, {"Mirror", 13}, {"Crop", 14},
                                         {"WhiteBalance", 15}, {"CameraRgbToWorkingspace_Raw", 20},
                                         {"WorkingToMonitor", 30}, {"Redeye", 33}};
    for (auto it = offSteps.begin(); it != offSteps.end(); ++it)
        EXPECT_EQ(p.step(it.key()), it.value()) << qPrintable(it.key());
    EXPECT_EQ(p.step(QStringLiteral("Equalizer")), -1);

    PipeInputs on;
    on.profilerMode = true;
    Pipe profiler(on);
    const ImagePipeline& q = *profiler.pipeline();
    ASSERT_EQ(q.count(), 35);
    expectNumbered(q);
    const QMap<QString, int> onSteps = {{"Crop", 7}, {"Equalizer", 8}, {"CameraRgbToWorkingspace_Rendered", 9},
                                        {"Mirror", 15}, {"WhiteBalance", 16}, {"Redeye", 34}};
    for (auto it = onSteps.begin(); it != onSteps.end(); ++it)
        EXPECT_EQ(q.step(it.key()), it.value()) << qPrintable(it.key());

    // Stages not yet in the program stand in without running.
    ProcessingSettings settings;
    PipeSettings pipeSettings(0, false, nullptr, nullptr);
    PipeFilter* crop = p.filter(QStringLiteral("Crop"));
    EXPECT_FALSE(crop->needsToRun(settings, pipeSettings));
    EXPECT_EQ(crop->pixelFormat(settings, pipeSettings), StackTile::e16BitFormat);
    EXPECT_EQ(crop->whitePoint(settings, pipeSettings), 0);
    EXPECT_EQ(crop->size(settings, pipeSettings, QSize(30, 20)), QSize(30, 20));
    EXPECT_TRUE(crop->transform(settings, pipeSettings, QSize(30, 20)).isIdentity());
}

TEST(Pipe, TwinsFollowTheOpenCLChoice)
{
    const QStringList twins = {"RawNoise", "Demosaic", "Highlights", "Exposure", "USM",
                               "CameraRgbToWorkingspace_Raw", "Sharpen", "WorkingToMonitor"};
    for (bool openCL : {false, true}) {
        PipeInputs inputs;
        inputs.openCL = openCL;
        inputs.stages = recordingStages();
        Pipe pipe(inputs);
        for (PipeFilter* filter : pipe.pipeline()->filters()) {
            auto* recorded = dynamic_cast<RecordingFilter*>(filter);
            ASSERT_NE(recorded, nullptr);
            EXPECT_EQ(recorded->twin, openCL && twins.contains(filter->name())) << qPrintable(filter->name());
        }
        // The preview pipe converts for the monitor on the processor always.
        SimpleJpegPipe preview(inputs);
        EXPECT_EQ(namesOf(*preview.pipeline()), SimpleJpegPipe::stageNames());
        EXPECT_FALSE(static_cast<RecordingFilter*>(preview.pipeline()->filters().last())->twin);
        expectNumbered(*preview.pipeline());
        PostPipe post(inputs);
        EXPECT_EQ(namesOf(*post.pipeline()),
                  QStringList({"VersionStackSrc", "PostImage", "AthentechPFCNoise", "RedeyeBuf", "Redeye"}));
        expectNumbered(*post.pipeline());
    }
}

TEST(ImagePipeline, Placements)
{
    ImagePipeline pipeline;
    PassThroughFilter a(QStringLiteral("A")), b(QStringLiteral("B")), c(QStringLiteral("C")), d(QStringLiteral("D"));
    PassThroughFilter e(QStringLiteral("E")), f(QStringLiteral("F"));
    EXPECT_TRUE(pipeline.addFilter(&b, ImagePipeline::eEnd, QString()));
    EXPECT_TRUE(pipeline.addFilter(&a, ImagePipeline::eFront, QString()));
    EXPECT_TRUE(pipeline.addFilter(&c, ImagePipeline::eAfter, QStringLiteral("B")));
    EXPECT_TRUE(pipeline.addFilter(&d, ImagePipeline::eBefore, QStringLiteral("B")));
    EXPECT_EQ(namesOf(pipeline), QStringList({"A", "D", "B", "C"}));

    struct Refused
    {
        int placement;
        const char* name;
    };
    for (const Refused& r : {Refused{ImagePipeline::eBefore, "Nowhere"}, Refused{ImagePipeline::eAfter, "Nowhere"},
                             Refused{4, "B"}, Refused{-1, ""}}) {
        EXPECT_FALSE(pipeline.addFilter(&e, r.placement, QLatin1String(r.name))) << r.placement;
    }
    EXPECT_EQ(pipeline.count(), 4);
    EXPECT_EQ(pipeline.lastStep(), 3);
    EXPECT_EQ(pipeline.filter(QStringLiteral("E")), nullptr);

    // A taken name is refused whatever the placement, and the pipe is unchanged.
    PassThroughFilter otherB(QStringLiteral("B"));
    pipetest::MessageCatcher catcher;
    EXPECT_FALSE(pipeline.addFilter(&otherB, ImagePipeline::eEnd, QString()));
    EXPECT_EQ(catcher.count(QStringLiteral("Filter name collision")), 1);
    EXPECT_EQ(namesOf(pipeline), QStringList({"A", "D", "B", "C"}));
    EXPECT_EQ(pipeline.filter(QStringLiteral("B")), &b);

    pipeline.numberSteps();
    EXPECT_EQ(pipeline.name(1), QStringLiteral("D"));
    EXPECT_EQ(pipeline.name(4), QString());
    EXPECT_TRUE(catcher.messages().contains(QStringLiteral("2: \"B\"")));
    EXPECT_TRUE(pipeline.addFilter(&f, ImagePipeline::eEnd, QString()));
}

TEST(Pipe, PluginStagesAreAddedBeforeNumbering)
{
    PassThroughFilter beforeCrop(QStringLiteral("PluginBeforeCrop"));
    PassThroughFilter badPlace(QStringLiteral("PluginNowhere"));
    PassThroughFilter sharpen(QStringLiteral("Sharpen"));
    bool placed = false, refusedPlace = true, refusedName = true;
    PipeInputs inputs;
    inputs.addPluginStages = [&](ImagePipeline& pipeline) {
        placed = pipeline.addFilter(&beforeCrop, ImagePipeline::eBefore, QStringLiteral("Crop"));
        refusedPlace = pipeline.addFilter(&badPlace, ImagePipeline::eAfter, QStringLiteral("NoSuchStage"));
        refusedName = pipeline.addFilter(&sharpen, ImagePipeline::eEnd, QString());
    };
    Pipe pipe(inputs);
    const ImagePipeline& p = *pipe.pipeline();
    EXPECT_TRUE(placed);
    EXPECT_FALSE(refusedPlace);
    EXPECT_FALSE(refusedName);
    ASSERT_EQ(p.count(), 35);
    expectNumbered(p);
    EXPECT_EQ(p.step(QStringLiteral("PluginBeforeCrop")), 14);
    EXPECT_EQ(p.step(QStringLiteral("Crop")), 15);
    EXPECT_EQ(p.step(QStringLiteral("Redeye")), 34);
    EXPECT_NE(p.filter(QStringLiteral("Sharpen")), &sharpen);
}

TEST(Pipe, ConcurrentFirstCallsBuildEachPipeOnce)
{
    // Shared with the creator, which stays registered after the test.
    auto made = std::make_shared<std::atomic<int>>(0);
    PipeStages::global().add(QStringLiteral("UncompressedRawData"), [made](bool) {
        made->fetch_add(1);
        return new PassThroughFilter(QStringLiteral("UncompressedRawData"));
    });
    Pipe::discardInstances();
    std::vector<std::thread> threads;
    std::vector<Pipe*> mains(8);
    std::vector<ImagePipeline*> posts(8), previews(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            mains[i] = Pipe::instance();
            posts[i] = PostPipe::instance();
            previews[i] = SimpleJpegPipe::instance();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(made->load(), 1);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(mains[i], mains[0]);
        EXPECT_EQ(posts[i], posts[0]);
        EXPECT_EQ(previews[i], previews[0]);
    }
    EXPECT_EQ(mains[0]->pipeline()->count(), 34);
    EXPECT_EQ(posts[0]->count(), 5);
    EXPECT_EQ(previews[0]->count(), 3);
}

namespace {
class PipeTestVersion : public PipeVersion
{
public:
    explicit PipeTestVersion(const QString& camera) : m_camera(camera) {}
    QString cameraName() const override { return m_camera; }
    BaseAssetPtr cameraReader() const override { return BaseAssetPtr(); }

private:
    QString m_camera;
};
} // namespace

TEST(PipeSettings, FileTypeAndPluginGeometry)
{
    struct Case
    {
        const char* camera;
        bool extra;
        int fileType;
    };
    for (const Case& c : {Case{"GenericJpeg", false, 0}, Case{"GenericTiff", false, 1}, Case{"Canon EOS 5D", false, 2},
                          Case{"Other", false, 3}, Case{"GenericJpeg", true, 3}, Case{"Canon EOS 5D", true, 3}}) {
        PipeTestVersion version(QLatin1String(c.camera));
        PipeSettings settings(0, false, &version, c.extra ? new ExtraPipeSettings : nullptr);
        EXPECT_EQ(settings.fileType, c.fileType) << c.camera << c.extra;
        EXPECT_EQ(settings.proxy()->fileType(), c.fileType);
    }

    const int width = TileSize::s_width, height = TileSize::s_height, pad = TileSize::s_pad;
    TileSize::s_width = 512;
    TileSize::s_height = 256;
    TileSize::s_pad = 4;
    PipeSettings settings(2, true, nullptr, nullptr);
    const PluginPipeSettings_0& view = *settings.proxy();
    EXPECT_EQ(view.mip(), 2);
    EXPECT_TRUE(view.crop());
    EXPECT_EQ(view.tileSize(), QSize(512, 256));
    EXPECT_EQ(view.tilePad(), 4);
    EXPECT_EQ(view.paddedWidth(), 520);
    EXPECT_EQ(view.paddedHeight(), 264);
    TileSize::s_width = width;
    TileSize::s_height = height;
    TileSize::s_pad = pad;
}
