#include "catalog/tables/IDTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/ChangeMarks.h"

#include <QDebug>

IDTable::IDTable() : AssetDB("ID") {}

bool IDTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ID ( \t\t\tid INTEGER PRIMARY KEY , \t\t\ttype "
                                   "INTEGER, \t\t\tremove INTEGER, \t\t\trefcount INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    if (!query.exec(QStringLiteral("INSERT OR IGNORE INTO ID (id, type, remove, refcount) VALUES (1023, 4, 0, 1)"))) {
        reportFailure(query);
        return false;
    }
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ID_Remove_Idx  on ID(remove)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

DbID IDTable::addID(IDType type, unsigned long long dbIndex, unsigned long long id)
{
    BSqlQuery query(dbIndex, true);
    bool ok = false;
    if (id != 0) {
        query.prepare(QStringLiteral("INSERT INTO ID (id, type, refcount, remove) VALUES (?, ?, 0, 0)"));
        ok = query.execDirect({qint64(id), int(type)});
    } else {
        query.prepare(QStringLiteral("INSERT INTO ID (type, refcount, remove) VALUES (?, 0, 0)"));
        ok = query.execDirect({int(type)});
    }
    if (!ok) {
        qDebug() << query.lastQuery();
        qDebug() << query.lastError().text();
        return DbID();
    }
    return DbID(dbIndex, query.lastInsertId().toULongLong());
}

IDTable::IDType IDTable::getIDType(DbID id)
{
    if (!id.isComplete())
        return InvalidType;
    // Taken before the read: a change the read misses moves it afterwards.
    const quint64 mark = IdChangeMark::current();
    {
        std::lock_guard<std::mutex> locker(m_typesLock);
        if (m_typesMark == mark) {
            const auto catalog = m_types.constFind(id.catalog());
            if (catalog != m_types.cend()) {
                const auto known = catalog->constFind(id.row());
                if (known != catalog->cend())
                    return known.value();
            }
        }
    }
    IDType type = InvalidType;
    {
        BSqlQuery query(id.catalog(), false);
        if (selectRowDirect(query, QStringLiteral("SELECT type FROM ID WHERE id = ? AND remove = 0 LIMIT 1"), id.row()))
            type = IDType(query.value(0).toInt());
        else if (query.lastError().isValid())
            return InvalidType; // a failed read is not kept
    }
    std::lock_guard<std::mutex> locker(m_typesLock);
    // Marks only grow: a newer one starts afresh, an older one is of a read
    // that raced a change and is not kept.
    if (m_typesMark < mark) {
        m_types.clear();
        m_typesCount = 0;
        m_typesMark = mark;
    }
    if (m_typesMark != mark)
        return type;
    // Bounded: a walk over a huge catalog starts again from nothing.
    constexpr int kMostKept = 1 << 16;
    if (m_typesCount >= kMostKept) {
        m_types.clear();
        m_typesCount = 0;
    }
    QHash<quint64, IDType>& types = m_types[id.catalog()];
    if (!types.contains(id.row()))
        ++m_typesCount;
    types.insert(id.row(), type);
    return type;
}

bool IDTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
