// The image item's region overlays: the items of the current layer's
// regions on the region surface, kept in step with settings changes, shown
// while a region tool is the cursor mode, and a debounced live refresh of
// the version while an item edits its region.
#include "ui/viewer/scene/ImageItem.h"

#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "pipe/engine/TileStack.h"
#include "ui/frame/SettingsRegionItem.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/threads/AutoUser.h"
#include "ui/viewer/scene/ImageItemRegions.h"
#include "ui/viewer/scene/RegionSurfaceItem.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>

namespace {

constexpr int kRegionChangeDelayMs = 50;
constexpr qreal kBrushOnTop = 10000;

void regionWaitValid(Asset* asset)
{
    if (!asset)
        return;
    AutoUser user;
    asset->waitBlock(user);
}

// The input a region item takes; nothing else of its events is handed on.
bool isRegionInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::GraphicsSceneHoverEnter:
    case QEvent::GraphicsSceneHoverMove:
    case QEvent::GraphicsSceneHoverLeave:
    case QEvent::GraphicsSceneWheel:
    case QEvent::GraphicsSceneContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

// Item positions are the receiver's own: an event handed from one item to
// another gets them anew from its scene positions.
void placeEventIn(QEvent* event, const QGraphicsItem* item)
{
    if (auto* mouse = dynamic_cast<QGraphicsSceneMouseEvent*>(event)) {
        mouse->setPos(item->mapFromScene(mouse->scenePos()));
        mouse->setLastPos(item->mapFromScene(mouse->lastScenePos()));
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton})
            mouse->setButtonDownPos(b, item->mapFromScene(mouse->buttonDownScenePos(b)));
    } else if (auto* hover = dynamic_cast<QGraphicsSceneHoverEvent*>(event)) {
        hover->setPos(item->mapFromScene(hover->scenePos()));
        hover->setLastPos(item->mapFromScene(hover->lastScenePos()));
    } else if (auto* wheel = dynamic_cast<QGraphicsSceneWheelEvent*>(event)) {
        wheel->setPos(item->mapFromScene(wheel->scenePos()));
    } else if (auto* menu = dynamic_cast<QGraphicsSceneContextMenuEvent*>(event)) {
        menu->setPos(item->mapFromScene(menu->scenePos()));
    }
}

// Removing the item from the scene repaints the area it covered.
void regionItemGone(SettingsRegionItem* item)
{
    if (QGraphicsScene* scene = item->scene())
        scene->removeItem(item);
    delete item;
}

} // namespace

void ImageItem::setupRegions()
{
    m_regions.reset(new ImageItemRegions);
    m_regions->surface = new RegionSurfaceItem(this);
    m_regions->changeTimer.setObjectName(QStringLiteral("regionChangeTimer"));
    m_regions->changeTimer.setSingleShot(true);
    m_regions->changeTimer.setParent(this);
    connect(&m_regions->changeTimer, &QTimer::timeout, this, &ImageItem::sendChange);
}

void ImageItem::updateRegions(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settingsAsset,
                              Settings* changes, bool beforeChange)
{
    if (!settingsAsset || !changes || !m_regions)
        return;
    regionWaitValid(settingsAsset.get());
    ImageItemRegions& r = *m_regions;
    if (changes->curLayer != -1 && changes->curLayer != r.regionLayer) {
        cleanupRegions();
        r.regionLayer = beforeChange ? -1 : changes->curLayer;
    }
    const Settings& live = settingsAsset->settings;
    const bool regionMode = RegionHost::isRegionTool(r.cursorMode);
    for (auto it = changes->layers.constBegin(); it != changes->layers.constEnd(); ++it) {
        SettingsLayer* layer = it.value();
        if (!layer || layer->layerId != live.curLayer)
            continue;
        if (beforeChange) {
            auto items = r.regionItems.find(layer->layerId);
            if (items == r.regionItems.end())
                continue;
            for (int id : qAsConst(layer->delRegions))
                if (SettingsRegionItem* item = items->take(id))
                    regionItemGone(item);
            continue;
        }
        QMap<int, SettingsRegionItem*>& items = r.regionItems[layer->layerId];
        SettingsLayer* liveLayer = live.layerByID(layer->layerId);
        for (auto region = layer->regions.constBegin(); region != layer->regions.constEnd(); ++region) {
            SettingsRegion* liveRegion = liveLayer ? liveLayer->regions.value(region.key()) : nullptr;
            if (!region.value() || !liveRegion)
                continue;
            SettingsRegionItem* item = items.value(region.key());
            if (item && item->regionType() != int(region.value()->type)) {
                items.remove(region.key());
                regionItemGone(item);
                item = nullptr;
            }
            if (!item) {
                item = liveRegion->createGraphicsItem(version, settingsAsset, layer->layerId, layer->layerPos,
                                                      region.key(), scene(), r.surface);
                if (!item) {
                    qDebug("ImageItem::updateRegions: region %d has no item", region.key());
                    continue;
                }
                items.insert(region.key(), item);
            }
            if (item->regionType() == SettingsRegion::eBrush && r.cursorMode == RegionHost::eBrush)
                item->setZValue(kBrushOnTop);
            item->setVisible(regionMode && liveLayer->enabled());
            item->myUpdate(region.value(), layer);
        }
    }
    if (beforeChange) {
        for (int i = changes->delLayers.size() - 1; i >= 0; --i) {
            auto items = r.regionItems.find(changes->delLayers.at(i));
            if (items == r.regionItems.end())
                continue;
            for (SettingsRegionItem* item : qAsConst(*items))
                regionItemGone(item);
            r.regionItems.erase(items);
        }
    }
}

void ImageItem::cleanupRegions()
{
    if (!m_regions)
        return;
    for (const QMap<int, SettingsRegionItem*>& layer : qAsConst(m_regions->regionItems))
        for (SettingsRegionItem* item : layer)
            regionItemGone(item);
    m_regions->regionItems.clear();
    m_regions->regionLayer = -1;
}

void ImageItem::updateSurface()
{
    const AssetPtr<VersionAsset> shown = version();
    if (!m_regions || !shown)
        return;
    const AssetPtr<TileStack> stack(shown->tileStack(0, !cropToolActive()));
    if (!stack)
        return;
    const QSize size = stack->size();
    m_regions->surface->setGeometry(QRectF(0, 0, size.width(), size.height()));
    m_regions->surface->setTransform(stack->transform());
}

QList<SettingsRegionItem*> ImageItem::surfaceRegionItems() const
{
    QList<SettingsRegionItem*> items;
    if (!m_regions)
        return items;
    for (QGraphicsItem* child : m_regions->surface->childItems())
        if (auto* item = dynamic_cast<SettingsRegionItem*>(child))
            items.append(item);
    return items;
}

// The shown version's settings asset once both are valid; null without a
// version.
AssetPtr<SettingsAsset> ImageItem::readyRegionSettings() const
{
    const AssetPtr<VersionAsset> shown = version();
    if (!shown)
        return AssetPtr<SettingsAsset>();
    regionWaitValid(shown.get());
    const AssetPtr<SettingsAsset> settingsAsset = shown->settingsAsset();
    regionWaitValid(settingsAsset.get());
    return settingsAsset;
}

void ImageItem::showRegions()
{
    const AssetPtr<SettingsAsset> settingsAsset = readyRegionSettings();
    if (!settingsAsset)
        return;
    SettingsLayer* current = settingsAsset->settings.layerByID(settingsAsset->settings.curLayer);
    if (!current || !current->enabled())
        return;
    for (SettingsRegionItem* item : surfaceRegionItems())
        item->setVisible(true);
}

void ImageItem::hideRegions()
{
    for (SettingsRegionItem* item : surfaceRegionItems())
        item->setVisible(false);
}

QGraphicsItem* ImageItem::getBrushItem() const
{
    for (SettingsRegionItem* item : surfaceRegionItems())
        if (item->regionType() == SettingsRegion::eBrush)
            return item;
    return nullptr;
}

void ImageItem::cursorModeChanged(int mode)
{
    if (!m_regions)
        return;
    m_regions->cursorMode = mode;
    QGraphicsItem* brush = getBrushItem();
    if (brush && mode == RegionHost::eBrush) {
        brush->setZValue(kBrushOnTop);
        showRegions();
        update();
        return;
    }
    if (brush)
        brush->setZValue(-kBrushOnTop);
    if (RegionHost::isRegionTool(mode))
        showRegions();
    else
        hideRegions();
    update();
}

bool ImageItem::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    if (cursorMode() != RegionHost::eBrush || !isRegionInput(event->type()))
        return QGraphicsItem::sceneEventFilter(watched, event);
    QGraphicsItem* brush = getBrushItem();
    QGraphicsScene* scene = brush ? brush->scene() : nullptr;
    if (!scene || brush == watched || !dynamic_cast<SettingsRegionItem*>(watched) || watched->scene() != scene)
        return QGraphicsItem::sceneEventFilter(watched, event);
    placeEventIn(event, brush);
    scene->sendEvent(brush, event);
    placeEventIn(event, watched);
    return true;
}

bool ImageItem::handToBrush(QGraphicsSceneMouseEvent* event)
{
    if (!m_regions || cursorMode() != RegionHost::eBrush)
        return false;
    const bool press = event->type() == QEvent::GraphicsSceneMousePress;
    if (!press && !m_regions->brushDrag)
        return false;
    if (event->type() == QEvent::GraphicsSceneMouseRelease)
        m_regions->brushDrag = false;
    QGraphicsItem* brush = getBrushItem();
    if (!brush && press) {
        // A press the moment the pointer entered comes before the notice
        // of the brush added on entry, which makes its item.
        if (const AssetPtr<SettingsAsset> settingsAsset = readyRegionSettings()) {
            updateRegions(version(), settingsAsset, &settingsAsset->settings, false);
            brush = getBrushItem();
        }
    }
    QGraphicsScene* scene = brush ? brush->scene() : nullptr;
    if (!scene || !brush->isVisible())
        return false;
    event->setAccepted(false);
    placeEventIn(event, brush);
    scene->sendEvent(brush, event);
    placeEventIn(event, this);
    if (press)
        m_regions->brushDrag = event->isAccepted();
    return event->isAccepted();
}

int ImageItem::cursorMode() const
{
    return m_regions ? m_regions->cursorMode : RegionHost::ePan;
}

void ImageItem::scheduleChange()
{
    if (m_regions)
        m_regions->changeTimer.start(kRegionChangeDelayMs);
}

void ImageItem::sendChange()
{
    const AssetPtr<SettingsAsset> settingsAsset = readyRegionSettings();
    if (!settingsAsset)
        return;
    // No values: the notices alone make the version render the regions'
    // current state.
    Settings change(false);
    auto* base = new SettingsLayer;
    base->layerId = Settings::kBaseLayerId;
    base->layerPos = 0;
    change.addLayer(base);
    settingsAsset->changeSettings(&change);
}

RegionSurfaceItem* ImageItem::regionSurface() const
{
    return m_regions ? m_regions->surface : nullptr;
}

int ImageItem::regionLayer() const
{
    return m_regions ? m_regions->regionLayer : -1;
}

SettingsRegionItem* ImageItem::regionItem(int layerId, int regionId) const
{
    return m_regions ? m_regions->regionItems.value(layerId).value(regionId) : nullptr;
}
