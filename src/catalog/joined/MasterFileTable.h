// The file of each master in `MasterFile`: its name, the path node of its
// folder, the modification times of the file and of its sidecar as last
// recorded (UTC text "yyyy-MM-dd HH:mm:ss.zzz", the empty text when
// missing, never NULL) and a UUID. A master and its master file share one
// id, taken from the ID table with the master type.
#pragma once

#include "catalog/tables/AssetDB.h"
#include "catalog/joined/PathTable.h"

#include <QDateTime>
#include <QStringList>
#include <QString>

class MasterFileTableItem
{
public:
    MasterFileTableItem() = default;
    // filename is the last component of folderPath + "/" + fileName.
    MasterFileTableItem(const BString& fileName, const DbID& pathID, const BString& folderPath);

    void setFileDate(const QDateTime& date);
    void setXmpDate(const QDateTime& date);
    // With lookUp, the node's name and parent are read as well.
    void setPathID(DbID pathID, bool lookUp);
    void setFilename(const QString& name);

    DbID id;
    PathTableItem path; // path.id is the folder node
    BString filename;
    BString uuid;
    BString fileDate;
    BString xmpDate;
};

class MasterFileTable : public AssetDB
{
public:
    MasterFileTable();

    bool initialize(unsigned long long dbIndex);
    // By filename and folder: 0 no row, 1 a live row, 2 only removed rows;
    // on 1 and 2 the item's id and uuid are filled (a live row first).
    int getFileExist(MasterFileTableItem& item);
    // By id, as getFileExist answers: 0 no row, 1 live, 2 marked removed.
    int rowState(DbID id);
    // The file names of the folder's live rows (one query for a whole
    // folder where each file would be looked up).
    QStringList liveFileNames(DbID folder);
    // Inserts the item under a new id of the master type; the id and the row
    // are added together or not at all.
    bool addItem(MasterFileTableItem& item, unsigned long long dbIndex);
    // The live row with its folder node; the empty item when either is
    // missing.
    MasterFileTableItem getItem(DbID id);
    // The live row whose folder node only has its id (for a writer that
    // names the folder itself); the empty item when the row is missing.
    MasterFileTableItem getItemInFolder(DbID id);
    // Rewrites every column of row item.id and makes it live.
    bool updateItem(MasterFileTableItem& item);
    bool setRemoveItem(MasterFileTableItem& item, int remove);

    // Modification time in UTC; null when the file does not exist.
    static QDateTime readFileDate(BString path);
    // The sidecar's time in UTC: "<path>.xmp" or "<path>.XMP" (the
    // program's own), else "<base>.xmp" or "<base>.XMP" with the file
    // name's extension cut off; null when there is none.
    static QDateTime readXmpDate(BString path);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    static bool usable(const MasterFileTableItem& item);
};
