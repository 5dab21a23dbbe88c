// Which steps of a version's stacks run after changes to its layers, through
// the program's real stages.
#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <climits>
#include <memory>

namespace {

class VersionLayerStepsTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        m_homes = programpipes::prepare(m_dir.path());
    }
    void TearDown() override
    {
        tasktest::settleWork();
        programpipes::restore(m_homes);
        globals = nullptr;
        m_globals.reset();
        VersionFixture::TearDown();
    }
    static int step(const char* name) { return Pipe::instance()->pipeline()->step(QLatin1String(name)); }
    // Applies a change as the settings asset does and waits until the
    // version has told its stacks.
    static void apply(const Version& v, Settings* change)
    {
        v->settingsAsset()->changeSettings(change);
        EXPECT_TRUE(tasktest::waitUntil([&] {
            QCoreApplication::processEvents();
            return v->firstChangedStep == INT_MAX;
        }));
    }
    static std::unique_ptr<Settings> layerChange(int id, OptionList* options)
    {
        auto change = std::make_unique<Settings>(false);
        auto* layer = new SettingsLayer;
        layer->layerId = id;
        layer->layerPos = id;
        layer->options = options;
        change->addLayer(layer);
        change->curLayer = id;
        return change;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    QPair<BString, BString> m_homes;
};

// A change may bring a layer without an option list (a change layer is
// copied in as it is, as is a sidecar's layer without options). The run
// never runs such a layer above the base, so working out which steps run
// must not stop at it: the stages throw for it, and that throw left the
// settings change half told.
TEST_F(VersionLayerStepsTest, ALayerWithoutOptionsLeavesTheStepsToTheOtherLayers)
{
    const int exposure = step("Exposure");
    ASSERT_GE(exposure, 0);
    const Version v = readyJpegVersion();
    ASSERT_TRUE(v);
    const AssetPtr<TileStack> stack(v->tileStack(0, true));
    ASSERT_TRUE(stack);
    ASSERT_FALSE(stack->steps().stepRuns[exposure]);

    auto bare = layerChange(1, nullptr);
    EXPECT_NO_THROW(apply(v, bare.get()));
    {
        SettingsDataLocker data(v->settingsAsset().get());
        const SettingsLayer* added = v->settingsAsset()->settings.layerByID(1);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->options, nullptr);
    }
    struct Case
    {
        const char* what;
        int layer;
        double exposure;
        bool runs;
    };
    const Case cases[] = {
        {"base exposure", 0, 1.0, true},
        {"base back to 0", 0, 0.0, false},
        {"a second layer with options", 2, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* options = new OptionList(true);
        options->setDouble(QStringLiteral("exposureval"), 0, c.exposure);
        auto change = layerChange(c.layer, options);
        EXPECT_NO_THROW(apply(v, change.get()));
        EXPECT_EQ(stack->steps().stepRuns[exposure], c.runs);
    }
    // A stack made while the layer is there is built as well.
    EXPECT_NO_THROW(EXPECT_TRUE(AssetPtr<TileStack>(v->tileStack(1, false))));
}

} // namespace
