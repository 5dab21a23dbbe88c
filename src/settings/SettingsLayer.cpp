#include "settings/SettingsLayer.h"

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/CShapeRegion.h"
#include "settings/OptionCatalogText.h"
#include "settings/PositionIndex.h"
#include "settings/RegionFactory.h"
#include "settings/SettingsRegion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <limits>
#include <set>

namespace {

bool sameOptionSet(const OptionList* a, const OptionList* b)
{
    if (!a || !b)
        return !a && !b;
    return a->similar(b);
}

bool readEnabled(const QString& text)
{
    return !(text.isEmpty() || text == QLatin1String("0")
             || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// Sorts the elements of every multi-valued list the list holds and drops
// duplicates, as merging a list does.
void sortMultiValues(OptionList& list)
{
    const OptionTable* table = list.constTable();
    for (int slot = 0; slot < table->count(); ++slot) {
        int id = 0;
        int owner = 0;
        if (!list.contains(slot) || !table->getIdGroup(slot, id, owner)
            || table->node(slot)->type != OptionTable::eString
            || !(table->node(slot)->flags & OptMultiValue))
            continue;
        bool ok = false;
        const QStringList elements =
            list.getString(id, owner, ok).toQString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        const std::set<QString> sorted(elements.cbegin(), elements.cend());
        QStringList joined;
        for (const QString& element : sorted)
            joined.append(element);
        list.setString(id, owner, joined.join(QLatin1Char(',')), false);
    }
}

const QString kRegionPrefix = QStringLiteral("-region-");
const QString kPresentPrefix = QStringLiteral("-present-");

} // namespace

SettingsLayer::SettingsLayer() = default;

SettingsLayer::SettingsLayer(OptionList* optionList, QMap<int, SettingsRegion*>& regionMap)
    : regions(regionMap), options(optionList), curRegion(-1)
{
    reorderRegions(false);
}

SettingsLayer::SettingsLayer(const SettingsLayer* source)
{
    if (!source)
        return;
    layerId = source->layerId;
    layerPos = source->layerPos;
    name = source->name;
    curRegion = source->curRegion;
    setsName = source->setsName;
    namedByPosition = source->namedByPosition;
    delRegions = source->delRegions;
    m_enabled = source->m_enabled;
    if (source->removedOptions)
        removedOptions = new OptionList(*source->removedOptions);
    if (source->options)
        options = new OptionList(*source->options);
    for (auto it = source->regions.cbegin(); it != source->regions.cend(); ++it) {
        if (SettingsRegion* copy = it.value()->duplicate()) {
            copy->regionid = it.key();
            adopt(copy);
        }
    }
}

SettingsLayer::~SettingsLayer()
{
    delete options;
    delete removedOptions;
    qDeleteAll(regions);
}

bool SettingsLayer::enabled() const
{
    return m_enabled;
}

void SettingsLayer::setEnabled(bool enabled)
{
    // The base layer always takes effect.
    if (layerId != 0)
        m_enabled = enabled;
}

void SettingsLayer::addRegion(SettingsRegion* region)
{
    if (!region || regions.value(region->regionid, nullptr) == region)
        return;
    while (regions.contains(region->regionid)) {
        qDebug("ERROR: Layer already contains region ID = %d, something is wrong here!",
               region->regionid);
        // The greatest id cannot be counted up: the first free one from 0.
        if (region->regionid == std::numeric_limits<int>::max()) {
            region->regionid = 0;
            while (regions.contains(region->regionid))
                ++region->regionid;
        } else {
            ++region->regionid;
        }
    }
    regions.insert(region->regionid, region);
    if (region->regionpos == -1)
        region->regionpos = PositionIndex::above(regionsByPos);
    regionsByPos.insert(region->regionpos, region);
}

void SettingsLayer::adopt(SettingsRegion* region)
{
    // Rows may name one id twice (a damaged catalog): the later one wins.
    if (SettingsRegion* previous = regions.take(region->regionid)) {
        PositionIndex::unindex(regionsByPos, previous->regionpos, previous);
        delete previous;
    }
    regions.insert(region->regionid, region);
    if (region->regionpos >= 0 && !regionsByPos.contains(region->regionpos))
        regionsByPos.insert(region->regionpos, region);
}

void SettingsLayer::moveRegion(int from, int to)
{
    PositionIndex::move(regionsByPos, &SettingsRegion::regionpos, from, to);
}

void SettingsLayer::removeRegionWithID(int id)
{
    SettingsRegion* region = regions.take(id);
    if (!region)
        return;
    PositionIndex::unindex(regionsByPos, region->regionpos, region);
    delete region;
    reorderRegions(true);
}

void SettingsLayer::reorderRegions(bool renumber)
{
    PositionIndex::reorder(regions, regionsByPos, &SettingsRegion::regionpos, renumber);
}

void SettingsLayer::resetRegionCaches()
{
    for (SettingsRegion* region : qAsConst(regionsByPos)) {
        if (auto* shape = dynamic_cast<CShapeRegion*>(region))
            shape->resetCacheID();
    }
}

bool SettingsLayer::invertsRegions() const
{
    bool ok = false;
    return options && options->getBool(FactoryOption::invertRegions, 0, ok) && ok;
}

bool SettingsLayer::dropWholeImageOptions()
{
    const OptionTable* table = options ? options->constTable() : nullptr;
    bool dropped = false;
    for (int slot = 0; table && slot < table->count(); ++slot) {
        const OptionTable::BaseNode* node = table->node(slot);
        if (node && options->contains(slot) && !options->layered(node->id, node->owner)) {
            options->clear(node->id, node->owner);
            dropped = true;
        }
    }
    return dropped;
}

void SettingsLayer::syncRegionInversion()
{
    const bool inverted = invertsRegions();
    for (SettingsRegion* region : qAsConst(regions))
        region->setInvertsAlpha(inverted);
}

bool SettingsLayer::update(const SettingsLayer* change, bool merge)
{
    if (!change || change == this)
        return true;
    if (change->layerPos >= 0)
        layerPos = change->layerPos;

    if (change->options) {
        if (!options)
            options = new OptionList(true);
        options->update(change->options, merge);
    }
    if (change->removedOptions && options)
        options->removeUpdate(change->removedOptions);
    // As with layers, region positions are positions in the result: the
    // regions are placed together once all are deleted, replaced and added.
    QList<SettingsRegion*> order = PositionIndex::stackOrder(regions, regionsByPos);
    QList<SettingsRegion*> placed;
    QList<SettingsRegion*> onTop;
    bool restack = false;
    for (int id : change->delRegions) {
        if (SettingsRegion* region = regions.take(id)) {
            order.removeOne(region);
            delete region;
            restack = true;
        }
    }

    for (auto it = change->regions.cbegin(); it != change->regions.cend(); ++it) {
        const SettingsRegion* incoming = it.value();
        if (!incoming)
            continue;
        const int id = it.key();
        SettingsRegion* existing = regions.value(id, nullptr);
        SettingsRegion* region = existing;
        if (existing && existing->type == incoming->type) {
            const int oldPos = existing->regionpos;
            existing->update(*incoming);
            existing->regionid = id;
            existing->regionpos = incoming->regionpos >= 0 ? incoming->regionpos : oldPos;
        } else {
            region = incoming->duplicate();
            if (!region)
                continue;
            region->regionid = id;
            regions.insert(id, region);
            if (existing) {
                // Another shape under the same id takes the old one's place.
                order.replace(order.indexOf(existing), region);
                delete existing;
            } else if (region->regionpos < 0) {
                onTop.append(region);
            }
            restack = true;
        }
        if (incoming->regionpos >= 0) {
            placed.append(region);
            restack = true;
        }
    }
    if (restack) {
        QList<SettingsRegion*> kept;
        for (SettingsRegion* region : qAsConst(order)) {
            if (!placed.contains(region))
                kept.append(region);
        }
        PositionIndex::restack(regionsByPos, &SettingsRegion::regionpos, kept + onTop, placed);
    }

    // Every region, not only those the change carries, follows the layer's
    // inversion as it stands after the change: a toggle reaches the regions
    // already there, and a region an undo puts back takes today's value.
    syncRegionInversion();

    if (!change->name.isEmpty() || change->setsName) {
        name = change->name;
        namedByPosition = change->namedByPosition;
    }
    if (namedByPosition && layerPos > 0)
        name = positionName(layerPos);
    if (change->curRegion != -1)
        curRegion = change->curRegion == -2 ? -1 : change->curRegion;
    m_enabled = change->m_enabled;
    return true;
}

bool SettingsLayer::similar(const SettingsLayer* other) const
{
    return other && regions.size() == other->regions.size()
        && sameOptionSet(options, other->options)
        && sameOptionSet(removedOptions, other->removedOptions) && m_enabled == other->m_enabled;
}

bool SettingsLayer::fromSettingsItems(const QList<NewSettingsItem>& rows, bool fromDefaults,
                                      bool useNewValues, bool complete)
{
    auto textOf = [useNewValues](const NewSettingsItem& row) -> const QString& {
        return useNewValues ? row.value : row.oldValue;
    };
    if (!options)
        options = new OptionList(!fromDefaults);
    if (!complete)
        curRegion = -1;

    // Options a step makes absent on the side being read are removed, and
    // their value rows (which carry the other side) are not read.
    QSet<QString> absent;
    for (const NewSettingsItem& row : rows) {
        if (!row.name.startsWith(kPresentPrefix) || readEnabled(textOf(row)))
            continue;
        const QString optionName = row.name.mid(kPresentPrefix.size());
        int id = -1;
        int owner = 0;
        if (!OptionCatalogText::resolve(*options, optionName, id, owner))
            continue;
        if (!removedOptions)
            removedOptions = new OptionList(true);
        removedOptions->add(id, owner);
        absent.insert(optionName);
    }
    if (absent.isEmpty()) {
        OptionCatalogText::fromSettingsItems(*options, rows, useNewValues, !complete);
    } else {
        QList<NewSettingsItem> present;
        present.reserve(rows.size());
        for (const NewSettingsItem& row : rows) {
            if (!absent.contains(row.name))
                present.append(row);
        }
        OptionCatalogText::fromSettingsItems(*options, present, useNewValues, !complete);
    }
    // A step's rows keep no element order (see NewSettingsItem.h): its lists
    // are read back in the order merging gives.
    if (!complete)
        sortMultiValues(*options);

    bool named = false;
    QMap<QString, QString> regionTexts; // by row name, so in text order
    for (const NewSettingsItem& row : rows) {
        if (!row.name.startsWith(QLatin1Char('-')))
            continue;
        const QString& text = textOf(row);
        if (row.name == QLatin1String("-layerID")) {
            layerId = text.toInt();
        } else if (row.name == QLatin1String("-layerPos")) {
            layerPos = text.toInt();
        } else if (row.name == QLatin1String("-name")) {
            name = BString(text);
            named = true;
            setsName = !complete;
        } else if (row.name == QLatin1String("-enabled")) {
            m_enabled = readEnabled(text); // directly: also on the base layer
        } else if (row.name == QLatin1String("-curRegion")) {
            bool ok = false;
            const int id = text.toInt(&ok);
            if (ok && !complete)
                curRegion = id < 0 ? -2 : id;
        } else if (row.name.startsWith(kRegionPrefix)) {
            if (!text.isEmpty()) {
                regionTexts.insert(row.name, text);
            } else if (!complete || !useNewValues) {
                bool ok = false;
                const int id = row.name.section(QLatin1Char('-'), 2, 2).toInt(&ok);
                if (ok && !delRegions.contains(id))
                    delRegions.append(id);
            }
        }
    }
    if (layerId == -1 && !rows.isEmpty())
        layerId = rows.first().layer;

    const bool inverted = invertsRegions();
    if (regionTexts.size() > kMaxStoredRegions)
        qDebug("SettingsLayer::fromSettingsItems: more than %d region rows, the rest are skipped", kMaxStoredRegions);
    int regionsRead = 0;
    for (auto it = regionTexts.cbegin(); it != regionTexts.cend() && regionsRead < kMaxStoredRegions; ++it) {
        ++regionsRead;
        const QString typeWord = it.key().mid(it.key().lastIndexOf(QLatin1Char('-')) + 1);
        SettingsRegion* region = RegionFactory::createRegion(typeWord);
        if (!region)
            continue;
        if (!region->fromString(it.value())) {
            qDebug() << "SettingsLayer::fromSettingsItems: unreadable region row" << it.key();
            delete region;
            continue;
        }
        region->setInvertsAlpha(inverted);
        if (complete)
            addRegion(region);
        else
            adopt(region);
    }

    // Layers of a step keep their name unless a row renames them.
    if (complete && !named && layerPos > 0) {
        name = positionName(layerPos);
        namedByPosition = true;
    }
    return true;
}

BString SettingsLayer::positionName(int position)
{
    return BString(QCoreApplication::translate("QObject", "Layer") + QLatin1Char(' ') + QString::number(position));
}
