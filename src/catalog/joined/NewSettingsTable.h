// The develop settings of every settings id of a catalog, one row per option
// value: `NewSettings` holds options with one value per layer,
// `NewSettingsMulti` the multi-valued ones (keyword lists), one row per
// element. Both live in `settingsDb`. The settings model turns a version's
// Settings into these rows and back (Settings::toSettingsItems and
// fromSettingsItems).
#pragma once

#include "catalog/tables/AssetDB.h"
#include "settings/NewSettingsItem.h"

#include <QList>
#include <QReadWriteLock>

class NewSettingsTable : public AssetDB
{
public:
    NewSettingsTable();

    bool initialize(unsigned long long dbIndex);

    // Replaces the stored settings of the one settings id `items` carry.
    // inTransaction: run inside the caller's transaction instead of one of
    // its own. keepMultiRows: keep the old multi-valued rows (a settings id
    // made in the same transaction has none); otherwise the stored
    // multi-valued rows are exactly the new items', so a list emptied or an
    // option dropped does not come back on reload. Empty items: true,
    // nothing written.
    bool addOrUpdate(const NewSettingsItemMap& items, unsigned long long dbIndex, bool inTransaction,
                     bool keepMultiRows) const;
    // Adds the stored rows of `settingsId` (both tables, removed rows too)
    // under their layer; `layer` -1 reads all layers. `isMulti` is false on
    // every item read. The map is not cleared.
    bool getItems(NewSettingsItemMap& items, DbID settingsId, int layer) const;
    // Copies every row of `source` to `target` in the source's catalog; an
    // incomplete target gets a new settings id. The target, or DbID() on
    // failure. The target's Settings row is the caller's.
    DbID duplicateSettings(DbID source, DbID target, bool inTransaction);
    // Deletes for good the rows and history of a settings id, and the step
    // names (Revision rows) that no other settings id's history uses. The
    // Settings row stays. All or nothing.
    bool deleteSettings(DbID settingsId);

    // Mark (restore) the option rows, the history and the Settings row of a
    // settings id: false for an incomplete id; all four or none. The removal
    // marks only the rows that are live, with kHiddenWithSettings, and the
    // restore shows only those: a history step cut before the removal (marked
    // 1 on its own) stays cut through a removal and its undo.
    bool removeID(DbID settingsId) override;
    bool unRemoveID(DbID settingsId) override;
    static constexpr int kHiddenWithSettings = 2;

    // The rows of a settings id that hideRows found live, by row id.
    struct HiddenRows
    {
        QList<qint64> options;
        QList<qint64> lists;
        QList<qint64> history;
        bool settingsRow = false;
    };
    // Marks removed the rows of a settings id that are live (options, list
    // elements, history, its Settings row) and notes which they were;
    // showRows makes exactly those live again. A replay that hides a
    // settings id and later shows it so brings back what it hid, and not
    // rows that other changes had marked meanwhile (history tails cut).
    // Inside the caller's transaction; false on a failed statement.
    bool hideRows(DbID settingsId, HiddenRows& hidden);
    bool showRows(DbID settingsId, const HiddenRows& hidden);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

    // The one lock over the settings rows of all catalogs. Callers take it
    // (readers while loading a version's settings and history, writers
    // while changing them); the table's operations never do.
    static QReadWriteLock s_rwLock;

private:
    bool setRemoved(DbID settingsId, int remove);
};
