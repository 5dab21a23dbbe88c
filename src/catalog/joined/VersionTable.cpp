#include "catalog/joined/VersionTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/ChangeMarks.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/tables/ThumbTable.h"

#include <QDebug>

#include <vector>

VersionTable::VersionTable() : AssetDB("Version") {}

bool VersionTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    return runAll(query, {
        QStringLiteral("CREATE TABLE IF NOT EXISTS Version ( \t\t\tid INTEGER PRIMARY KEY, \t\t\tmasterID INTEGER, "
                       "\t\t\tthumbID INTEGER, \t\t\tsettingID INTEGER, \t\t\timportSettingID INTEGER, "
                       "\t\t\tpreviewID INTEGER, \t\t\tname TEXT,\t\t\t\trating INTEGER, \t\t\tlabel INTEGER, "
                       "\t\t\ttag INTEGER,\t\t\tsortdate TEXT, \t\t\tremove INTEGER, \t\t\tuuid  TEXT )"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS Version_Master_Idx  on Version (masterID)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS Version_settingID_Idx  on Version (settingID)"),
    });
}

namespace {

const QString kDependentsOfVersion =
    QStringLiteral("SELECT thumbID, settingID, importSettingID FROM Version WHERE id = ? AND remove = 0 LIMIT 1");

QVariant textOrNull(const BString& text)
{
    return text.isEmpty() ? QStringLiteral("NULL") : text.toQString();
}

void bindRow(BSqlQuery& query, const VersionTableItem& item)
{
    for (const DbID* ref : {&item.masterID, &item.thumbID, &item.settingID, &item.importSettingID})
        query.addBindValue(QVariant(qint64(ref->row())));
    query.addBindValue(textOrNull(item.name));
    query.addBindValue(item.rating);
    query.addBindValue(item.label);
    query.addBindValue(item.tag);
    QString sortdate = item.sortdate.toQString();
    if (sortdate.isNull())
        sortdate = QLatin1String("");
    query.addBindValue(sortdate);
    query.addBindValue(textOrNull(item.uuid));
}

} // namespace

bool VersionTable::readItem(VersionTableItem& item, bool* found)
{
    *found = false;
    if (!item.id.isComplete())
        return false;
    BSqlQuery query(item.id.catalog(), false);
    if (!selectRowDirect(query,
                         QStringLiteral("SELECT masterID, thumbID, settingID, importSettingID, name, rating, label, "
                                        "tag, sortdate, uuid FROM Version WHERE id = ? AND remove = 0 LIMIT 1"),
                         item.id.row()))
        return !query.lastError().isValid();
    const quint64 catalog = item.id.catalog();
    item.masterID = DbID(catalog, query.value(0).toULongLong());
    item.thumbID = DbID(catalog, query.value(1).toULongLong());
    item.settingID = DbID(catalog, query.value(2).toULongLong());
    item.importSettingID = DbID(catalog, query.value(3).toULongLong());
    item.name = query.value(4).toString();
    item.rating = query.value(5).toInt();
    item.label = query.value(6).toInt();
    item.tag = query.value(7).toInt();
    item.sortdate = query.value(8).toString();
    item.uuid = query.value(9).toString();
    *found = true;
    return true;
}

bool VersionTable::getItem(VersionTableItem& item)
{
    bool found = false;
    return readItem(item, &found);
}

// The columns and conversions are readItem's, on the direct row reader.
bool VersionTable::getItems(quint64 catalog, const QVector<quint64>& rows, QHash<quint64, VersionTableItem>* items)
{
    const quint64 mark = VersionChangeMark::current();
    QVector<quint64> found;
    const bool read = sqlReadRowChunks(rows, [&](const std::vector<SqlDirectValue>& values, const QString& marks) {
        BSqlQuery query(catalog, false);
        const bool read =
            query.prepare(QStringLiteral("SELECT id, masterID, thumbID, settingID, importSettingID, name, rating, "
                                         "label, tag, sortdate, uuid FROM Version WHERE remove = 0 AND id IN (%1)")
                              .arg(marks))
            && query.selectEachDirect(values, [&](const SqlDirectRow& r) {
                   // Filled where it is kept: a local row copied in would
                   // allocate and copy its three strings twice.
                   const quint64 row = quint64(r.integer(0));
                   found.append(row);
                   VersionTableItem& item = (*items)[row];
                   item.id = DbID(catalog, row);
                   item.previewID = DbID();
                   item.masterID = DbID(catalog, quint64(r.integer(1)));
                   item.thumbID = DbID(catalog, quint64(r.integer(2)));
                   item.settingID = DbID(catalog, quint64(r.integer(3)));
                   item.importSettingID = DbID(catalog, quint64(r.integer(4)));
                   item.name = r.text(5);
                   item.rating = qint32(r.integer(6));
                   item.label = qint32(r.integer(7));
                   item.tag = qint32(r.integer(8));
                   item.sortdate = r.text(9);
                   item.uuid = r.text(10);
               });
        if (!read)
            reportFailure(query);
        return read;
    });
    // The rows made into versions are the ones validRows is asked about next.
    keepLive(catalog, mark, found);
    return read;
}

bool VersionTable::validRows(quint64 catalog, const QVector<quint64>& rows, QSet<quint64>* valid)
{
    // Taken before the read: a change the read misses moves it afterwards.
    const quint64 mark = VersionChangeMark::current();
    QVector<quint64> unknown;
    {
        std::lock_guard<std::mutex> locker(m_liveLock);
        const bool atMark = liveAtMarkLocked(mark);
        const QSet<quint64>& live = m_live[catalog];
        for (quint64 row : rows) {
            if (atMark && live.contains(row))
                valid->insert(row);
            else
                unknown.append(row);
        }
    }
    if (unknown.isEmpty())
        return true;
    QVector<quint64> found;
    const bool read = sqlReadRowChunks(unknown, [&](const std::vector<SqlDirectValue>& values, const QString& marks) {
        BSqlQuery query(catalog, false);
        const bool ok =
            query.prepare(QStringLiteral("SELECT id FROM Version WHERE remove = 0 AND id IN (%1)").arg(marks))
            && query.selectEachDirect(values, [&](const SqlDirectRow& r) { found.append(quint64(r.integer(0))); });
        if (!ok)
            reportFailure(query);
        return ok;
    });
    for (quint64 row : qAsConst(found))
        valid->insert(row);
    keepLive(catalog, mark, found);
    return read;
}

bool VersionTable::liveAtMarkLocked(quint64 mark)
{
    // Marks only grow: a newer one starts the rows afresh, an older one is
    // of a read that raced a change.
    if (m_liveMark < mark) {
        m_live.clear();
        m_liveCount = 0;
        m_liveMark = mark;
    }
    return m_liveMark == mark;
}

void VersionTable::keepLive(quint64 catalog, quint64 mark, const QVector<quint64>& rows)
{
    if (rows.isEmpty())
        return;
    std::lock_guard<std::mutex> locker(m_liveLock);
    if (!liveAtMarkLocked(mark))
        return;
    // Bounded: a walk over a huge catalog starts again from nothing.
    constexpr int kMostKept = 1 << 18;
    if (m_liveCount + rows.size() > kMostKept) {
        m_live.clear();
        m_liveCount = 0;
    }
    QSet<quint64>& live = m_live[catalog];
    for (quint64 row : rows) {
        if (!live.contains(row)) {
            live.insert(row);
            ++m_liveCount;
        }
    }
}

bool VersionTable::addItem(VersionTableItem& item, unsigned long long dbIndex)
{
    if (item.id.isComplete())
        qDebug("!! trying to insert item into version with non-null id");
    const DbID id = CatalogTables::instance().idTable().addID(IDTable::VersionType, dbIndex, 0);
    if (!id.isComplete())
        return false;
    item.id = id;
    BSqlQuery query(dbIndex, true);
    query.prepare(QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, "
                                 "rating, label, tag, sortdate, remove, uuid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "0, ?)"));
    query.addBindValue(sqlId(id.row()));
    bindRow(query, item);
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool VersionTable::updateItem(VersionTableItem& item)
{
    if (!item.id.isComplete()) {
        qDebug("!! trying to update item into version with null id");
        return false;
    }
    BSqlQuery query(item.id.catalog(), true);
    query.prepare(QStringLiteral("UPDATE Version SET masterID = ?, thumbID = ?, settingID = ?, importSettingID = ?, "
                                 "name = ?, rating = ?, label = ?, tag = ?, sortdate = ?, uuid = ? WHERE id = ?"));
    bindRow(query, item);
    query.addBindValue(sqlId(item.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool VersionTable::isIDValid(DbID id)
{
    if (!id.isComplete())
        return false;
    // Through the live rows kept until the version change mark moves: the
    // panels that follow the pointer ask for each version they pass over.
    QSet<quint64> valid;
    return validRows(id.catalog(), {quint64(id.row())}, &valid) && valid.contains(id.row());
}

QList<DbID> VersionTable::versionsForMaster(DbID master)
{
    QList<DbID> versions;
    BSqlQuery query(master.catalog(), false);
    query.prepare(QStringLiteral("SELECT id FROM Version WHERE masterID = ? AND remove = 0"));
    query.addBindValue(sqlId(master.row()));
    if (!query.exec()) {
        reportFailure(query);
        return versions;
    }
    while (query.next())
        versions.append(DbID(master.catalog(), query.value(0).toULongLong()));
    return versions;
}

DbID VersionTable::getMasterID(DbID version)
{
    if (!version.isComplete())
        return DbID();
    BSqlQuery query(version.catalog(), false);
    if (!selectRow(query, QStringLiteral("SELECT masterID FROM Version WHERE id = ? AND remove = 0 LIMIT 1"),
                   version.row()))
        return DbID();
    return DbID(version.catalog(), query.value(0).toULongLong());
}

bool VersionTable::readDependents(DbID id, Dependents& rows)
{
    BSqlQuery query(id.catalog(), false);
    // The read of every removal and undo of a version: only the three
    // references, bound straight to SQLite.
    if (selectRowDirect(query, kDependentsOfVersion, id.row())) {
        rows.thumb = DbID(id.catalog(), query.value(0).toULongLong());
        rows.settings = DbID(id.catalog(), query.value(1).toULongLong());
        rows.importSettings = DbID(id.catalog(), query.value(2).toULongLong());
    }
    return !query.lastError().isValid();
}

bool VersionTable::removeID(DbID id)
{
    if (!id.isComplete())
        return false;
    Dependents item;
    // A read that fails changes nothing and says so.
    if (!readDependents(id, item))
        return false;
    CatalogTables& tables = CatalogTables::instance();
    const bool dependentsOk = (!item.thumb.isComplete() || tables.thumbTable().removeID(item.thumb))
                              && (!item.settings.isComplete() || tables.newSettingsTable().removeID(item.settings));
    if (dependentsOk && item.importSettings.isComplete())
        tables.newSettingsTable().removeID(item.importSettings);
    return AssetDB::removeID(id);
}

bool VersionTable::unRemoveID(DbID id)
{
    if (!id.isComplete())
        return false;
    bool result = AssetDB::unRemoveID(id);
    Dependents item;
    if (!readDependents(id, item))
        return result;
    CatalogTables& tables = CatalogTables::instance();
    if (item.thumb.isComplete())
        result = tables.thumbTable().unRemoveID(item.thumb);
    if (!result)
        return false;
    if (item.settings.isComplete() && !tables.newSettingsTable().unRemoveID(item.settings))
        return false;
    if (item.importSettings.isComplete())
        return tables.newSettingsTable().unRemoveID(item.importSettings);
    return true;
}

bool VersionTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
