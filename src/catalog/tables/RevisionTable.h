// The names of the steps of version settings histories, by revision number,
// in `settingsDb.Revision`, and the per-catalog counter that hands the
// numbers out: distinct across threads, never reused within a catalog.
#pragma once

#include "catalog/tables/AssetDB.h"

#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <mutex>

class RevisionTable : public AssetDB
{
public:
    RevisionTable();

    bool initialize(unsigned long long dbIndex);
    // Raises the catalog's counter past the highest stored number (a
    // remount never hands out a number reserved before it). True.
    bool initRevisions(unsigned long long dbIndex);
    // Reserves a number without writing its row.
    long long getRevision(unsigned long long dbIndex);
    // Reserves a number and writes its row; -1 on failure.
    long long newRevision(unsigned long long dbIndex, QString name);
    // Writes the row of a reserved number; an existing row keeps its name.
    long long writeRevision(unsigned long long dbIndex, QString name, long long revision);
    // Adds the names of the listed numbers that have rows to `names`.
    bool revisionNames(QMap<long long, QString>& names, const QList<long long>& revisions,
                       unsigned long long dbIndex);

    bool upgrade(unsigned int version, unsigned long long dbIndex, BSqlQuery& query) override;

private:
    // The highest stored number, or -1 when there is none or it cannot be read.
    long long highestStored(unsigned long long dbIndex);
    bool insert(unsigned long long dbIndex, const QString& name, long long revision, bool orIgnore);

    std::map<unsigned long long, long long> nextRevisions;
    std::mutex revisionMutex;
};
