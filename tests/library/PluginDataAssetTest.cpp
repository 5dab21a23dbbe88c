// Plug-in data of versions of a real catalog, rendered by the real main
// pipe: the version's plug-in data asset, its wrappers and the providers of
// a plug-in found through the host's library look-up.
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "filters/base/BuiltinPlugin.h"
#include "filters/base/HistogramAsset.h"
#include "library/ProgramStages.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/engine/PluginPipeSettingsImpl.h"
#include "pipe/engine/PluginTileImpl.h"
#include "pipe/engine/TileStack.h"
#include "plugins/api/PluginData_0.h"
#include "plugins/api/Plugin_0.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/assets/ThreadSharedAutoUser.h"

#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

std::atomic<int> s_providersAlive{0};

// A provider of the test plug-in: reads the stage `stage`, optionally
// names the level-4 stack's first tile and another data name as its
// prerequisites, and answers its runs from a script (1 once it runs out).
class ScriptedProvider : public PluginData_0
{
public:
    explicit ScriptedProvider(QString stage) : m_stage(std::move(stage)) { s_providersAlive.fetch_add(1); }
    ~ScriptedProvider() override { s_providersAlive.fetch_sub(1); }

    QList<PluginDependency*> prerequisites(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe) const override
    {
        prerequisiteCalls.fetch_add(1);
        QList<PluginDependency*> wanted;
        if (wantsTile)
            wanted.append(pipe.tileAt(0, 0, -1));
        if (!wantsData.isEmpty())
            wanted.append(pipe.dependency(wantsData));
        return wanted;
    }
    int run(PluginImageSettings_0 const&, PluginPipeSettings_0 const& pipe) override
    {
        std::lock_guard<std::mutex> locker(lock);
        if (wantsTile)
            tileWhileRunning = pipe.tileAt(0, 0, -1) != nullptr;
        if (!wantsData.isEmpty())
            dataWhileRunning = pipe.dependency(wantsData);
        const int result = script.isEmpty() ? eDone : script.takeFirst();
        results.append(result);
        return result;
    }
    bool requiresDisk() const override { return false; }
    QString filterName() const override { return m_stage; }

    bool wantsTile = false;
    QString wantsData;
    mutable std::atomic<int> prerequisiteCalls{0};
    std::mutex lock;
    QList<int> script;
    QList<int> results;
    bool tileWhileRunning = false;
    PluginData_0* dataWhileRunning = nullptr;

private:
    QString m_stage;
};

// Not plug-in data: a plug-in's mistake the host must refuse.
class NotData : public PluginDependency
{
};

// The test plug-in: "<stage>" makes a provider reading that stage, with
// the marks "+tile" (names the first tile), "+script=<results>" and
// "+needs=<name>" (names another data name, '/' for its colon); "none" makes nothing, "notdata" a wrong object.
class DataKit : public Plugin_0
{
public:
    int priority() override { return 0; }
    QString name() override { return QStringLiteral("Kit"); }
    QString group() override { return QStringLiteral("Kit"); }
    bool init(PluginHub_0*, int, int, QString const&) override { return true; }
    bool registerFilters() override { return true; }
    bool registerOptions() override { return true; }
    bool finish() override { return true; }
    PluginDependency* createDependency(QString const& name) override
    {
        std::lock_guard<std::mutex> locker(lock);
        asked.append(name);
        if (name == QLatin1String("none"))
            return nullptr;
        if (name == QLatin1String("notdata"))
            return new NotData;
        // "+needs=" takes the rest of the name, so the needed name may
        // carry marks of its own.
        const int needs = name.indexOf(QLatin1String("+needs="));
        QStringList parts = (needs < 0 ? name : name.left(needs)).split(QLatin1Char('+'));
        auto* provider = new ScriptedProvider(parts.takeFirst());
        if (needs >= 0)
            provider->wantsData = name.mid(needs + 7).replace(QLatin1Char('/'), QLatin1Char(':'));
        for (const QString& mark : parts) {
            if (mark == QLatin1String("tile"))
                provider->wantsTile = true;
            else if (mark.startsWith(QLatin1String("script=")))
                for (const QString& result : mark.mid(7).split(QLatin1Char(',')))
                    provider->script.append(result.toInt());
        }
        return provider;
    }
    void toolWidgetCreated(QWidget*) override {}
    QStringList toolFiles() override { return {}; }
    QList<QWidget*> toolWidgets() override { return {}; }

    std::mutex lock;
    QStringList asked;
};

class PluginDataAssetTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        installProgramVersionChildren();
        // "Kit" keeps its providers; "Host" stands for the built-in plug-in,
        // whose providers the host deletes.
        PluginDataAsset::installLookup([this](QString const& library) {
            PluginDataAsset::Source source;
            if (library == QLatin1String("Kit"))
                source.plugin = &kit;
            else if (library == QLatin1String("Host"))
                source = {&kit, true};
            else if (library == QLatin1String("TarvelBuiltin"))
                source = {&builtin, true};
            return source;
        });
    }
    void TearDown() override
    {
        PluginDataAsset::installLookup({});
        VersionFixture::TearDown();
    }

    static AssetPtr<PluginDataAsset> dataOf(const Version& v) { return AssetPtr<PluginDataAsset>(v->pluginData()); }
    static ScriptedProvider* scripted(const AssetPtr<PluginDataWrapperAsset>& wrapper)
    {
        return wrapper ? dynamic_cast<ScriptedProvider*>(wrapper->provider()) : nullptr;
    }
    static int waitFor(const AssetPtr<PluginDataWrapperAsset>& wrapper)
    {
        AutoUser user;
        return wrapper->waitBlock(user);
    }

    DataKit kit;
    BuiltinPlugin builtin;
};

} // namespace

TEST_F(PluginDataAssetTest, NamesResolveThroughTheLibraryAndTheSameNameGivesTheSameWrapper)
{
    const Version v = readyJpegVersion();
    const AssetPtr<PluginDataAsset> data = dataOf(v);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->valid());
    EXPECT_EQ(dataOf(v).get(), data.get());

    struct Case
    {
        const char* name;
        const char* asked; // what the plug-in is asked for; null: not asked
    };
    for (const Case& c : {Case{"NoColon", nullptr}, Case{"Nobody:Sharpen", nullptr}, Case{"Kit:none", "none"},
                          Case{"Kit:none", "none"}, Case{"Host:notdata", "notdata"}, Case{"Kit:", ""}}) {
        kit.asked.clear();
        const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(QLatin1String(c.name));
        EXPECT_EQ(kit.asked, c.asked ? QStringList{QLatin1String(c.asked)} : QStringList()) << c.name;
        // "Kit:" made a provider of an empty stage name; all others none.
        EXPECT_EQ(bool(wrapper), QLatin1String(c.name) == QLatin1String("Kit:")) << c.name;
    }
    // Only the part after the first colon reaches the plug-in.
    kit.asked.clear();
    const AssetPtr<PluginDataWrapperAsset> sharpen = data->wrapper(QStringLiteral("Kit:Sharpen+x:y"));
    ASSERT_TRUE(sharpen);
    EXPECT_EQ(kit.asked, QStringList{QStringLiteral("Sharpen+x:y")});
    EXPECT_EQ(sharpen->name(), QStringLiteral("Kit:Sharpen+x:y"));
    EXPECT_EQ(sharpen->stageName(), QStringLiteral("Sharpen"));
    EXPECT_EQ(data->wrapper(QStringLiteral("Kit:Sharpen+x:y")).get(), sharpen.get());
    EXPECT_EQ(kit.asked.size(), 1);
    EXPECT_EQ(data->wrapper(sharpen->provider()).get(), sharpen.get());
    ScriptedProvider stranger(QStringLiteral("Sharpen"));
    EXPECT_FALSE(data->wrapper(&stranger));
}

TEST_F(PluginDataAssetTest, AProviderWaitsForItsTilesRunsAgainWhenNotReadyAndFailsWith1033)
{
    const Version v = readyJpegVersion();
    const AssetPtr<PluginDataAsset> data = dataOf(v);
    QStringList completed;
    // Ends the connection with the test: the data asset outlives it.
    QObject listening;
    QObject::connect(data.get(), &PluginDataAsset::pluginDataCompleted, &listening,
                     [&](QString const& name) { completed.append(name); });

    const AssetPtr<PluginDataWrapperAsset> ready = data->wrapper(QStringLiteral("Kit:Sharpen+tile+script=2,1"));
    ASSERT_TRUE(ready);
    ASSERT_EQ(waitFor(ready), 0);
    EXPECT_TRUE(ready->valid());
    EXPECT_EQ(ready->phase(), PluginDataWrapperAsset::eDone);
    ScriptedProvider* provider = scripted(ready);
    // "Not ready" started again from the prerequisites.
    EXPECT_EQ(provider->results, (QList<int>{2, 1}));
    EXPECT_EQ(provider->prerequisiteCalls.load(), 2);
    EXPECT_TRUE(provider->tileWhileRunning);
    EXPECT_TRUE(ready->prerequisites().isEmpty());
    EXPECT_TRUE(tasktest::waitUntil([&] { return completed.count() >= 1; }));
    EXPECT_EQ(completed.first(), ready->name());

    const AssetPtr<PluginDataWrapperAsset> failing = data->wrapper(QStringLiteral("Kit:Sharpen+script=0"));
    EXPECT_EQ(waitFor(failing), PluginDataWrapperAsset::kDataFailed);
    EXPECT_FALSE(failing->valid());
    // A completion is reported whatever the error.
    EXPECT_TRUE(tasktest::waitUntil([&] { return completed.count() >= 2; }));

    // Data that needs failed data fails with that code and starts again
    // from the beginning next time.
    const AssetPtr<PluginDataWrapperAsset> dependent =
        data->wrapper(QStringLiteral("Kit:Sharpen+needs=Kit/Sharpen+script=0"));
    EXPECT_EQ(waitFor(dependent), PluginDataWrapperAsset::kDataFailed);
    EXPECT_FALSE(dependent->valid());
    EXPECT_EQ(dependent->phase(), PluginDataWrapperAsset::eStart);
    EXPECT_TRUE(scripted(dependent)->results.isEmpty());
}

TEST_F(PluginDataAssetTest, DataDeclaredAsAPrerequisiteIsReachedWhileRunning)
{
    const Version v = readyJpegVersion();
    const AssetPtr<PluginDataAsset> data = dataOf(v);
    const AssetPtr<PluginDataWrapperAsset> dependent = data->wrapper(QStringLiteral("Kit:Sharpen+needs=Kit/Exposure"));
    ASSERT_EQ(waitFor(dependent), 0);
    const AssetPtr<PluginDataWrapperAsset> needed = data->wrapper(QStringLiteral("Kit:Exposure"));
    ASSERT_TRUE(needed);
    EXPECT_TRUE(needed->valid());
    EXPECT_EQ(scripted(dependent)->dataWhileRunning, needed->provider());

    // A provider the plug-in made itself has no wrapper: not waited for.
    ScriptedProvider own(QStringLiteral("Sharpen"));
    PluginDependency* tile = nullptr;
    QList<BaseAssetPtr> assets;
    {
        ThreadSharedAutoUser scope;
        const AssetPtr<TileStack> stack(v->tileStack(4, true));
        tile = stack->pipeSettings().proxy()->tileAt(0, 0, -1);
        assets = PluginDataAsset::prerequisiteAssets({&own, needed->provider(), tile, nullptr, tile}, v.get());
    }
    ASSERT_TRUE(tile);
    ASSERT_EQ(assets.size(), 4);
    EXPECT_EQ(assets[0].get(), needed.get());
    EXPECT_EQ(assets[1].get(), static_cast<PluginTileImpl*>(tile)->tile());
    EXPECT_EQ(assets[2].get(), assets[1].get());
    EXPECT_EQ(assets[3].get(), static_cast<PluginTileImpl*>(tile)->tile()->stack().get());
}

TEST_F(PluginDataAssetTest, ASettingsChangeDropsTheDataOfItsStepAndLaterAndFreesHostMadeProviders)
{
    const Version v = readyJpegVersion();
    const AssetPtr<PluginDataAsset> data = dataOf(v);
    ImagePipeline* pipeline = Pipe::instance()->pipeline();
    const int sharpen = pipeline->step(QStringLiteral("Sharpen"));
    const int exposure = pipeline->step(QStringLiteral("Exposure"));
    ASSERT_LT(exposure, sharpen);
    const int alive = s_providersAlive.load();
    QList<QList<QString>> deleted;
    QObject listening;
    QObject::connect(data.get(), &PluginDataAsset::pluginDataDeleted, &listening,
                     [&](QList<QString> const& names) { deleted.append(names); });
    for (const char* name : {"Kit:Sharpen", "Host:Sharpen", "Kit:Exposure", "Kit:NoSuchStage", "Kit:"}) {
        const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(QLatin1String(name));
        ASSERT_TRUE(wrapper) << name;
        EXPECT_EQ(waitFor(wrapper), 0) << name;
    }
    ScriptedProvider* kept = scripted(data->wrapper(QStringLiteral("Kit:Sharpen")));
    EXPECT_EQ(s_providersAlive.load(), alive + 5);

    data->invalidate(sharpen);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.first(),
              (QList<QString>{QStringLiteral("Host:Sharpen"), QStringLiteral("Kit:Sharpen")}));
    EXPECT_EQ(data->names(), (QStringList{QStringLiteral("Kit:"), QStringLiteral("Kit:Exposure"),
                                          QStringLiteral("Kit:NoSuchStage")}));
    // The host's provider went with its wrapper; the plug-in's stays its own.
    EXPECT_TRUE(tasktest::waitUntil([&] { return s_providersAlive.load() == alive + 4; }));
    const AssetPtr<PluginDataWrapperAsset> again = data->wrapper(QStringLiteral("Kit:Sharpen"));
    EXPECT_NE(scripted(again), kept);
    delete kept;

    data->invalidate(0);
    ASSERT_EQ(deleted.count(), 2);
    EXPECT_EQ(deleted.last(),
              (QList<QString>{QStringLiteral("Kit:Exposure"), QStringLiteral("Kit:Sharpen")}));
    EXPECT_EQ(data->names(), (QStringList{QStringLiteral("Kit:"), QStringLiteral("Kit:NoSuchStage")}));
    data->invalidate(0);
    EXPECT_EQ(deleted.count(), 2);
}

TEST_F(PluginDataAssetTest, ConcurrentFirstRequestsAgreeOnOneWrapperPerName)
{
    const Version v = readyJpegVersion();
    const AssetPtr<PluginDataAsset> data = dataOf(v);
    const QStringList names{QStringLiteral("Host:Sharpen"), QStringLiteral("Host:Exposure"),
                            QStringLiteral("Host:Sharpen+tile"), QStringLiteral("Host:Curves"),
                            QStringLiteral("Host:NoSuchStage")};
    const int alive = s_providersAlive.load();
    const AssetPtr<TileStack> stack(v->tileStack(4, true));
    constexpr int kThreads = 8;
    std::vector<QMap<QString, PluginData_0*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(0x5eed + t);
            for (int i = 0; i < 60; ++i) {
                const QString& name = names[int(random() % names.size())];
                // Half through the pipe view, as a stage's prerequisites do.
                PluginData_0* provider = nullptr;
                if (random() % 2) {
                    ThreadSharedAutoUser scope;
                    provider = stack->pipeSettings().proxy()->dependency(name);
                } else {
                    const AssetPtr<PluginDataWrapperAsset> wrapper = data->wrapper(name);
                    provider = wrapper ? wrapper->provider() : nullptr;
                }
                if (!provider || (seen[t].contains(name) && seen[t].value(name) != provider))
                    seen[t].insert(name, nullptr);
                else
                    seen[t].insert(name, provider);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const QString& name : names) {
        PluginData_0* expected = data->wrapper(name)->provider();
        for (int t = 0; t < kThreads; ++t)
            if (seen[t].contains(name)) {
                EXPECT_EQ(seen[t].value(name), expected) << qPrintable(name) << " thread " << t;
            }
    }
    // Providers of lost races were deleted; one per name is left.
    EXPECT_EQ(s_providersAlive.load(), alive + names.size());
    for (const QString& name : names)
        EXPECT_EQ(waitFor(data->wrapper(name)), 0) << qPrintable(name);
}

TEST_F(PluginDataAssetTest, TheBuiltInHistogramThroughItsWrapperEqualsTheHistogramAsset)
{
    const Version v = readyJpegVersion();
    const int step = Pipe::instance()->pipeline()->step(QStringLiteral("Sharpen"));
    AssetPtr<HistogramAsset> direct(new HistogramAsset(v.get(), step, 4));
    const int directError = wait(direct);

    const AssetPtr<PluginDataWrapperAsset> wrapper =
        dataOf(v)->wrapper(QStringLiteral("TarvelBuiltin:histogram_Sharpen"));
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->stageName(), QStringLiteral("Sharpen"));
    const int error = waitFor(wrapper);
    // The histogram's own failure would be the data's.
    ASSERT_EQ(directError, 0);
    ASSERT_EQ(error, 0);
    auto* histogram = dynamic_cast<HistogramDataImpl*>(wrapper->provider());
    ASSERT_TRUE(histogram);
    ASSERT_GT(direct->data.total, 0u);
    EXPECT_EQ(histogram->totalSamples(), direct->data.total);
    for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(histogram->redBins()[b], direct->data.counts[0][b]) << b;
        ASSERT_EQ(histogram->lumaBins()[b], direct->data.counts[3][b]) << b;
    }
    EXPECT_EQ(histogram->maxGreen(), direct->data.peak[1]);
    EXPECT_EQ(histogram->maxBlueValue(), direct->data.maximum[2]);

    const AssetPtr<PluginDataWrapperAsset> exif = dataOf(v)->wrapper(QStringLiteral("TarvelBuiltin:exiflist"));
    ASSERT_EQ(waitFor(exif), 0);
    EXPECT_TRUE(dynamic_cast<ExifDataImpl*>(exif->provider())->exif());
}
