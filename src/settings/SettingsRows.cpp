// Settings as catalog rows and back. The row format is described with
// NewSettingsItem.
#include "settings/Settings.h"

#include "options/OptionList.h"
#include "settings/OptionCatalogText.h"
#include "settings/PositionIndex.h"
#include "settings/OptionListHolds.h"
#include "settings/SettingsRegion.h"

#include <algorithm>
#include <memory>

namespace {

QString number(int value)
{
    return QString::number(value);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString regionRowName(int id, const char* typeWord)
{
    return QStringLiteral("-region-%1-%2").arg(id).arg(QLatin1String(typeWord));
}

// Appends rows: in front of the rows of their key, or, when refreshing,
// only into the `value` of the first row with the same layer and name.
void addOrReplaceItem(NewSettingsItemMap& rows, const NewSettingsItem& row, bool insert)
{
    if (insert) {
        rows.insert(row.layer, row);
        return;
    }
    for (auto it = rows.find(row.layer); it != rows.end() && it.key() == row.layer; ++it) {
        if (it.value().name == row.name) {
            it.value().value = row.value;
            return;
        }
    }
}

class RowWriter
{
public:
    RowWriter(NewSettingsItemMap& rows, quint64 settingsId, bool insert)
        : m_rows(rows), m_settingsId(settingsId), m_insert(insert)
    {
    }

    void pseudo(int layer, const QString& name, const QString& value, const QString& oldValue)
    {
        NewSettingsItem row;
        row.layer = layer;
        row.name = name;
        row.value = value;
        row.oldValue = oldValue;
        add(row);
    }

    // One option's rows. history: a step, whose old side lists every
    // element a multi-valued option had before it.
    void option(const OptionList& list, int slot, int layer, const QString& value,
                const QString& oldValue, bool history)
    {
        int id = 0;
        int owner = 0;
        list.constTable()->getIdGroup(slot, id, owner);
        const OptionTable::BaseNode* node = list.constTable()->node(slot);
        NewSettingsItem row;
        row.layer = layer;
        row.name = OptionCatalogText::rowName(list, slot);
        row.meta = node->flags & OptMetadata;
        row.metaName = row.meta ? OptionListMeta::getMetaName(list, id, owner) : QString();
        row.isMulti = node->flags & OptMultiValue;
        if (!row.isMulti) {
            row.value = value;
            row.oldValue = oldValue;
            add(row);
            return;
        }
        const QStringList elements = value.split(QLatin1Char(','));
        const QStringList oldElements = oldValue.split(QLatin1Char(','));
        bool written = false;
        for (const QString& element : elements) {
            if (history && element.isEmpty())
                continue;
            row.value = element;
            row.oldValue = oldElements.contains(element) ? element : QString();
            add(row);
            written = true;
        }
        if (history) {
            for (const QString& element : oldElements) {
                if (element.isEmpty() || elements.contains(element))
                    continue;
                row.value.clear();
                row.oldValue = element;
                add(row);
                written = true;
            }
        }
        if (!written) {
            row.value.clear();
            row.oldValue.clear();
            add(row);
        }
    }

private:
    void add(NewSettingsItem& row)
    {
        row.settingsID = m_settingsId;
        addOrReplaceItem(m_rows, row, m_insert);
    }

    NewSettingsItemMap& m_rows;
    quint64 m_settingsId;
    bool m_insert;
};

QList<const SettingsRegion*> regionsInOrder(const SettingsLayer* layer)
{
    QList<const SettingsRegion*> ordered;
    for (const SettingsRegion* region : layer->regions)
        ordered.append(region);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SettingsRegion* a, const SettingsRegion* b) {
                         return a->regionpos < b->regionpos;
                     });
    return ordered;
}

void writeOptions(RowWriter& out, int key, const SettingsLayer* layer,
                  const SettingsLayer* refLayer)
{
    const OptionList* list = layer->options;
    const OptionList* removed = layer->removedOptions;
    const OptionList* refList = refLayer ? refLayer->options : nullptr;
    const bool history = refLayer != nullptr;
    if (list) {
        const OptionTable* table = list->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            int id = 0;
            int owner = 0;
            if (!list->contains(slot) || !table->getIdGroup(slot, id, owner)
                || optionListHolds(removed, id, owner))
                continue;
            const QString name = OptionCatalogText::rowName(*list, slot);
            if (name.isEmpty())
                continue;
            const QString text = OptionCatalogText::valueText(*list, id, owner);
            if (!refLayer) {
                out.option(*list, slot, key, text, QString(), false);
                continue;
            }
            const bool held = optionListHolds(refList, id, owner);
            if (held && OptionCatalogText::sameValue(*list, *refList, id, owner))
                continue;
            // An option the layer did not hold: undoing the step removes it.
            if (!held)
                out.pseudo(key, QStringLiteral("-present-") + name, boolText(true),
                           boolText(false));
            const QString old =
                refList ? OptionCatalogText::valueText(*refList, id, owner) : QString();
            out.option(*list, slot, key, text, old, history);
        }
    }
    // Options the change removes: redoing the step removes them, undoing it
    // restores their values.
    if (!refLayer || !removed || !refList)
        return;
    const OptionTable* table = removed->constTable();
    for (int slot = 0; slot < table->count(); ++slot) {
        int id = 0;
        int owner = 0;
        if (!removed->contains(slot) || !table->getIdGroup(slot, id, owner)
            || !refList->contains(id, owner))
            continue;
        const int refSlot = refList->constTable()->lookUp(id, owner);
        const QString name = OptionCatalogText::rowName(*refList, refSlot);
        if (name.isEmpty())
            continue;
        out.pseudo(key, QStringLiteral("-present-") + name, boolText(false), boolText(true));
        out.option(*refList, refSlot, key, QString(),
                   OptionCatalogText::valueText(*refList, id, owner), true);
    }
}

// Whether applying the change layer adds, deletes or moves regions, so that
// every region it places must be placed again when the step is read back.
bool restacksRegions(const SettingsLayer* layer, const SettingsLayer* refLayer)
{
    for (int id : layer->delRegions) {
        if (refLayer->regions.contains(id))
            return true;
    }
    for (const SettingsRegion* region : layer->regions) {
        const SettingsRegion* old = refLayer->regions.value(region->regionid, nullptr);
        if (!old || (region->regionpos >= 0 && region->regionpos != old->regionpos))
            return true;
    }
    return false;
}

// The same for the layers of a change.
bool restacksLayers(const Settings& change, const Settings& reference)
{
    for (int id : change.delLayers) {
        if (reference.layers.contains(id))
            return true;
    }
    for (auto it = change.layers.cbegin(); it != change.layers.cend(); ++it) {
        const SettingsLayer* old = reference.layers.value(it.key(), nullptr);
        if (!old || (it.value()->layerPos >= 0 && it.value()->layerPos != old->layerPos))
            return true;
    }
    return false;
}

void writeRegions(RowWriter& out, int key, const SettingsLayer* layer,
                  const SettingsLayer* refLayer)
{
    const bool restack = refLayer && restacksRegions(layer, refLayer);
    for (const SettingsRegion* region : regionsInOrder(layer)) {
        const QString text = region->toString();
        const SettingsRegion* old = refLayer ? refLayer->regions.value(region->regionid, nullptr) : nullptr;
        const bool sameKind = old && old->type == region->type;
        const QString oldText = sameKind ? old->toString() : QString();
        if (refLayer && sameKind && oldText == text && !restack)
            continue;
        out.pseudo(key, regionRowName(region->regionid, region->regionText()), text, oldText);
        // A region of another kind under the same id: the old one goes.
        if (old && !sameKind)
            out.pseudo(key, regionRowName(old->regionid, old->regionText()), QString(),
                       old->toString());
    }
    if (!refLayer)
        return;
    for (int id : layer->delRegions) {
        const SettingsRegion* old = refLayer->regions.value(id, nullptr);
        if (old && !layer->regions.contains(id))
            out.pseudo(key, regionRowName(id, old->regionText()), QString(), old->toString());
    }
}

// A layer the step deletes, as rows whose old side holds it whole.
// A name read from the layer's position is no row: stored, it would stay
// when the layer moves.
bool namedByItsPosition(const SettingsLayer* layer)
{
    return layer->namedByPosition && layer->layerPos > 0
        && layer->name.toQString() == SettingsLayer::positionName(layer->layerPos).toQString();
}

void writeRemovedLayer(RowWriter& out, int key, const SettingsLayer* layer)
{
    if (const OptionList* list = layer->options) {
        const OptionTable* table = list->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            int id = 0;
            int owner = 0;
            if (!list->contains(slot) || !table->getIdGroup(slot, id, owner)
                || OptionCatalogText::rowName(*list, slot).isEmpty())
                continue;
            out.option(*list, slot, key, QString(), OptionCatalogText::valueText(*list, id, owner),
                       true);
        }
    }
    out.pseudo(key, QStringLiteral("-layerID"), QString(), number(key));
    out.pseudo(key, QStringLiteral("-layerPos"), QString(), number(layer->layerPos));
    if (!namedByItsPosition(layer))
        out.pseudo(key, QStringLiteral("-name"), QString(), layer->name.toQString());
    out.pseudo(key, QStringLiteral("-enabled"), QString(), boolText(layer->enabled()));
    out.pseudo(key, QStringLiteral("-curRegion"), QString(), number(layer->curRegion));
    for (const SettingsRegion* region : regionsInOrder(layer))
        out.pseudo(key, regionRowName(region->regionid, region->regionText()), QString(),
                   region->toString());
    out.pseudo(key, QStringLiteral("-delLayer"), number(-1), number(key));
}

bool hasRow(const QList<NewSettingsItem>& rows, const QString& name)
{
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&name](const NewSettingsItem& row) { return row.name == name; });
}

bool readFlag(const QString& text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() == 1;
}

} // namespace

bool Settings::toSettingsItems(NewSettingsItemMap& rows, DbID settingsId, bool forceCurLayer,
                               const Settings* reference) const
{
    // Rows already there are only refreshed, without comparing.
    const bool insert = rows.isEmpty();
    const Settings* compare = insert ? reference : nullptr;
    RowWriter out(rows, settingsId.row(), insert);
    const bool restack = compare && restacksLayers(*this, *compare);

    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        const int key = it.key();
        const SettingsLayer* layer = it.value();
        const SettingsLayer* refLayer = compare ? compare->layers.value(key, nullptr) : nullptr;

        writeOptions(out, key, layer, refLayer);

        const QString id = number(key);
        if (!refLayer)
            out.pseudo(key, QStringLiteral("-layerID"), id, id);
        if (!refLayer || refLayer->layerPos != layer->layerPos
            || (restack && layer->layerPos >= 0))
            out.pseudo(key, QStringLiteral("-layerPos"), number(layer->layerPos),
                       number(refLayer ? refLayer->layerPos : layer->layerPos));
        const QString name = layer->name.toQString();
        const QString refName = refLayer ? refLayer->name.toQString() : name;
        // An empty name in a change keeps the layer's unless it is set.
        const bool renames = !name.isEmpty() || layer->setsName;
        // Both sides named by their positions differ only by those, which
        // rows of their own carry.
        const bool byPosition = namedByItsPosition(layer);
        const bool bothByPosition = byPosition && refLayer && refLayer->namedByPosition;
        if ((!refLayer && !byPosition) || (refLayer && renames && refName != name && !bothByPosition))
            out.pseudo(key, QStringLiteral("-name"), name, refName);
        // A rebuilt step layer is enabled unless a row says otherwise, so a
        // disabled layer is always written.
        const bool refEnabled = refLayer ? refLayer->enabled() : layer->enabled();
        if (!refLayer || refEnabled != layer->enabled() || !layer->enabled())
            out.pseudo(key, QStringLiteral("-enabled"), boolText(layer->enabled()),
                       boolText(refEnabled));
        if (!refLayer && reference)
            out.pseudo(key, QStringLiteral("-newLayer"), id, number(-1));
        if (compare && layer->curRegion != -1) {
            const int after = layer->curRegion == -2 ? -1 : layer->curRegion;
            const int before = refLayer ? refLayer->curRegion : -1;
            if (!refLayer || after != before)
                out.pseudo(key, QStringLiteral("-curRegion"), number(after), number(before));
        }
        writeRegions(out, key, layer, refLayer);
    }

    if (reference) {
        for (int id : delLayers) {
            if (const SettingsLayer* removed = reference->layers.value(id, nullptr))
                writeRemovedLayer(out, id, removed);
        }
    }

    if (!(reference && reference->curLayer == curLayer) && (curLayer != -1 || forceCurLayer))
        out.pseudo(-1, QStringLiteral("-curLayer"), number(curLayer),
                   reference ? number(reference->curLayer) : QString());
    out.pseudo(-1, QStringLiteral("-settingsVersion"), number(kSettingsVersion),
               number(kSettingsVersion));
    out.pseudo(-1, QStringLiteral("-respectsTransform"), boolText(respectsTransform),
               boolText(respectsTransform));
    return true;
}

bool Settings::fromSettingsItems(const NewSettingsItemMap& rows, bool complete, bool useNewValues)
{
    int version = kSettingsVersion;
    bool respects = false;
    const QList<int> keys = rows.uniqueKeys();
    for (int key : keys) {
        const QList<NewSettingsItem> keyRows = rows.values(key);
        if (key < 0) {
            for (const NewSettingsItem& row : keyRows) {
                if (row.name == QLatin1String("-curLayer"))
                    curLayer = (useNewValues ? row.value : row.oldValue).toInt();
                else if (row.name == QLatin1String("-settingsVersion"))
                    version = row.value.toInt();
                else if (row.name == QLatin1String("-respectsTransform"))
                    respects = readFlag(row.value);
            }
            continue;
        }

        // A layer the side being read does not have is deleted instead.
        if (hasRow(keyRows, useNewValues ? QStringLiteral("-delLayer") : QStringLiteral("-newLayer"))) {
            delLayers.append(key);
            continue;
        }
        auto layer = std::make_unique<SettingsLayer>();
        layer->fromSettingsItems(keyRows, key == kBaseLayerId && complete, useNewValues, complete);
        // A step that adds the layer on the side being read and holds no
        // name for it adds one named by its position, as it was written.
        if (!complete && hasRow(keyRows, useNewValues ? QStringLiteral("-newLayer") : QStringLiteral("-delLayer"))
            && !hasRow(keyRows, QStringLiteral("-name"))) {
            layer->setsName = true;
            layer->namedByPosition = true;
        }

        if (layer->layerId < 0 || layers.contains(layer->layerId))
            layer->layerId = nextLayerID();
        int pos = layer->layerPos;
        if (pos < 0) {
            if (layer->layerId == kBaseLayerId)
                pos = 0;
            else if (complete)
                pos = PositionIndex::above(layersByPos);
        }
        // Complete settings need distinct positions. A step's positions are
        // where its layers end when it is applied (two added layers may
        // share one), and a layer without a position stays where it is.
        if (complete && layersByPos.contains(pos))
            pos = PositionIndex::above(layersByPos);
        layer->layerPos = pos;
        layers.insert(layer->layerId, layer.get());
        if (pos >= 0 && !layersByPos.contains(pos))
            layersByPos.insert(pos, layer.get());
        layer.release();
    }
    // Complete settings always have a base layer: a version whose rows hold
    // none (made from default settings, which add no option rows) reads as
    // the defaults, as every stage expects a base layer to read. It is built
    // as a base layer read from rows is; normalizeRead puts it at the bottom.
    if (complete && !layers.contains(kBaseLayerId)) {
        auto base = std::make_unique<SettingsLayer>();
        base->fromSettingsItems(QList<NewSettingsItem>(), true, useNewValues, true);
        base->layerId = kBaseLayerId;
        base->layerPos = 0;
        layers.insert(kBaseLayerId, base.release());
        if (layers.size() == 1)
            curLayer = kBaseLayerId;
    }
    if (complete && curLayer != -1 && !layers.contains(curLayer))
        curLayer = layers.firstKey();
    // Stored rows are outside input too (an older program, a damaged or
    // hand-edited catalog): positions are renumbered, the base layer bottom.
    if (complete)
        normalizeRead();
    settingsVersion = version;
    respectsTransform = respects;
    return true;
}
