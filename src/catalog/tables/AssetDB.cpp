#include "catalog/tables/AssetDB.h"

#include "catalog/engine/BSqlQuery.h"

#include <QDebug>

bool AssetDB::s_removeImports = false;

AssetDB::AssetDB(const char* tableName)
    : m_tableName(tableName),
      m_setRemovedText(QStringLiteral("UPDATE %1 SET remove = ? WHERE id = ?").arg(QLatin1String(tableName)))
{
}

AssetDB::~AssetDB() = default;

bool AssetDB::isRootDbTable()
{
    return false;
}

QVariant AssetDB::sqlText(const BString& text)
{
    return sqlString(text);
}

QString AssetDB::sqlString(const BString& text)
{
    QString value = text.toQString();
    if (value.isNull())
        value = QLatin1String("");
    return value;
}

bool AssetDB::selectRow(BSqlQuery& query, const QString& statement, quint64 id)
{
    query.prepare(statement);
    query.addBindValue(sqlId(id));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return query.next();
}

bool AssetDB::selectRowDirect(BSqlQuery& query, const QString& statement, quint64 id)
{
    query.prepare(statement);
    if (query.selectDirect({qint64(id)}))
        return true;
    if (query.lastError().isValid())
        reportFailure(query);
    return false;
}

bool AssetDB::runAll(BSqlQuery& query, std::initializer_list<QString> statements)
{
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            reportFailure(query);
            return false;
        }
    }
    return true;
}

void AssetDB::reportFailure(const BSqlQuery& query)
{
    qDebug().noquote() << query.lastQuery();
    qDebug().noquote() << query.lastError().text();
}

bool AssetDB::setRemoved(DbID id, int remove)
{
    if (!id.isComplete())
        return true;
    BSqlQuery query(id.catalog(), true);
    query.prepare(m_setRemovedText);
    if (!query.execDirect({remove, qint64(id.row())})) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool AssetDB::removeID(DbID id)
{
    return setRemoved(id, 1);
}

bool AssetDB::unRemoveID(DbID id)
{
    return setRemoved(id, 0);
}
