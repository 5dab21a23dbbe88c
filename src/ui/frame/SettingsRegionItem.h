// The on-image item of one region of the shown version: which version,
// layer and region it stands for, with references that keep the version and
// its settings alive while the item exists. Items are children of the image
// item's region surface, which sees their events first. The regions are
// edited through it as their RegionItemLink.
#pragma once

#include "core/base/DbID.h"
#include "regions/RegionItemLink.h"
#include "tasks/assets/AssetPtr.h"

#include <QGraphicsItem>

#include <functional>

class OptionList;
class RegionHost;
class SettingsAsset;
class SettingsLayer;
class SettingsRegion;
class VersionAsset;
class QGraphicsSceneContextMenuEvent;
class QWidget;

class SettingsRegionItem : public QGraphicsItem, public RegionItemLink
{
public:
    // Makes the context popup of a region of a layer (by id); the widget
    // side installs it at start-up for the items that live here. Without
    // one the context menu is left to the view.
    using ContextViewFactory = std::function<QWidget*(SettingsRegion* region, int layerId)>;
    static void setContextViewFactory(ContextViewFactory factory);
    // The installed factory's widget for `region`, or null.
    static QWidget* contextViewFor(SettingsRegion* region, int layerId);
    // A context menu request: the region's context popup (made on the first
    // request into `view`, then reused) shown at the pointer; the event is
    // left to the view when there is none.
    static void openContextView(QWidget*& view, SettingsRegion* region, int layerId,
                                QGraphicsSceneContextMenuEvent* event);
    // Shows `popup` at the pointer (again, when it is shown, so that it
    // refreshes), or leaves the event to the view without one.
    static void showContextPopup(QWidget* popup, QGraphicsSceneContextMenuEvent* event);

    SettingsRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                       SettingsRegion* region, int layerId, int layerPos, int regionId, QGraphicsScene* scene,
                       QGraphicsItem* parent);
    ~SettingsRegionItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Follows the region's settings after a change.
    virtual void myUpdate(SettingsRegion* region, SettingsLayer* layer);

    // Asks the image item for a live refresh of the edit.
    void scheduleChange();

    // RegionItemLink
    void repaint() override { update(); }
    // Never here; the shape items follow the pointer.
    bool hovered() const override { return false; }
    void pushRegionChange(SettingsRegion* region, const QString& text, OptionList* options = nullptr,
                          bool fullRefresh = false) const override;
    // The image item the item is shown on (its grandparent), or null.
    RegionHost* host() const override;
    int layerId() const override { return m_layerId; }
    int regionId() const override { return m_regionId; }
    const AssetPtr<VersionAsset>& versionAsset() const override { return m_version; }

    int layerPos() const { return m_layerPos; }
    const DbID& versionId() const { return m_versionId; }
    int regionType() const { return m_regionType; }
    const AssetPtr<SettingsAsset>& settingsAsset() const { return m_settings; }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    // "[" and "]" also page through the images; while a region tool is
    // chosen they belong to the region item with the keyboard focus.
    bool sceneEvent(QEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    // The parent sees the item's events first while both are in a scene.
    void followParentFilter(const QVariant& value);

    int m_layerId;
    int m_layerPos;
    int m_regionId;
    DbID m_versionId;
    int m_regionType = 0;
    // Set while the item moves to follow its region, so that the move is
    // not taken for a drag.
    bool m_updating = false;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settings;
};
