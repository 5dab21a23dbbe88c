// The versions of a catalog's masters in `Version` (main database): each row
// links a master, the version's thumbnail, its develop and import settings,
// and carries the values browsing sorts and filters by (name, rating,
// label, tag, sort date) straight from the version's settings.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QVector>

#include <mutex>

class VersionTableItem
{
public:
    DbID id;
    DbID masterID;
    DbID thumbID;
    DbID settingID;
    DbID importSettingID;
    DbID previewID; // carried along, never read or written by the table
    qint32 rating = 0;
    qint32 label = 0;
    qint32 tag = 0;
    BString name;
    BString sortdate;
    BString uuid;
};

class VersionTable : public AssetDB
{
public:
    VersionTable();

    bool initialize(unsigned long long dbIndex);
    // Fills the item from the live row `id`. True whenever the statement
    // ran: a missing or removed version leaves the item as it was, so a
    // caller starting from a fresh item tests masterID.
    bool getItem(VersionTableItem& item);
    // The live rows among `rows` of one catalog, read in as few statements
    // as SQLite's bound-value limit allows, into `items` by row. False when
    // a statement failed (the rows read before it stay).
    bool getItems(quint64 catalog, const QVector<quint64>& rows, QHash<quint64, VersionTableItem>* items);
    // isIDValid() of each of `rows` of one catalog, read likewise: the live
    // ones go into `valid`. False when a statement failed. Rows found live
    // are known so until the version change mark moves, and are not read
    // again meanwhile (a browser asks again for the cells it scrolls over).
    bool validRows(quint64 catalog, const QVector<quint64>& rows, QSet<quint64>* valid);
    // A new row under a new version id, stored in item.id (kept even when
    // the insert fails). Empty name and uuid are stored as the text "NULL".
    bool addItem(VersionTableItem& item, unsigned long long dbIndex);
    // Writes the row item.id, removed or not; `remove` stays.
    bool updateItem(VersionTableItem& item);
    bool isIDValid(DbID id);
    QList<DbID> versionsForMaster(DbID master);
    DbID getMasterID(DbID version);

    // Marks the thumbnail, settings and import settings, then the version
    // row; restoring runs the other way round and stops at the first
    // failure. Neither opens a transaction: a caller that needs them atomic
    // runs them inside its own.
    bool removeID(DbID id) override;
    bool unRemoveID(DbID id) override;

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    // The statement ran: `found` tells whether a live row filled the item.
    bool readItem(VersionTableItem& item, bool* found);
    // The rows a removal marks with the version's: incomplete ids when the
    // version is not live. False when the read failed.
    struct Dependents
    {
        DbID thumb;
        DbID settings;
        DbID importSettings;
    };
    bool readDependents(DbID id, Dependents& rows);

    // Live rows read at `mark` (by validRows and getItems), kept while the
    // mark stays.
    void keepLive(quint64 catalog, quint64 mark, const QVector<quint64>& rows);
    // Whether the kept rows are of `mark`, after forgetting older ones.
    bool liveAtMarkLocked(quint64 mark);
    // The live rows by catalog, found at m_liveMark.
    std::mutex m_liveLock;
    quint64 m_liveMark = 0;
    QHash<quint64, QSet<quint64>> m_live;
    int m_liveCount = 0;
};
