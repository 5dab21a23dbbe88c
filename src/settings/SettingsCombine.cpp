// Applying, computing, undoing and comparing changes of settings.
#include "settings/Settings.h"

#include "options/OptionList.h"
#include "settings/DefaultDevelopList.h"
#include "settings/OptionCatalogText.h"
#include "settings/OptionListHolds.h"
#include "settings/PositionIndex.h"
#include "settings/SettingsRegion.h"

#include <QDebug>
#include <QSet>

namespace {

OptionList* listOf(OptionList*& list)
{
    if (!list)
        list = new OptionList(true);
    return list;
}

void addDuplicate(SettingsLayer* layer, const SettingsRegion* region)
{
    if (SettingsRegion* copy = region ? region->duplicate() : nullptr)
        layer->addRegion(copy);
}

} // namespace

void Settings::update(const Settings* change, bool merge)
{
    if (!change || change == this)
        return;
    // Positions in a change are positions in the result, after every layer
    // is added and deleted: that is what diff and inverse compute, so all
    // layers are placed together once the change is applied.
    const QList<SettingsLayer*> order = PositionIndex::stackOrder(layers, layersByPos);
    QList<SettingsLayer*> placed;
    QList<SettingsLayer*> onTop;
    bool restack = false;
    for (auto it = change->layers.cbegin(); it != change->layers.cend(); ++it) {
        const SettingsLayer* incoming = it.value();
        if (!incoming)
            continue;
        const int id = it.key();
        if (SettingsLayer* target = layers.value(id, nullptr)) {
            target->update(incoming, merge);
            if (incoming->layerPos >= 0) {
                placed.append(target);
                restack = true;
            }
            continue;
        }
        // A layer the settings lack is the change layer applied to an empty
        // layer: lists merge as they would into an existing one, and what
        // only a change carries (deletions, removals) is not kept.
        auto* added = new SettingsLayer();
        added->layerId = id;
        added->curRegion = -1;
        added->update(incoming, merge);
        layers.insert(id, added);
        (added->layerPos >= 0 ? placed : onTop).append(added);
        restack = true;
    }

    QSet<const SettingsLayer*> gone;
    for (int i = change->delLayers.size() - 1; i >= 0; --i) {
        if (SettingsLayer* layer = layers.take(change->delLayers.at(i))) {
            gone.insert(layer);
            placed.removeAll(layer);
            onTop.removeAll(layer);
            delete layer;
            restack = true;
        }
    }
    if (restack) {
        QList<SettingsLayer*> kept;
        for (SettingsLayer* layer : order) {
            if (!gone.contains(layer) && !placed.contains(layer))
                kept.append(layer);
        }
        PositionIndex::restack(layersByPos, &SettingsLayer::layerPos, kept + onTop, placed);
        namePositionedLayers();
    }
    if (change->curLayer != -1)
        curLayer = change->curLayer;
    if (!change->delLayers.isEmpty() && !layers.contains(curLayer))
        curLayer = kBaseLayerId;
}

bool Settings::diff(const Settings* from, const Settings* to)
{
    if (!from || !to)
        return true;
    curLayer = to->curLayer;
    for (auto it = from->layers.cbegin(); it != from->layers.cend(); ++it) {
        if (!to->layers.contains(it.key()))
            delLayers.append(it.key());
    }
    for (auto it = to->layers.cbegin(); it != to->layers.cend(); ++it) {
        const int id = it.key();
        const SettingsLayer* target = it.value();
        const SettingsLayer* source = from->layers.value(id, nullptr);
        if (!source) {
            auto* copy = new SettingsLayer(target);
            copy->layerId = id;
            addLayer(copy);
            continue;
        }
        auto* step = new SettingsLayer();
        if (target->options) {
            if (target->options->count() > 0)
                step->options = new OptionList(*target->options);
            const OptionTable* table = target->options->constTable();
            for (int slot = 0; slot < table->count(); ++slot) {
                int optionId = 0;
                int owner = 0;
                if (table->getIdGroup(slot, optionId, owner) && !target->options->contains(slot)
                    && optionListHolds(source->options, optionId, owner))
                    listOf(step->removedOptions)->add(optionId, owner);
            }
        }
        // Every region is replaced, so the result has exactly `to`'s regions.
        for (const SettingsRegion* region : target->regions)
            addDuplicate(step, region);
        step->delRegions = source->regions.keys();
        step->layerId = id;
        step->layerPos = target->layerPos;
        step->name = target->name;
        step->setsName = true;
        step->namedByPosition = target->namedByPosition;
        step->setEnabled(target->enabled());
        step->curRegion = target->curRegion < 0 ? -2 : target->curRegion;
        addLayer(step);
    }
    return true;
}

bool Settings::inverse(const Settings* current, const Settings* change)
{
    if (!current || !change)
        return true;
    curLayer = current->curLayer;
    for (auto it = change->layers.cbegin(); it != change->layers.cend(); ++it) {
        if (!current->layers.contains(it.key()))
            delLayers.append(it.key());
    }
    for (int id : change->delLayers) {
        const SettingsLayer* gone = current->layerByID(id);
        if (gone && !layers.contains(gone->layerId))
            addLayer(new SettingsLayer(gone));
    }
    for (auto it = change->layers.cbegin(); it != change->layers.cend(); ++it) {
        const int id = it.key();
        const SettingsLayer* changed = it.value();
        const SettingsLayer* before = current->layers.value(id, nullptr);
        // A layer the change also deletes is restored whole above.
        if (!changed || !before || change->delLayers.contains(id))
            continue;
        auto* undo = new SettingsLayer();
        if (const OptionList* set = changed->options) {
            const OptionTable* table = set->constTable();
            for (int slot = 0; slot < table->count(); ++slot) {
                int optionId = 0;
                int owner = 0;
                if (!set->contains(slot) || !table->getIdGroup(slot, optionId, owner))
                    continue;
                if (optionListHolds(before->options, optionId, owner))
                    listOf(undo->options)->copyOption(before->options, optionId, owner);
                else
                    listOf(undo->removedOptions)->add(optionId, owner);
            }
        }
        if (const OptionList* removed = changed->removedOptions) {
            const OptionTable* table = removed->constTable();
            for (int slot = 0; slot < table->count(); ++slot) {
                int optionId = 0;
                int owner = 0;
                if (removed->contains(slot) && table->getIdGroup(slot, optionId, owner)
                    && optionListHolds(before->options, optionId, owner))
                    listOf(undo->options)->copyOption(before->options, optionId, owner);
            }
        }
        for (auto region = changed->regions.cbegin(); region != changed->regions.cend();
             ++region) {
            if (const SettingsRegion* old = before->regions.value(region.key(), nullptr))
                addDuplicate(undo, old);
            else
                undo->delRegions.append(region.key());
        }
        for (int regionId : changed->delRegions) {
            const SettingsRegion* old = before->regions.value(regionId, nullptr);
            if (old && !undo->regions.contains(regionId))
                addDuplicate(undo, old);
        }
        undo->layerId = id;
        undo->layerPos = before->layerPos;
        // The undo puts back what applying any change layer resets.
        undo->name = before->name;
        undo->setsName = true;
        undo->namedByPosition = before->namedByPosition;
        undo->m_enabled = before->m_enabled;
        undo->curRegion = before->curRegion < 0 ? -2 : before->curRegion;
        addLayer(undo);
    }
    if (change->fullRefresh)
        fullRefresh = true;
    return true;
}

void Settings::addNamedRegions(QHash<int, QSet<int>>& named) const
{
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        QSet<int>& ids = named[it.key()];
        for (auto region = it.value()->regions.cbegin(); region != it.value()->regions.cend(); ++region)
            ids.insert(region.key());
        for (int id : it.value()->delRegions)
            ids.insert(id);
    }
}

bool Settings::narrowDiff(const Settings* from, const Settings* to, const QHash<int, QSet<int>>* named)
{
    if (!from || !to)
        return true;
    curLayer = from->curLayer == to->curLayer ? -1 : to->curLayer;
    for (auto it = from->layers.cbegin(); it != from->layers.cend(); ++it) {
        if (!to->layers.contains(it.key()))
            delLayers.append(it.key());
    }
    // When layers come, go or move, every layer is placed where it ends:
    // a layer left out would keep its order among the others, which is only
    // its old place when nothing around it moved.
    bool restackLayers = !delLayers.isEmpty();
    for (auto it = to->layers.cbegin(); it != to->layers.cend() && !restackLayers; ++it) {
        const SettingsLayer* source = from->layers.value(it.key(), nullptr);
        restackLayers = !source || source->layerPos != it.value()->layerPos;
    }

    for (auto it = to->layers.cbegin(); it != to->layers.cend(); ++it) {
        const int id = it.key();
        const SettingsLayer* target = it.value();
        const SettingsLayer* source = from->layers.value(id, nullptr);
        if (!source) {
            auto* copy = new SettingsLayer(target);
            copy->layerId = id;
            addLayer(copy);
            continue;
        }
        // A layer neither change names is the same at both ends, and when
        // no layer comes, goes or moves it keeps its place too.
        if (named && !restackLayers && !named->contains(id))
            continue;
        auto* step = new SettingsLayer();
        bool changed = false;
        if (const OptionList* set = target->options) {
            const OptionTable* table = set->constTable();
            for (int slot = 0; slot < table->count(); ++slot) {
                int optionId = 0;
                int owner = 0;
                if (!table->getIdGroup(slot, optionId, owner))
                    continue;
                const bool held = set->contains(slot);
                const bool wasHeld = optionListHolds(source->options, optionId, owner);
                if (held && (!wasHeld || !OptionCatalogText::sameValue(*set, *source->options, optionId, owner))) {
                    listOf(step->options)->copyOption(set, optionId, owner);
                    changed = true;
                } else if (!held && wasHeld) {
                    listOf(step->removedOptions)->add(optionId, owner);
                    changed = true;
                }
            }
        } else if (const OptionList* was = source->options) {
            const OptionTable* table = was->constTable();
            for (int slot = 0; slot < table->count(); ++slot) {
                int optionId = 0;
                int owner = 0;
                if (was->contains(slot) && table->getIdGroup(slot, optionId, owner)) {
                    listOf(step->removedOptions)->add(optionId, owner);
                    changed = true;
                }
            }
        }

        for (auto region = source->regions.cbegin(); region != source->regions.cend(); ++region) {
            if (!target->regions.contains(region.key()))
                step->delRegions.append(region.key());
        }
        bool restackRegions = !step->delRegions.isEmpty();
        for (const SettingsRegion* region : target->regions) {
            const SettingsRegion* old = source->regions.value(region->regionid, nullptr);
            restackRegions = restackRegions || !old || old->regionpos != region->regionpos;
        }
        // Null: every region may differ.
        const QSet<int>* mayDiffer = nullptr;
        static const QSet<int> none;
        if (named) {
            const auto found = named->constFind(id);
            mayDiffer = found != named->cend() ? &found.value() : &none;
        }
        for (const SettingsRegion* region : target->regions) {
            const SettingsRegion* old = source->regions.value(region->regionid, nullptr);
            if (restackRegions || !old || old->type != region->type
                || ((!mayDiffer || mayDiffer->contains(region->regionid)) && old->toString() != region->toString()))
                addDuplicate(step, region);
        }
        changed = changed || restackRegions || !step->regions.isEmpty();

        step->layerId = id;
        step->layerPos = restackLayers ? target->layerPos : -1;
        if (source->name.toQString() != target->name.toQString()
            || source->namedByPosition != target->namedByPosition) {
            step->name = target->name;
            step->setsName = true;
            step->namedByPosition = target->namedByPosition;
            changed = true;
        }
        // Applying a change layer always sets the enabled flag.
        step->m_enabled = target->m_enabled;
        changed = changed || source->m_enabled != target->m_enabled;
        if (source->curRegion != target->curRegion) {
            step->curRegion = target->curRegion < 0 ? -2 : target->curRegion;
            changed = true;
        } else {
            step->curRegion = -1;
        }
        if (!changed && !restackLayers) {
            delete step;
            continue;
        }
        // Not addLayer: that would put a layer without a position on top.
        layers.insert(id, step);
        if (step->layerPos >= 0 && !layersByPos.contains(step->layerPos))
            layersByPos.insert(step->layerPos, step);
    }
    return true;
}

bool Settings::forward(const Settings* current, const Settings* change, bool merge)
{
    if (!change)
        return true;
    copyLayers(*change);
    delLayers = change->delLayers;
    curLayer = change->curLayer;
    fullRefresh = change->fullRefresh;
    geometryChanged = change->geometryChanged;
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        OptionList* set = it.value()->options;
        if (!merge || !set || change->delLayers.contains(it.key()))
            continue;
        const SettingsLayer* before = current ? current->layers.value(it.key(), nullptr) : nullptr;
        // What merging gives the layer's lists, worked out on a copy.
        OptionList merged(before && before->options ? *before->options : OptionList(true));
        merged.update(set, true);
        const OptionTable* table = set->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            int optionId = 0;
            int owner = 0;
            if (set->contains(slot) && table->node(slot)->type == OptionTable::eString
                && (table->node(slot)->flags & OptMultiValue)
                && table->getIdGroup(slot, optionId, owner))
                set->copyOption(&merged, optionId, owner);
        }
    }
    return true;
}

bool Settings::similar(const Settings* other) const
{
    if (!other || layers.size() != other->layers.size() || delLayers != other->delLayers)
        return false;
    for (auto mine = layers.cbegin(), theirs = other->layers.cbegin(); mine != layers.cend();
         ++mine, ++theirs) {
        if (!mine.value()->similar(theirs.value()))
            return false;
    }
    return true;
}

void Settings::mergeWithDefaults()
{
    SettingsLayer* base = layers.value(kBaseLayerId, nullptr);
    if (!base || !base->options)
        return;
    const OptionList* defaults = DefaultDevelopList::instance();
    const OptionTable* table = defaults->constTable();
    for (int slot = 0; slot < table->count(); ++slot) {
        int id = 0;
        int owner = 0;
        if (!table->getIdGroup(slot, id, owner) || (table->node(slot)->flags & OptNoDefaults))
            continue;
        if (!base->options->contains(id, owner) && defaults->contains(slot))
            base->options->copyOption(defaults, id, owner);
    }
}

void Settings::print() const
{
    qDebug() << "vv------- Settings -------------------------------------vv";
    qDebug() << "  Layers: " << layers.size() << "\n";
    for (const SettingsLayer* layer : layers) {
        qDebug() << "  ------- Layer ID: " << layer->layerId << ", pos: " << layer->layerPos
                 << ", enabled: " << (layer->enabled() ? "true" : "false")
                 << ", name: " << layer->name.toQString() << ", " << layer->regions.size()
                 << " regions, curr region: " << layer->curRegion << "-------";
        for (const SettingsRegion* region : layer->regionsByPos) {
            qDebug() << "    -- Region: " << region->regionpos << ", ID: " << region->regionid
                     << ", Type: " << int(region->type)
                     << ", Name: " << region->name().toQString();
        }
        if (!layer->delRegions.isEmpty()) {
            qDebug() << "";
            qDebug() << "    -- Delete Regions: ";
            for (int id : layer->delRegions)
                qDebug() << "      RegionID = " << id;
        }
        qDebug() << "  -------";
        if (layer->options)
            layer->options->printOptions();
    }
    if (!delLayers.isEmpty())
        qDebug() << "\n  ----- Deleting Layers" << delLayers.size();
    qDebug() << "^^------------------------------------------------------^^";
    qDebug() << "\n\n";
}

void Settings::print(const NewSettingsItemMap& rows)
{
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const NewSettingsItem& row = it.value();
        qDebug() << "  Layer: " << it.key() << ", revision: " << row.revision
                 << ", name: " << row.name << ", value: " << row.value
                 << ", old value: " << row.oldValue;
    }
}
