#include "catalog/setup/DBUpdate.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "tasks/store/AssetManager.h"

#include <QDebug>
#include <QObject>

namespace {

// The stored version; false when there is none.
bool storedVersion(BSqlQuery& query, int& version)
{
    query.prepare(QStringLiteral("select value from info where key = 'SchemaVersion'"));
    if (!query.exec() || !query.next())
        return false;
    version = query.value(0).toInt();
    return true;
}

} // namespace

DBUpdate* DBUpdate::instance()
{
    static DBUpdate update;
    return &update;
}

int DBUpdate::NeedsToUpdate(DbIndex index)
{
    BSqlQuery query(index, true);
    int version = 0;
    if (!storedVersion(query, version) || version < kSchemaVersion)
        return 3;
    if (version > kSchemaVersion)
        return 2;
    qDebug() << "  DB" << index << "is already up to date";
    return 0;
}

bool DBUpdate::Update(DbConnection& connection, bool rootTables)
{
    BSqlQuery query(connection, true);
    return Update(0, rootTables, query, nullptr);
}

bool DBUpdate::Update(DbIndex index, bool rootTables, BSqlQuery& query, QObject* dialog)
{
    int start = 0;
    bool ok = true;
    if (storedVersion(query, start)) {
        if (start >= kSchemaVersion) {
            qDebug() << "  DB" << index << "at version" << start;
            return true;
        }
    } else {
        ok = query.exec(QStringLiteral("Create Table If Not Exists info( key TEXT, value TEXT )"));
        ok = query.exec(QStringLiteral("Insert Into info Values ('SchemaVersion','0')")) && ok;
        qDebug() << "  Adding Schema Version to DB" << index;
        start = 0;
    }
    TransactionLevel level(query, true);
    const QList<AssetDB*> tables = AssetManager::instance()->tables();
    if (dialog)
        QMetaObject::invokeMethod(dialog, "setMaximum", Q_ARG(int, tables.size() * (kSchemaVersion - start)));
    int progress = 0;
    int version = start + 1;
    for (; ok && version <= kSchemaVersion; ++version) {
        for (AssetDB* table : tables) {
            if (table->isRootDbTable() == rootTables) {
                ok = table->upgrade(unsigned(version), index, query) && ok;
                if (!ok)
                    break;
            }
            if (dialog)
                QMetaObject::invokeMethod(dialog, "setValue", Q_ARG(int, ++progress));
        }
        if (!ok)
            break;
    }
    if (ok) {
        query.prepare(QStringLiteral("update info set value = ? where key = 'SchemaVersion'"));
        query.addBindValue(QString::number(kSchemaVersion));
        ok = query.exec();
        qDebug().nospace() << "  SUCCESSFUL upgrade to schema " << kSchemaVersion << " for DB " << index;
        return level.commit() && ok;
    }
    qDebug().nospace() << "  FAILED upgrade to schema " << version << " for DB " << index;
    level.rollback();
    return false;
}
