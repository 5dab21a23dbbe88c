#include "catalog/joined/ContainerTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbConnection.h"

#include <QDebug>
#include <QMap>
#include <QStringList>

#include <vector>

namespace {

const char kContainerColumns[] = "SELECT hid, childID, userOrder, name, type, master, id, isStack FROM Container ";
const QString kRewrite = QStringLiteral("UPDATE Container SET id = ?, childID = ?, userOrder = ?, name = ?, type = ?, "
                                        "master = ?, isStack = ?, remove = 0 WHERE hid = ?");
const QString kInsert = QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, "
                                       "remove) VALUES (?, ?, ?, ?, ?, ?, ?, 0)");
// The one-row reads of the removal and undo paths.
const QString kEntryByHid = QLatin1String(kContainerColumns) + QStringLiteral("WHERE hid = ? AND remove = 0 LIMIT 1");
const QString kEntryByChild =
    QLatin1String(kContainerColumns) + QStringLiteral("WHERE childID = ? AND remove = 0 LIMIT 1");
// Bound values per statement when a list is looked up.
constexpr int kContainerChunk = 500;

// The live entries whose `column` is one of `count` bound values.
QString containerListSelect(const char* column, int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return QLatin1String(kContainerColumns)
        + QStringLiteral("WHERE %1 IN (%2) AND remove = 0").arg(QLatin1String(column), marks.join(QLatin1Char(',')));
}

} // namespace

ContainerTable::ContainerTable() : AssetDB("Container") {}

bool ContainerTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    for (const char* statement :
         {"CREATE TABLE IF NOT EXISTS Container ( \t\t\thid INTEGER PRIMARY KEY AUTOINCREMENT, \t\t\tid INTEGER, "
          "\t\t\tchildID INTEGER, \t\t\tuserOrder INTEGER, \t\t\tname TEXT, \t\t\ttype INTEGER, \t\t\tmaster "
          "INTEGER, \t\t\tisStack INTEGER, \t\t\tremove INTEGER)",
          "CREATE INDEX IF NOT EXISTS Container_Id_Idx  on Container (id)",
          "CREATE INDEX IF NOT EXISTS Container_ChildId_Idx  on Container (childID)"}) {
        if (!query.exec(QString::fromLatin1(statement))) {
            reportFailure(query);
            return false;
        }
    }
    return true;
}

ContainerChildItem ContainerTable::readEntry(BSqlQuery& query, quint64 catalog)
{
    ContainerChildItem entry;
    entry.hid = HID(catalog, query.value(0).toULongLong());
    entry.childID = DbID(catalog, query.value(1).toULongLong());
    entry.userOrder = query.value(2).toUInt();
    entry.name = query.value(3).toString();
    entry.type = query.value(4).toInt();
    entry.master = DbID(catalog, query.value(5).toULongLong());
    entry.id = DbID(catalog, query.value(6).toULongLong());
    entry.isStack = query.value(7).toLongLong() != 0;
    return entry;
}

void ContainerTable::bindEntry(BSqlQuery& query, quint64 containerRow, const ContainerChildItem& entry)
{
    query.addBindValue(sqlId(containerRow));
    query.addBindValue(sqlId(entry.childID.row()));
    query.addBindValue(qint64(entry.userOrder));
    query.addBindValue(sqlText(entry.name));
    query.addBindValue(entry.type);
    query.addBindValue(sqlId(entry.master.row()));
    query.addBindValue(entry.isStack ? 1 : 0);
}

ContainerChildItem ContainerTable::readEntry(const SqlDirectRow& row, quint64 catalog)
{
    ContainerChildItem entry;
    entry.hid = HID(catalog, quint64(row.integer(0)));
    entry.childID = DbID(catalog, quint64(row.integer(1)));
    entry.userOrder = quint32(row.integer(2));
    entry.name = row.text(3);
    entry.type = int(row.integer(4));
    entry.master = DbID(catalog, quint64(row.integer(5)));
    entry.id = DbID(catalog, quint64(row.integer(6)));
    entry.isStack = row.integer(7) != 0;
    return entry;
}

bool ContainerTable::getItem(ContainerItem& container)
{
    if (!container.id.isComplete())
        return false;
    const quint64 catalog = container.id.catalog();
    BSqlQuery query(catalog, false);
    query.prepare(QLatin1String(kContainerColumns) + QStringLiteral("WHERE id = ? AND remove = 0"));
    query.addBindValue(sqlId(container.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    while (query.next()) {
        ContainerChildItem entry = readEntry(query, catalog);
        entry.id = container.id;
        if (entry.childID.isComplete() && entry.hid.isComplete())
            container.addChild(entry);
    }
    return true;
}

bool ContainerTable::getItemByHid(ContainerChildItem& entry)
{
    if (!entry.hid.isComplete())
        return false;
    BSqlQuery query(entry.hid.catalog(), false);
    // No row is no failure: the entry stays as given.
    if (selectRowDirect(query, kEntryByHid, entry.hid.handle()))
        entry = readEntry(query, entry.hid.catalog());
    return !query.lastError().isValid();
}

bool ContainerTable::getItemsByHid(const QList<HID>& hids, QHash<HID, ContainerChildItem>& rows)
{
    QMap<quint64, QList<HID>> byCatalog;
    for (const HID& hid : hids)
        if (hid.isComplete())
            byCatalog[hid.catalog()].append(hid);
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it) {
        BSqlQuery query(it.key(), false);
        for (int start = 0; start < it.value().size(); start += kContainerChunk) {
            const QList<HID> chunk = it.value().mid(start, kContainerChunk);
            std::vector<SqlDirectValue> values;
            values.reserve(size_t(chunk.size()));
            for (const HID& hid : chunk)
                values.emplace_back(qint64(hid.handle()));
            query.prepare(containerListSelect("hid", chunk.size()));
            const quint64 catalog = it.key();
            if (!query.selectEachDirect(values, [&](const SqlDirectRow& row) {
                    const ContainerChildItem entry = readEntry(row, catalog);
                    rows.insert(entry.hid, entry);
                })) {
                reportFailure(query);
                return false;
            }
        }
    }
    return true;
}

bool ContainerTable::getItemById(ContainerChildItem& entry)
{
    if (!entry.childID.isComplete())
        return false;
    BSqlQuery query(entry.childID.catalog(), false);
    if (!selectRowDirect(query, kEntryByChild, entry.childID.row()))
        return false;
    entry = readEntry(query, entry.childID.catalog());
    return true;
}

QList<ContainerChildItem> ContainerTable::getCCIsByID(DbID id)
{
    if (!id.isComplete())
        return {};
    return getCCIsByID(QList<DbID>{id});
}

QList<ContainerChildItem> ContainerTable::getCCIsByID(QList<DbID> ids)
{
    QList<ContainerChildItem> entries;
    if (ids.isEmpty())
        return entries;
    const quint64 catalog = ids.first().catalog();
    BSqlQuery query(catalog, false);
    // SQLite takes a bounded number of values per statement: chunks.
    for (int start = 0; start < ids.size(); start += kContainerChunk) {
        const QList<DbID> chunk = ids.mid(start, kContainerChunk);
        std::vector<SqlDirectValue> values;
        values.reserve(size_t(chunk.size()));
        for (const DbID& id : chunk)
            values.emplace_back(qint64(id.row()));
        // A chunk that fails adds none of its rows.
        QList<ContainerChildItem> read;
        query.prepare(containerListSelect("childID", chunk.size()));
        if (!query.selectEachDirect(values, [&](const SqlDirectRow& row) { read.append(readEntry(row, catalog)); })) {
            reportFailure(query);
            continue;
        }
        entries += read;
    }
    return entries;
}

int ContainerTable::countVersionRefs(const DbID& id)
{
    if (!id.isComplete())
        return 0;
    BSqlQuery query(id.catalog(), false);
    return selectRowDirect(query, QStringLiteral("SELECT count(*) FROM Container WHERE childID = ? AND remove = 0"),
                           id.row())
        ? query.value(0).toInt()
        : 0;
}

bool ContainerTable::addItem(ContainerItem& container, QList<ContainerChildItem>& entries, bool inTransaction)
{
    const quint64 catalog = container.id.catalog();
    BSqlQuery query(catalog, true);
    DbConnection& connection = query.connection();
    if (!inTransaction)
        connection.transaction(false);
    QList<int> given; // entries that received their handle in this call
    bool ok = true;
    for (int i = 0; ok && i < entries.size(); ++i) {
        ContainerChildItem& entry = entries[i];
        const bool stored = entry.hid.isComplete();
        query.prepare(stored ? kRewrite : kInsert);
        bindEntry(query, container.id.row(), entry);
        if (stored)
            query.addBindValue(sqlId(entry.hid.handle()));
        ok = query.exec();
        if (!ok) {
            qDebug() << query.lastQuery();
            qDebug() << query.lastError().text();
        } else if (!stored) {
            entry.hid = HID(catalog, query.lastInsertId().toULongLong());
            given.append(i);
        }
    }
    if (!inTransaction)
        ok = ok ? connection.commit() : (connection.rollback(), false);
    if (!ok) {
        // The rows are gone with the rollback and their handles will be
        // handed out again: a retry must not rewrite other rows with them.
        for (int i : given)
            entries[i].hid = HID();
        return false;
    }
    for (ContainerChildItem& entry : entries) {
        entry.id = container.id;
        container.addChild(entry);
    }
    return true;
}

bool ContainerTable::addChildItem(ContainerItem& container, ContainerChildItem& entry, bool)
{
    const quint64 catalog = entry.childID.catalog();
    BSqlQuery query(catalog, true);
    query.prepare(kInsert);
    bindEntry(query, container.id.row(), entry);
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    entry.hid = HID(catalog, query.lastInsertId().toULongLong());
    container.addChild(entry);
    return true;
}

bool ContainerTable::updateItem(ContainerItem& container)
{
    BSqlQuery query(container.hid.catalog(), true);
    DbConnection& connection = query.connection();
    const QList<HID> keys = container.children();
    connection.transaction(false);
    bool ok = true;
    for (const HID& key : keys) {
        const ContainerChildItem entry = container.childItemMap().value(key);
        query.prepare(kRewrite);
        bindEntry(query, container.id.row(), entry);
        query.addBindValue(sqlId(entry.hid.handle()));
        if (!(ok = query.exec())) {
            reportFailure(query);
            break;
        }
    }
    // Half a rewrite would leave the container's entries inconsistent.
    if (ok)
        return connection.commit();
    connection.rollback();
    return false;
}

bool ContainerTable::updateChildItem(ContainerChildItem& entry)
{
    BSqlQuery query(entry.hid.catalog(), true);
    query.prepare(kRewrite);
    bindEntry(query, entry.id.row(), entry);
    query.addBindValue(sqlId(entry.hid.handle()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool ContainerTable::setRemovedHid(HID hid, int remove)
{
    if (!hid.isComplete())
        return false;
    BSqlQuery query(hid.catalog(), true);
    query.prepare(QStringLiteral("UPDATE Container SET remove = ? WHERE hid = ?"));
    if (!query.execDirect({remove, qint64(hid.handle())})) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool ContainerTable::removeHID(HID hid)
{
    return setRemovedHid(hid, 1);
}

bool ContainerTable::unRemoveHID(HID hid)
{
    return setRemovedHid(hid, 0);
}

bool ContainerTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
