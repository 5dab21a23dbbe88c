#include "ui/regions/CRegionManager.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/undo/BUndoStack.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/state/UserPrompt.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "regions/CShapeRegionImpl.h"
#include "regions/CircularRegions.h"
#include "regions/DeleteRegionEvent.h"
#include "settings/CShapeRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "settings/SettingsRegion.h"
#include "tasks/threads/AutoUser.h"
#include "ui/regions/CRegionDataModel.h"
#include "ui/regions/CRegionManagerView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <memory>
#include <algorithm>

namespace {

// The highest position of a settings' layers, -1 without any.
int highestLayerPosition(const Settings& settings)
{
    int top = -1;
    for (const SettingsLayer* layer : settings.layers)
        top = std::max(top, layer->layerPos);
    return top;
}

// A plain region built from a clone region, under the clone's id and
// position; null for a region of another type.
SettingsRegion* plainFromClone(const SettingsRegion* region)
{
    SettingsRegion* plain = nullptr;
    switch (region->type) {
    case SettingsRegion::ePolygonClone:
        plain = new CPolygonRegion(static_cast<const CPolygonRegion*>(dynamic_cast<const CShapeRegion*>(region)), 0);
        plain->type = SettingsRegion::ePolygon;
        break;
    case SettingsRegion::eBezierClone:
        plain = new CBezierRegion(static_cast<const CBezierRegion*>(dynamic_cast<const CShapeRegion*>(region)), 0);
        plain->type = SettingsRegion::eBezier;
        break;
    case SettingsRegion::eCircleClone:
        plain = new CircularSettingsRegion(dynamic_cast<const CircularSettingsRegion*>(region));
        plain->type = SettingsRegion::eCircular;
        break;
    default:
        return nullptr;
    }
    plain->regionid = region->regionid;
    plain->regionpos = region->regionpos;
    return plain;
}

// The partial settings' copy of `layer`, made and added when it has none.
SettingsLayer* copyIn(Settings& change, const SettingsLayer* layer)
{
    if (SettingsLayer* copy = change.layersByPos.value(layer->layerPos, nullptr))
        return copy;
    auto* copy = new SettingsLayer(layer);
    change.addLayer(copy);
    return copy;
}

QPointer<CRegionManager>& liveRegionManager()
{
    static QPointer<CRegionManager> manager;
    return manager;
}

} // namespace

CRegionManager* CRegionManager::instance()
{
    return liveRegionManager().data();
}

CRegionManager::CRegionManager(QObject* parent) : QObject(parent)
{
    liveRegionManager() = this;
    setObjectName(QStringLiteral("CRegionManager"));
    connect(Commander::instance(), &Commander::hotnessChanged, this, &CRegionManager::hotnessChanged);
    connect(Commander::instance(), &BUndoStack::indexChanged, this, &CRegionManager::stepTaken);
    DeleteRegionEvent::setReceiver(this);
}

CRegionManager::~CRegionManager()
{
    if (DeleteRegionEvent::receiver() == this)
        DeleteRegionEvent::setReceiver(nullptr);
    releaseHot();
}

// ---- queries ----

SettingsRegion* CRegionManager::getRegion(SettingsLayer* layer, int position)
{
    return layer ? layer->regionsByPos.value(position, nullptr) : nullptr;
}

int CRegionManager::regionCount(SettingsLayer* layer)
{
    return layer ? layer->regions.size() : 0;
}

int CRegionManager::regionIndex(SettingsLayer* layer, SettingsRegion* region)
{
    return layer ? layer->regionsByPos.key(region, -1) : -1;
}

SettingsLayer* CRegionManager::layerForRegion(SettingsRegion* region) const
{
    if (!region)
        return nullptr;
    for (SettingsLayer* layer : m_layers) {
        if (layer && layer->regionsByPos.key(region, -1) != -1)
            return layer;
    }
    return nullptr;
}

QString CRegionManager::layerName(SettingsLayer* layer)
{
    if (!layer)
        return QString();
    return layer->layerId == Settings::kBaseLayerId ? tr("Main Layer") : layer->name.toQString();
}

QString CRegionManager::regionName(SettingsRegion* region)
{
    return region ? region->name().toQString() : QString();
}

bool CRegionManager::canAddLayer(bool healClone) const
{
    if (!m_hot)
        return false;
    const AssetPtr<SettingsAsset> settings = m_hot->settingsAsset();
    if (!settings)
        return false;
    SettingsDataLocker locker(settings.get());
    const Settings& hot = settings->settings;
    if (healClone)
        return !hot.layerByID(Settings::kHealCloneLayerId);
    return hot.layers.size() < kMaxLayers;
}

bool CRegionManager::validateSettings(AssetPtr<VersionAsset>& version, AssetPtr<SettingsAsset>& settings,
                                      AutoUser& user)
{
    version = Commander::instance()->hotness();
    if (!version)
        return false;
    if (version->waitBlock(user) != 0) {
        qWarning() << "CRegionManager::validateSettings: waiting for the hot version failed";
        return false;
    }
    settings = version->settingsAsset();
    if (!settings)
        return false;
    if (settings->waitBlock(user) != 0) {
        qWarning() << "CRegionManager::validateSettings: waiting for the hot version's settings failed";
        return false;
    }
    return true;
}

// Runs `work` on the hot version's settings, read and locked, so that a
// command reads and pushes one state; nothing without a hot version.
void CRegionManager::withHotSettings(const std::function<void(const Settings& hot)>& work)
{
    AutoUser user;
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    if (!validateSettings(version, settings, user))
        return;
    SettingsDataLocker locker(settings.get());
    work(settings->settings);
}

// ---- commands ----

bool CRegionManager::push(Settings* change, const QString& text)
{
    std::unique_ptr<Settings> owned(change);
    const AssetPtr<VersionAsset> version = m_hot ? m_hot : Commander::instance()->hotness();
    if (!version) {
        qWarning() << "CRegionManager::push: no hot version, dropped" << text;
        return false;
    }
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (settings)
        settings->closeCurrentHistory();
    QList<DbID> versions{version->id()};
    ++m_pushing;
    const bool pushed = Commander::instance()->push(new SettingsChangedCmd(versions, owned.release(), text, QStringList()));
    --m_pushing;
    if (settings)
        settings->closeCurrentHistory();
    // The views show a command's result at once, not when the notice comes.
    if (pushed)
        refresh();
    if (m_pushing == 0 && !m_deferred.isEmpty()) {
        const QList<QPair<int, int>> deferred = m_deferred;
        m_deferred.clear();
        for (const QPair<int, int>& ids : deferred)
            QCoreApplication::postEvent(this, new DeleteRegionEvent(ids.first, ids.second));
    }
    return pushed;
}

bool CRegionManager::refuseAtLimit(const Settings& hot) const
{
    if (hot.layers.size() < kMaxLayers)
        return false;
    UserPrompt::show(UserPrompt::Critical, tr("Too Many Layers"),
                       tr("You've reached the maximum number of layers allowed."));
    return true;
}

void CRegionManager::addNewLayer(int id, int position, const QString& name)
{
    QMap<int, SettingsRegion*> none;
    auto* layer = new SettingsLayer(new OptionList(true), none);
    layer->layerId = id;
    layer->layerPos = position;
    layer->name = BString(name);
    auto* change = new Settings(false);
    change->addLayer(layer);
    change->curLayer = id;
    if (push(change, tr("New Layer: ") + name))
        Commander::instance()->showMessage(tr("Layer added: ") + name, 1.0, false);
}

void CRegionManager::addLayer()
{
    withHotSettings([&](const Settings& hot) {
        if (refuseAtLimit(hot))
            return;
        const int position = highestLayerPosition(hot) + 1;
        addNewLayer(hot.nextLayerID(), position, QObject::tr("Adjust Layer") + QLatin1Char(' ') + QString::number(position));
    });
}

void CRegionManager::addHealCloneLayer()
{
    withHotSettings([&](const Settings& hot) {
        if (hot.layerByID(Settings::kHealCloneLayerId))
            return;
        addNewLayer(Settings::kHealCloneLayerId, 1, QObject::tr("Heal/Clone Layer"));
    });
}

void CRegionManager::invertCurrentLayer()
{
    withHotSettings([&](const Settings& hot) {
        const SettingsLayer* current = hot.curLayer > 0 ? hot.layerByID(hot.curLayer) : nullptr;
        if (!current)
            return;
        auto* copy = new SettingsLayer(current);
        if (!copy->options)
            copy->options = new OptionList(true);
        bool ok = false;
        const bool inverted = copy->options->getBool(FactoryOption::invertRegions, 0, ok);
        copy->options->setBool(FactoryOption::invertRegions, 0, !inverted, false);
        auto* change = new Settings(false);
        change->addLayer(copy);
        change->curLayer = hot.curLayer;
        push(change, tr("Invert Layer: ") + QString::number(hot.curLayer));
    });
}

void CRegionManager::duplicateCurrentLayer()
{
    withHotSettings([&](const Settings& hot) {
        if (refuseAtLimit(hot))
            return;
        const SettingsLayer* source = hot.curLayer > 0 ? hot.layerByID(hot.curLayer) : nullptr;
        if (!source)
            return;
        auto* copy = new SettingsLayer(source);
        if (source->layerId == Settings::kHealCloneLayerId) {
            // An adjustment layer holds no clone regions: each becomes the plain
            // shape it was drawn as.
            for (const int id : copy->regions.keys()) {
                SettingsRegion* old = copy->regions.value(id);
                SettingsRegion* plain = plainFromClone(old);
                if (!plain)
                    continue;
                copy->regions.insert(id, plain);
                const int position = copy->regionsByPos.key(old, -1);
                if (position != -1)
                    copy->regionsByPos.insert(position, plain);
                delete old;
            }
        }
        copy->layerId = hot.nextLayerID();
        copy->layerPos = m_layers.size();
        copy->name = BString(source->name.toQString() + tr(" Copy"));
        copy->setsName = false;
        copy->resetRegionCaches();
        auto* change = new Settings(false);
        change->addLayer(copy);
        change->curLayer = hot.curLayer;
        push(change, tr("Duplicate ") + source->name.toQString());
    });
}

void CRegionManager::setLayerName(SettingsLayer* layer, const QString& text)
{
    if (!layer)
        return;
    withHotSettings([&](const Settings&) {
        const QString previous = layer->name.toQString();
        auto* copy = new SettingsLayer(layer);
        copy->name = BString(text);
        copy->setsName = true;
        auto* change = new Settings(false);
        change->addLayer(copy);
        push(change, tr("Change Layer Name: ") + previous);
    });
}

void CRegionManager::setRegionName(SettingsRegion* region, const QString& text)
{
    SettingsLayer* layer = layerForRegion(region);
    if (!layer)
        return;
    withHotSettings([&](const Settings&) {
        const QString previous = region->name().toQString();
        auto* copy = new SettingsLayer(layer);
        if (SettingsRegion* named = copy->regions.value(region->regionid, nullptr))
            named->setName(BString(text));
        auto* change = new Settings(false);
        change->addLayer(copy);
        push(change, tr("Change Region Name: ") + previous);
    });
}

void CRegionManager::setRegionEnabled(SettingsRegion* region, bool on)
{
    SettingsLayer* layer = layerForRegion(region);
    if (!layer || region->enabled() == on)
        return;
    withHotSettings([&](const Settings&) {
        auto* copy = new SettingsLayer(layer);
        if (SettingsRegion* changed = copy->regions.value(region->regionid, nullptr))
            changed->setEnabled(on);
        auto* change = new Settings(false);
        change->addLayer(copy);
        const QString text = (on ? tr("Enable Region: ") : tr("Disable Region: ")) + region->name().toQString();
        push(change, text);
    });
}

void CRegionManager::setLayerEnabled(SettingsLayer* layer, bool on)
{
    if (!layer || layer->enabled() == on)
        return;
    withHotSettings([&](const Settings&) {
        auto* copy = new SettingsLayer(layer);
        copy->setEnabled(on);
        auto* change = new Settings(false);
        change->addLayer(copy);
        const QString text = (on ? tr("Enable Layer: ") : tr("Disable Layer: ")) + layer->name.toQString();
        push(change, text);
    });
}

void CRegionManager::setCurrentLayer(SettingsLayer* layer, SettingsRegion* region)
{
    if (!layer)
        return;
    withHotSettings([&](const Settings&) {
        auto* copy = new SettingsLayer(layer);
        copy->curRegion = region ? region->regionid : -2;
        auto* change = new Settings(false);
        change->addLayer(copy);
        change->curLayer = layer->layerId;
        push(change, tr("Select Layer: ") + layerName(layer));
    });
}

void CRegionManager::setCurrentRegion(SettingsRegion* region)
{
    setCurrentLayer(layerForRegion(region), region);
}

void CRegionManager::deleteLayer(SettingsLayer* layer)
{
    if (!layer || layer->layerId == Settings::kBaseLayerId)
        return;
    withHotSettings([&](const Settings& hot) {
        const SettingsLayer* below = hot.layersByPos.value(layer->layerPos - 1, nullptr);
        auto* change = new Settings(false);
        change->delLayers.append(layer->layerId);
        change->curLayer = below ? below->layerId : Settings::kBaseLayerId;
        push(change, tr("Delete Layer: ") + QString::number(layer->layerPos));
    });
}

void CRegionManager::deleteRegion(SettingsRegion* region)
{
    SettingsLayer* layer = layerForRegion(region);
    if (!layer)
        return;
    withHotSettings([&](const Settings&) {
        auto* removal = new SettingsLayer;
        removal->layerId = layer->layerId;
        removal->layerPos = layer->layerPos;
        removal->delRegions.append(region->regionid);
        // A change layer's flag is always taken: it carries the live one, so
        // deleting a region never enables its layer.
        removal->setEnabled(layer->enabled());
        removal->curRegion = -1;
        auto* change = new Settings(false);
        change->addLayer(removal);
        push(change, tr("Delete Region: ") + QLatin1String(region->regionText()) + QString::number(region->regionpos));
    });
}

void CRegionManager::postLayerChange(SettingsLayer* layer, QString text)
{
    std::unique_ptr<SettingsLayer> owned(layer);
    if (!owned || !m_hot)
        return;
    auto* change = new Settings(false);
    change->addLayer(owned.release());
    push(change, text);
}

void CRegionManager::postRegionChange(const SettingsLayer* layer, SettingsRegion* region, QString text)
{
    std::unique_ptr<SettingsRegion> owned(region);
    if (!layer || !owned || !m_hot)
        return;
    // The same area limit as an edit on the image: a typed value must not
    // make a mask the pipe cannot hold.
    if (auto* shape = dynamic_cast<CShapeRegion*>(owned.get())) {
        if (!CShapeRegionImpl::areaAllowed(shape->boundingRect(), m_hot->mipSize(0), shape->type)) {
            qDebug("Region area is too large.");
            return;
        }
    }
    const int id = owned->regionid;
    QMap<int, SettingsRegion*> regions{{id, owned.release()}};
    auto* changed = new SettingsLayer(nullptr, regions);
    changed->layerId = layer->layerId;
    changed->layerPos = layer->layerPos;
    changed->curRegion = id;
    changed->setEnabled(layer->enabled());
    auto* change = new Settings(false);
    change->addLayer(changed);
    push(change, text);
}

bool CRegionManager::dropMove(const RegionMimeData* data, int row, int, SettingsLayer* target)
{
    if (!data)
        return false;
    AutoUser user;
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    if (!validateSettings(version, settings, user))
        return false;
    auto change = std::make_unique<Settings>(false);
    QString text;
    try {
        const Settings& hot = settings->settings;
        int running = row;
        for (const RegionMimeData::RegionInfo& entry : data->entries()) {
            if (entry.type == 1) {
                if (!target)
                    THROW_BERROR(tr("Region dropped on NULL layer."), BError::eNullLayer);
                const SettingsLayer* source = hot.layersByPos.value(entry.parentPos, nullptr);
                if (!source)
                    THROW_BERROR(tr("Can't find layer (%1) that contains region for drop.").arg(entry.parentPos),
                                 BError::eNullLayer);
                if ((target->layerId == Settings::kHealCloneLayerId || source->layerId == Settings::kHealCloneLayerId)
                    && target->layerId != source->layerId)
                    THROW_BERROR(tr("Invalid drop - heal/clone regions cannot be be moved to/from other layers"),
                                 BError::eInvalidDrop);
                const SettingsRegion* region = source->regions.value(entry.id, nullptr);
                if (!region)
                    THROW_BERROR(tr("Region not found for drop, LayerPos: %1, RegionID: %2")
                                     .arg(source->layerPos)
                                     .arg(entry.id),
                                 BError::eNullRegion);
                SettingsLayer* targetCopy = copyIn(*change, target);
                if (source->layerId == target->layerId) {
                    // Where the region is in the copy: an earlier entry of
                    // the same drop may have moved it.
                    const SettingsRegion* inCopy = targetCopy->regions.value(entry.id, nullptr);
                    targetCopy->moveRegion(inCopy ? inCopy->regionpos : region->regionpos, running);
                } else {
                    SettingsRegion* moved = region->duplicate();
                    if (!moved)
                        THROW_BERROR(tr("Region not found for drop, LayerPos: %1, RegionID: %2")
                                         .arg(source->layerPos)
                                         .arg(entry.id),
                                     BError::eNullRegion);
                    moved->regionid = targetCopy->regions.isEmpty() ? 0 : targetCopy->regions.lastKey() + 1;
                    moved->regionpos = -1;
                    targetCopy->addRegion(moved);
                    targetCopy->moveRegion(moved->regionpos, running);
                    SettingsLayer* sourceCopy = copyIn(*change, source);
                    sourceCopy->removeRegionWithID(entry.id);
                    sourceCopy->delRegions.append(entry.id);
                }
                text = tr("Move region");
            } else if (entry.type == 0) {
                if (target)
                    THROW_BERROR(tr("Can't drop a layer on another layer."), BError::eInvalidDrop);
                if (running == 0)
                    THROW_BERROR(tr("Layers can't be positioned before the main layer."), BError::eInvalidDrop);
                if (hot.layerByID(Settings::kHealCloneLayerId) && unsigned(running) < 2u)
                    THROW_BERROR(tr("Layers can't be positioned before the Heal/Clone layer."), BError::eInvalidDrop);
                if (!hot.layers.contains(entry.id))
                    THROW_BERROR(tr("Can't find layer (%1) to be moved.").arg(entry.id), BError::eNullLayer);
                for (const SettingsLayer* layer : hot.layersByPos)
                    copyIn(*change, layer);
                change->moveLayer(entry.position, running);
                text = tr("Move layer");
            } else {
                THROW_BERROR(tr("Unknown drag source."), BError::eInvalidDrop);
            }
            if (running != -1)
                ++running;
        }
    } catch (const BError& error) {
        error.printMessage();
        return false;
    }
    return push(change.release(), text);
}

void CRegionManager::updateViews()
{
    m_viewsUpdated = true;
    for (const QPointer<CRegionManagerView>& view : qAsConst(m_views)) {
        if (view)
            view->updateControls();
    }
}

void CRegionManager::addView(CRegionManagerView* view)
{
    if (view)
        m_views.append(view);
}

// ---- following the hot version ----

void CRegionManager::releaseHot()
{
    if (!m_hot)
        return;
    if (const AssetPtr<SettingsAsset> settings = m_hot->settingsAsset())
        removeAsset(BaseAssetPtr(settings.get()));
    removeAsset(BaseAssetPtr(m_hot.get()));
    m_hot = AssetPtr<VersionAsset>();
}

void CRegionManager::hotnessChanged(const AssetPtr<VersionAsset>& version)
{
    releaseHot();
    m_hot = version;
    if (!version) {
        settingsChanged(AssetPtr<SettingsAsset>(), AssetPtr<VersionAsset>(), nullptr, false);
        return;
    }
    addAsset(BaseAssetPtr(version.get()), 0);
    AutoUser user;
    if (version->waitBlock(user) != 0)
        qWarning() << "CRegionManager::hotnessChanged: waiting for the version failed";
    // The wait runs the event loop: a newer hot version took over.
    if (m_hot != version)
        return;
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (settings) {
        addAsset(BaseAssetPtr(settings.get()), 0);
        if (settings->waitBlock(user) != 0)
            qWarning() << "CRegionManager::hotnessChanged: waiting for the settings failed";
        if (m_hot != version)
            return;
    }
    settingsChanged(settings, version, settings ? &settings->settings : nullptr, false);
}

void CRegionManager::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                     Settings*, bool before)
{
    if (before)
        return;
    if (!settingsAsset) {
        m_layers.clear();
        m_currentLayer = nullptr;
        m_currentRegion = nullptr;
        updateViews();
        return;
    }
    if (m_hot && settingsAsset.get() == m_hot->settingsAsset().get())
        refresh();
}

void CRegionManager::stepTaken()
{
    refresh(false);
    m_viewsUpdated = true;
    for (const QPointer<CRegionManagerView>& view : qAsConst(m_views)) {
        if (view)
            view->syncRows();
    }
}

void CRegionManager::refresh(bool views)
{
    const AssetPtr<SettingsAsset> settings = m_hot ? m_hot->settingsAsset() : AssetPtr<SettingsAsset>();
    if (!settings)
        return;
    {
        AutoUser user;
        if (settings->waitBlock(user) != 0)
            qWarning() << "CRegionManager::refresh: waiting for the settings failed";
        SettingsDataLocker locker(settings.get());
        const Settings& hot = settings->settings;
        m_layers = hot.layersByPos;
        m_currentLayer = hot.layerByID(hot.curLayer);
        if (!m_currentLayer)
            m_currentLayer = hot.layerByID(Settings::kBaseLayerId);
        m_currentRegion = m_currentLayer ? m_currentLayer->regions.value(m_currentLayer->curRegion, nullptr) : nullptr;
    }
    if (views)
        updateViews();
}

bool CRegionManager::event(QEvent* event)
{
    if (event->type() != DeleteRegionEvent::s_nEventType)
        return QObject::event(event);
    const auto* request = static_cast<DeleteRegionEvent*>(event);
    if (m_pushing > 0) {
        // Delivered by the event loop a push runs: handled once it ends.
        m_deferred.append({request->layerId, request->regionId});
        return true;
    }
    for (SettingsLayer* layer : qAsConst(m_layers)) {
        if (layer && layer->layerId == request->layerId) {
            deleteRegion(layer->regions.value(request->regionId, nullptr));
            return true;
        }
    }
    return false;
}
