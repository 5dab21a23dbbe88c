#include "library/versions/SettingsHistoryRecord.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/HistoryTable.h"
#include "catalog/tables/RevisionTable.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <utility>

SettingsHistoryRecord::SettingsHistoryRecord(SettingsAsset* owner, Settings* change, QString text)
    : owner(owner), text(text)
{
    redoSettings = new Settings(false);
    redoSettings->forward(&owner->settings, change, true);
    undoSettings = new Settings(false);
    undoSettings->inverse(&owner->settings, change);
    if (redoSettings->geometryChanged) {
        redoSettings->geometryChanged = false;
        undoSettings->geometryChanged = true;
    }
    revision = CatalogTables::instance().revisionTable().getRevision(owner->settingsRow.id.catalog());
    redoSettings->toSettingsItems(m_items, owner->settingsRow.id, true, &owner->settings);
}

SettingsHistoryRecord::SettingsHistoryRecord(SettingsAsset* owner, const NewSettingsItemMap& items, QString text,
                                             long long revision)
    : owner(owner), text(text), revision(revision), m_items(items)
{
}

SettingsHistoryRecord::SettingsHistoryRecord(SettingsAsset* owner, PackedHistoryRows rows, QString text,
                                             long long revision)
    : owner(owner), text(text), revision(revision), m_packed(std::move(rows))
{
}

const NewSettingsItemMap& SettingsHistoryRecord::items() const
{
    if (!m_packed.isEmpty()) {
        m_items = m_packed.unpack(revision);
        m_packed = PackedHistoryRows();
    }
    return m_items;
}

SettingsHistoryRecord::~SettingsHistoryRecord()
{
    delete redoSettings;
    delete undoSettings;
}

Settings* SettingsHistoryRecord::redo()
{
    if (!redoSettings && !items().isEmpty()) {
        redoSettings = new Settings(false);
        redoSettings->fromSettingsItems(m_items, false, true);
    }
    return redoSettings;
}

Settings* SettingsHistoryRecord::undo()
{
    if (!undoSettings && !items().isEmpty()) {
        undoSettings = new Settings(false);
        undoSettings->fromSettingsItems(m_items, false, false);
    }
    return undoSettings;
}

bool SettingsHistoryRecord::doRedo()
{
    Settings* change = redo();
    return change && owner->changeSettings(change, false);
}

bool SettingsHistoryRecord::doUndo()
{
    Settings* change = undo();
    return change && owner->changeSettings(change, false);
}

bool SettingsHistoryRecord::merge(Settings* change)
{
    if (!change || !undoSettings || !redoSettings)
        return false;
    // The merged step is one step from where it started to where the change
    // takes the owner's settings: its redo is the change between the two,
    // its undo that change's inverse, and its rows that change against the
    // start. Patching the step with the later change alone would lose what
    // the earlier edits touched that the later one does not.
    // Both ends are the owner's settings with one change applied: only the
    // regions those changes name can differ.
    QHash<int, QSet<int>> named;
    undoSettings->addNamedRegions(named);
    change->addNamedRegions(named);
    // When neither change adds, deletes or moves a layer, the layers they do
    // not name are the same at both ends and in the same places: the ends
    // are then copies of the named layers alone (a drag's step copies one
    // layer, not every layer's regions).
    bool namedOnly = undoSettings->delLayers.isEmpty() && change->delLayers.isEmpty();
    for (auto it = named.cbegin(); namedOnly && it != named.cend(); ++it) {
        const SettingsLayer* own = owner->settings.layers.value(it.key(), nullptr);
        namedOnly = own != nullptr;
        for (const Settings* side : {static_cast<const Settings*>(undoSettings), static_cast<const Settings*>(change)}) {
            const SettingsLayer* layer = side->layers.value(it.key(), nullptr);
            namedOnly = namedOnly && (!layer || layer->layerPos < 0 || layer->layerPos == own->layerPos);
        }
    }
    // What copying the owner's settings gives, of the named layers alone.
    const auto startingPoint = [&]() {
        if (!namedOnly)
            return std::make_unique<Settings>(&owner->settings);
        const Settings& from = owner->settings;
        auto copy = std::make_unique<Settings>(false);
        copy->curLayer = from.curLayer;
        copy->geometryChanged = from.geometryChanged;
        copy->delLayers = from.delLayers;
        copy->fullRefresh = from.fullRefresh;
        for (auto it = named.cbegin(); it != named.cend(); ++it) {
            auto* layer = new SettingsLayer(from.layers.value(it.key()));
            layer->layerId = it.key();
            copy->layers.insert(it.key(), layer);
            copy->layersByPos.insert(layer->layerPos, layer);
        }
        return copy;
    };
    // Applying a change places its layers among those the copy holds; in the
    // whole settings they keep the owner's places, which the partial copy
    // gives them back.
    const auto ownPlaces = [&](Settings& copy) {
        if (!namedOnly)
            return;
        copy.layersByPos.clear();
        for (SettingsLayer* layer : qAsConst(copy.layers)) {
            layer->layerPos = owner->settings.layers.value(layer->layerId)->layerPos;
            copy.layersByPos.insert(layer->layerPos, layer);
        }
    };
    const std::unique_ptr<Settings> startCopy = startingPoint();
    Settings& start = *startCopy;
    start.update(undoSettings, false);
    ownPlaces(start);
    const std::unique_ptr<Settings> endCopy = startingPoint();
    Settings& end = *endCopy;
    end.update(change, true);
    ownPlaces(end);
    auto* redo = new Settings(false);
    redo->narrowDiff(&start, &end, &named);
    redo->fullRefresh = redoSettings->fullRefresh || change->fullRefresh;
    auto* undo = new Settings(false);
    undo->inverse(&start, redo);
    undo->geometryChanged = undoSettings->geometryChanged || change->geometryChanged;
    NewSettingsItemMap rows;
    redo->toSettingsItems(rows, owner->settingsRow.id, true, &start);
    delete redoSettings;
    delete undoSettings;
    redoSettings = redo;
    undoSettings = undo;
    m_items = rows;
    m_packed = PackedHistoryRows();
    return true;
}

void SettingsHistoryRecord::setText(QString& newText)
{
    text = newText;
}

bool SettingsHistoryRecord::writeToCatalog(const DbID& version)
{
    CatalogTables& tables = CatalogTables::instance();
    items();
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        it->revision = revision;
    if (tables.revisionTable().writeRevision(version.catalog(), text, revision) != revision)
        return false;
    return tables.historyTable().addHistory(m_items, version, true);
}
