// The region manager on a live catalogued version through the program's
// undo stack: every command is one undo step with its text, the layer limit
// and the heal/clone rules hold, drops follow their rules (refused ones push
// nothing), delete requests arriving inside a push wait for its end, and a
// seeded run of commands, drops, context-view edits, undo and redo keeps the
// tree model and an open panel's tree equal to the live settings and every undo index equal, in the
// settings, the catalog's rows and the sidecar on disk, to what it first
// showed.
#include "regions/RegionManagerRig.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/XQString.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAllocator.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CircularRegions.h"
#include "regions/CloneRegions.h"
#include "regions/DeleteRegionEvent.h"
#include "regions/RegionKinds.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "SettingsTestSupport.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/regions/CRegionDataModel.h"
#include "ui/regions/CRegionManager.h"
#include "ui/regions/CRegionManagerView.h"
#include "ui/regions/CircleContextViews.h"
#include "ui/regions/LayerContextView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSlider>
#include <QStringList>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace regionstest;
using namespace regionmanagertest;

namespace {

class RegionManagerTest : public RegionManagerRig
{
protected:
    // What a state leaves behind: the live settings' text, the catalog's
    // rows once written, and the settings the image's sidecar holds once
    // the program's writer has written it.
    struct Stored
    {
        QString text;
        QStringList rows;
        QString sidecar;
    };
    Stored stored()
    {
        Stored out;
        out.text = settingsText();
        EXPECT_TRUE(VersionAllocator::instance()->writeSettings(false, {m_version->id()}));
        out.rows = snapshot(m_version->id().catalog());
        const AssetPtr<ImageMasterAsset> master(m_version->imageMaster());
        EXPECT_TRUE(master && OwnSidecar::write(master.get()));
        if (!master)
            return out;
        const QList<OwnSidecar::ReadVersion> read =
            OwnSidecar::readVersions(master->filePathName().toQString() + QStringLiteral(".xmp"), "test");
        EXPECT_EQ(read.size(), 1);
        XQString text;
        if (!read.isEmpty() && read.first().settings) {
            EXPECT_TRUE(read.first().settings->writeToString(text));
        }
        out.sidecar = text;
        EXPECT_FALSE(out.rows.isEmpty());
        EXPECT_FALSE(out.sidecar.isEmpty());
        return out;
    }
    void expectStored(const Stored& first, const std::string& where)
    {
        const Stored now = stored();
        EXPECT_EQ(now.text, first.text) << where;
        EXPECT_EQ(now.rows, first.rows) << where << differences(first.rows, now.rows);
        EXPECT_EQ(now.sidecar, first.sidecar) << where;
    }
};

TEST_F(RegionManagerTest, AddedLayersAreNumberedByPositionAndBecomeCurrent)
{
    ASSERT_EQ(m_manager->layerCount(), 1);
    EXPECT_EQ(CRegionManager::layerName(m_manager->getLayer(0)), QStringLiteral("Main Layer"));
    m_manager->addLayer();
    EXPECT_EQ(stack().undoText(), QStringLiteral("New Layer: Adjust Layer 1"));
    m_manager->addLayer();
    EXPECT_EQ(stack().undoText(), QStringLiteral("New Layer: Adjust Layer 2"));
    EXPECT_EQ(stack().count(), 2);
    ASSERT_EQ(m_manager->layerCount(), 3);
    EXPECT_EQ(m_manager->getLayer(1)->name.toQString(), QStringLiteral("Adjust Layer 1"));
    EXPECT_EQ(m_manager->currentLayer(), m_manager->getLayer(2));
    EXPECT_EQ(live().curLayer, m_manager->getLayer(2)->layerId);

    stack().undo();
    EXPECT_EQ(m_manager->layerCount(), 2);
    EXPECT_EQ(m_manager->currentLayer(), m_manager->getLayer(1));
}

TEST_F(RegionManagerTest, TheLayerLimitStopsAddAndDuplicateButNotTheHealCloneLayer)
{
    ManagerPrompt prompt;
    for (int i = 1; i < CRegionManager::kMaxLayers; ++i)
        m_manager->addLayer();
    ASSERT_EQ(m_manager->layerCount(), 11);
    EXPECT_FALSE(m_manager->canAddLayer(false));
    EXPECT_TRUE(m_manager->canAddLayer(true));
    const int steps = stack().count();
    const QString before = settingsText();

    m_manager->addLayer();
    m_manager->duplicateCurrentLayer();
    EXPECT_EQ(stack().count(), steps);
    EXPECT_EQ(settingsText(), before);
    const QString box = QStringLiteral("%1|Too Many Layers|You've reached the maximum number of layers allowed.")
                            .arg(int(UserPrompt::Critical));
    EXPECT_EQ(prompt.messages, QStringList({box, box}));

    m_manager->addHealCloneLayer();
    EXPECT_EQ(m_manager->layerCount(), 12);
    EXPECT_EQ(stack().undoText(), QStringLiteral("New Layer: Heal/Clone Layer"));
}

TEST_F(RegionManagerTest, TheHealCloneLayerIsMadeOnceAtPositionOne)
{
    m_manager->addLayer();
    m_manager->addHealCloneLayer();
    SettingsLayer* heal = live().layerByID(Settings::kHealCloneLayerId);
    ASSERT_NE(heal, nullptr);
    EXPECT_EQ(heal->layerPos, 1);
    EXPECT_EQ(heal->name.toQString(), QStringLiteral("Heal/Clone Layer"));
    EXPECT_EQ(m_manager->currentLayer(), heal);
    EXPECT_EQ(m_manager->getLayer(2)->name.toQString(), QStringLiteral("Adjust Layer 1"));
    const int steps = stack().count();
    m_manager->addHealCloneLayer();
    EXPECT_EQ(stack().count(), steps);
    EXPECT_FALSE(m_manager->canAddLayer(true));
}

TEST_F(RegionManagerTest, DuplicatingTheHealCloneLayerMakesPlainRegionsOnTop)
{
    pushLayer(Settings::kHealCloneLayerId, 1, QStringLiteral("Heal/Clone Layer"),
              {managerSpot(4, {50, 50}), managerShape<PolygonCloneRegion>(2, {10, 10}),
               managerShape<BezierCloneRegion>(7, {100, 100})});
    stack().clear();
    m_manager->setCurrentLayer(m_manager->getLayer(1), nullptr);
    m_manager->duplicateCurrentLayer();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Duplicate Heal/Clone Layer"));
    ASSERT_EQ(m_manager->layerCount(), 3);
    SettingsLayer* copy = m_manager->getLayer(2);
    EXPECT_EQ(copy->name.toQString(), QStringLiteral("Heal/Clone Layer Copy"));
    EXPECT_NE(copy->layerId, Settings::kHealCloneLayerId);
    EXPECT_EQ(m_manager->currentLayer()->layerId, Settings::kHealCloneLayerId);
    // Same ids at the same positions, each now of the plain kind.
    const QList<QPair<int, int>> expected{{4, SettingsRegion::eCircular}, {2, SettingsRegion::ePolygon},
                                          {7, SettingsRegion::eBezier}};
    ASSERT_EQ(copy->regionsByPos.size(), 3);
    for (int pos = 0; pos < 3; ++pos) {
        SettingsRegion* region = copy->regionsByPos.value(pos);
        EXPECT_EQ(region->regionid, expected[pos].first) << pos;
        EXPECT_EQ(int(region->type), expected[pos].second) << pos;
        EXPECT_EQ(dynamic_cast<ICloneRegion*>(region), nullptr) << pos;
    }
    // The main layer and a main-layer-current duplicate do nothing.
    m_manager->setCurrentLayer(m_manager->getLayer(0), nullptr);
    const int steps = stack().count();
    m_manager->duplicateCurrentLayer();
    m_manager->invertCurrentLayer();
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(RegionManagerTest, DeletingALayerMakesTheOneBelowCurrent)
{
    fourLayers();
    m_manager->deleteLayer(m_manager->getLayer(3));
    EXPECT_EQ(stack().undoText(), QStringLiteral("Delete Layer: 3"));
    EXPECT_EQ(m_manager->currentLayer()->name.toQString(), QStringLiteral("A"));
    m_manager->deleteLayer(m_manager->getLayer(1));
    EXPECT_EQ(m_manager->currentLayer()->layerId, Settings::kBaseLayerId);
    EXPECT_EQ(layersText(), QStringLiteral("0:0:[] 1:5:A[0,3,4]"));
    const int steps = stack().count();
    m_manager->deleteLayer(m_manager->getLayer(0));
    m_manager->deleteLayer(nullptr);
    EXPECT_EQ(stack().count(), steps);
}

// Each command's undo text and what it changes.
TEST_F(RegionManagerTest, CommandsPushOneStepWithTheirText)
{
    fourLayers();
    struct Case
    {
        const char* text;
        std::function<void()> run;
        std::function<bool()> done;
    };
    SettingsLayer* a = m_manager->getLayer(2);
    const QList<Case> cases{
        {"Change Layer Name: A", [&] { m_manager->setLayerName(m_manager->getLayer(2), QStringLiteral("Sky")); },
         [&] { return layerAt(2)->name.toQString() == QLatin1String("Sky"); }},
        {"Change Region Name: Circle 0",
         [&] { m_manager->setRegionName(regionOf(2, 0), QStringLiteral("Sun")); },
         [&] { return regionOf(2, 0)->name().toQString() == QLatin1String("Sun"); }},
        // The same name again is still a step.
        {"Change Region Name: Sun", [&] { m_manager->setRegionName(regionOf(2, 0), QStringLiteral("Sun")); },
         [&] { return true; }},
        {"Disable Region: Sun", [&] { m_manager->setRegionEnabled(regionOf(2, 0), false); },
         [&] { return !regionOf(2, 0)->enabled(); }},
        {"Disable Layer: Sky", [&] { m_manager->setLayerEnabled(m_manager->getLayer(2), false); },
         [&] { return !layerAt(2)->enabled(); }},
        {"Enable Layer: Sky", [&] { m_manager->setLayerEnabled(m_manager->getLayer(2), true); },
         [&] { return layerAt(2)->enabled(); }},
        {"Select Layer: Sky", [&] { m_manager->setCurrentRegion(regionOf(2, 3)); },
         [&] { return m_manager->currentRegion() == regionOf(2, 3); }},
        {"Select Layer: Main Layer", [&] { m_manager->setCurrentLayer(m_manager->getLayer(0), nullptr); },
         [&] { return m_manager->currentLayer() == layerAt(0) && !m_manager->currentRegion(); }},
        {"Invert Layer: 5",
         [&] {
             m_manager->setCurrentLayer(m_manager->getLayer(2), nullptr);
             m_manager->invertCurrentLayer();
         },
         [&] { return layerAt(2)->invertsRegions(); }},
        {"Delete Region: Polygon1", [&] { m_manager->deleteRegion(regionOf(2, 3)); },
         [&] { return !regionOf(2, 3) && layerAt(2)->regions.size() == 2 && layerAt(2)->enabled(); }},
        {"Duplicate Sky",
         [&] {
             m_manager->setCurrentLayer(m_manager->getLayer(2), nullptr);
             m_manager->duplicateCurrentLayer();
         },
         [&] {
             return layerAt(4) && layerAt(4)->name.toQString() == QLatin1String("Sky Copy")
                    && layerAt(4)->regions.size() == 2 && m_manager->currentLayer() == layerAt(2);
         }},
    };
    Q_UNUSED(a);
    for (const Case& each : cases) {
        const int steps = stack().count();
        each.run();
        EXPECT_EQ(stack().undoText(), QLatin1String(each.text));
        EXPECT_GE(stack().count(), steps + 1) << each.text;
        EXPECT_TRUE(each.done()) << each.text;
    }
    // Enabling to the present state pushes nothing.
    const int steps = stack().count();
    m_manager->setLayerEnabled(m_manager->getLayer(2), true);
    m_manager->setRegionEnabled(regionOf(2, 4), true);
    m_manager->setRegionEnabled(nullptr, false);
    EXPECT_EQ(stack().count(), steps);
}

TEST_F(RegionManagerTest, EnablingOrDisablingClosesItsStep)
{
    fourLayers();
    // Two alike changes of one layer would fold into one step.
    m_manager->setRegionEnabled(regionOf(2, 0), false);
    m_manager->setRegionEnabled(regionOf(2, 3), false);
    EXPECT_EQ(stack().count(), 2);
    auto* opacity = new SettingsLayer(m_manager->getLayer(2));
    opacity->options->setDouble(FactoryOption::layerOpacity, 0, 0.5, false);
    m_manager->postLayerChange(opacity, QStringLiteral("Layer Opacity"));
    EXPECT_EQ(stack().count(), 3);
    stack().undo();
    stack().undo();
    EXPECT_FALSE(regionOf(2, 0)->enabled());
    EXPECT_TRUE(regionOf(2, 3)->enabled());
    m_manager->setLayerEnabled(m_manager->getLayer(3), false);
    m_manager->setLayerEnabled(m_manager->getLayer(2), false);
    EXPECT_EQ(stack().count(), 3);
    EXPECT_EQ(stack().text(2), QStringLiteral("Disable Layer: A"));
}

// Mend: a region change past the area limit pushes nothing.
TEST_F(RegionManagerTest, ARegionChangeOverTheAreaLimitIsRefused)
{
    fourLayers();
    struct Case
    {
        int feather;
        bool pushed;
    };
    // The 400 x 300 image allows 3 x 120,000 px; the 60 x 40 polygon's
    // bounds grow by 1.5 feather radii (and a pixel) on each side: 662 x 642
    // at 200, 512 x 492 at 150.
    for (const Case& each : {Case{1000, false}, Case{200, false}, Case{150, true}}) {
        const int steps = stack().count();
        auto* polygon = dynamic_cast<CShapeRegion*>(regionOf(2, 3)->duplicate());
        polygon->setFeatherRadius(each.feather);
        const QRectF bounds = polygon->boundingRect();
        m_manager->postRegionChange(m_manager->getLayer(2), polygon, QStringLiteral("Feather"));
        EXPECT_EQ(stack().count(), steps + (each.pushed ? 1 : 0))
            << each.feather << " " << bounds.width() * bounds.height();
    }
    EXPECT_EQ(dynamic_cast<CShapeRegion*>(regionOf(2, 3))->getFeatherRadius(), 150);
}

TEST_F(RegionManagerTest, DropsFollowTheirRules)
{
    fourLayers();
    const QString start = layersText();
    struct Drop
    {
        const char* what;
        QList<QPair<int, int>> rows; // layer position, region position (-1: the layer)
        int row;
        int target; // target layer position, -1 for the top level
        bool moved;
        const char* after;
    };
    const QList<Drop> drops{
        {"region into heal/clone", {{2, 0}}, 0, 1, false, nullptr},
        {"region out of heal/clone", {{1, 0}}, 0, 2, false, nullptr},
        {"region at top level", {{2, 0}}, 1, -1, false, nullptr},
        {"layer onto a layer", {{3, -1}}, 0, 2, false, nullptr},
        {"layer before main", {{3, -1}}, 0, -1, false, nullptr},
        {"layer before heal/clone", {{3, -1}}, 1, -1, false, nullptr},
        {"reorder in heal/clone", {{1, 1}}, 0, 1, true,
         "0:0:[] 1:2147483647:Heal/Clone Layer[1,0] 2:5:A[0,3,4] 3:6:B[5]"},
        {"region to another layer", {{2, 1}}, 0, 3, true,
         "0:0:[] 1:2147483647:Heal/Clone Layer[0,1] 2:5:A[0,4] 3:6:B[6,5]"},
        {"two regions of one layer", {{2, 0}, {2, 1}}, 2, 2, true,
         "0:0:[] 1:2147483647:Heal/Clone Layer[0,1] 2:5:A[4,0,3] 3:6:B[5]"},
        {"layer down", {{3, -1}}, 2, -1, true, "0:0:[] 1:2147483647:Heal/Clone Layer[0,1] 2:6:B[5] 3:5:A[0,3,4]"},
    };
    for (const Drop& drop : drops) {
        QModelIndexList rows;
        for (const auto& row : drop.rows)
            rows << rowOf(row.first, row.second);
        std::unique_ptr<RegionMimeData> data = dragOf(rows);
        ASSERT_EQ(data->entries().size(), drop.rows.size()) << drop.what;
        const int steps = stack().index();
        const QModelIndex parent = drop.target < 0 ? QModelIndex() : rowOf(drop.target);
        EXPECT_EQ(m_model->dropMimeData(data.get(), Qt::MoveAction, drop.row, 0, parent), drop.moved) << drop.what;
        EXPECT_EQ(stack().index(), steps + (drop.moved ? 1 : 0)) << drop.what;
        if (drop.moved) {
            EXPECT_EQ(layersText(), QLatin1String(drop.after)) << drop.what;
            EXPECT_EQ(stack().undoText(), drop.rows.first().second < 0 ? QStringLiteral("Move layer")
                                                                      : QStringLiteral("Move region"))
                << drop.what;
            stack().undo();
        }
        EXPECT_EQ(layersText(), start) << drop.what;
    }
}

TEST_F(RegionManagerTest, DropsOfGoneLayersOrRegionsAreRefused)
{
    fourLayers();
    const int steps = stack().count();
    std::unique_ptr<RegionMimeData> region = dragOf({rowOf(3, 0)});
    std::unique_ptr<RegionMimeData> layer = dragOf({rowOf(3)});
    // The region and the layer go before the drops land.
    m_manager->deleteLayer(m_manager->getLayer(3));
    const int afterDelete = stack().count();
    EXPECT_EQ(afterDelete, steps + 1);
    EXPECT_FALSE(m_manager->dropMove(region.get(), 0, 0, m_manager->getLayer(2)));
    EXPECT_FALSE(m_manager->dropMove(layer.get(), 2, 0, nullptr));
    std::unique_ptr<RegionMimeData> mine = dragOf({rowOf(2, 0)});
    m_manager->deleteRegion(regionOf(2, 0));
    EXPECT_FALSE(m_manager->dropMove(mine.get(), 1, 0, m_manager->getLayer(2)));
    EXPECT_FALSE(m_manager->dropMove(nullptr, 1, 0, m_manager->getLayer(2)));
    EXPECT_EQ(stack().count(), afterDelete + 1);
}

TEST_F(RegionManagerTest, DeleteRequestsForGoneLayersOrRegionsChangeNothing)
{
    fourLayers();
    const QString before = settingsText();
    DeleteRegionEvent::post(99, 0);
    DeleteRegionEvent::post(5, 42);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(settingsText(), before);
    DeleteRegionEvent::post(5, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Delete Region: Polygon1"));
    EXPECT_EQ(regionOf(2, 3), nullptr);
}

// Sends a delete request to the manager while a push is applying its change,
// as a region item's event would be delivered by a wait inside the push.
class MidPushSender : public AssetRequestor
{
public:
    MidPushSender(CRegionManager* manager, const AssetPtr<SettingsAsset>& settings)
        : m_manager(manager), m_settings(settings)
    {
        addAsset(BaseAssetPtr(settings.get()), 0);
    }
    ~MidPushSender() override { removeAsset(BaseAssetPtr(m_settings.get())); }
    void settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings*, bool before) override
    {
        if (!before || sent)
            return;
        sent = true;
        DeleteRegionEvent request(6, 5);
        delivered = QCoreApplication::sendEvent(m_manager, &request);
        stepsWhenSent = Commander::instance()->count();
    }
    bool sent = false;
    bool delivered = false;
    int stepsWhenSent = -1;

private:
    CRegionManager* m_manager;
    AssetPtr<SettingsAsset> m_settings;
};

TEST_F(RegionManagerTest, ADeleteRequestInsideAPushWaitsForItsEnd)
{
    fourLayers();
    MidPushSender sender(m_manager.get(), m_version->settingsAsset());
    m_manager->setLayerName(m_manager->getLayer(2), QStringLiteral("Sky"));
    EXPECT_TRUE(sender.sent);
    EXPECT_TRUE(sender.delivered);
    EXPECT_EQ(sender.stepsWhenSent, 0);
    EXPECT_EQ(stack().count(), 1);
    ASSERT_NE(regionOf(3, 5), nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(stack().count(), 2);
    EXPECT_EQ(stack().text(0), QStringLiteral("Change Layer Name: A"));
    EXPECT_EQ(stack().text(1), QStringLiteral("Delete Region: Circular0"));
    EXPECT_EQ(regionOf(3, 5), nullptr);
    EXPECT_EQ(layerAt(2)->name.toQString(), QStringLiteral("Sky"));
}

// The tree model's rows equal the live settings by position.
void expectModelMatches(const CRegionDataModel& model, const Settings& live, const std::string& where)
{
    ASSERT_EQ(model.rowCount(), live.layersByPos.size()) << where;
    for (const SettingsLayer* layer : live.layersByPos) {
        const QModelIndex row = model.index(layer->layerPos, 0);
        ASSERT_TRUE(row.isValid()) << where;
        EXPECT_EQ(CRegionDataModel::layerOf(row), layer) << where;
        ASSERT_EQ(model.rowCount(row), layer->regions.size()) << where;
        for (const SettingsRegion* region : layer->regionsByPos) {
            const QModelIndex child = model.index(region->regionpos, 0, row);
            EXPECT_EQ(CRegionDataModel::regionOf(child), region) << where;
            EXPECT_EQ(model.data(child).toString(), region->name().toQString()) << where;
            EXPECT_EQ(model.parent(child), row) << where;
        }
    }
}

TEST_F(RegionManagerTest, MovesOfRegionsOfTwoLayersFoldedIntoOneStepUndoTogether)
{
    fourLayers();
    auto move = [this](int layerId, int layerPos, int regionId, QPoint centre) {
        const SettingsRegion* region = live().layerByID(layerId)->regions.value(regionId);
        auto* copy = static_cast<CircularSettingsRegion*>(region->duplicate());
        copy->setCentre(centre);
        QMap<int, SettingsRegion*> regions{{regionId, copy}};
        auto* layer = new SettingsLayer(nullptr, regions);
        layer->layerId = layerId;
        layer->layerPos = layerPos;
        layer->curRegion = regionId;
        auto* change = new Settings(false);
        change->addLayer(layer);
        QList<DbID> ids{m_version->id()};
        ASSERT_TRUE(stack().push(new SettingsChangedCmd(ids, change, QStringLiteral("Move Circular Region"), {})));
    };
    auto centre = [this](int layerId, int regionId) {
        return static_cast<CircularSettingsRegion*>(live().layerByID(layerId)->regions.value(regionId))->centre();
    };
    const Stored start = stored();
    // A drag on one layer's circle, then on the other's, then the first's
    // again, without a step closing between them.
    move(5, 2, 0, {110, 105});
    move(6, 3, 5, {280, 190});
    move(5, 2, 0, {120, 112});
    ASSERT_EQ(stack().count(), 1) << "the moves did not fold into one step";
    const Stored moved = stored();
    EXPECT_EQ(centre(5, 0), QPoint(120, 112));
    EXPECT_EQ(centre(6, 5), QPoint(280, 190));

    stack().undo();
    EXPECT_EQ(centre(5, 0), QPoint(100, 100));
    EXPECT_EQ(centre(6, 5), QPoint(300, 200));
    expectStored(start, "undone");
    stack().redo();
    EXPECT_EQ(centre(5, 0), QPoint(120, 112));
    EXPECT_EQ(centre(6, 5), QPoint(280, 190));
    expectStored(moved, "redone");
}

TEST_F(RegionManagerTest, RandomCommandsDropsAndUndoKeepTheModelAndEveryIndex)
{
    ManagerPrompt prompt;
    std::mt19937 random(20261231u);
    // An open panel follows every step: its tree keeps rows in place when
    // they stay and must still show each state.
    CRegionManagerView panel(nullptr, m_manager.get());
    panel.resize(300, 420);
    panel.show();
    m_manager->hotnessChanged(m_version);
    // The run must both change and refuse, or it checks nothing.
    int pushes = 0;
    int refused = 0;
    for (int round = 0; round < 3; ++round) {
        stack().clear();
        // 1 to 12 layers to start from.
        const int extra = int(random() % 12);
        for (int i = 0; i < extra; ++i) {
            if (i == 0 && random() % 2) {
                m_manager->addHealCloneLayer();
                continue;
            }
            if (!m_manager->canAddLayer(false))
                break;
            m_manager->addLayer();
            SettingsLayer* layer = m_manager->currentLayer();
            const int regions = int(random() % 3);
            QList<SettingsRegion*> shapes;
            for (int r = 0; r < regions; ++r)
                shapes << managerCircle(r, QPoint(int(random() % 300), int(random() % 200)));
            QMap<int, SettingsRegion*> map;
            for (int r = 0; r < shapes.size(); ++r) {
                shapes[r]->regionpos = r;
                map.insert(shapes[r]->regionid, shapes[r]);
            }
            auto* change = new SettingsLayer(nullptr, map);
            change->layerId = layer->layerId;
            change->layerPos = layer->layerPos;
            auto* settings = new Settings(false);
            settings->addLayer(change);
            QList<DbID> ids{m_version->id()};
            ASSERT_TRUE(stack().push(new SettingsChangedCmd(ids, settings, QStringLiteral("Regions"), {})));
            m_version->settingsAsset()->closeCurrentHistory();
        }
        stack().clear();
        std::vector<Stored> seen{stored()};
        auto anyLayer = [&]() { return m_manager->getLayer(int(random() % std::max(1, m_manager->layerCount()))); };
        auto anyRegion = [&]() -> SettingsRegion* {
            SettingsLayer* layer = anyLayer();
            return layer && !layer->regionsByPos.isEmpty()
                       ? layer->regionsByPos.value(int(random() % layer->regionsByPos.size()))
                       : nullptr;
        };
        for (int step = 0; step < 60; ++step) {
            const int before = stack().index();
            const int countBefore = stack().count();
            const int op = int(random() % 16);
            switch (op) {
            case 0: m_manager->addLayer(); break;
            case 1: m_manager->addHealCloneLayer(); break;
            case 2: m_manager->duplicateCurrentLayer(); break;
            case 3: m_manager->invertCurrentLayer(); break;
            case 4: m_manager->setLayerName(anyLayer(), QStringLiteral("L%1").arg(step)); break;
            case 5: m_manager->setRegionName(anyRegion(), QStringLiteral("R%1").arg(step)); break;
            case 6: {
                SettingsRegion* region = anyRegion();
                m_manager->setRegionEnabled(region, region && !region->enabled());
                break;
            }
            case 7: m_manager->setCurrentLayer(anyLayer(), nullptr); break;
            case 8: m_manager->deleteLayer(anyLayer()); break;
            case 9: m_manager->deleteRegion(anyRegion()); break;
            case 10: {
                // Any row onto any place, legal or not.
                const int layerPos = int(random() % m_manager->layerCount());
                const int regions = CRegionManager::regionCount(m_manager->getLayer(layerPos));
                const int regionPos = regions > 0 && random() % 2 ? int(random() % regions) : -1;
                const QModelIndex source = rowOf(layerPos, regionPos);
                std::unique_ptr<RegionMimeData> data = dragOf({source});
                const int targetPos = int(random() % (m_manager->layerCount() + 1)) - 1;
                const QModelIndex parent = targetPos < 0 ? QModelIndex() : rowOf(targetPos);
                const int row = int(random() % 5) - 1;
                m_model->dropMimeData(data.get(), Qt::MoveAction, row, 0, parent);
                break;
            }
            case 11: stack().undo(); break;
            case 12: stack().redo(); break;
            case 13: stack().setIndex(int(random() % (stack().count() + 1))); break;
            case 14: {
                // The layer view's opacity, as a typed value.
                LayerContextView view;
                view.update(anyLayer());
                view.setOpacity(double(random() % 101) / 100);
                break;
            }
            default: {
                // A circle's size from its view, the slider let go.
                CircleContextView view(nullptr, true);
                view.update(anyRegion());
                view.sldrSize->setSliderDown(true);
                view.sldrSize->setSliderPosition(int(10 + random() % 400));
                view.sldrSize->setSliderDown(false);
                break;
            }
            }
            QCoreApplication::processEvents();
            const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step) + " op "
                                      + std::to_string(op);
            const bool edit = op <= 10 || op >= 14;
            const bool pushed = edit && (stack().count() != countBefore || stack().index() != before);
            if (edit)
                ++(pushed ? pushes : refused);
            if (pushed) {
                ASSERT_EQ(stack().index(), before + 1) << where;
                seen.resize(size_t(before) + 1);
                seen.push_back(stored());
            } else {
                ASSERT_LT(size_t(stack().index()), seen.size()) << where;
                expectStored(seen[size_t(stack().index())], where);
            }
            expectModelMatches(*m_model, live(), where);
            expectTreeShows(*panel.form().treeView, *m_manager, live(), where);
            ASSERT_LE(m_manager->layerCount(), CRegionManager::kMaxLayers + 1) << where;
        }
        stack().setIndex(0);
        expectStored(seen.front(), "round " + std::to_string(round) + " back at the start");
    }
    EXPECT_GT(pushes, 50);
    EXPECT_GT(refused, 10);
}

} // namespace
