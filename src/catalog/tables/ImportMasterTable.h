// The files an import job found, listed in the catalog it imports into,
// with how far the import of each has come; an interrupted import resumes
// from the rows that are left. The lists passed in hold records of one job:
// the catalog and the job of every statement come from the first record.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QUuid>

#include <mutex>

class ImportMasterTable : public AssetDB
{
public:
    enum State : int {
        Found = 0,          // no master yet
        MasterCreated = 1,  // master made; versions not added yet
        AddingVersions = 2, // written with the versions' transaction
        Imported = 3,
    };

    struct ImportMaster {
        QUuid jobUid;
        BString path;
        quint64 id = 0; // the master's row, 0 before it exists
        State state = Found;
    };

    ImportMasterTable();

    bool initialize(unsigned long long dbIndex);
    // The catalog index of the job's catalog: looked up in the root
    // database once, then kept (0 for a catalog not open). A job without a
    // row is logged and answers 0 without being kept.
    unsigned long long jobToDbIndex(const QUuid& job);

    // Lists new files (state Found, id 0); a path the job lists already
    // keeps its row. False only when the job's catalog is not open.
    bool addMasters(const QList<ImportMaster>& list);
    bool removeMaster(const ImportMaster& master);
    bool removeMasters(const QList<ImportMaster>& list);
    bool removeMasters(const QUuid& job);
    // Sets id and state of each record's row; stops at the first failure.
    bool updateMaster(const QList<ImportMaster>& list);
    // The job's rows in `state` by path (binary order); all when `limit`
    // is 0.
    QList<ImportMaster> getMasters(const QUuid& job, State state, int limit);
    // (rows imported, all rows) of the job.
    QPair<qint32, qint32> getProgress(const QUuid& job);
    // Drops the rows of jobs that will not run again: with `keep` those of
    // every job that is not a waiting non-temporary job of the root
    // database, without it all of them.
    void cleanUp(unsigned long long dbIndex, bool keep);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    std::mutex m_cacheLock;
    QMap<QUuid, unsigned long long> m_jobCatalogs;
};
