#include "catalog/joined/MetaDataTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/BUndoData.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"

#include <QDebug>
#include <QStringList>

#include <mutex>
#include <optional>

BString MetaTableItem::getLastNameInPath() const
{
    return BString(MetaDataTable::lastName(path.toQString()));
}

void MetaTableItem::addChild(const MetaChildItem& child)
{
    if (!children.contains(child.id))
        children.insert(child.id, child);
}

void MetaTableItem::removeChild(const DbID& id)
{
    children.remove(id);
}

MetaDataTable::MetaDataTable() : AssetDB("MetaData") {}

QString MetaDataTable::lastName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char(';')) + 1);
}

bool MetaDataTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    // Paths carry keywords and EXIF text from image files, so they are never
    // used as LIKE patterns: look-ups compare with NOCASE (A–Z in either
    // case, as the stored catalogs expect), served by this index.
    return runAll(query, {
        QStringLiteral("CREATE TABLE IF NOT EXISTS metaDb.MetaData ( \t\t\tid INTEGER PRIMARY KEY, \t\t\tparent "
                       "INTEGER, \t\t\tpath TEXT UNIQUE, \t\t\tvalue TEXT, \t\t\ttype TEXT, \t\t\tprivate INTEGER, "
                       "\t\t\tremove INTEGER)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS metaDb.MetaData_path_nocase_Idx on MetaData (path COLLATE NOCASE)"),
    });
}

DbID MetaDataTable::getIDForPath(const BString& path, unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, false);
    query.prepare(QStringLiteral("SELECT id FROM MetaData WHERE path = ? COLLATE NOCASE AND remove = 0 LIMIT 1"));
    query.addBindValue(sqlText(path));
    if (!query.exec()) {
        reportFailure(query);
        return DbID();
    }
    if (!query.next())
        return DbID();
    return DbID(dbIndex, query.value(0).toULongLong());
}

bool MetaDataTable::isIDValid(DbID id)
{
    if (!id.isComplete())
        return false;
    BSqlQuery query(id.catalog(), false);
    return selectRow(query, QStringLiteral("SELECT 1 FROM MetaData WHERE id = ? LIMIT 1"), id.row());
}

bool MetaDataTable::getMetaRoot(MetaTableItem& item, unsigned long long dbIndex)
{
    item.path = BString(rootPath());
    item.value = BString();
    item.isPrivate = false;
    item.parent = DbID();
    item.type = BString("INTERNAL");
    if (getItem(item, dbIndex))
        return true;
    return addItem(item, dbIndex);
}

bool MetaDataTable::getItem(MetaTableItem& item, unsigned long long dbIndex)
{
    const bool byId = item.id.isComplete();
    if (!byId && item.path.isEmpty()) {
        qDebug("MetaDataTable::getItem() - No id and no path, how am I supposed to look it up?");
        return false;
    }
    const quint64 catalog = byId ? item.id.catalog() : dbIndex;
    BSqlQuery query(catalog, false);
    if (byId) {
        query.prepare(QStringLiteral(
            "SELECT id, parent, path, value, type, private FROM MetaData WHERE id = ? AND remove = 0 LIMIT 1"));
        query.addBindValue(sqlId(item.id.row()));
    } else {
        query.prepare(QStringLiteral("SELECT id, parent, path, value, type, private FROM MetaData WHERE path = ? "
                                     "COLLATE NOCASE AND remove = 0 LIMIT 1"));
        query.addBindValue(sqlText(item.path));
    }
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    if (!query.next())
        return false;
    item.id = DbID(catalog, query.value(0).toULongLong());
    item.parent = DbID(catalog, query.value(1).toULongLong());
    item.path = query.value(2).toString();
    item.value = query.value(3).toString();
    item.type = query.value(4).toString();
    item.isPrivate = query.value(5).toLongLong() != 0;
    return true;
}

bool MetaDataTable::insertNode(BSqlQuery& query, quint64 id, quint64 parent, const QString& path,
                               const BString& type, bool isPrivate)
{
    query.prepare(QStringLiteral(
        "INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES (?, ?, ?, ?, ?, ?, 0)"));
    query.addBindValue(sqlId(id));
    query.addBindValue(sqlId(parent));
    query.addBindValue(sqlText(BString(path)));
    query.addBindValue(sqlText(BString(lastName(path))));
    query.addBindValue(sqlText(type));
    query.addBindValue(isPrivate ? 1 : 0);
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool MetaDataTable::addItem(MetaTableItem& item, unsigned long long dbIndex)
{
    item.id = CatalogTables::instance().idTable().addID(IDTable::MetaDataType, dbIndex, 0);
    if (!item.id.isComplete())
        return false;
    const QString path = item.path.toQString();
    bool ok;
    {
        BSqlQuery query(dbIndex, true);
        ok = insertNode(query, item.id.row(), item.parent.row(), path, item.type, item.isPrivate);
    }
    MetaDataPathCache::metaIdAdded(path, dbIndex);
    return ok;
}

bool MetaDataTable::addPath(MetaTableItem& item, unsigned long long dbIndex, BUndoData* record)
{
    const QStringList names = item.path.toQString().split(QLatin1Char(';'));
    if (names.isEmpty() || names.first() != QLatin1String(rootPath())) {
        qDebug() << "MetaDataTable::addPath: not a metadata path:" << item.path.toQString();
        return false;
    }
    MetaTableItem root;
    if (!getMetaRoot(root, dbIndex))
        return false;
    DbID parent = root.id;
    QString path = QLatin1String(rootPath());
    for (int depth = 1; depth < names.size(); ++depth) {
        path += QLatin1Char(';') + names[depth];
        const DbID existing = getIDForPath(BString(path), dbIndex);
        if (existing.isComplete()) {
            parent = existing;
            continue;
        }
        MetaTableItem node;
        node.parent = parent;
        node.path = BString(path);
        node.type = item.type;
        node.isPrivate = item.isPrivate;
        if (!addItem(node, dbIndex))
            return false;
        if (record)
            record->m_pathsAdded.append(node.id);
        parent = node.id;
    }
    item.id = parent;
    return true;
}

bool MetaDataTable::addChildren(MetaTableItem parent, QList<MetaChildItem>& children, bool inTransaction)
{
    const quint64 catalog = parent.id.catalog();
    QStringList added;
    {
        BSqlQuery query(catalog, true);
        std::optional<TransactionLevel> level;
        if (!inTransaction)
            level.emplace(query, false);
        bool ok = true;
        for (const MetaChildItem& child : children) {
            const QString path = parent.path.toQString() + QLatin1Char(';') + child.name.toQString();
            const DbID id = CatalogTables::instance().idTable().addID(IDTable::MetaDataType, catalog, 0);
            // A failure is reported and the others still run, so that every
            // failing entry shows in the log; the result is false.
            if (!id.isComplete() || !insertNode(query, id.row(), parent.id.row(), path, child.type, child.isPrivate))
                ok = false;
            else
                added.append(path);
        }
        if (!ok)
            return false;
        if (level && !level->commit())
            return false;
    }
    for (const QString& path : added)
        MetaDataPathCache::metaIdAdded(path, catalog);
    return true;
}

bool MetaDataTable::updateItem(MetaTableItem& item)
{
    if (!item.id.isComplete())
        return false;
    BSqlQuery query(item.id.catalog(), true);
    const QString path = item.path.toQString();
    query.prepare(QStringLiteral(
        "UPDATE MetaData SET parent = ?, path = ?, value = ?, type = ?, private = ?, remove = 0 WHERE id = ?"));
    query.addBindValue(sqlId(item.parent.row()));
    query.addBindValue(sqlText(item.path));
    query.addBindValue(sqlText(BString(lastName(path))));
    query.addBindValue(sqlText(item.type));
    query.addBindValue(item.isPrivate ? 1 : 0);
    query.addBindValue(sqlId(item.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool MetaDataTable::setRemoved(DbID id, bool removed)
{
    BSqlQuery query(id.catalog(), true);
    const QString statements[] = {
        QStringLiteral("UPDATE MetaData SET remove = ? WHERE id = ?"),
        QStringLiteral("UPDATE MetaData SET remove = ? WHERE parent = ?"),
        QStringLiteral("UPDATE Browse SET remove = ? WHERE id = ?"),
    };
    for (const QString& statement : statements) {
        query.prepare(statement);
        query.addBindValue(removed ? 1 : 0);
        query.addBindValue(sqlId(id.row()));
        if (!query.exec()) {
            reportFailure(query);
            return false;
        }
    }
    return true;
}

bool MetaDataTable::getChildren(MetaTableItem& item)
{
    if (!item.id.isComplete()) {
        qDebug("MetaDataTable::getChildren() - Invalid id");
        return false;
    }
    BSqlQuery query(item.id.catalog(), false);
    query.prepare(QStringLiteral("SELECT id FROM MetaData WHERE parent = ?"));
    query.addBindValue(sqlId(item.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    item.children.clear();
    while (query.next()) {
        const DbID child(item.id.catalog(), query.value(0).toULongLong());
        item.children.insert(child, MetaChildItem(child, BString(), BString(), 0));
    }
    return true;
}

bool MetaDataTable::getPopulatedChildren(MetaTableItem& item)
{
    if (!item.id.isComplete()) {
        qDebug("MetaDataTable::getChildren() - Invalid id");
        return false;
    }
    BSqlQuery query(item.id.catalog(), false);
    if (!selectRow(query, QStringLiteral("SELECT count(*) FROM Browse WHERE id = ? AND remove = 0"), item.id.row()))
        return false;
    item.versionCount = query.value(0).toInt();
    return true;
}

bool MetaDataTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}

namespace {

struct PathCache {
    std::mutex mutex;
    QHash<QString, QHash<quint64, quint64>> ids; // key → catalog → node id
};

PathCache& pathCache()
{
    static PathCache cache;
    return cache;
}

QString cacheKey(const QString& path)
{
    const QString root = QLatin1String(MetaDataTable::rootPath());
    return path.startsWith(root) ? path.mid(root.size()) : path;
}

// The exact path, removed rows included; 0 when there is none.
quint64 readId(const QString& key, unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, false);
    query.prepare(QStringLiteral("SELECT id FROM MetaData WHERE path = ? LIMIT 1"));
    query.addBindValue(QLatin1String(MetaDataTable::rootPath()) + key);
    if (!query.exec()) {
        AssetDB::reportFailure(query);
        return 0;
    }
    return query.next() ? query.value(0).toULongLong() : 0;
}

} // namespace

quint64 MetaDataPathCache::idForPath(const QString& path, unsigned long long dbIndex)
{
    const QString key = cacheKey(path);
    PathCache& cache = pathCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        const auto it = cache.ids.constFind(key);
        if (it != cache.ids.constEnd() && it->contains(dbIndex))
            return it->value(dbIndex);
    }
    const quint64 id = readId(key, dbIndex);
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.ids[key][dbIndex] = id;
    return id;
}

void MetaDataPathCache::metaIdAdded(const QString& path, unsigned long long dbIndex)
{
    const QString key = cacheKey(path);
    PathCache& cache = pathCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (!cache.ids.contains(key))
            return;
    }
    const quint64 id = readId(key, dbIndex);
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.ids[key][dbIndex] = id;
}

void MetaDataPathCache::dbMounted(unsigned long long dbIndex)
{
    PathCache& cache = pathCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto it = cache.ids.begin(); it != cache.ids.end(); ++it)
        it->remove(dbIndex);
}
