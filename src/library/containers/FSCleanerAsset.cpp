#include "library/containers/FSCleanerAsset.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbConnection.h"
#include "catalog/engine/DbManager.h"
#include "library/containers/ContainerAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/containers/NContainerAsset.h"
#include "library/base/PathAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>
#include <QFileInfo>
#include <QReadLocker>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

namespace {

// Statements take their ids as bound values, a bounded number at a time.
constexpr int kCleanerIdsPerStatement = 500;

QList<QList<qint64>> cleanerChunks(const QList<qint64>& ids)
{
    QList<QList<qint64>> chunks;
    for (int i = 0; i < ids.size(); i += kCleanerIdsPerStatement)
        chunks.append(ids.mid(i, kCleanerIdsPerStatement));
    return chunks;
}

QString cleanerPlaceholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

void cleanerFailure(const BSqlQuery& query, const QString& statement)
{
    qDebug().noquote() << "FSCleanerAsset::run() - statement failed:" << statement << "-"
                       << query.lastError().text();
}

// Runs `statement` ("... in (%1)" plus the given leading values) over the
// ids in chunks; each result row's first column goes to `column` when given.
bool cleanerExec(BSqlQuery& query, const QString& statement, const QList<qint64>& ids,
                 const QVariantList& leading = {}, QList<qint64>* column = nullptr)
{
    for (const QList<qint64>& chunk : cleanerChunks(ids)) {
        const QString text = statement.arg(cleanerPlaceholders(chunk.size()));
        if (!query.prepare(text)) {
            cleanerFailure(query, text);
            return false;
        }
        for (const QVariant& value : leading)
            query.addBindValue(value);
        for (qint64 id : chunk)
            query.addBindValue(id);
        if (!query.exec()) {
            cleanerFailure(query, text);
            return false;
        }
        while (column && query.next())
            column->append(query.value(0).toLongLong());
    }
    return true;
}

} // namespace

FSCleanerAsset::FSCleanerAsset(DbID folder) : IoAsset(BaseAssetPtr(), Asset::s_heavyAllocator), m_folder(folder)
{
    setId(DbID(folder.catalog(), 0));
}

void FSCleanerAsset::install()
{
    NContainerAsset::installCleaner([](const DbID& folder) -> BaseAssetPtr {
        return BaseAssetPtr(new FSCleanerAsset(folder));
    });
}

bool FSCleanerAsset::valid()
{
    return m_valid.load();
}

TMReturnStatus FSCleanerAsset::finish(int error)
{
    m_valid.store(true);
    touch();
    TMWaitList* list = waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

TMReturnStatus FSCleanerAsset::run()
{
    AutoUser user;
    auto require = [&user](Asset* asset, TMReturnStatus* status) {
        user.add(asset);
        TMWaitList* list = asset->waitRedispatch();
        if (asset->valid()) {
            list->unlock();
            return true;
        }
        *status = TMReturnStatus(TMReturnStatus::Wait, list);
        return false;
    };
    TMReturnStatus status;
    if (m_step == 0) {
        if (!m_folderAsset)
            m_folderAsset = AssetPtr<ContainerAsset>(AssetManager::instance()->getAsset(m_folder, "", false));
        if (!m_folderAsset) {
            qDebug() << "FSCleanerAsset::run() no container";
            return finish(1);
        }
        if (!require(m_folderAsset.get(), &status))
            return status;
        m_step = 1;
    }
    if (m_step == 1) {
        if (m_children.isEmpty())
            m_children = m_folderAsset->members();
        if (m_children.isEmpty())
            return finish(0);
        m_step = 2;
    }
    if (m_step == 2) {
        const BaseAssetPtr folderPath = m_folderAsset->pathAsset();
        if (!folderPath) {
            qDebug() << "FSCleanerAsset::run() - the folder has no path";
            return finish(1);
        }
        if (!require(folderPath.get(), &status))
            return status;
        m_masters.clear();
        for (const ContainerChildItem& child : qAsConst(m_children)) {
            if (child.type == 2) {
                m_masters.insert(child.master, true);
            } else if (child.type == 4 && child.isStack) {
                ContainerItem stack;
                stack.id = child.childID;
                if (!CatalogTables::instance().containerTable().getItem(stack))
                    continue;
                for (const ContainerChildItem& member : stack.childItemMap()) {
                    if (member.type == 2)
                        m_masters.insert(member.master, true);
                }
            }
        }
        m_step = 3;
    }
    if (m_step == 3) {
        const unsigned long long catalog = m_folder.catalog();
        if (m_paths.isEmpty()) {
            BSqlQuery query(catalog, false);
            const QString text = QStringLiteral("SELECT filename ,pathID FROM MasterFile where id = ? limit 1");
            if (!query.prepare(text)) {
                cleanerFailure(query, text);
                return finish(1);
            }
            for (auto it = m_masters.cbegin(); it != m_masters.cend(); ++it) {
                query.addBindValue(qint64(it.key().row()));
                if (!query.exec()) {
                    cleanerFailure(query, text);
                    return finish(1);
                }
                if (!query.next())
                    continue;
                const DbID path(catalog, query.value(1).toULongLong());
                m_masterFiles.insert(it.key(), qMakePair(path, BString(query.value(0).toString())));
                if (!m_paths.contains(path)) {
                    const AssetPtr<PathAsset> node(AssetManager::instance()->getAsset(path, "", false));
                    if (node)
                        m_paths.insert(path, node);
                }
            }
        }
        for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it) {
            if (!require(it.value().get(), &status))
                return status;
        }
        QString own;
        if (const AssetPtr<PathAsset> node = AssetPtr<PathAsset>(m_folderAsset->pathAsset())) {
            QReadLocker locker(&PathAsset::s_rwlock);
            own = DbManager::instance()->expandFilesystemPath(catalog, node->getPath()).toQString();
        }
        m_missing.clear();
        int present = 0;
        DbID lastPath;
        QString folder;
        for (auto it = m_masterFiles.cbegin(); it != m_masterFiles.cend(); ++it) {
            const AssetPtr<PathAsset> node = m_paths.value(it.value().first);
            if (!node)
                continue; // a path row without a node: not judged
            if (it.value().first != lastPath || folder.isEmpty()) {
                QReadLocker locker(&PathAsset::s_rwlock);
                folder = DbManager::instance()->expandFilesystemPath(catalog, node->getPath()).toQString();
                if (!folder.endsWith(QLatin1Char('/')))
                    folder += QLatin1Char('/');
                lastPath = it.value().first;
            }
            if (QFileInfo::exists(folder + it.value().second.toQString()))
                ++present;
            else
                m_missing.append(it.key());
        }
        m_paths.clear();
        if (m_missing.isEmpty())
            return finish(0);
        // Offline, not emptied: a folder that is gone, or that holds none
        // of its masters' files, is a drive not attached or an empty mount
        // point, and its rows are what the user's edits live in.
        if (present == 0 || own.isEmpty() || !QFileInfo(own).isDir()) {
            qDebug().noquote() << "FSCleanerAsset::run() - the folder" << own
                               << "looks offline (none of its files is there); nothing is removed";
            return finish(0);
        }
        return finish(removeMissing());
    }
    return finish(0);
}

int FSCleanerAsset::removeMissing()
{
    const unsigned long long catalog = m_folder.catalog();
    QList<qint64> masters;
    for (const DbID& id : qAsConst(m_missing))
        masters.append(qint64(id.row()));

    BSqlQuery query(catalog, true);
    DbConnection& connection = query.connection();
    connection.transaction(true);
    auto fail = [&connection] {
        connection.rollback();
        return 1;
    };
    // Every version of a missing master goes with it: a version without
    // its master would be an entry nothing can show.
    QList<qint64> versions;
    QList<qint64> thumbs;
    QList<qint64> settings;
    for (const QList<qint64>& chunk : cleanerChunks(masters)) {
        const QString text = QStringLiteral("SELECT thumbID, settingID, importSettingID, id FROM Version WHERE masterID in (%1)")
                                 .arg(cleanerPlaceholders(chunk.size()));
        if (!query.prepare(text))
            return cleanerFailure(query, text), fail();
        for (qint64 id : chunk)
            query.addBindValue(id);
        if (!query.exec())
            return cleanerFailure(query, text), fail();
        while (query.next()) {
            thumbs.append(query.value(0).toLongLong());
            settings.append(query.value(1).toLongLong());
            settings.append(query.value(2).toLongLong());
            versions.append(query.value(3).toLongLong());
        }
    }
    QList<qint64> holders;
    if (!cleanerExec(query, QStringLiteral("SELECT DISTINCT id FROM Container WHERE childID in (%1)"), versions, {},
                     &holders))
        return fail();
    QList<qint64> stacks;
    if (!cleanerExec(query, QStringLiteral("SELECT id FROM ContainerInfo WHERE pathID = 0 AND id in (%1)"), holders,
                     {}, &stacks))
        return fail();

    // Retire the in-memory masters, so that a new file of the same name in
    // that folder gets a fresh one.
    if (auto* allocator = dynamic_cast<PathNamedAllocator*>(MemoryManager::instance()->getAllocatorByName("ImageMaster"))) {
        QList<qint64> names;
        for (const QList<qint64>& chunk : cleanerChunks(masters)) {
            const QString text = QStringLiteral("SELECT filename, pathid FROM MasterFile WHERE id in (%1)")
                                     .arg(cleanerPlaceholders(chunk.size()));
            if (!query.prepare(text)) {
                cleanerFailure(query, text);
                break;
            }
            for (qint64 id : chunk)
                query.addBindValue(id);
            if (!query.exec()) {
                cleanerFailure(query, text);
                break;
            }
            QList<QPair<BString, DbID>> found;
            while (query.next())
                found.append(qMakePair(BString(query.value(0).toString()), DbID(catalog, query.value(1).toULongLong())));
            for (const auto& entry : found) {
                if (!allocator->assetExists(entry.first, entry.second))
                    continue;
                const AssetPtr<ImageMasterAsset> master(allocator->findAsset(entry.first, entry.second));
                if (master)
                    master->dissociate();
            }
        }
    }

    // Members of a stack whose files are still there go back to the folder
    // the stack is taken out of (the UPDATE below, after the rows of the
    // missing versions are gone).
    QList<QVariant> folderRow{QVariant(qint64(m_folder.row()))};
    struct Delete {
        QString statement;
        const QList<qint64>* ids;
        QVariantList leading;
    };
    const QList<Delete> deletes{
        {QStringLiteral("DELETE FROM Container WHERE childID in (%1)"), &versions, {}},
        {QStringLiteral("UPDATE Container SET id = ? WHERE id in (%1)"), &stacks, folderRow},
        {QStringLiteral("DELETE FROM Container WHERE isStack = 1 AND childID in (%1)"), &stacks, {}},
        {QStringLiteral("DELETE FROM ContainerInfo WHERE pathID = 0 AND id in (%1)"), &stacks, {}},
        {QStringLiteral("DELETE FROM settingsDb.NewSettings WHERE settingsID in (%1)"), &settings, {}},
        {QStringLiteral("DELETE FROM settingsDb.NewSettingsMulti WHERE settingsID in (%1)"), &settings, {}},
        {QStringLiteral("DELETE FROM settingsDb.History WHERE settingsID in (%1)"), &settings, {}},
        {QStringLiteral("DELETE FROM metaDb.Browse WHERE childID in (%1)"), &versions, {}},
        {QStringLiteral("DELETE FROM thumbDb.Thumb WHERE id in (%1)"), &thumbs, {}},
        {QStringLiteral("DELETE FROM Version WHERE id in (%1)"), &versions, {}},
        {QStringLiteral("DELETE FROM Master WHERE id in (%1)"), &masters, {}},
        {QStringLiteral("DELETE FROM MasterFile WHERE id in (%1)"), &masters, {}},
    };
    for (const Delete& step : deletes) {
        if (!cleanerExec(query, step.statement, *step.ids, step.leading))
            return fail();
    }
    if (!connection.commit()) {
        qDebug() << "FSCleanerAsset::run() - the catalog refused the commit";
        connection.rollback();
        return 1;
    }
    return 0;
}
