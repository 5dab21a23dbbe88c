#include "ui/frame/SettingsRegionItem.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "regions/RegionHost.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {
SettingsRegionItem::ContextViewFactory& regionContextViewFactory()
{
    static SettingsRegionItem::ContextViewFactory factory;
    return factory;
}
} // namespace

void SettingsRegionItem::setContextViewFactory(ContextViewFactory factory)
{
    regionContextViewFactory() = std::move(factory);
}

QWidget* SettingsRegionItem::contextViewFor(SettingsRegion* region, int layerId)
{
    const ContextViewFactory& factory = regionContextViewFactory();
    return region && factory ? factory(region, layerId) : nullptr;
}

void SettingsRegionItem::openContextView(QWidget*& view, SettingsRegion* region, int layerId,
                                         QGraphicsSceneContextMenuEvent* event)
{
    if (!view && region)
        view = contextViewFor(region, layerId);
    showContextPopup(view, event);
}

void SettingsRegionItem::showContextPopup(QWidget* popup, QGraphicsSceneContextMenuEvent* event)
{
    if (!popup) {
        event->ignore();
        return;
    }
    if (popup->isVisible())
        popup->hide();
    popup->move(event->screenPos());
    popup->show();
    event->accept();
}

SettingsRegionItem::SettingsRegionItem(const AssetPtr<VersionAsset>& version, const AssetPtr<SettingsAsset>& settings,
                                       SettingsRegion*, int layerId, int layerPos, int regionId, QGraphicsScene*,
                                       QGraphicsItem* parent)
    : QGraphicsItem(parent),
      m_layerId(layerId),
      m_layerPos(layerPos),
      m_regionId(regionId),
      m_versionId(version ? version->id() : DbID()),
      m_version(version),
      m_settings(settings)
{
    setFlags(ItemIsMovable | ItemIsFocusable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

SettingsRegionItem::~SettingsRegionItem() = default;

QRectF SettingsRegionItem::boundingRect() const
{
    return QRectF();
}

void SettingsRegionItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void SettingsRegionItem::myUpdate(SettingsRegion*, SettingsLayer* layer)
{
    if (layer) {
        m_layerId = layer->layerId;
        m_layerPos = layer->layerPos;
    }
    update();
}

RegionHost* SettingsRegionItem::host() const
{
    QGraphicsItem* surface = parentItem();
    return surface ? dynamic_cast<RegionHost*>(surface->parentItem()) : nullptr;
}

void SettingsRegionItem::scheduleChange()
{
    if (RegionHost* image = host())
        image->scheduleChange();
}

void SettingsRegionItem::pushRegionChange(SettingsRegion* region, const QString& text, OptionList* options,
                                          bool fullRefresh) const
{
    QMap<int, SettingsRegion*> regions{{m_regionId, region}};
    auto* layer = new SettingsLayer(options, regions);
    layer->layerId = m_layerId;
    layer->layerPos = m_layerPos;
    layer->curRegion = m_regionId;
    auto* change = new Settings(false);
    change->addLayer(layer);
    change->fullRefresh = fullRefresh;
    QList<DbID> versions{m_versionId};
    Commander::instance()->push(new SettingsChangedCmd(versions, change, text, QStringList()));
}

void SettingsRegionItem::followParentFilter(const QVariant&)
{
    if (!parentItem())
        return;
    if (scene())
        installSceneEventFilter(parentItem());
    else
        removeSceneEventFilter(parentItem());
}

QVariant SettingsRegionItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneHasChanged)
        followParentFilter(value);
    return QGraphicsItem::itemChange(change, value);
}

bool SettingsRegionItem::sceneEvent(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        RegionHost* image = host();
        if ((key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight) && image
            && RegionHost::isRegionTool(image->cursorMode())) {
            event->accept();
            return true;
        }
    }
    return QGraphicsItem::sceneEvent(event);
}

void SettingsRegionItem::hoverMoveEvent(QGraphicsSceneHoverEvent*) {}
