// The settings ids of a catalog in `settingsDb.Settings`: one row per stored
// set of develop settings (every version has two), holding the revision of
// its current history step and when it was last written. The option rows
// and the history live in their own tables.
#pragma once

#include "catalog/tables/AssetDB.h"

class SettingsTableItem
{
public:
    DbID id;
    qint64 currentHistory = -1; // -1: no current history step
    BString modifiedDate;       // UTC "yyyy-MM-dd HH:mm:ss.zzz"; empty until written
};

class SettingsTable : public AssetDB
{
public:
    SettingsTable();

    bool initialize(unsigned long long dbIndex);
    // A new settings id (type 3 in the ID table) with the item's
    // currentHistory; (dbIndex, 0) on failure, with no id taken. The item is
    // not changed.
    DbID addSettings(SettingsTableItem& item, unsigned long long dbIndex);
    // The row of a settings id that exists already in the ID table.
    bool addSettings(DbID id, unsigned long long dbIndex);
    bool getItem(SettingsTableItem& item);
    bool updateSettings(SettingsTableItem& item);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    bool insertRow(BSqlQuery& query, quint64 id, qint64 currentHistory);
};
