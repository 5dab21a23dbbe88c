// What each step of a version's settings history changed, in
// `settingsDb.History`: one row per changed option or pseudo-option of the
// settings model, with its layer, the value after the step and before it,
// under the settings id and the step's revision number. Rows are stored
// exactly as the settings model gives them: nothing added, filtered or
// reordered.
#pragma once

#include "catalog/AssetDB.h"
#include "settings/NewSettingsItem.h"

#include <QMap>
#include <QMultiMap>
#include <QString>

#include <vector>

class HistoryTable : public AssetDB
{
public:
    HistoryTable();

    bool initialize(unsigned long long dbIndex);
    // Stores every row of `items` under `settingsId` and each item's
    // revision; all of them or (in its own level) none.
    bool addHistory(NewSettingsItemMap items, DbID settingsId, bool inTransaction);
    // Adds the settings id's live rows to `history`, keyed by revision.
    bool getHistory(QMultiMap<long long, NewSettingsItem>& history, DbID settingsId);
    // Appends the same rows to `rows`, in the order the catalog gives them,
    // and adds the name of each of their revisions that has one to `names`.
    bool getHistoryRows(std::vector<NewSettingsItem>& rows, QMap<long long, QString>& names, DbID settingsId);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;
};
