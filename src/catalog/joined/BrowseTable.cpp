#include "catalog/joined/BrowseTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/ChangeMarks.h"
#include "catalog/engine/DbConnection.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MetaDataAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>

bool MetaVersionList::recursiveMetaInsert(const QString& path, const QString& type,
                                          QHash<QString, MetaVersionList>& lists, QList<BrowseTableItem>& items)
{
    const QStringList parts = path.split(QLatin1Char(';'));
    if (parts.size() <= 2) {
        for (BrowseTableItem& item : items)
            item.implied = false;
        return true;
    }
    QString nodePath;
    QString value;
    // IPTC string fields keep semicolons inside their values: below the
    // field's node everything is the value.
    if (type == QLatin1String("STRING") && path.startsWith(QLatin1String("Root of All Meta;IPTC"))
        && path.count(QLatin1Char(';')) > 3) {
        nodePath = parts.mid(0, 4).join(QLatin1Char(';'));
        value = path;
        value.remove(nodePath + QLatin1Char(';'));
    } else {
        value = parts.last();
        nodePath = parts.mid(0, parts.size() - 1).join(QLatin1Char(';'));
    }
    for (BrowseTableItem& item : items)
        item.value = BString(value);
    auto it = lists.find(nodePath);
    if (it != lists.end()) {
        it->versions.append(items);
    } else {
        MetaVersionList list;
        list.node.path = BString(nodePath);
        list.node.type = BString(type);
        list.versions = items;
        lists.insert(nodePath, list);
    }
    if (!items.isEmpty() && !items.first().implied) {
        for (BrowseTableItem& item : items)
            item.implied = true;
    }
    return recursiveMetaInsert(nodePath, type, lists, items);
}

bool MetaVersionInserter::insert(const QString& path, const QString& kind)
{
    QList<BrowseTableItem> items = m_entries;
    return MetaVersionList::recursiveMetaInsert(path, kind, lists, items);
}

BrowseTable::BrowseTable() : AssetDB("Browse") {}

bool BrowseTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    return runAll(query, {
        QStringLiteral("CREATE TABLE IF NOT EXISTS metaDb.Browse ( \t\t\t\t\t\thid INTEGER PRIMARY KEY, id INTEGER, "
                       "childID INTEGER, value TEXT,\t\t\t\t\t\tmaster INTEGER, private INTEGER, implied INTEGER, "
                       "remove INTEGER )"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.Browse_Big_Idx on Browse(id, remove, value, childid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.Browse_Big2_Idx on Browse(id, remove, childid)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.ChildId_Id_Idx on Browse(childid, id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.Browse_remove_Idx on Browse(remove)"),
    });
}

bool BrowseTable::isIDValid(HID hid)
{
    if (!hid.isComplete())
        return false;
    BSqlQuery query(hid.catalog(), false);
    return selectRow(query, QStringLiteral("SELECT 1 FROM Browse WHERE hid = ? AND remove = 0 LIMIT 1"),
                     hid.handle());
}

bool BrowseTable::getChildItem(BrowseTableItem& item)
{
    const bool byHid = item.hid.isComplete();
    if (!byHid
        && !(item.childID.isComplete() && item.id.isComplete() && item.childID.catalog() == item.id.catalog()))
        return false;
    const quint64 catalog = byHid ? item.hid.catalog() : item.id.catalog();
    BSqlQuery query(catalog, false);
    if (byHid) {
        query.prepare(QStringLiteral(
            "SELECT hid, private, implied, id, childID, value FROM Browse WHERE hid = ? AND remove = 0 LIMIT 1"));
        query.addBindValue(sqlId(item.hid.handle()));
    } else {
        query.prepare(QStringLiteral("SELECT hid, private, implied, id, childID, value FROM Browse WHERE id = ? AND "
                                     "childID = ? AND remove = 0 LIMIT 1"));
        query.addBindValue(sqlId(item.id.row()));
        query.addBindValue(sqlId(item.childID.row()));
    }
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    if (!query.next())
        return false;
    item.hid = HID(catalog, query.value(0).toULongLong());
    item.isPrivate = query.value(1).toLongLong() != 0;
    item.implied = query.value(2).toLongLong() != 0;
    item.id = DbID(catalog, query.value(3).toULongLong());
    item.childID = DbID(catalog, query.value(4).toULongLong());
    item.value = query.value(5).toString();
    return true;
}

bool BrowseTable::addChildItem(MetaTableItem& node, BrowseTableItem& item, unsigned long long dbIndex, bool)
{
    BSqlQuery query(dbIndex, true);
    query.prepare(QStringLiteral(
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES (?, ?, ?, ?, ?, ?, 0)"));
    query.addBindValue(sqlId(node.id.row()));
    query.addBindValue(sqlId(item.childID.row()));
    query.addBindValue(sqlText(item.value));
    query.addBindValue(item.master ? 1 : 0);
    query.addBindValue(item.isPrivate ? 1 : 0);
    query.addBindValue(item.implied ? 1 : 0);
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    item.hid = HID(dbIndex, query.lastInsertId().toULongLong());
    item.id = node.id;
    return true;
}

bool BrowseTable::setRemoved(HID hid, bool removed)
{
    BSqlQuery query(hid.catalog(), true);
    query.prepare(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid = ?"));
    query.addBindValue(removed ? 1 : 0);
    query.addBindValue(sqlId(hid.handle()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool BrowseTable::setVersionsRemoved(MetaVersionList& list, bool removed, bool inTransaction)
{
    if (list.versions.isEmpty())
        return true;
    BSqlQuery query(list.node.id.catalog(), true);
    std::optional<TransactionLevel> level;
    if (!inTransaction)
        level.emplace(query, false);
    bool ok = true;
    for (const BrowseTableItem& entry : list.versions) {
        query.prepare(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid = ?"));
        query.addBindValue(removed ? 1 : 0);
        query.addBindValue(sqlId(entry.hid.handle()));
        // Every failing entry is reported; any failure fails the whole.
        if (!query.exec()) {
            reportFailure(query);
            ok = false;
        }
    }
    if (!ok)
        return false;
    return !level || level->commit();
}

bool BrowseTable::copyToNewVersion(DbID from, DbID to, BUndoData* undo)
{
    const quint64 catalog = to.catalog();
    QList<BrowseTableItem> entries;
    {
        BSqlQuery query(catalog, false);
        query.prepare(QStringLiteral(
            "SELECT id, value, master, private, implied FROM Browse WHERE childID = ? AND +remove = 0"));
        query.addBindValue(sqlId(from.row()));
        if (!query.exec())
            return false;
        while (query.next()) {
            BrowseTableItem entry;
            entry.childID = to;
            entry.id = DbID(catalog, query.value(0).toULongLong());
            entry.value = query.value(1).toString();
            entry.master = query.value(2).toLongLong() != 0;
            entry.isPrivate = query.value(3).toLongLong() != 0;
            entry.implied = query.value(4).toLongLong() != 0;
            entries.append(entry);
        }
    }

    // The assets load their nodes with queries of their own on the io
    // workers; waiting for them while this thread holds a query on the
    // catalog could wait on its own writer turn for ever.
    AutoUser user;
    QHash<DbID, AssetPtr<MetaDataAsset>> assets;
    if (!entries.isEmpty()) {
        DbConnection* connection = DbManager::instance()->connection(catalog);
        if (connection && connection->database()) {
            qDebug("BrowseTable::copyToNewVersion() - a query on the catalog is held; cannot wait for metadata");
            return false;
        }
        QSet<DbID> seen;
        for (const BrowseTableItem& entry : entries) {
            if (seen.contains(entry.id))
                continue;
            seen.insert(entry.id);
            const BString path = MetaDataAsset::pathFromID(entry.id);
            if (path.isEmpty())
                continue;
            const AssetPtr<MetaDataAsset> asset(
                AssetManager::instance()->getAsset(path, "metadata", DbID(catalog, 0)));
            if (!asset)
                continue;
            if (asset->waitBlock(user) != 0) {
                qDebug().noquote() << "BrowseTable::copyToNewVersion() - no metadata node for" << path.toQString();
                continue;
            }
            assets.insert(entry.id, asset);
        }
    }

    BSqlQuery query(catalog, true);
    TransactionLevel level(query, false);
    for (const BrowseTableItem& entry : entries) {
        const auto it = assets.constFind(entry.id);
        if (it == assets.cend()) {
            qDebug() << "BrowseTable::copyToNewVersion() - skipping an entry without a metadata asset, node"
                     << entry.id;
            continue;
        }
        QList<BrowseTableItem> one{entry};
        it.value()->addVersions(one, true, undo);
    }
    return level.commit();
}

bool BrowseTable::getVersionData(DbID version, QList<HID>& hids)
{
    BSqlQuery query(version.catalog(), false);
    // "+remove": the index on remove alone matches nearly every row and
    // must not be taken over the one on childID.
    query.prepare(QStringLiteral("SELECT hid FROM Browse WHERE childID = ? AND +remove = 0"));
    query.addBindValue(sqlId(version.row()));
    if (!query.exec()) {
        qDebug().noquote() << query.lastError().text();
        qDebug().noquote() << query.lastQuery();
        return false;
    }
    while (query.next())
        hids.append(HID(version.catalog(), query.value(0).toULongLong()));
    return true;
}

bool BrowseTable::getVersionRows(DbID version, QList<BrowseTableItem>& rows)
{
    BSqlQuery query(version.catalog(), false);
    query.prepare(QStringLiteral(
        "SELECT hid, id, value, master, private, implied FROM Browse WHERE childID = ? AND +remove = 0"));
    query.addBindValue(sqlId(version.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    while (query.next()) {
        BrowseTableItem row;
        row.childID = version;
        row.hid = HID(version.catalog(), query.value(0).toULongLong());
        row.id = DbID(version.catalog(), query.value(1).toULongLong());
        row.value = query.value(2).toString();
        row.master = query.value(3).toLongLong() != 0;
        row.isPrivate = query.value(4).toLongLong() != 0;
        row.implied = query.value(5).toLongLong() != 0;
        rows.append(row);
    }
    return true;
}

namespace {

// A list of row ids travels as one bound JSON array text, read back with
// json_each: binding one value per id costs QtSql time that grows with the
// square of the count.
QString idArray(const QList<quint64>& rows, int start, int count)
{
    QString text;
    text.reserve(count * 8 + 2);
    text += QLatin1Char('[');
    for (int i = start; i < start + count; ++i) {
        if (i != start)
            text += QLatin1Char(',');
        text += QString::number(qint64(rows.at(i)));
    }
    text += QLatin1Char(']');
    return text;
}

} // namespace

bool BrowseTable::setDataRemoved(QList<HID>& hids, bool removed, bool inTransaction)
{
    if (hids.isEmpty())
        return true;
    BSqlQuery query(hids.first().catalog(), true);
    std::optional<TransactionLevel> level;
    if (!inTransaction)
        level.emplace(query, false);
    QList<quint64> rows;
    rows.reserve(hids.size());
    for (const HID& hid : hids)
        rows.append(hid.handle());
    for (int start = 0; start < rows.size(); start += kChunk) {
        const int count = std::min(kChunk, int(rows.size()) - start);
        query.prepare(QStringLiteral("UPDATE Browse SET remove = ? WHERE hid IN (SELECT value FROM json_each(?))"));
        query.addBindValue(removed ? 1 : 0);
        query.addBindValue(idArray(rows, start, count));
        if (!query.exec()) {
            reportFailure(query);
            qDebug() << query.lastQuery();
            return false;
        }
    }
    return !level || level->commit();
}

bool BrowseTable::moveItem(BrowseTableItem item, DbID node, QString value, bool inTransaction)
{
    if (!getChildItem(item)) {
        qDebug("BrowseTable::moveItem() - %lld doesn't have child %lld", qint64(item.id.row()),
               qint64(item.childID.row()));
        return false;
    }
    BSqlQuery query(node.catalog(), true);
    std::optional<TransactionLevel> level;
    if (!inTransaction)
        level.emplace(query, false);
    query.prepare(QStringLiteral("UPDATE Browse SET id = ?, value = ? WHERE hid = ?"));
    query.addBindValue(sqlId(node.row()));
    query.addBindValue(value.isNull() ? QStringLiteral("") : value);
    query.addBindValue(sqlId(item.hid.handle()));
    if (!query.exec()) {
        qDebug() << query.lastQuery();
        qDebug() << query.lastError().text();
        return false;
    }
    return !level || level->commit();
}

bool BrowseTable::getKeywordsForVersions(QMap<QString, int>& counts, const QList<DbID>& versions,
                                         BString name) const
{
    QMap<quint64, QList<quint64>> byCatalog;
    for (const DbID& version : versions)
        byCatalog[version.catalog()].append(version.row());
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
        BSqlQuery query(it.key(), false);
        const QList<quint64>& rows = it.value();
        for (int start = 0; start < rows.size(); start += kChunk) {
            const int count = std::min(kChunk, int(rows.size()) - start);
            query.prepare(QStringLiteral("SELECT value, count(*) FROM NewSettingsMulti WHERE settingsID IN (SELECT "
                                         "settingID FROM Version WHERE id IN (SELECT value FROM json_each(?))) AND "
                                         "name = ? AND value IS NOT NULL GROUP BY value ORDER BY value"));
            query.addBindValue(idArray(rows, start, count));
            query.addBindValue(sqlText(name));
            if (!query.exec()) {
                reportFailure(query);
                return false;
            }
            while (query.next())
                counts[query.value(0).toString()] += query.value(1).toInt();
        }
    }
    return true;
}

bool BrowseTable::getKeywordsForVersion(BString& text, DbID version, BString name) const
{
    BSqlQuery query(version.catalog(), false);
    query.prepare(QStringLiteral("SELECT value FROM NewSettingsMulti WHERE settingsID = (SELECT settingID FROM "
                                 "Version WHERE id = ?) AND name = ? AND value IS NOT NULL"));
    query.addBindValue(sqlId(version.row()));
    query.addBindValue(sqlText(name));
    if (!query.exec()) {
        qDebug().noquote() << query.lastError().text();
        qDebug().noquote() << query.lastQuery();
        return false;
    }
    QString values;
    while (query.next())
        values += query.value(0).toString().simplified() + QLatin1Char(',');
    text = BString(values);
    return true;
}

bool BrowseTable::getKeywordListsForVersion(QMap<QString, QStringList>& values, DbID version,
                                            const QStringList& names) const
{
    values.clear();
    if (names.isEmpty())
        return true;
    // Taken before the read: a change the read misses moves them afterwards.
    const std::pair<quint64, quint64> changeMarks{VersionChangeMark::current(), MultiSettingsChangeMark::current()};
    {
        std::lock_guard<std::mutex> locker(m_keptLock);
        if (m_keptMarks == changeMarks) {
            for (const KeptKeywordLists& kept : qAsConst(m_kept)) {
                if (kept.row == version.row() && kept.catalog == version.catalog() && kept.names == names) {
                    values = kept.values;
                    return true;
                }
            }
        }
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks.append(QStringLiteral("?"));
    BSqlQuery query(version.catalog(), false);
    query.prepare(QStringLiteral("SELECT name, value FROM NewSettingsMulti WHERE settingsID = (SELECT settingID FROM "
                                 "Version WHERE id = ?) AND name IN (%1) AND value IS NOT NULL ORDER BY name, layer, "
                                 "value")
                      .arg(marks.join(QLatin1Char(','))));
    query.addBindValue(sqlId(version.row()));
    for (const QString& name : names)
        query.addBindValue(sqlText(BString(name)));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    while (query.next())
        values[query.value(0).toString()].append(query.value(1).toString());
    std::lock_guard<std::mutex> locker(m_keptLock);
    // Marks only grow: newer ones start afresh, older ones are of a read
    // that raced a change and are not kept.
    if (m_keptMarks.first <= changeMarks.first && m_keptMarks.second <= changeMarks.second
        && m_keptMarks != changeMarks) {
        m_kept.clear();
        m_keptMarks = changeMarks;
    }
    if (m_keptMarks != changeMarks)
        return true;
    constexpr int kMostKept = 16;
    if (m_kept.size() >= kMostKept)
        m_kept.removeFirst();
    m_kept.append({version.catalog(), version.row(), names, values});
    return true;
}

bool BrowseTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
