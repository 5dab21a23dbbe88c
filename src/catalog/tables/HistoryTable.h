// What each step of a version's settings history changed, in
// `settingsDb.History`: one row per changed option or pseudo-option of the
// settings model, with its layer, the value after the step and before it,
// under the settings id and the step's revision number. Rows are stored
// exactly as the settings model gives them: nothing added, filtered or
// reordered.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "settings/NewSettingsItem.h"

#include <QByteArray>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <vector>

// The rows of one history step as read, kept as their texts' bytes: a long
// history is read on every load of a version's settings, while a step's
// rows are needed only when the step is applied. The steps of one read
// share one buffer. unpack() makes the same items getHistoryRows() would
// have made.
class PackedHistoryRows
{
public:
    PackedHistoryRows() = default;

    bool isEmpty() const { return m_count == 0; }
    int count() const { return m_count; }
    // The rows as items keyed by layer, each under `revision`; rows of one
    // layer in the order they were read.
    NewSettingsItemMap unpack(long long revision) const;

private:
    friend class HistoryTable;
    quint64 m_settingsId = 0;
    QByteArray m_bytes;
    int m_begin = 0;
    int m_end = 0;
    int m_count = 0;
};

// One step's rows and its name (null without a Revision row).
struct HistoryStepRows
{
    long long revision = 0;
    QString name;
    PackedHistoryRows rows;
};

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
    // The same rows grouped by step, steps by revision, each step's rows in
    // the order the catalog gives them; replaces `steps`.
    bool getHistorySteps(std::vector<HistoryStepRows>& steps, DbID settingsId);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;
};
