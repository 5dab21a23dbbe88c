// One step of a version's settings history: the change it applies, the
// change that takes it back, both as catalog rows (value after, oldValue
// before), its text for the history panel and a revision number unique in
// the catalog. The steps live in the version's settings asset.
//
// A step holds full values (see NewSettingsItem.h): its redo change is the
// change as merging applied it (Settings::forward), or, once later changes
// are merged into it, the change from its start to its end
// (Settings::narrowDiff); both directions are applied with merging off, so
// that lists come back exactly.
#pragma once

#include "catalog/tables/HistoryTable.h"
#include "core/base/DbID.h"
#include "core/base/XQString.h"
#include "settings/NewSettingsItem.h"

#include <QString>

class Settings;
class SettingsAsset;

class SettingsHistoryRecord
{
public:
    // A new step for a change about to be applied to the owner's settings
    // (not null); takes the next revision of the owner's catalog.
    SettingsHistoryRecord(SettingsAsset* owner, Settings* change, QString text);
    // A step rebuilt from its catalog rows; its changes are built on demand.
    SettingsHistoryRecord(SettingsAsset* owner, const NewSettingsItemMap& items, QString text, long long revision);
    // The same from the rows as read: they are made into items only when
    // the step's rows or changes are first asked for.
    SettingsHistoryRecord(SettingsAsset* owner, PackedHistoryRows rows, QString text, long long revision);
    virtual ~SettingsHistoryRecord();
    SettingsHistoryRecord(const SettingsHistoryRecord&) = delete;
    SettingsHistoryRecord& operator=(const SettingsHistoryRecord&) = delete;

    // The change that redoes the step (built from the rows' values once),
    // or null for a step with neither change nor rows.
    Settings* redo();
    // The change that undoes it (built from the rows' old values once).
    Settings* undo();
    // Apply redo() or undo() to the owner's settings, merging off; the
    // owner's changeSettings result.
    bool doRedo();
    bool doUndo();
    // Takes a change about to be applied to the owner's settings into this
    // step, which must be the applied, newest one: afterwards the step is one
    // step from its start to the settings after the change (its redo the
    // change between the two, its undo the inverse, its rows rewritten
    // against the start). False, and nothing changed, for a step without
    // its changes in memory (one rebuilt from rows).
    bool merge(Settings* change);
    void setText(QString& text);

    // Inside the caller's write transaction on the owner's catalog: the
    // step's Revision row (an existing one stays) and its History rows.
    // False when a statement failed; marking the step saved is the caller's
    // once the transaction is committed.
    bool writeToCatalog(const DbID& version);

    // The step's rows: the value after it and before it, by layer.
    const NewSettingsItemMap& items() const;

    SettingsAsset* owner;
    XQString text;
    Settings* redoSettings = nullptr;
    Settings* undoSettings = nullptr;
    bool closed = false;
    long long revision = -1;
    bool unsaved = true;

private:
    // Made from m_packed on first use, which m_packed is then emptied by.
    mutable NewSettingsItemMap m_items;
    mutable PackedHistoryRows m_packed;
};
