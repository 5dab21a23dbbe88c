// A live version in a real catalog made hot on the command hub, with the
// region manager and its tree model over it, and the layers and regions the
// manager tests build: circles, shapes and heal/clone spots with names.
#pragma once

#include "RegionViewRig.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/state/UserPrompt.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "regions/CircularRegions.h"
#include "regions/CloneRegions.h"
#include "regions/RegionKinds.h"
#include "settings/CShapeRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "SettingsTestSupport.h"
#include "ui/regions/CRegionDataModel.h"
#include "ui/regions/CRegionManager.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QModelIndex>
#include <QStringList>
#include <QTreeView>

#include <memory>
#include <string>

namespace regionmanagertest {

// Records the messages the manager puts to the user.
class ManagerPrompt : public UserPrompt
{
public:
    ManagerPrompt() { install(this); }
    ~ManagerPrompt() override { install(nullptr); }
    void inform(Severity severity, const QString& title, const QString& text) override
    {
        messages << QStringLiteral("%1|%2|%3").arg(int(severity)).arg(title, text);
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

inline CircularSettingsRegion* managerCircle(int id, QPoint centre)
{
    auto* circle = new CircularSettingsRegion;
    circle->regionid = id;
    circle->setCentre(centre);
    circle->setRad1(20);
    circle->setRad2(40);
    circle->setName(BString(QStringLiteral("Circle %1").arg(id)));
    return circle;
}

template <class Shape>
inline Shape* managerShape(int id, QPoint at)
{
    auto* shape = new Shape;
    shape->regionid = id;
    for (const QPoint& p : {QPoint(0, 0), QPoint(60, 0), QPoint(60, 40), QPoint(0, 40)})
        shape->addPoint(p, -1);
    shape->setPos(at);
    shape->setFeatherRadius(8);
    shape->setInputMode(CShapeRegion::eEditing);
    shape->setName(BString(QStringLiteral("Shape %1").arg(id)));
    return shape;
}

inline CircularCloneRegion* managerSpot(int id, QPoint centre)
{
    auto* spot = new CircularCloneRegion;
    spot->regionid = id;
    spot->setCentre(centre);
    spot->setOffset({30, 10});
    spot->setName(BString(QStringLiteral("Spot %1").arg(id)));
    return spot;
}

// What the panel's tree shows, walked as the tree lays its rows out (so a
// layout the model did not tell it to redo shows up): every layer by
// position, open, its regions under it, each row naming the live layer or
// region, and the selection the current region or else the current layer.
inline void expectTreeShows(const QTreeView& tree, const CRegionManager& manager, const Settings& live,
                            const std::string& where)
{
    QStringList expected;
    for (SettingsLayer* layer : live.layersByPos) {
        expected << CRegionManager::layerName(layer);
        for (const SettingsRegion* region : layer->regionsByPos)
            expected << QStringLiteral("  ") + region->name().toQString();
    }
    QStringList shown;
    for (QModelIndex row = tree.model()->index(0, 0); row.isValid(); row = tree.indexBelow(row)) {
        SettingsLayer* layer = CRegionDataModel::layerOf(row);
        SettingsRegion* region = CRegionDataModel::regionOf(row);
        EXPECT_TRUE(!layer || tree.isExpanded(row) || layer->regions.isEmpty()) << where;
        shown << (region ? QStringLiteral("  ") : QString()) + row.data().toString();
        EXPECT_TRUE(layer ? live.layersByPos.value(layer->layerPos) == layer
                          : region && manager.layerForRegion(region))
            << where << " row " << shown.last().toStdString();
    }
    EXPECT_EQ(shown, expected) << where;
    const QModelIndexList selected = tree.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), manager.currentLayer() ? 1 : 0) << where;
    if (!selected.isEmpty()) {
        if (manager.currentRegion()) {
            EXPECT_EQ(CRegionDataModel::regionOf(selected.first()), manager.currentRegion()) << where;
        } else {
            EXPECT_EQ(CRegionDataModel::layerOf(selected.first()), manager.currentLayer()) << where;
        }
    }
}

class RegionManagerRig : public regionstest::RegionViewRig
{
protected:
    void SetUp() override
    {
        regionstest::RegionViewRig::SetUp();
        settingstest::ensureEnvironment();
        RegionKinds::install();
        m_manager = std::make_unique<CRegionManager>();
        m_model = std::make_unique<CRegionDataModel>(m_manager.get());
        Commander::instance()->setHotness(m_version);
        ASSERT_EQ(m_manager->hotVersion(), m_version);
    }
    void TearDown() override
    {
        Commander::instance()->setHotness(Version());
        m_model.reset();
        m_manager.reset();
        regionstest::RegionViewRig::TearDown();
    }

    Settings& live() const { return m_version->settingsAsset()->settings; }
    Commander& stack() const { return *Commander::instance(); }

    // A layer with these regions (positions in list order), pushed and
    // closed as one step of its own; the undo stack is cleared after the
    // set-up so that the tests count only their own steps.
    void pushLayer(int id, int position, const QString& name, const QList<SettingsRegion*>& regions)
    {
        QMap<int, SettingsRegion*> map;
        int regionPos = 0;
        for (SettingsRegion* region : regions) {
            region->regionpos = regionPos++;
            map.insert(region->regionid, region);
        }
        auto* layer = new SettingsLayer(new OptionList(true), map);
        layer->layerId = id;
        layer->layerPos = position;
        layer->name = BString(name);
        auto* change = new Settings(false);
        change->addLayer(layer);
        QList<DbID> ids{m_version->id()};
        ASSERT_TRUE(stack().push(new SettingsChangedCmd(ids, change, QStringLiteral("Set up"), {})));
        m_version->settingsAsset()->closeCurrentHistory();
    }
    // Main layer, heal/clone (pos 1: spots 0 and 1), "A" (pos 2: circle 0,
    // polygon 3, curve 4) and "B" (pos 3: circle 5).
    void fourLayers()
    {
        pushLayer(Settings::kHealCloneLayerId, 1, QStringLiteral("Heal/Clone Layer"),
                  {managerSpot(0, {50, 50}), managerSpot(1, {120, 80})});
        pushLayer(5, 2, QStringLiteral("A"),
                  {managerCircle(0, {100, 100}), managerShape<CPolygonRegion>(3, {20, 20}),
                   managerShape<CBezierRegion>(4, {200, 100})});
        pushLayer(6, 3, QStringLiteral("B"), {managerCircle(5, {300, 200})});
        stack().clear();
        ASSERT_EQ(m_manager->layerCount(), 4);
    }

    // Each layer by position as "position:id:name[region ids by position]".
    QString layersText() const
    {
        QStringList out;
        for (const SettingsLayer* layer : live().layersByPos) {
            QStringList regions;
            for (const SettingsRegion* region : layer->regionsByPos)
                regions << QString::number(region->regionid);
            out << QStringLiteral("%1:%2:%3[%4]")
                       .arg(layer->layerPos)
                       .arg(layer->layerId)
                       .arg(layer->name.toQString(), regions.join(QLatin1Char(',')));
        }
        return out.join(QLatin1Char(' '));
    }
    QString settingsText() const
    {
        XQString text;
        EXPECT_TRUE(live().writeToString(text));
        return text;
    }
    SettingsLayer* layerAt(int position) const { return live().layersByPos.value(position, nullptr); }
    SettingsRegion* regionOf(int position, int id) const
    {
        SettingsLayer* layer = layerAt(position);
        return layer ? layer->regions.value(id, nullptr) : nullptr;
    }
    // The drag of the tree rows, as the tree view makes it.
    std::unique_ptr<RegionMimeData> dragOf(const QModelIndexList& rows) const
    {
        return std::unique_ptr<RegionMimeData>(static_cast<RegionMimeData*>(m_model->mimeData(rows)));
    }
    QModelIndex rowOf(int layerPos, int regionPos = -1) const
    {
        const QModelIndex layer = m_model->index(layerPos, 0);
        return regionPos < 0 ? layer : m_model->index(regionPos, 0, layer);
    }

    std::unique_ptr<CRegionManager> m_manager;
    std::unique_ptr<CRegionDataModel> m_model;
};

} // namespace regionmanagertest
