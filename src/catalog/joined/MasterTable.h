// What a catalog knows about each master image in `Master`: references to
// its EXIF and thumbnail rows, its pixel size, its camera reader, its master
// version and three flags. Its file is the MasterFile row with the same id.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QSet>
#include <QString>

#include <mutex>

class MasterTableItem
{
public:
    DbID id;
    DbID exifID;
    DbID thumbID;
    DbID iptcID;
    DbID previewID;
    quint32 fileWidth = 0;
    quint32 fileHeight = 0;
    HID masterVersionHID;
    bool isNew = false; // set only by getItemOrAdd when it added the master
    BString camera;
    bool reference = false;
    bool dirty = false;
    BString date;
    // The file's image could not be decoded (its metadata may have been
    // read): the browser shows it so without decoding the file again.
    bool undecodable = false;
};

class MasterTable : public AssetDB
{
public:
    MasterTable();

    bool initialize(unsigned long long dbIndex);
    // Adds the undecodable column to a catalog made before it; additive
    // (programs without it ignore it), so an existing catalog gains it
    // when opened. A catalog whose files cannot be written (a read-only
    // medium or file) goes on without it: its masters read as decodable and
    // its rows are written without the flag. False only when the schema
    // cannot be read.
    bool addUndecodableColumn(unsigned long long dbIndex);
    // Whether the catalog's masters record undecodable images.
    bool recordsUndecodable(unsigned long long dbIndex) const;
    // The live row; the empty item when it is missing.
    MasterTableItem getItem(DbID id);
    bool addItem(MasterTableItem& item);
    // Every column but id and remove: a removed master stays removed.
    bool updateItem(MasterTableItem& item);
    bool isIDValid(DbID id);
    // Whether any row, removed ones included, has this master version.
    bool isMasterHID(DbID db, HID hid);
    // The master of `fileName` in folder `pathID`: the existing one, or a
    // new master-file row and master row added together in one exclusive
    // transaction (racing threads add one master; a failure adds nothing and
    // gives the empty item).
    MasterTableItem getItemOrAdd(const BString& fileName, const BString& folderPath, const BString& uuid,
                                 DbID pathID, HID masterVersionHID);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    // Runs `statement` with every column of the row, the id last; the
    // undecodable flag only where `withFlag`.
    bool writeRow(const MasterTableItem& item, const QString& statement, bool withFlag);
    MasterTableItem existing(const DbID& id);

    mutable std::mutex m_flagLock;
    // Catalogs opened without the undecodable column.
    QSet<unsigned long long> m_withoutFlag;
};
