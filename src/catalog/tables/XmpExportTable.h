// A queue of masters whose XMP sidecar is to be written, in the root
// database. Two objects exist, "XmpExport" (the standard sidecar) and
// "BXmpExport" (the program's own sidecar), each with its own table. A
// consumer claims a master, writes its sidecar and removes the row.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QList>
#include <QStringList>

class XmpExportTable : public AssetDB
{
public:
    explicit XmpExportTable(const char* tableName);

    bool initialize();
    int count();
    // Masters queued already keep their rows; one being written (inflight
    // 1) is marked wanted again (inflight 2). Always true.
    bool addMasters(const QList<DbID>& masters, bool tmp);
    // A finished write: deletes the row, or puts a row wanted again back in
    // the queue (inflight 0).
    bool removeMaster(DbID master);
    // Claims a waiting master of an open catalog; the null DbID when there
    // is none. Rows of catalogs the root database no longer lists are
    // deleted on the way; those of listed catalogs that are not open wait.
    DbID grabNextMaster();
    // Deletes the waiting rows; a claimed one stays for its consumer.
    bool removeAll();
    // Start-up: drops the temporary rows (every row when not `keep`) and
    // releases the claims.
    void cleanUp(bool keep);

    bool isRootDbTable() override;
    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;
};
