// Layers by id and position, copying, the region index of a layer, the
// region base class and the region factory, and the plug-in view.
#include "SettingsTestSupport.h"

#include "settings/PluginImageSettingsImpl.h"
#include "settings/ProcessingSettings.h"
#include "settings/RegionFactory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace settingstest;

namespace {

class SettingsLayers : public ::testing::Test
{
protected:
    void SetUp() override { ensureEnvironment(); }

    // Layers with the given ids at positions 0, 1, 2, ... (id 0 is made like
    // the base layer).
    static std::unique_ptr<Settings> layered(std::initializer_list<int> ids, int current)
    {
        auto settings = std::make_unique<Settings>(false);
        int pos = 0;
        for (int id : ids)
            settings->addLayer(newLayer(id, pos++));
        settings->curLayer = current;
        return settings;
    }

    static QList<int> idsByPosition(const Settings& settings)
    {
        QList<int> ids;
        for (auto it = settings.layersByPos.cbegin(); it != settings.layersByPos.cend(); ++it) {
            EXPECT_EQ(it.value()->layerPos, it.key());
            ids.append(it.value()->layerId);
        }
        return ids;
    }
};

// A region with nothing but what every shape must supply, to see the base.
class BareRegion : public SettingsRegion
{
public:
    explicit BareRegion(RegionType regionType) : SettingsRegion(regionType) {}
    int xmpVersion() const override { return 1; }
    QString toString() const override { return QString(); }
    bool fromString(QString) override { return false; }
    bool renderAlpha(StackTile&, BImage*, const PipeSettings&, bool, SettingsLayer*) override
    {
        return false;
    }
    bool operator==(const SettingsRegion&) const override { return false; }
    void applyTransform(const QTransform&) override {}
};

TEST_F(SettingsLayers, NewSettingsWithAndWithoutBaseLayer)
{
    Settings withBase(true);
    ASSERT_EQ(withBase.layers.size(), 1);
    const SettingsLayer* base = withBase.layers.value(0);
    EXPECT_EQ(withBase.layersByPos.value(0), base);
    EXPECT_EQ(base->layerPos, 0);
    ASSERT_NE(base->options, nullptr);
    EXPECT_EQ(base->options->count(), 0);
    EXPECT_TRUE(base->regions.isEmpty());
    EXPECT_TRUE(base->enabled());
    EXPECT_EQ(base->curRegion, -1);
    EXPECT_EQ(withBase.curLayer, 0);
    EXPECT_EQ(withBase.settingsVersion, 66);
    EXPECT_TRUE(withBase.respectsTransform);
    EXPECT_FALSE(withBase.fullRefresh);
    EXPECT_FALSE(withBase.geometryChanged);

    Settings empty(false);
    EXPECT_TRUE(empty.layers.isEmpty());
    EXPECT_EQ(empty.curLayer, -1);
}

TEST_F(SettingsLayers, LayerByIdMapsMinusOneToTheBaseLayer)
{
    Settings withBase(true);
    EXPECT_EQ(withBase.layerByID(-1), withBase.layers.value(0));
    EXPECT_EQ(withBase.layerByID(5), nullptr);
    const auto withoutBase = layered({2, 3}, 2);
    EXPECT_EQ(withoutBase->layerByID(-1), nullptr);
    EXPECT_EQ(withoutBase->layerByID(3), withoutBase->layers.value(3));
}

TEST_F(SettingsLayers, NextLayerIdIsAboveTheLargestOrTheFirstGap)
{
    const struct
    {
        std::initializer_list<int> ids;
        int next;
    } cases[] = {
        {{}, 1},
        {{0, 3}, 4},
        {{0, 1, 3, Settings::kHealCloneLayerId}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layered(c.ids, 0)->nextLayerID(), c.next);
}

TEST_F(SettingsLayers, AddLayerPlacesAndNeverReplacesALayer)
{
    auto settings = layered({0, 1}, 0);
    SettingsLayer* top = newLayer(2, -1);
    settings->addLayer(top);
    EXPECT_EQ(top->layerPos, 2);

    // A taken position only moves the index entry; both layers stay owned.
    SettingsLayer* shadowing = newLayer(3, 1);
    settings->addLayer(shadowing);
    EXPECT_EQ(settings->layersByPos.value(1), shadowing);
    EXPECT_TRUE(settings->layers.contains(1));

    // Without an id, or with one in use, a layer gets a free id instead of
    // replacing (and leaking) the holder.
    SettingsLayer* original = settings->layers.value(2);
    SettingsLayer* duplicate = newLayer(2, 5);
    settings->addLayer(duplicate);
    SettingsLayer* anonymous = newLayer(-1, 6);
    settings->addLayer(anonymous);
    EXPECT_EQ(settings->layers.value(2), original);
    EXPECT_EQ(duplicate->layerId, 4);
    EXPECT_EQ(settings->layers.value(4), duplicate);
    EXPECT_EQ(anonymous->layerId, 5);
    EXPECT_EQ(settings->layers.value(5), anonymous);
    EXPECT_EQ(settings->layerByID(-1), settings->layers.value(0));
}

TEST_F(SettingsLayers, RemoveLayerRevalidatesTheCurrentLayer)
{
    auto unchanged = layered({0, 2}, 2);
    unchanged->removeLayer(-1);
    EXPECT_EQ(unchanged->curLayer, 2);
    EXPECT_EQ(unchanged->layers.size(), 2);

    auto settings = layered({0, 2, 5}, 2);
    SettingsLayer* two = settings->layers.value(2);
    EXPECT_TRUE(settings->removeLayer(2));
    EXPECT_EQ(settings->curLayer, 5);
    EXPECT_FALSE(settings->layers.contains(2));
    EXPECT_EQ(settings->layersByPos.value(1), two) << "the caller clears the position index";
    settings->layersByPos.remove(1);
    delete two;

    auto last = layered({0, 2}, 2);
    SettingsLayer* lastTwo = last->layers.value(2);
    last->removeLayer(2);
    EXPECT_EQ(last->curLayer, -1);
    last->layersByPos.remove(1);
    delete lastTwo;
}

TEST_F(SettingsLayers, TakeLayerSelectsTheLayerAboveAndRenumbers)
{
    auto settings = layered({0, 1, 4}, 0);
    std::unique_ptr<SettingsLayer> taken(settings->takeLayerByID(1));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->layerId, 1);
    EXPECT_EQ(settings->curLayer, 4);
    EXPECT_EQ(idsByPosition(*settings), QList<int>({0, 4}));

    std::unique_ptr<SettingsLayer> top(settings->takeLayerByID(4));
    EXPECT_EQ(settings->curLayer, 0);
    EXPECT_EQ(settings->takeLayerByID(9), nullptr);
    EXPECT_EQ(settings->takeLayerByID(-1), nullptr);
}

TEST_F(SettingsLayers, MoveLayerByIndexClampsTheTarget)
{
    const struct
    {
        int from;
        int to;
        QList<int> order;
    } cases[] = {
        {0, 7, {1, 2, 0}},
        {1, -3, {0, 2, 1}},
        {2, 0, {2, 0, 1}},
        {5, 0, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        auto settings = layered({0, 1, 2}, 0);
        settings->moveLayer(c.from, c.to);
        EXPECT_EQ(idsByPosition(*settings), c.order) << c.from << " to " << c.to;
    }
}

TEST_F(SettingsLayers, ReorderFallsBackToTheBaseLayerId)
{
    auto settings = layered({2, 3}, 9);
    settings->reorderLayers(false);
    EXPECT_EQ(settings->curLayer, 0);
}

TEST_F(SettingsLayers, CopiesAreDeepAndCarryTheChangeFields)
{
    Settings source(true);
    source.settingsVersion = 40;
    source.respectsTransform = false;
    source.geometryChanged = true;
    source.fullRefresh = true;
    source.delLayers = {7};
    SettingsLayer* layer = newLayer(3, 1);
    optionsOf(layer).setInt(FactoryOption::sat, 0, 5, false);
    layer->addRegion(new TestRegion(SettingsRegion::eCircular, 0, 0, 2.0));
    source.addLayer(layer);
    source.curLayer = 3;

    Settings copy(&source);
    EXPECT_EQ(copy.settingsVersion, 66);
    EXPECT_TRUE(copy.respectsTransform);
    EXPECT_TRUE(copy.geometryChanged);
    EXPECT_TRUE(copy.fullRefresh);
    EXPECT_EQ(copy.delLayers, QList<int>({7}));
    EXPECT_EQ(describe(copy), describe(source));

    copy.layers.value(3)->options->setInt(FactoryOption::sat, 0, 9, false);
    dynamic_cast<TestRegion*>(copy.layers.value(3)->regions.value(0))->x = 8.0;
    EXPECT_EQ(layer->options->getInt(QStringLiteral("sat")), 5);
    EXPECT_EQ(dynamic_cast<TestRegion*>(layer->regions.value(0))->x, 2.0);

    Settings assigned(false);
    assigned.settingsVersion = 65;
    assigned = source;
    EXPECT_EQ(assigned.settingsVersion, 65);
    EXPECT_FALSE(assigned.geometryChanged);
    EXPECT_EQ(describe(assigned), describe(source));
    Settings& self = assigned;
    assigned = self;
    EXPECT_EQ(describe(assigned), describe(source));

    Settings none(static_cast<const Settings*>(nullptr));
    EXPECT_TRUE(none.layers.isEmpty());
    EXPECT_EQ(none.curLayer, -1);

    ProcessingSettings snapshot(&source);
    EXPECT_EQ(snapshot.useCount, 0);
    EXPECT_EQ(describe(snapshot), describe(source));
}

TEST_F(SettingsLayers, TheBaseLayerCannotBeDisabled)
{
    Settings settings(true);
    settings.layers.value(0)->setEnabled(false);
    EXPECT_TRUE(settings.layers.value(0)->enabled());
    SettingsLayer* layer = newLayer(2, 1);
    layer->setEnabled(false);
    EXPECT_FALSE(layer->enabled());
    delete layer;
}

TEST_F(SettingsLayers, RegionIdsAndPositionsInALayer)
{
    EXPECT_EQ(SettingsLayer().curRegion, 0);

    QMap<int, SettingsRegion*> regions{{3, new TestRegion(SettingsRegion::eCircular, 3, 1)},
                                       {4, new TestRegion(SettingsRegion::eCircular, 4, 0)}};
    SettingsLayer layer(new OptionList(true), regions);
    EXPECT_EQ(layer.curRegion, -1);
    EXPECT_EQ(layer.regionsByPos.value(0)->regionid, 4);
    EXPECT_EQ(layer.regionsByPos.value(1)->regionid, 3);

    auto* colliding = new TestRegion(SettingsRegion::eCircular, 3, -1);
    {
        MessageCapture capture;
        layer.addRegion(colliding);
        const QStringList lines = capture.lines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0],
                  QStringLiteral("ERROR: Layer already contains region ID = 3, something is wrong here!"));
    }
    EXPECT_EQ(colliding->regionid, 5);
    EXPECT_EQ(layer.regions.value(5), colliding);
    EXPECT_EQ(colliding->regionpos, 2);

    layer.moveRegion(2, 0);
    EXPECT_EQ(layer.regionsByPos.value(0), colliding);
    layer.removeRegionWithID(4);
    EXPECT_EQ(layer.regions.size(), 2);
    EXPECT_EQ(layer.regionsByPos.keys(), QList<int>({0, 1}));
    EXPECT_EQ(layer.regionsByPos.value(1)->regionid, 3);
}

TEST_F(SettingsLayers, OnlyOutlineShapesForgetTheirMasks)
{
    SettingsLayer layer;
    auto* circle = new TestRegion(SettingsRegion::eCircular, 0, 0);
    auto* brush = new TestShapeRegion(SettingsRegion::eBrush);
    brush->regionid = brush->regionpos = 1;
    layer.addRegion(circle);
    layer.addRegion(brush);
    const QUuid before = brush->cacheUuid();
    layer.resetRegionCaches();
    EXPECT_NE(brush->cacheUuid(), before);
}

TEST_F(SettingsLayers, PluginViewAnswersByPosition)
{
    auto settings = layered({0, 4}, 4);
    settings->layers.value(4)->options->setInt(FactoryOption::sat, 0, 12, false);
    delete settings->layers.value(0)->options;
    settings->layers.value(0)->options = nullptr;

    const PluginImageSettings_0* view = settings->proxy();
    EXPECT_EQ(view->count(), 2);
    EXPECT_EQ(view->currentLayer(), 1);
    EXPECT_EQ(view->options(0), nullptr);
    EXPECT_EQ(view->options(7), nullptr);
    ASSERT_NE(view->options(1), nullptr);
    bool ok = false;
    EXPECT_EQ(view->options(1)->getInt(FactoryOption::sat, 0, ok), 12);
    settings->curLayer = 9;
    EXPECT_EQ(view->currentLayer(), -1);
}

TEST_F(SettingsLayers, RegionBaseDefaultsAndAssignment)
{
    BareRegion bare(SettingsRegion::eBrush);
    EXPECT_EQ(bare.regionid, -1);
    EXPECT_EQ(bare.regionpos, -1);
    EXPECT_EQ(bare.name().toQString(), QStringLiteral("SettingsRegion"));
    EXPECT_FALSE(bare.invertsAlpha());
    EXPECT_TRUE(bare.enabled());
    EXPECT_EQ(bare.blendMode(), SettingsRegion::eAdditive);
    EXPECT_EQ(bare.revision(), -1);
    EXPECT_STREQ(bare.regionText(), "Global");
    EXPECT_EQ(bare.genericName().toQString(), QStringLiteral("SettingsRegion"));
    EXPECT_EQ(bare.duplicate(), nullptr);
    EXPECT_TRUE(bare.dependencies(AssetPtr<VersionAsset>()).isEmpty());
    EXPECT_FALSE(bare.alphaInTile(nullptr, nullptr, 0, 0, 0));
    EXPECT_FALSE(bare.paintRegion(nullptr, nullptr, 0, 0));

    EXPECT_EQ(TestRegion(SettingsRegion::eBrush).revision(), 1);

    TestRegion source(SettingsRegion::ePolygon, 4, 2);
    source.setName(BString("Edge"));
    source.setInvertsAlpha(true);
    source.setEnabled(false);
    source.setBlendMode(SettingsRegion::eSubtractive);
    SettingsRegion& target = bare;
    target = source;
    EXPECT_EQ(bare.type, SettingsRegion::ePolygon);
    EXPECT_EQ(bare.regionid, 4);
    EXPECT_EQ(bare.regionpos, 2);
    EXPECT_EQ(bare.name().toQString(), QStringLiteral("Edge"));
    EXPECT_TRUE(bare.invertsAlpha());
    EXPECT_FALSE(bare.enabled());
    EXPECT_EQ(bare.blendMode(), SettingsRegion::eSubtractive);
    EXPECT_EQ(bare.revision(), 1);
}

TEST_F(SettingsLayers, RegionKindsByTypeWordThroughTheFactory)
{
    const struct
    {
        int type;
        const char* word;
    } words[] = {{2, "Circular"},     {3, "Polygon"},     {5, "Bezier"},     {6, "Brush"},
                 {7, "PolygonClone"}, {8, "BezierClone"}, {9, "CircleClone"}};
    for (const auto& w : words) {
        EXPECT_STREQ(SettingsRegion::typeText(w.type), w.word);
        std::unique_ptr<SettingsRegion> region(RegionFactory::createRegion(QString::fromLatin1(w.word)));
        ASSERT_NE(region, nullptr) << w.word;
        EXPECT_EQ(region->type, w.type);
        EXPECT_STREQ(region->regionText(), w.word);
    }
    EXPECT_EQ(SettingsRegion::typeText(4), nullptr);
    EXPECT_EQ(RegionFactory::createRegion(QStringLiteral("circular")), nullptr);
    std::unique_ptr<SettingsRegion> anyCase(
        RegionFactory::createRegion(QStringLiteral("CIRCULAR"), Qt::CaseInsensitive));
    ASSERT_NE(anyCase, nullptr);
    EXPECT_EQ(anyCase->type, SettingsRegion::eCircular);
    EXPECT_EQ(RegionFactory::createRegion(QStringLiteral("Heart"), Qt::CaseInsensitive), nullptr);

    const RegionFactory* installed = RegionFactory::installed();
    RegionFactory::install(nullptr);
    EXPECT_EQ(RegionFactory::createRegion(QStringLiteral("Brush")), nullptr);
    RegionFactory::install(installed);
}

} // namespace
