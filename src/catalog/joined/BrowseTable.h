// The browse index of a catalog in `metaDb.Browse`: one row per version
// filed under a metadata node (the node that holds the version's value, and
// each of that node's ancestors below the root with the name of the next
// node down as value, marked implied). The metadata browser counts the live
// rows per node; the keyword panel counts keyword values over versions.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "catalog/joined/MetaDataTable.h"
#include "settings/MetaBrowse.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

#include <mutex>
#include <utility>

class BrowseTableItem
{
public:
    DbID childID; // the version
    HID hid;      // the row
    DbID id;      // the metadata node
    bool master = false;
    bool isPrivate = false;
    bool implied = false;
    BString value;
};

// A metadata node with the entries to file under it.
class MetaVersionList
{
public:
    MetaVersionList() = default;
    MetaVersionList(const MetaTableItem& node, const BrowseTableItem& first) : node(node), versions({first}) {}

    MetaTableItem node;
    QList<BrowseTableItem> versions;

    // Files `items` under the node that holds the value of `path` and under
    // each of its ancestors below the root's children, in `lists` keyed by
    // node path. Returns true.
    static bool recursiveMetaInsert(const QString& path, const QString& type, QHash<QString, MetaVersionList>& lists,
                                    QList<BrowseTableItem>& items);
};

// Collects the metadata paths an option list hands out for some versions:
// each path files a fresh copy of the versions' entries.
class MetaVersionInserter : public MetaPathInserter
{
public:
    explicit MetaVersionInserter(const QList<BrowseTableItem>& entries) : m_entries(entries) {}

    bool insert(const QString& path, const QString& kind) override;

    QHash<QString, MetaVersionList> lists;

private:
    QList<BrowseTableItem> m_entries;
};

class BUndoData;

class BrowseTable : public AssetDB
{
public:
    BrowseTable();

    // Id lists are cut into statements of at most this many ids.
    static constexpr int kChunk = 30000;

    bool initialize(unsigned long long dbIndex);
    bool isIDValid(HID hid);
    // The live row of item.hid, or of its node and version; fills the item.
    bool getChildItem(BrowseTableItem& item);
    // Files item.childID under `node`; sets item.hid and item.id.
    bool addChildItem(MetaTableItem& node, BrowseTableItem& item, unsigned long long dbIndex, bool unused);
    bool setRemoved(HID hid, bool removed);
    // Every entry of list.versions, all or nothing (no entries: true).
    bool setVersionsRemoved(MetaVersionList& list, bool removed, bool inTransaction);
    // Appends the live rows of a version.
    bool getVersionData(DbID version, QList<HID>& hids);
    // Appends the live rows of a version with their nodes and values.
    bool getVersionRows(DbID version, QList<BrowseTableItem>& rows);
    // The rows of `hids`, all in the first entry's catalog; all or nothing
    // (an empty list: true, nothing to do).
    bool setDataRemoved(QList<HID>& hids, bool removed, bool inTransaction);
    // Files version `to` under the nodes of the live rows of `from`, with
    // their values and flags, through the nodes' metadata assets; the new
    // entries go into `undo` when given. Waits for those assets, so the
    // calling thread must hold no query on the catalog (false otherwise).
    // Entries whose node gives no path or no asset are skipped.
    bool copyToNewVersion(DbID from, DbID to, BUndoData* undo);
    bool moveItem(BrowseTableItem item, DbID node, QString value, bool inTransaction);
    // Adds, per value of the multi-valued setting `name`, the number of
    // settings rows of `versions` that hold it.
    bool getKeywordsForVersions(QMap<QString, int>& counts, const QList<DbID>& versions, BString name) const;
    // The values of one version as "a,b,c," (white space simplified).
    bool getKeywordsForVersion(BString& text, DbID version, BString name) const;
    // The values of several multi-valued settings of one version, as stored,
    // per name in the catalog's order (layer, then value), in one query; a
    // name without values gets no entry. The lists of the last versions
    // asked for are kept until the version or multi-valued settings change
    // mark moves: a panel following the pointer asks again for each photo
    // it passes over.
    bool getKeywordListsForVersion(QMap<QString, QStringList>& values, DbID version, const QStringList& names) const;

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    struct KeptKeywordLists
    {
        quint64 catalog = 0;
        quint64 row = 0;
        QStringList names;
        QMap<QString, QStringList> values;
    };
    // Read at m_keptMarks (version mark, multi-valued settings mark); the
    // newest last.
    mutable std::mutex m_keptLock;
    mutable std::pair<quint64, quint64> m_keptMarks{0, 0};
    mutable QList<KeptKeywordLists> m_kept;
};
