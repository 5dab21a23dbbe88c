// The metadata tree of a catalog in `metaDb.MetaData`: one row per node,
// addressed by its path, the node names from "Root of All Meta" down joined
// by ";". The Browse table files versions under the nodes; the metadata
// browser shows the tree with the number of versions under each node.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "settings/MetaBrowse.h"

#include <QHash>
#include <QList>

class BUndoData;
class QTextStream;

class MetaTableItem
{
public:
    QList<DbID> idList; // carried along; no table operation reads it
    DbID id;
    DbID parent;
    BString path;
    BString value; // the name as last read; writes derive it from path
    BString type = BString("UNKNOWN");
    bool isPrivate = false;
    qint32 versionCount = 0;
    QHash<DbID, MetaChildItem> children;

    // Back to a new item.
    void clear() { *this = MetaTableItem(); }
    // The text after the last ";" (the whole path without one).
    BString getLastNameInPath() const;
    // Keeps an existing entry of the same id unchanged.
    void addChild(const MetaChildItem& child);
    void removeChild(const DbID& id);
};

class MetaDataTable : public AssetDB
{
public:
    MetaDataTable();

    static const char* rootPath() { return "Root of All Meta"; }
    // The last segment of a path: the text after its last ";".
    static QString lastName(const QString& path);

    // Creates the table and the index that serves look-ups by path.
    bool initialize(unsigned long long dbIndex);
    // The first live node whose path equals `path`, A–Z in either case;
    // (0, 0) when there is none. Other characters ("%" and "_" included)
    // match only themselves.
    DbID getIDForPath(const BString& path, unsigned long long dbIndex);
    // A row with that id exists, live or removed.
    bool isIDValid(DbID id);
    // The root node, created when the catalog has none.
    bool getMetaRoot(MetaTableItem& item, unsigned long long dbIndex);
    // The live node of item.id, or of item.path when the id is incomplete.
    bool getItem(MetaTableItem& item, unsigned long long dbIndex);
    // A new node under a new id (kept in item.id even when the insert fails).
    bool addItem(MetaTableItem& item, unsigned long long dbIndex);
    // One node per entry below `parent` (path: parent's path ";" name). All
    // or nothing: any failed insert makes the result false and rolls back
    // the transaction opened here.
    bool addChildren(MetaTableItem parent, QList<MetaChildItem>& children, bool inTransaction);
    // Makes every missing node of item.path, parents first, and leaves the
    // existing ones as they are; the nodes made take the item's type and
    // their ids go to record->m_pathsAdded when a record is given. item.id
    // ends as the id of the path's node. False when a node cannot be made.
    bool addPath(MetaTableItem& item, unsigned long long dbIndex, BUndoData* record);
    // Adds the keywords of a list (one per line, tabs for nesting) that the
    // catalog lacks, under the keyword `parent` or, for (catalog, 0), at the
    // top of that catalog's keywords. False for catalog 0 and when the
    // import failed.
    static bool importKeywords(QTextStream& stream, DbID parent);
    // Rewrites the row of item.id and makes it live.
    bool updateItem(MetaTableItem& item);
    // The node, its direct children and its Browse rows; stops at the first
    // failure (callers that need all or nothing hold a transaction).
    bool setRemoved(DbID id, bool removed);
    // Replaces item.children by the ids of the child rows, removed included.
    bool getChildren(MetaTableItem& item);
    // item.versionCount: the live Browse rows filed under the node.
    bool getPopulatedChildren(MetaTableItem& item);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    bool insertNode(BSqlQuery& query, quint64 id, quint64 parent, const QString& path, const BString& type,
                    bool isPrivate);
};

// Ids of metadata paths per catalog, for the paths someone asked for; a node
// added under a cached path records its id.
class MetaDataPathCache
{
public:
    // The id of the node `path` in catalog `dbIndex` (0 when there is none),
    // read once and then kept.
    static quint64 idForPath(const QString& path, unsigned long long dbIndex);
    // A node with this path was added in catalog `dbIndex`: a cached key
    // reads its id again; other paths are ignored.
    static void metaIdAdded(const QString& path, unsigned long long dbIndex);
    // A catalog was mounted: its ids are read afresh from now on.
    static void dbMounted(unsigned long long dbIndex);
};
