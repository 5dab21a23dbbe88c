// The built-in plug-in's data over a version of a real catalog rendered by
// the real main pipe: histograms of a step at level 4 and the EXIF list.
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "exif/ExifList.h"
#include "filters/base/BuiltinPlugin.h"
#include "filters/base/HistogramAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "pipe/engine/TileStack.h"
#include "settings/PluginImageSettingsImpl.h"
#include "settings/Settings.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/BackgroundRequestor.h"
#include "tasks/threads/TMRequestor.h"

#include <memory>

namespace {

class BuiltinPluginDataTest : public VersionFixture
{
protected:
    // Runs the data as the host's data wrapper does, in a task on the
    // version's level-4 stack, until it is done or fails; the last run's
    // result (-1 without a stack). `attempt` is called before every run.
    static int runData(PluginData_0& data, const Version& v, const std::function<void()>& attempt = {})
    {
        const AssetPtr<TileStack> stack(v->tileStack(4, true));
        if (!stack)
            return -1;
        Settings img(true);
        int result = -1;
        AssetPtr<tasktest::TestAsset> task(new tasktest::TestAsset([&](tasktest::TestAsset&) {
            if (attempt)
                attempt();
            result = data.run(*img.proxy(), *stack->pipeSettings().proxy());
            return result == PluginData_0::eDone ? 0 : 1033;
        }));
        TMRequestor requestor;
        requestor.setBasePriority(BackgroundRequestor::kBasePriority);
        requestor.addTask(task.get(), 0);
        {
            AutoUser user;
            task->waitBlock(user);
        }
        requestor.removeTask(task.get(), true);
        return result;
    }
};

} // namespace

TEST_F(BuiltinPluginDataTest, NamesAndTheDataItProvides)
{
    BuiltinPlugin plugin;
    EXPECT_EQ(plugin.version(), 3);
    EXPECT_EQ(plugin.priority(), 0);
    EXPECT_EQ(plugin.name(), QStringLiteral("TarvelBuiltin"));
    EXPECT_EQ(plugin.group(), QStringLiteral("TarvelBuiltin"));
    EXPECT_FALSE(plugin.hub());
    EXPECT_TRUE(plugin.init(nullptr, 7, 3, QStringLiteral("##builtin##")));
    EXPECT_EQ(plugin.libraryId(), 7);
    EXPECT_EQ(plugin.groupId(), 3);
    EXPECT_TRUE(plugin.registerFilters() && plugin.registerOptions() && plugin.finish());
    EXPECT_TRUE(plugin.toolFiles().isEmpty() && plugin.toolWidgets().isEmpty());

    enum Kind { eNone, eHistogram, eExif };
    struct Case
    {
        const char* name;
        Kind kind;
    };
    for (const Case& c : {Case{"histogram_Sharpen", eHistogram}, Case{"histogram_AutoLevel", eHistogram},
                          Case{"histogram_NoSuchStage", eNone}, Case{"histogram_", eNone},
                          Case{"Histogram_Sharpen", eNone}, Case{"exiflist", eExif}, Case{"exiflist2", eNone},
                          Case{"EXIFLIST", eNone}, Case{"", eNone}}) {
        std::unique_ptr<PluginDependency> made(plugin.createDependency(QLatin1String(c.name)));
        auto* histogram = dynamic_cast<HistogramDataImpl*>(made.get());
        auto* exif = dynamic_cast<ExifDataImpl*>(made.get());
        EXPECT_EQ(c.kind == eNone, !made) << c.name;
        EXPECT_EQ(c.kind == eHistogram, histogram != nullptr) << c.name;
        EXPECT_EQ(c.kind == eExif, exif != nullptr) << c.name;
        if (histogram) {
            EXPECT_EQ(histogram->filterName(), QLatin1String(c.name).mid(10));
            EXPECT_FALSE(histogram->requiresDisk());
            EXPECT_EQ(histogram->redBins().size(), 256);
            EXPECT_EQ(histogram->totalSamples(), 0u);
        }
        if (exif) {
            EXPECT_TRUE(exif->filterName().isEmpty());
            EXPECT_TRUE(exif->requiresDisk());
            EXPECT_FALSE(exif->exif());
        }
    }
}

TEST_F(BuiltinPluginDataTest, HistogramOfAStepIsTheHistogramAssetsAtLevelFourAndResumesWithTheSameAsset)
{
    const Version v = readyJpegVersion();
    const int step = Pipe::instance()->pipeline()->step(QStringLiteral("Sharpen"));
    AssetPtr<HistogramAsset> direct(new HistogramAsset(v.get(), step, 4));
    const int directError = wait(direct);

    BuiltinPlugin plugin;
    std::unique_ptr<PluginDependency> made(plugin.createDependency(QStringLiteral("histogram_Sharpen")));
    auto* data = dynamic_cast<HistogramDataImpl*>(made.get());
    ASSERT_TRUE(data);
    QList<HistogramAsset*> pending;
    const int result = runData(*data, v, [&] { pending.append(data->pendingHistogram()); });
    // The first attempt waits for its histogram, unless the version's tiles
    // already gave it (the direct run warmed them); the next one takes up
    // the same asset, and the last lets it go, done or failed.
    ASSERT_GE(pending.size(), 1);
    EXPECT_FALSE(pending[0]);
    if (pending.size() > 1) {
        EXPECT_TRUE(pending[1]);
        for (int i = 1; i < pending.size(); ++i)
            EXPECT_EQ(pending[i], pending[1]) << i;
    }
    EXPECT_FALSE(data->pendingHistogram());

    if (directError != 0) {
        // A histogram that cannot be computed fails the data with its own
        // code, once, instead of being queued again for ever.
        EXPECT_EQ(result, directError);
        EXPECT_EQ(pending.size(), 2);
        return;
    }
    ASSERT_EQ(result, PluginData_0::eDone);
    const HistogramAssetData& want = direct->data;
    ASSERT_GT(want.total, 0u);
    EXPECT_EQ(data->totalSamples(), want.total);
    const QVector<unsigned int>* bins[4] = {&data->redBins(), &data->greenBins(), &data->blueBins(),
                                            &data->lumaBins()};
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ((*bins[k])[b], want.counts[k][b]) << k << " " << b;
    EXPECT_EQ(data->maxRed(), want.peak[0]);
    EXPECT_EQ(data->maxGreen(), want.peak[1]);
    EXPECT_EQ(data->maxBlue(), want.peak[2]);
    EXPECT_EQ(data->maxLuma(), want.peak[3]);
    EXPECT_EQ(data->minRedValue(), want.minimum[0]);
    EXPECT_EQ(data->minLumaValue(), want.minimum[3]);
    EXPECT_EQ(data->maxBlueValue(), want.maximum[2]);
    EXPECT_EQ(data->maxLumaValue(), want.maximum[3]);
}

TEST_F(BuiltinPluginDataTest, ExifListOfTheMasterAndNoneWithoutAVersion)
{
    const Version v = readyJpegVersion();
    BuiltinPlugin plugin;
    std::unique_ptr<PluginDependency> made(plugin.createDependency(QStringLiteral("exiflist")));
    auto* data = dynamic_cast<ExifDataImpl*>(made.get());
    ASSERT_TRUE(data);
    ASSERT_EQ(runData(*data, v), PluginData_0::eDone);
    ASSERT_TRUE(data->exif());
    ASSERT_TRUE(v->exifList());
    EXPECT_EQ(data->exif(), v->exifList()->proxy());

    // A pipe view without a version: done at once, with no EXIF.
    ExifDataImpl lone;
    PipeSettings settings(4, true, nullptr, nullptr);
    Settings img(true);
    EXPECT_EQ(lone.run(*img.proxy(), *settings.proxy()), PluginData_0::eDone);
    EXPECT_FALSE(lone.exif());
    // A histogram run without a version fails instead of guessing.
    HistogramDataImpl histogram(QStringLiteral("Sharpen"));
    EXPECT_NE(histogram.run(*img.proxy(), *settings.proxy()), PluginData_0::eDone);
}
