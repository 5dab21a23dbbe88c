#include "settings/Settings.h"

#include "options/OptionList.h"
#include "settings/DefaultDevelopList.h"
#include "settings/PluginImageSettingsImpl.h"
#include "settings/PositionIndex.h"
#include "settings/SettingsRegion.h"

#include <QDebug>

#include <algorithm>

Settings::Settings(bool withBase) : m_proxy(new PluginImageSettingsImpl(this))
{
    init(withBase);
}

Settings::Settings(const Settings* source) : m_proxy(new PluginImageSettingsImpl(this))
{
    init(source);
}

Settings::Settings(const Settings& source) : m_proxy(new PluginImageSettingsImpl(this))
{
    init(&source);
}

Settings::~Settings()
{
    qDeleteAll(layers);
}

Settings& Settings::operator=(const Settings& other)
{
    if (this == &other)
        return *this;
    clearLayers();
    copyLayers(other);
    delLayers = other.delLayers;
    fullRefresh = other.fullRefresh;
    curLayer = other.curLayer;
    return *this;
}

void Settings::init(bool withBase)
{
    fullRefresh = false;
    geometryChanged = false;
    curLayer = -1;
    if (!withBase)
        return;
    QMap<int, SettingsRegion*> noRegions;
    auto* base = new SettingsLayer(new OptionList(true), noRegions);
    base->layerId = kBaseLayerId;
    base->layerPos = 0;
    addLayer(base);
    curLayer = kBaseLayerId;
}

void Settings::init(const Settings* source)
{
    fullRefresh = false;
    if (!source) {
        init(false);
        return;
    }
    curLayer = source->curLayer;
    geometryChanged = source->geometryChanged;
    copyLayers(*source);
    delLayers = source->delLayers;
    fullRefresh = source->fullRefresh;
}

void Settings::copyLayers(const Settings& source)
{
    for (auto it = source.layers.cbegin(); it != source.layers.cend(); ++it) {
        auto* copy = new SettingsLayer(it.value());
        copy->layerId = it.key();
        layers.insert(it.key(), copy);
        // A change's layers may share a position (-1 leaves a layer where it
        // is): the copy keeps it, the index finds room above.
        const int key = layersByPos.contains(copy->layerPos) ? PositionIndex::above(layersByPos)
                                                             : copy->layerPos;
        layersByPos.insert(key, copy);
    }
}

void Settings::clearLayers()
{
    qDeleteAll(layers);
    layers.clear();
    layersByPos.clear();
}

SettingsLayer* Settings::layerByID(int id) const
{
    if (SettingsLayer* layer = layers.value(id, nullptr))
        return layer;
    return id == -1 ? layers.value(kBaseLayerId, nullptr) : nullptr;
}

void Settings::addLayer(SettingsLayer* layer, int)
{
    if (!layer)
        return;
    SettingsLayer* holder = layers.value(layer->layerId, nullptr);
    if (holder == layer)
        return;
    // A layer without an id, or with one in use, would replace (and leak) or
    // shadow another: it gets an id of its own.
    if (layer->layerId < 0 || holder)
        layer->layerId = nextLayerID();
    layers.insert(layer->layerId, layer);
    if (layer->layerPos == -1)
        layer->layerPos = PositionIndex::above(layersByPos);
    layersByPos.insert(layer->layerPos, layer);
}

int Settings::nextLayerID() const
{
    if (!layers.isEmpty() && layers.lastKey() != kHealCloneLayerId)
        return layers.lastKey() + 1;
    int id = 1;
    while (layers.contains(id))
        ++id;
    return id;
}

bool Settings::removeLayer(int id)
{
    if (id >= 0)
        layers.remove(id);
    if (!layers.contains(curLayer)) {
        if (layers.isEmpty()) {
            curLayer = -1;
        } else {
            const auto above = layers.upperBound(curLayer);
            curLayer = above == layers.cend() ? -1 : above.key();
        }
    }
    return true;
}

SettingsLayer* Settings::takeLayerByID(int id)
{
    SettingsLayer* taken = id >= 0 ? layers.take(id) : nullptr;
    if (taken) {
        const auto above = layersByPos.upperBound(taken->layerPos);
        curLayer = above == layersByPos.cend() ? -1 : above.value()->layerId;
        PositionIndex::unindex(layersByPos, taken->layerPos, taken);
    }
    reorderLayers(true);
    return taken;
}

void Settings::moveLayer(int from, int to)
{
    PositionIndex::move(layersByPos, &SettingsLayer::layerPos, from, to);
    namePositionedLayers();
}

void Settings::reorderLayers(bool renumber)
{
    PositionIndex::reorder(layers, layersByPos, &SettingsLayer::layerPos, renumber);
    namePositionedLayers();
    if (!layers.contains(curLayer))
        curLayer = kBaseLayerId;
}

void Settings::namePositionedLayers()
{
    for (SettingsLayer* layer : qAsConst(layers)) {
        if (layer->namedByPosition && layer->layerPos > 0)
            layer->name = SettingsLayer::positionName(layer->layerPos);
    }
}

SettingsLayer* Settings::newDefaultBaseLayer()
{
    auto* options = new OptionList(*DefaultDevelopList::instance());
    options->clearMetaData();
    QMap<int, SettingsRegion*> noRegions;
    auto* layer = new SettingsLayer(options, noRegions);
    layer->layerId = kBaseLayerId;
    layer->layerPos = 0;
    return layer;
}

void Settings::normalizeRead()
{
    if (!layers.contains(kBaseLayerId)) {
        qDebug("Settings::normalizeRead: the settings read have no base layer; the default base layer is used");
        SettingsLayer* base = newDefaultBaseLayer();
        layers.insert(kBaseLayerId, base);
    }
    // Stacking order as read (damaged input may repeat or skip positions, or
    // give negative or huge ones): by position, then id; the base layer is
    // always the bottom.
    QList<SettingsLayer*> order = layers.values();
    std::stable_sort(order.begin(), order.end(), [](const SettingsLayer* a, const SettingsLayer* b) {
        const bool aBase = a->layerId == kBaseLayerId;
        const bool bBase = b->layerId == kBaseLayerId;
        if (aBase != bBase)
            return aBase;
        return a->layerPos < b->layerPos;
    });
    bool repaired = false;
    layersByPos.clear();
    for (int index = 0; index < order.size(); ++index) {
        SettingsLayer* layer = order.at(index);
        repaired = repaired || layer->layerPos != index;
        layer->layerPos = index;
        layersByPos.insert(index, layer);

        QList<SettingsRegion*> regionOrder = layer->regions.values();
        std::stable_sort(regionOrder.begin(), regionOrder.end(),
                         [](const SettingsRegion* a, const SettingsRegion* b) { return a->regionpos < b->regionpos; });
        layer->regionsByPos.clear();
        for (int place = 0; place < regionOrder.size(); ++place) {
            SettingsRegion* region = regionOrder.at(place);
            repaired = repaired || region->regionpos != place;
            region->regionpos = place;
            layer->regionsByPos.insert(place, region);
        }
        layer->syncRegionInversion();
    }
    if (repaired)
        qDebug("Settings::normalizeRead: layer or region positions read were renumbered from 0");
    if (curLayer != -1 && !layers.contains(curLayer))
        curLayer = kBaseLayerId;
}

PluginImageSettingsImpl* Settings::proxy() const
{
    return m_proxy.get();
}
