// Random compound changes of settings for the seeded tests: each change
// adds, deletes and moves layers together with edits of other layers
// (options, removals, keyword lists, region inversion, names, on/off,
// regions added, deleted, moved, reshaped and replaced by another kind), and
// follow-up changes of the same shape, as dragging or sliding gives them.
#pragma once

#include "SettingsTestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <random>

namespace settingstest {

inline const QStringList kCompoundWords = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("e")};

// Every layer of a change by id (a change's position index is partial),
// with what only a change carries.
inline QString describeChange(const Settings& change)
{
    QStringList parts{QStringLiteral("cur=%1").arg(change.curLayer)};
    for (const SettingsLayer* layer : change.layers) {
        QStringList deleted;
        for (int id : layer->delRegions)
            deleted.append(QString::number(id));
        QStringList regionPositions;
        for (const SettingsRegion* region : layer->regions)
            regionPositions.append(QStringLiteral("%1@%2").arg(region->regionid).arg(region->regionpos));
        parts.append(QStringLiteral("pos=%1 %2 del[%3] at[%4]%5%6")
                         .arg(layer->layerPos)
                         .arg(describeLayer(*layer), deleted.join(QLatin1Char(',')),
                              regionPositions.join(QLatin1Char(' ')))
                         .arg(layer->setsName ? QStringLiteral(" setsName") : QString())
                         .arg(layer->removedOptions ? QStringLiteral(" removes") : QString()));
    }
    QStringList deleted;
    for (int id : change.delLayers)
        deleted.append(QString::number(id));
    parts.append(QStringLiteral("delete [%1]").arg(deleted.join(QLatin1Char(','))));
    return parts.join(QStringLiteral(" | "));
}

class CompoundChangeGenerator
{
public:
    explicit CompoundChangeGenerator(unsigned seed) : m_random(seed) {}

    Settings* start()
    {
        auto* settings = new Settings(true);
        fillLayer(settings->layers.value(Settings::kBaseLayerId), true);
        const int count = pick(0, 4);
        for (int i = 0; i < count; ++i) {
            SettingsLayer* layer = newLayer(settings->nextLayerID(), -1);
            fillLayer(layer, true);
            settings->addLayer(layer);
        }
        settings->curLayer = randomLayerId(*settings);
        return settings;
    }

    // A change as commands and readers build one: layers put in by id,
    // positions as given (two may share one, -1 leaves a layer in place).
    // With merge the keyword lists are in merging form ("-x" removes x,
    // "--" clears), otherwise plain lists.
    Settings* change(const Settings& current, bool merge)
    {
        m_merge = merge;
        auto* change = new Settings(false);
        QList<int> others;
        for (const SettingsLayer* layer : current.layersByPos) {
            if (layer->layerId != Settings::kBaseLayerId)
                others.append(layer->layerId);
        }
        std::shuffle(others.begin(), others.end(), m_random);
        int total = current.layers.size();

        const int deletions = std::min<int>(pick(0, 2), others.size());
        for (int i = 0; i < deletions; ++i)
            change->delLayers.append(others.takeFirst());
        total -= deletions;
        const int additions = pick(0, 2);
        total += additions;

        // Moves and edits of the remaining layers, the base layer included.
        others.prepend(Settings::kBaseLayerId);
        for (int id : others) {
            const SettingsLayer* layer = current.layers.value(id);
            const int what = pick(0, 9);
            if (what < 4)
                continue;
            auto* step = new SettingsLayer();
            step->layerId = id;
            step->curRegion = -1;
            step->setEnabled(layer->enabled());
            // Positions count from 1: the base layer stays at the bottom.
            if (id != Settings::kBaseLayerId && what >= 8)
                step->layerPos = pick(1, total); // the top or beyond it
            else if (id != Settings::kBaseLayerId && chance(15))
                step->layerPos = layer->layerPos;
            if (what >= 5)
                editLayer(step, layer);
            insert(*change, step);
        }

        int nextId = current.nextLayerID();
        for (int i = 0; i < additions; ++i) {
            auto* added = new SettingsLayer();
            added->layerId = nextId++;
            added->layerPos = chance(20) ? -1 : pick(1, total - 1);
            fillLayer(added, false);
            insert(*change, added);
        }

        if (chance(40)) {
            QList<int> ids = change->layers.keys();
            for (int id : current.layers.keys()) {
                if (!change->delLayers.contains(id))
                    ids.append(id);
            }
            change->curLayer = ids.at(pick(0, ids.size() - 1));
        }
        return change;
    }

    // A change of the same shape as `previous` (Settings::similar says so),
    // as a drag or a slider gives one after another: the same option sets and
    // region counts with other values and places. With `otherLayers` its
    // layers are other layers of `current` where it has enough of them (a
    // change to layer 1 and then one to layer 2 look alike to similar).
    Settings* similarTo(const Settings& previous, const Settings& current, bool otherLayers)
    {
        m_merge = true;
        auto* change = new Settings(false);
        change->delLayers = previous.delLayers;
        change->curLayer = previous.curLayer;
        QList<int> targets = previous.layers.keys();
        if (otherLayers) {
            QList<int> free;
            for (int id : current.layers.keys()) {
                if (id != Settings::kBaseLayerId && !previous.delLayers.contains(id))
                    free.append(id);
            }
            std::shuffle(free.begin(), free.end(), m_random);
            const int needed = int(std::count_if(targets.cbegin(), targets.cend(),
                                                 [](int id) { return id != Settings::kBaseLayerId; }));
            if (free.size() >= needed) {
                for (int& id : targets) {
                    if (id != Settings::kBaseLayerId)
                        id = free.takeFirst();
                }
                std::sort(targets.begin(), targets.end());
            }
            if (change->curLayer != -1 && !current.layers.contains(change->curLayer))
                change->curLayer = -1;
        }
        int index = 0;
        for (const SettingsLayer* old : previous.layers) {
            auto* step = new SettingsLayer(old);
            step->layerId = targets.at(index++);
            if (OptionList* options = step->options) {
                if (options->contains(FactoryOption::sat, 0))
                    options->setInt(FactoryOption::sat, 0, pick(-50, 50), false);
                if (options->contains(FactoryOption::exposureval, 0))
                    options->setDouble(FactoryOption::exposureval, 0, pick(-8, 8) * 0.25, false);
                if (options->contains(kPluginAmountId, kPluginOwner))
                    options->setDouble(kPluginAmountId, kPluginOwner, pick(0, 4) * 0.25, false);
                if (options->contains(FactoryOption::invertRegions, 0))
                    options->setBool(FactoryOption::invertRegions, 0, chance(50), false);
                if (options->contains(FactoryOption::keywordlist, 0))
                    options->setString(FactoryOption::keywordlist, 0, keywords(true), false);
            }
            // The regions keep their ids and kinds; they move and reshape.
            const int count = step->regions.size();
            for (SettingsRegion* region : step->regions) {
                static_cast<TestRegion*>(region)->x = pick(0, 40) * 0.5;
                if (chance(30))
                    region->regionpos = pick(0, count);
            }
            step->regionsByPos.clear();
            for (SettingsRegion* region : step->regions) {
                if (region->regionpos >= 0 && !step->regionsByPos.contains(region->regionpos))
                    step->regionsByPos.insert(region->regionpos, region);
            }
            if (step->layerPos >= 0 && step->layerId != Settings::kBaseLayerId && chance(50))
                step->layerPos = pick(1, current.layers.size());
            if (step->layerId == Settings::kBaseLayerId)
                step->layerPos = -1;
            insert(*change, step);
        }
        return change;
    }

    bool chance(int percent) { return pick(1, 100) <= percent; }

private:
    int pick(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }

    int randomLayerId(const Settings& settings)
    {
        const QList<int> ids = settings.layers.keys();
        return ids.at(pick(0, ids.size() - 1));
    }

    QString keywords(bool mergeForm)
    {
        QStringList list;
        for (const QString& word : kCompoundWords) {
            if (!chance(40))
                continue;
            list.append(mergeForm && chance(40) ? QStringLiteral("-") + word : word);
        }
        if (mergeForm && chance(10))
            list.prepend(QStringLiteral("--"));
        return list.join(QLatin1Char(','));
    }

    QString name()
    {
        static const QStringList names = {QStringLiteral("Sky"), QStringLiteral("Skin"),
                                          QStringLiteral("Shadow lift")};
        return names.at(pick(0, names.size() - 1));
    }

    SettingsRegion* region(int id, int pos)
    {
        static const SettingsRegion::RegionType types[] = {
            SettingsRegion::eCircular, SettingsRegion::ePolygon, SettingsRegion::eBrush};
        const SettingsRegion::RegionType type = types[pick(0, 2)];
        const double x = pick(0, 40) * 0.5;
        if (type == SettingsRegion::eCircular)
            return new TestRegion(type, id, pos, x);
        return new TestOutlineRegion(type, id, pos, x);
    }

    // A region of a change: indexed by position only where that is free.
    static void put(SettingsLayer* layer, SettingsRegion* region)
    {
        delete layer->regions.value(region->regionid, nullptr);
        layer->regions.insert(region->regionid, region);
        if (region->regionpos >= 0 && !layer->regionsByPos.contains(region->regionpos))
            layer->regionsByPos.insert(region->regionpos, region);
    }

    // A complete layer (of the start) or a layer a change adds.
    void fillLayer(SettingsLayer* layer, bool complete)
    {
        OptionList& options = optionsOf(layer);
        if (chance(60))
            options.setInt(FactoryOption::sat, 0, pick(-50, 50), false);
        if (chance(50))
            options.setDouble(FactoryOption::exposureval, 0, pick(-8, 8) * 0.25, false);
        if (chance(30))
            options.setDouble(kPluginAmountId, kPluginOwner, pick(0, 4) * 0.25, false);
        if (chance(50))
            options.setString(FactoryOption::keywordlist, 0, keywords(false), false);
        if (chance(25))
            options.setBool(FactoryOption::invertRegions, 0, chance(50), false);
        if (layer->layerId != Settings::kBaseLayerId && chance(70))
            layer->name = BString(name());
        if (chance(20))
            layer->setEnabled(false);
        const int regions = pick(0, 3);
        for (int i = 1; i <= regions; ++i) {
            if (complete)
                layer->addRegion(region(i, -1));
            else
                put(layer, region(i, chance(25) ? -1 : pick(0, regions - 1)));
        }
        if (complete) {
            layer->curRegion = regions > 0 && chance(50) ? pick(1, regions) : -1;
            layer->syncRegionInversion();
        }
        else if (chance(50))
            layer->curRegion = regions > 0 ? pick(1, regions) : -2;
    }

    void editLayer(SettingsLayer* step, const SettingsLayer* layer)
    {
        if (chance(50))
            optionsOf(step).setInt(FactoryOption::sat, 0, pick(-50, 50), false);
        if (chance(30))
            optionsOf(step).setDouble(kPluginAmountId, kPluginOwner, pick(0, 4) * 0.25, false);
        if (chance(50))
            optionsOf(step).setString(FactoryOption::keywordlist, 0, keywords(m_merge), false);
        // Inversion toggled, or the option list carried without it.
        if (chance(25))
            optionsOf(step).setBool(FactoryOption::invertRegions, 0, !layer->invertsRegions(), false);
        if (layer->options && chance(30)) {
            const int option = chance(30)   ? FactoryOption::invertRegions
                : chance(50) ? FactoryOption::exposureval
                             : FactoryOption::keywordlist;
            if (layer->options->contains(option, 0)
                && !(step->options && step->options->contains(option, 0))) {
                step->removedOptions = new OptionList(true);
                step->removedOptions->add(option, 0);
            }
        }
        if (layer->layerId != Settings::kBaseLayerId && chance(30)) {
            if (chance(30)) {
                step->setsName = true; // an empty name clears it
            } else {
                step->name = BString(name());
            }
        }
        if (chance(20))
            step->setEnabled(!layer->enabled());
        if (chance(30))
            step->curRegion = chance(30) ? -2 : pick(1, 4);

        // Regions: the existing ones deleted, moved, reshaped or replaced by
        // another kind, and new ones added.
        const int count = layer->regions.size();
        int nextId = layer->regions.isEmpty() ? 1 : layer->regions.lastKey() + 1;
        int remaining = count;
        for (const SettingsRegion* old : layer->regions) {
            const int what = pick(0, 9);
            if (what < 5)
                continue;
            if (what == 5) {
                step->delRegions.append(old->regionid);
                --remaining;
                continue;
            }
            SettingsRegion* edited;
            if (what == 9) {
                edited = region(old->regionid, old->regionpos);
            } else {
                // Reshaped, or carried as it is (a change copied from the
                // layer), which still places it when others move.
                edited = old->duplicate();
                if (what != 8 || chance(50))
                    static_cast<TestRegion*>(edited)->x += 1.0;
            }
            // A move, the position it has, or none.
            if (what == 6 || what == 9)
                edited->regionpos = pick(0, count + 1);
            else if (what == 7)
                edited->regionpos = -1;
            put(step, edited);
        }
        const int added = pick(0, 2);
        for (int i = 0; i < added; ++i)
            put(step, region(nextId++, chance(25) ? -1 : pick(0, remaining + added - 1)));
    }

    static void insert(Settings& change, SettingsLayer* layer)
    {
        change.layers.insert(layer->layerId, layer);
        if (layer->layerPos >= 0 && !change.layersByPos.contains(layer->layerPos))
            change.layersByPos.insert(layer->layerPos, layer);
    }

    std::mt19937 m_random;
    bool m_merge = true;
};


} // namespace settingstest
