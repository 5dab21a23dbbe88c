// The plug-in hub with real plug-in libraries loaded by the real manager,
// over versions of a real catalog: stages placed in and rendered through
// the program's main pipe, options, the hot version's notifications,
// settings changes and plug-in data.
#include "HubTestState.h"
#include "PluginTestSupport.h"
#include "TaskTestSupport.h"
#include "CameraTestSupport.h"
#include "VersionFixture.h"

#include "commands/selection/Commander.h"
#include "commands/PluginHubImpl.h"
#include "filters/base/BuiltinPlugin.h"
#include "image/BImage.h"
#include "library/ProgramStages.h"
#include "library/versions/SettingsAsset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PluginDataAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "plugins/PluginLibrary.h"
#include "plugins/PluginManager.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <cstring>
#include <memory>
#include <random>
#include <thread>

namespace {

class PluginHubTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        registerProgramStages();
        installProgramVersionChildren();
        ASSERT_TRUE(folder.isValid());
        PluginManager::Folders folders;
        folders.user = folder.path() + QStringLiteral("/user");
        folders.systemWide = folder.path() + QStringLiteral("/wide");
        folders.system = folder.path() + QStringLiteral("/system");
        makeBundle(folders.system, QStringLiteral("Kit.qmplugin"), QStringLiteral("org.kit"),
                   QStringLiteral("hubplugin_kit"));
        makeBundle(folders.system, QStringLiteral("Thrower.qmplugin"), QStringLiteral("org.thrower"),
                   QStringLiteral("hubplugin_thrower"));
        makeBundle(folders.system, QStringLiteral("Other.qmplugin"), QStringLiteral("org.other"),
                   QStringLiteral("hubplugin_other"));
        PluginManager::Hooks hooks;
        hooks.hub = [this]() -> PluginHub_0* { return hub.get(); };
        hooks.builtin = []() -> Plugin_0* { return new BuiltinPlugin; };
        manager.reset(new PluginManager(folders, hooks));
        hub.reset(new PluginHubImpl(manager.get(), folder.path()));
        hub->followHotVersion();
        manager->init();
        manager->installAsDataSource();
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        PipeInputs::setPluginStagesHook({});
        Pipe::discardInstances();
        // The plug-ins go first: they disconnect from the hub. Their code
        // stays mapped, as the program keeps it: the hub still frees the
        // connections' functors.
        PluginDataAsset::installLookup({});
        for (PluginLibrary* library : manager->libraries())
            library->keepLoaded();
        manager.reset();
        hub.reset();
        VersionFixture::TearDown();
    }

    HubTestState* state(const QString& name)
    {
        PluginLibrary* library = manager->lib(name);
        auto get = library ? reinterpret_cast<HubTestState* (*)()>(library->library().resolve("hubTestState"))
                           : nullptr;
        return get ? get() : nullptr;
    }
    void neighbour(bool enabled, bool askUndeclared)
    {
        auto set = reinterpret_cast<void (*)(bool, bool)>(manager->lib(QStringLiteral("Kit"))->library().resolve(
            "hubTestNeighbour"));
        set(enabled, askUndeclared);
    }
    // The program's main pipe built again, with or without the plug-ins'
    // stages, as start-up lets the plug-ins add them.
    ImagePipeline* mainPipe(bool withPlugins)
    {
        Pipe::discardInstances();
        PipeInputs::setPluginStagesHook({});
        if (withPlugins)
            PipeInputs::setPluginStagesHook([this](ImagePipeline& pipeline) {
                hub->setPipe(&pipeline);
                manager->initializePlugins();
                hub->setPipe(nullptr);
            });
        return Pipe::instance()->pipeline();
    }

    QTemporaryDir folder;
    std::unique_ptr<PluginManager> manager;
    std::unique_ptr<PluginHubImpl> hub;
};

// Every tile of the last step of the version's stack, rendered; their
// visible samples in order.
QVector<quint16> renderAll(const Version& v, int mip, int* failures)
{
    const AssetPtr<TileStack> stack(v->tileStack(mip, true));
    QVector<quint16> samples;
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(QRect(QPoint(0, 0), stack->size()), -1);
    for (const AssetPtr<StackTile>& tile : tiles) {
        AutoUser user;
        if (tile->waitBlock(user) != 0 || !tile->image()) {
            ++*failures;
            continue;
        }
        const QSize active = stack->activeSize(tile->column(), tile->row(), tile->step());
        BImage* image = tile->image();
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < active.height(); ++y) {
                const auto* row = reinterpret_cast<const quint16*>(image->origin8 + qint64(y) * image->rowBytes
                                                                   + qint64(k) * image->planeBytes);
                for (int x = 0; x < active.width(); ++x)
                    samples.append(row[x * image->nextPixel]);
            }
    }
    return samples;
}

} // namespace

TEST_F(PluginHubTest, StagesArePlacedOnlyWhileTheMainPipeIsBuiltAndRenderLikeThePipeWithoutThem)
{
    HubTestState* kit = state(QStringLiteral("Kit"));
    ASSERT_TRUE(kit);
    // init() came before any pipe was built.
    EXPECT_TRUE(kit->events.contains(QStringLiteral("init:addFilter=false")));
    // Two versions of the same image, one rendered by each pipe.
    const QByteArray image = cameratest::makeJpeg(1500, 1100);
    const Version before = ready(versionOf(QStringLiteral("before.jpg"), image));
    ImagePipeline* plain = mainPipe(false);
    EXPECT_EQ(plain->step(QStringLiteral("KitPass")), -1);
    int failures = 0;
    const QVector<quint16> reference = renderAll(before, 1, &failures);
    ASSERT_EQ(failures, 0);
    ASSERT_FALSE(reference.isEmpty());

    ImagePipeline* pipeline = mainPipe(true);
    // After "Sharpen"; before "NoiseNinja" means after the highlights, after
    // it before the spatial distortion; a taken name and a missing step fail.
    EXPECT_EQ(kit->placed, (QList<bool>{true, true, true, false, false}));
    EXPECT_EQ(kit->hubStepAtFinish, -1);
    EXPECT_EQ(pipeline->step(QStringLiteral("KitPass")), pipeline->step(QStringLiteral("Sharpen")) + 1);
    // Only the plug-ins' stages lie between the highlights and each of them.
    for (const char* stage : {"KitNeighbour", "OtherNeighbour"}) {
        const int step = pipeline->step(QLatin1String(stage));
        ASSERT_GT(step, pipeline->step(QStringLiteral("Highlights"))) << stage;
        for (int s = pipeline->step(QStringLiteral("Highlights")) + 1; s < step; ++s)
            EXPECT_TRUE(pipeline->name(s).endsWith(QLatin1String("Neighbour"))) << stage;
    }
    EXPECT_EQ(pipeline->step(QStringLiteral("KitLayers")) + 1, pipeline->step(QStringLiteral("SpatialDistortion")));
    EXPECT_EQ(hub->step(QStringLiteral("KitPass")), pipeline->step(QStringLiteral("KitPass")));
    EXPECT_EQ(hub->filterNameForStep(pipeline->step(QStringLiteral("KitPass"))), QStringLiteral("KitPass"));
    EXPECT_TRUE(hub->filterNameForStep(pipeline->count()).isEmpty());

    // Pass-through stages, then the neighbour stage on: bit-identical.
    const Version after = ready(versionOf(QStringLiteral("after.jpg"), image));
    EXPECT_EQ(renderAll(after, 1, &failures), reference);
    const Version neighbourOn = ready(versionOf(QStringLiteral("neighbour.jpg"), image));
    neighbour(true, false);
    EXPECT_EQ(renderAll(neighbourOn, 1, &failures), reference);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(kit->neighbourRuns.load(), 0);
    EXPECT_GT(kit->leftSeen.load(), 0);
    // An undeclared tile while running: null, and the tiles that asked for
    // one do not render.
    const Version undeclared = ready(versionOf(QStringLiteral("undeclared.jpg"), image));
    neighbour(true, true);
    renderAll(undeclared, 1, &failures);
    EXPECT_GT(kit->undeclaredNull.load(), 0);
    EXPECT_GT(failures, 0);
    // Switched off, the same tiles render again (and nothing of the stage
    // runs any more when the plug-ins are unloaded).
    neighbour(false, false);
    int again = 0;
    EXPECT_EQ(renderAll(undeclared, 1, &again), reference);
    EXPECT_EQ(again, 0);
}

namespace {
PluginHubImpl* s_optionsHub = nullptr;
} // namespace

TEST_F(PluginHubTest, OptionsOfSharedAndSeparateGroupsAndAThrowingRegistration)
{
    // The factory tables are built once per process: build a second pair
    // for this test, with the hub's registration, and put the first back.
    OptionTable* const table = OptionList::s_table;
    OptionTable* const zeroTable = OptionList::s_ZeroTable;
    OptionList::s_table = OptionList::s_ZeroTable = nullptr;
    s_optionsHub = hub.get();
    PluginOptionsHook::install([] { s_optionsHub->registerPluginOptions(); });
    OptionList::buildFactoryDefaults(false);
    PluginOptionsHook::install(nullptr);
    const std::unique_ptr<OptionTable> pluginTable(OptionList::s_table);
    const std::unique_ptr<OptionTable> pluginZeroTable(OptionList::s_ZeroTable);
    auto restore = qScopeGuard([&] {
        OptionList::s_table = table;
        OptionList::s_ZeroTable = zeroTable;
    });

    EXPECT_TRUE(state(QStringLiteral("Kit"))->events.contains(QStringLiteral("registerOptions:true")));
    // The same key (id 1, shared group) is refused the second time.
    EXPECT_TRUE(state(QStringLiteral("Thrower"))->events.contains(QStringLiteral("registerOptions:false")));
    EXPECT_TRUE(state(QStringLiteral("Other"))->events.contains(QStringLiteral("registerOptions:true")));
    EXPECT_EQ(manager->lib(QStringLiteral("Thrower"))->lastError(), QStringLiteral("options refused"));
    const int shared = manager->lib(QStringLiteral("Kit"))->groupId();
    EXPECT_GE(hub->optionIdForName(QStringLiteral("kitStrength"), shared), 0);
    EXPECT_EQ(hub->optionIdForName(QStringLiteral("kitStrength"), 0), -1);
    EXPECT_GE(hub->optionIdForName(QStringLiteral("exposureval"), 0), 0);
    EXPECT_FALSE(hub->addIntOption(2, QStringLiteral("late"), {}, {}, {}, 0, 0, 0));
    // The thrower's tool forms are skipped; the kit's are made absolute.
    EXPECT_EQ(hub->toolFiles(QStringLiteral("org.kit")),
              (QStringList{manager->lib(QStringLiteral("Kit"))->path() + QStringLiteral("/ui/kit.ui"),
                           QStringLiteral("/abs/other.ui")}));
    EXPECT_TRUE(hub->toolFiles(QStringLiteral("org.thrower")).isEmpty());
    EXPECT_TRUE(hub->toolWidgets(QString()).isEmpty());
}

TEST_F(PluginHubTest, TheHotVersionsNotificationsChangesAndData)
{
    HubTestState* kit = state(QStringLiteral("Kit"));
    const Version v = readyJpegVersion();
    kit->events.clear();
    manager->initReceiver(Commander::instance(), &Commander::hotnessChanged);
    Commander::instance()->setHotness(v);
    ASSERT_EQ(hub->hotVersion().get(), v.get());
    // The manager follows too, and lets go at clean-up.
    EXPECT_EQ(manager->hotVersion().get(), v.get());
    EXPECT_TRUE(manager->hasTask(v.get()));
    EXPECT_TRUE(kit->events.contains(QStringLiteral("hotnessChanged")));
    // No settings change from inside the hub's own notification.
    EXPECT_EQ(kit->changeInHotness, nullptr);

    // Data of the hot version, reported when it completes.
    ASSERT_TRUE(hub->startPluginData(QStringLiteral("TarvelBuiltin:histogram_Sharpen")));
    EXPECT_TRUE(tasktest::waitUntil(
        [&] { return kit->events.contains(QStringLiteral("complete:TarvelBuiltin:histogram_Sharpen")); }));

    // The plug-in's own data on that histogram: its object is recognised as
    // plug-in data across the library boundary, and it finds the
    // histogram's interface.
    ASSERT_TRUE(hub->startPluginData(QStringLiteral("Kit:histogramTotal")));
    EXPECT_TRUE(tasktest::waitUntil([&] { return kit->events.contains(QStringLiteral("complete:Kit:histogramTotal")); }));
    EXPECT_GT(kit->histogramTotal, 0u);
    EXPECT_FALSE(hub->startPluginData(QStringLiteral("Kit:nothing")));

    // Off the GUI thread no change begins.
    PluginOptionList_0* offThread = reinterpret_cast<PluginOptionList_0*>(1);
    std::thread([&] { offThread = hub->beginSettingsChange(QStringLiteral("worker")); }).join();
    EXPECT_EQ(offThread, nullptr);

    const SettingsLayer* base = v->settingsAsset()->settings.layerByID(0);
    ASSERT_TRUE(base && base->options);
    bool ok = false;
    const int highlights = base->options->getInt(FactoryOption::highlightrecval, 0, ok);
    PluginOptionList_0* change = hub->beginSettingsChange(QStringLiteral("Kit change"));
    ASSERT_TRUE(change);
    EXPECT_FALSE(hub->beginSettingsChange(QStringLiteral("second")));
    EXPECT_TRUE(change->setDouble(FactoryOption::exposureval, 0, 0.75));
    const int undoSteps = Commander::instance()->count();
    hub->endSettingChange();
    EXPECT_EQ(Commander::instance()->count(), undoSteps + 1);
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("Kit change"));
    hub->endSettingChange();
    EXPECT_EQ(Commander::instance()->count(), undoSteps + 1);
    // Only the option the plug-in set changed.
    EXPECT_TRUE(tasktest::waitUntil([&] {
        const SettingsLayer* now = v->settingsAsset()->settings.layerByID(0);
        bool read = false;
        return now && now->options && now->options->getDouble(FactoryOption::exposureval, 0, read) == 0.75;
    }));
    base = v->settingsAsset()->settings.layerByID(0);
    EXPECT_EQ(base->options->getInt(FactoryOption::highlightrecval, 0, ok), highlights);
    // The change is upstream of the sharpening: the histogram was dropped.
    EXPECT_TRUE(tasktest::waitUntil(
        [&] { return kit->events.contains(QStringLiteral("invalid:TarvelBuiltin:histogram_Sharpen")); }));

    // A slot that throws is caught and counted.
    kit->throwInSettingsChanged = true;
    Settings changed(true);
    const int refusals = hub->refusals();
    hub->settingsChanged(v->settingsAsset(), v, &changed, false);
    kit->throwInSettingsChanged = false;
    EXPECT_EQ(hub->refusals(), refusals + 1);
    EXPECT_TRUE(kit->events.filter(QStringLiteral("settingsChanged:")).size() >= 1);

    EXPECT_FALSE(hub->startPluginData(QStringLiteral("NoColon")));
    EXPECT_TRUE(hub->startPluginData(QStringLiteral("TarvelBuiltin:exiflist")));
    EXPECT_TRUE(tasktest::waitUntil([&] { return kit->events.contains(QStringLiteral("complete:TarvelBuiltin:exiflist")); }));
    EXPECT_TRUE(kit->completedData);

    manager->cleanup();
    EXPECT_FALSE(manager->hotVersion());
    EXPECT_FALSE(manager->hasTask(v.get()));
    kit->events.clear();
    Commander::instance()->setHotness(Version());
    EXPECT_EQ(kit->events, QStringList{QStringLiteral("hotnessCleared")});
    EXPECT_FALSE(hub->beginSettingsChange(QStringLiteral("none hot")));
    EXPECT_FALSE(hub->startPluginData(QStringLiteral("TarvelBuiltin:exiflist")));
}

TEST_F(PluginHubTest, StorageHomeAndToolWidgets)
{
    const QString home = hub->property("pluginStorageHome").toString();
    EXPECT_EQ(home, QDir(folder.path()).absoluteFilePath(QStringLiteral("PluginData")));
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_EQ(hub->property("pluginStorageHome").toString(), home);
    HubTestState* kit = state(QStringLiteral("Kit"));
    QWidget widget;
    widget.setProperty("TARVEL_PLUGIN_NAME", QStringLiteral("Kit"));
    hub->settingWidgetCreated(&widget);
    QWidget stranger;
    hub->settingWidgetCreated(&stranger);
    EXPECT_EQ(kit->events.filter(QStringLiteral("toolWidgetCreated")).size(), 1);
}

TEST(PluginHubVersion, PropertiesFromTheVersionText)
{
    struct Case
    {
        const char* text;
        uint major, minor, sub;
        const char* revision;
    };
    for (const Case& c : {Case{"2.1.2.10", 2, 1, 2, ""}, Case{"3.0.7-beta2", 3, 0, 7, "beta2"},
                          Case{"2.x.4", 2, 0, 4, ""}, Case{"", 0, 0, 0, ""}, Case{"5", 5, 0, 0, ""}}) {
        const QString text = QLatin1String(c.text);
        EXPECT_EQ(PluginHubImpl::versionNumber(text, 0), c.major) << c.text;
        EXPECT_EQ(PluginHubImpl::versionNumber(text, 1), c.minor) << c.text;
        EXPECT_EQ(PluginHubImpl::versionNumber(text, 2), c.sub) << c.text;
        EXPECT_EQ(PluginHubImpl::versionRevision(text), QLatin1String(c.revision)) << c.text;
    }
}
