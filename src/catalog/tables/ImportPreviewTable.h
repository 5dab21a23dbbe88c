// The queue of versions whose previews are to be built, in the root
// database. Producers add versions; the preview manager claims a few at a
// time (marked in flight, so no row is handed out twice) and removes the
// finished ones. Claims left by a stopped program are released at the next
// start.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QList>
#include <QStringList>
#include <QUuid>

class ImportPreviewTable : public AssetDB
{
public:
    ImportPreviewTable();

    bool initialize();
    // Queued rows, claimed ones included.
    int count();
    bool containVersion(DbID id);
    // False, without a log line, for a version queued already.
    bool addVersion(DbID id, const QUuid& job, bool tmp);
    // All or nothing: a list with one version queued already adds none.
    bool addVersions(QList<DbID>& ids, bool tmp);
    // Queues the versions not queued yet, in one transaction: the number
    // added, -1 when the queue could not be written (nothing added).
    int addMissingVersions(const QList<DbID>& ids, bool tmp);
    // Through the caller's query, inside its transaction.
    bool removeVersion(BSqlQuery& query, DbID id);
    // All or nothing.
    bool removeVersions(const QList<DbID>& ids);
    // Claims the next waiting version of an open catalog (tmp rows first,
    // then by job and id); the null DbID when there is none. Rows of
    // catalogs the root database no longer lists are deleted on the way;
    // those of listed catalogs that are not open wait.
    DbID grabNextVersion(BSqlQuery& query);
    // Up to `n` claims in one transaction.
    QList<DbID> grabNextVersions(int n);
    // Start-up: releases every claim, or empties the queue when not `keep`.
    void cleanUp(bool keep);

    bool isRootDbTable() override;
    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    DbID grab(BSqlQuery& query, QStringList& waiting);
};
