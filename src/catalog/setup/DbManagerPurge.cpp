#include "catalog/engine/BSqlQuery.h"
#include "catalog/setup/CacheReducer.h"
#include "catalog/engine/DbManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>

#include <mutex>

namespace {

std::mutex s_statusMessageLock;
DbManager::StatusMessage s_statusMessage;

} // namespace

void DbManager::installStatusMessage(StatusMessage show)
{
    std::lock_guard<std::mutex> locker(s_statusMessageLock);
    s_statusMessage = std::move(show);
}

void DbManager::showStatusMessage(const QString& text, int milliseconds)
{
    StatusMessage show;
    {
        std::lock_guard<std::mutex> locker(s_statusMessageLock);
        show = s_statusMessage;
    }
    if (show)
        show(text, milliseconds);
}

bool DbManager::purgeRemoved(const DbSpec& spec)
{
    showStatusMessage(QCoreApplication::translate("QObject", "Scheduled cache cleaning"), 4000);
    if (!CacheReducer::reduceCache(spec))
        return true;
    // Fixed names; the settings, thumbnail and metadata tables are found in
    // the databases attached to the connection.
    static const char* const kTables[] = {"ID",       "MasterFile",  "Master",           "Exif",    "Version",
                                          "Paths",    "Container",   "ContainerInfo",    "Root",    "Settings",
                                          "NewSettings", "NewSettingsMulti", "History", "Revision", "thumb",
                                          "metadata", "browse"};
    BSqlQuery query(spec.index, true);
    bool result = true;
    for (const char* table : kTables) {
        // Any mark: settings rows hidden with their version carry their own.
        const QString statement = QStringLiteral("delete from %1 where remove != 0;").arg(QLatin1String(table));
        const bool ok = query.exec(statement);
        result = result && ok;
        if (!ok) {
            qDebug().noquote() << query.lastError().text();
            qDebug().noquote() << statement;
            continue;
        }
        if (query.exec(QStringLiteral("select changes()")) && query.next()) {
            const qint64 removed = query.value(0).toLongLong();
            if (removed > 0)
                qDebug() << "  removed" << removed << "from" << table;
        }
    }
    qDebug("DB Purge Complete");
    return result;
}
