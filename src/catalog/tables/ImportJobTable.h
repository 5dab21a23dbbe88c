// The queue of folder imports in the root database: one row per job with
// the catalog it imports into, how far it has come, whether it is
// temporary (into the cache catalog, dropped at the next start) and its
// import settings text.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QList>
#include <QUuid>

#include <functional>

class ImportJobTable : public AssetDB
{
public:
    struct ImportJob {
        QUuid uid;
        qint32 state = 0; // 0 created, 1 folder scanned
        QUuid db;         // the target catalog
        bool tmp = false;
        BString data; // import settings text
    };

    ImportJobTable();

    bool initialize();
    // The job's row; the empty record when there is none.
    ImportJob job(const QUuid& uid);
    // Inserts a row under `uid` (the record's own uid is not used), wakes
    // the import manager and returns the row as it now stands.
    ImportJob createJob(const ImportJob& job, const QUuid& uid);
    bool updateJobState(const ImportJob& job, int state);
    bool removeJob(const ImportJob& job);
    // The jobs in `state` (all with -1) whose catalog is open in this run.
    // Jobs of catalogs the root database no longer lists are deleted first;
    // those of listed catalogs that are not open (a drive not attached)
    // wait for a later run.
    QList<ImportJob> jobs(int state);
    // Start-up clean-up: the temporary jobs, or every job when not `keep`.
    void cleanUp(bool keep);

    bool isRootDbTable() override;
    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

    // The import manager's wake-up for new jobs; it queues its own call, so
    // no import starts inside createJob.
    static void setJobAddedHook(std::function<void()> hook);

private:
    static ImportJob fromRow(BSqlQuery& query, const QUuid& uid);
};
