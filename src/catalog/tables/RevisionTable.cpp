#include "catalog/tables/RevisionTable.h"

#include "catalog/engine/BSqlQuery.h"

#include <algorithm>
#include <vector>

namespace {

// Bound values per statement when a list is tested.
constexpr int kRevisionChunk = 500;

} // namespace

RevisionTable::RevisionTable() : AssetDB("REVISION") {}

bool RevisionTable::initialize(unsigned long long dbIndex)
{
    {
        BSqlQuery query(dbIndex, true);
        if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS settingsDb.Revision ( \t\t\trevision INTEGER "
                                       "PRIMARY KEY, \t\t\tnewValue TEXT,\t\t\tremove INTEGER)"))) {
            reportFailure(query);
            return false;
        }
    }
    return initRevisions(dbIndex);
}

long long RevisionTable::highestStored(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, false);
    if (query.exec(QStringLiteral("SELECT revision from settingsDb.Revision order by revision DESC limit 1"))
        && query.next())
        return query.value(0).toLongLong();
    return -1;
}

bool RevisionTable::initRevisions(unsigned long long dbIndex)
{
    const long long highest = highestStored(dbIndex);
    std::lock_guard<std::mutex> locker(revisionMutex);
    long long& next = nextRevisions[dbIndex];
    next = std::max(next, highest + 1);
    return true;
}

long long RevisionTable::getRevision(unsigned long long dbIndex)
{
    std::lock_guard<std::mutex> locker(revisionMutex);
    return nextRevisions[dbIndex]++;
}

bool RevisionTable::insert(unsigned long long dbIndex, const QString& name, long long revision, bool orIgnore)
{
    BSqlQuery query(dbIndex, true);
    query.prepare(orIgnore ? QStringLiteral("INSERT OR IGNORE INTO settingsDb.Revision (revision, newValue, remove) "
                                            "VALUES (?, ?, 0)")
                           : QStringLiteral("INSERT INTO settingsDb.Revision (revision, newValue, remove) VALUES (?, "
                                            "?, 0)"));
    query.addBindValue(revision);
    query.addBindValue(sqlText(name));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

long long RevisionTable::newRevision(unsigned long long dbIndex, QString name)
{
    std::lock_guard<std::mutex> locker(revisionMutex);
    long long& next = nextRevisions[dbIndex];
    if (!insert(dbIndex, name, next, false)) {
        // The number is taken (a row written outside this counter): move
        // past every stored number once instead of failing from now on.
        const long long highest = highestStored(dbIndex);
        if (highest < next || !insert(dbIndex, name, highest + 1, false))
            return -1;
        next = highest + 1;
    }
    return next++;
}

long long RevisionTable::writeRevision(unsigned long long dbIndex, QString name, long long revision)
{
    std::lock_guard<std::mutex> locker(revisionMutex);
    return insert(dbIndex, name, revision, true) ? revision : -1;
}

bool RevisionTable::revisionNames(QMap<long long, QString>& names, const QList<long long>& revisions,
                                  unsigned long long dbIndex)
{
    std::lock_guard<std::mutex> locker(revisionMutex);
    for (int start = 0; start < revisions.size(); start += kRevisionChunk) {
        const QList<long long> chunk = revisions.mid(start, kRevisionChunk);
        QStringList marks;
        for (int i = 0; i < chunk.size(); ++i)
            marks << QStringLiteral("?");
        std::vector<SqlDirectValue> values;
        values.reserve(size_t(chunk.size()));
        for (long long revision : chunk)
            values.emplace_back(qint64(revision));
        BSqlQuery query(dbIndex, false);
        // Read on every load of a version's settings, one row per step.
        const bool ok =
            query.prepare(QStringLiteral("SELECT revision, newValue FROM settingsDb.Revision WHERE revision IN (%1)")
                              .arg(marks.join(QLatin1Char(','))))
            && query.selectEachDirect(values,
                                      [&](const SqlDirectRow& row) { names.insert(row.integer(0), row.text(1)); });
        if (!ok) {
            reportFailure(query);
            return false;
        }
    }
    return true;
}

bool RevisionTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
