#include "catalog/setup/CacheReducer.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "core/state/Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

namespace CacheReducer {

namespace {

constexpr int kMaxPathDepth = 256;
const char* const kTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

int intPreference(const char* key, int fallback)
{
    return globals ? globals->settings.value(QLatin1String(key), fallback).toInt() : fallback;
}

// What lstat says of an entry, the entry itself and never a link's target.
struct CacheEntryStat
{
    bool exists = false;
    bool directory = false;
    bool link = false;
    qint64 size = 0;
    QDateTime modified;
};

CacheEntryStat cacheEntryStat(const QString& path)
{
    CacheEntryStat out;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return out;
    out.exists = true;
    out.directory = S_ISDIR(info.st_mode);
    out.link = S_ISLNK(info.st_mode);
    out.size = qint64(info.st_size);
    out.modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    return out;
}

// The entries of a folder, hidden ones included, without "." and "..",
// listed once; whether each is a folder comes from the listing itself (no
// link is followed).
struct CacheDirEntry
{
    QString name;
    bool directory = false;
};

QList<CacheDirEntry> cacheDirEntries(const QString& folder)
{
    QList<CacheDirEntry> out;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        CacheDirEntry item;
        item.name = QFile::decodeName(entry->d_name);
        if (entry->d_type == DT_UNKNOWN)
            item.directory = cacheEntryStat(folder + QLatin1Char('/') + item.name).directory;
        else
            item.directory = entry->d_type == DT_DIR;
        out.append(item);
    }
    ::closedir(dir);
    return out;
}

QStringList cacheEntries(const QString& folder)
{
    QStringList names;
    for (const CacheDirEntry& entry : cacheDirEntries(folder))
        names.append(entry.name);
    return names;
}

// The real path of an existing folder when it lies inside the cache
// folder; empty otherwise (logged).
QString insideCache(const QString& folder)
{
    const QString cache = QFileInfo(cacheFolder()).canonicalFilePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (cache.isEmpty() || real.isEmpty())
        return QString();
    if (real != cache && !real.startsWith(cache + QLatin1Char('/'))) {
        qWarning().noquote() << "CacheReducer: refused to delete in" << folder << "(outside the cache folder)";
        return QString();
    }
    return real;
}

// A stored folder name that names one folder below its parent.
bool safeNodeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool execBound(BSqlQuery& query, const QString& sql, const QVariantList& values = {})
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qDebug().noquote() << query.lastError().text();
    qDebug().noquote() << sql;
    return false;
}

// The ids into a temporary table of the connection (emptied first).
bool fillIdTable(BSqlQuery& query, const QString& table, const QList<qint64>& ids)
{
    if (!execBound(query, QStringLiteral("create temp table if not exists %1 (id integer primary key)").arg(table))
        || !execBound(query, QStringLiteral("delete from %1").arg(table)))
        return false;
    if (!query.prepare(QStringLiteral("insert or ignore into %1 (id) values (?)").arg(table)))
        return false;
    for (const qint64 id : ids) {
        if (!query.execDirect({id})) {
            qDebug().noquote() << query.lastError().text();
            return false;
        }
    }
    return true;
}

QList<qint64> idColumn(BSqlQuery& query)
{
    QList<qint64> ids;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

// Removes `folder` and each parent while empty, below the cache folder.
void removeEmptyUpwards(QString folder)
{
    const QString cache = QFileInfo(cacheFolder()).canonicalFilePath();
    while (!folder.isEmpty() && folder != cache && folder.startsWith(cache + QLatin1Char('/'))) {
        if (!cacheEntries(folder).isEmpty() || !QDir().rmdir(folder))
            return;
        folder = QFileInfo(folder).path();
    }
}

void killOldFilesIn(const QString& folder, const QDateTime& cutoff)
{
    const QStringList names = cacheEntries(folder);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const CacheEntryStat entry = cacheEntryStat(path);
        if (!entry.exists)
            continue;
        if (entry.directory) {
            killOldFilesIn(path, cutoff);
            removeEmptyUpwards(path);
        } else if (name.endsWith(QLatin1String("prv.noindex")) && entry.modified < cutoff) {
            // A link goes itself; its target is never touched.
            QFile::remove(path);
        }
    }
}

unsigned long folderSizeIn(const QString& folder, unsigned long bytesSoFar)
{
    const QStringList names = cacheEntries(folder);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const CacheEntryStat entry = cacheEntryStat(path);
        if (!entry.exists)
            continue;
        if (entry.directory)
            bytesSoFar = folderSizeIn(path, bytesSoFar) + 4096;
        else
            bytesSoFar += static_cast<unsigned long>(entry.size);
    }
    return bytesSoFar;
}

} // namespace

QString cacheFolder()
{
    if (!globals || globals->userHome.isEmpty())
        return QString();
    return globals->userHome.toQString() + QStringLiteral("/cache");
}

bool reduceCache(const DbSpec& spec)
{
    const int runs = intPreference("/Preferences/Cache/runsSinceClean", 0);
    const int sessions = intPreference("/Preferences/Cache/sessions", 1);
    if (sessions == 0 || runs < sessions)
        return false;
    qDebug("Scheduled Cache Cleaning");
    const unsigned long bytes = folderSize(QString(), 0);
    const int limit = intPreference("/Preferences/Cache/sizeLimit", 1024);
    qint64 sizeMB = qint64(bytes >> 20);
    if (limit == 0)
        sizeMB *= 2;
    bool removed = false;
    if (limit >= 0 && sizeMB > limit)
        removed = reduceCacheBySize(static_cast<unsigned int>(sizeMB - limit), spec);
    const int days = ageLimitDays();
    if (days > 0)
        removed = reduceCacheByAge(days, spec) || removed;
    if (removed && globals)
        globals->settings.setValue(QStringLiteral("/Preferences/Cache/runsSinceClean"), 0);
    return removed;
}

bool reduceCacheByAge(int days, const DbSpec& spec)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-days);
    QList<qint64> ids;
    {
        BSqlQuery query(spec.index, true);
        if (execBound(query,
                      QStringLiteral("select distinct childID from Container where type = 2 and id in "
                                     "(select id from ContainerInfo where viewed < ?)"),
                      {cutoff.toString(QLatin1String(kTimeFormat))}))
            ids = idColumn(query);
    }
    bool result = false;
    if (!ids.isEmpty()) {
        result = deleteVersions(ids, spec);
        if (result)
            killOldFiles(QString(), cutoff);
    }
    qDebug() << "CacheReducer removed" << ids.size() << "versions due to age older than" << cutoff;
    return result;
}

bool reduceCacheBySize(unsigned int megabytes, const DbSpec& spec)
{
    const quint32 target = 6u * megabytes;
    QList<qint64> folders;
    QList<qint64> paths;
    quint32 sum = 0;
    QList<qint64> versions;
    {
        BSqlQuery query(spec.index, true);
        if (execBound(query, QStringLiteral("select c.id, count(*), i.viewed, i.pathID from Container c "
                                            "join ContainerInfo i on i.id = c.id where c.type = 2 "
                                            "group by c.id order by i.viewed asc, c.id asc"))) {
            while (sum < target && query.next()) {
                folders.append(query.value(0).toLongLong());
                paths.append(query.value(3).toLongLong());
                sum += query.value(1).toUInt();
            }
        }
        query.finish();
        if (!folders.isEmpty() && fillIdTable(query, QStringLiteral("cacheFolders"), folders)
            && execBound(query, QStringLiteral("select distinct childID from Container where type = 2 and "
                                               "id in (select id from cacheFolders)")))
            versions = idColumn(query);
    }
    bool result = false;
    if (sum >= 1) {
        result = deleteVersions(versions, spec);
        if (result)
            killPreviews(paths, spec);
    }
    qDebug() << "CacheReducer removed" << sum << "versions due to cache size";
    return result;
}

bool deleteVersions(const QList<qint64>& versionIds, const DbSpec& spec)
{
    BSqlTransaction transaction(spec.index, true);
    if (!transaction.transaction())
        return false;
    BSqlQuery& query = *transaction.query();
    if (!fillIdTable(query, QStringLiteral("cacheVersions"), versionIds))
        return false;
    if (!execBound(query, QStringLiteral("create temp table if not exists cacheMasters (id integer primary key)"))
        || !execBound(query, QStringLiteral("delete from cacheMasters"))
        || !execBound(query, QStringLiteral("insert or ignore into cacheMasters (id) select distinct masterID "
                                            "from Version where id in (select id from cacheVersions)")))
        return false;
    static const char* const kDeletes[] = {
        "delete from Thumb where id in (select thumbID from Version where id in (select id from cacheVersions))",
        "delete from Thumb where id in (select thumbID from Master where id in (select id from cacheMasters))",
        "delete from Exif where id in (select exifID from Master where id in (select id from cacheMasters))",
        "delete from NewSettings where settingsID in "
        "(select importSettingID from Version where id in (select id from cacheVersions))",
        "delete from NewSettings where settingsID in "
        "(select settingID from Version where id in (select id from cacheVersions))",
        "delete from NewSettingsMulti where settingsID in "
        "(select importSettingID from Version where id in (select id from cacheVersions))",
        "delete from NewSettingsMulti where settingsID in "
        "(select settingID from Version where id in (select id from cacheVersions))",
        "delete from Browse where childID in (select id from cacheVersions)",
        "delete from ContainerInfo where id in "
        "(select id from Container where childID in (select id from cacheVersions))",
        "delete from Container where childID in (select id from cacheVersions)",
        "delete from Version where id in (select id from cacheVersions)",
        "delete from MasterFile where id in (select id from cacheMasters)",
        "delete from Master where id in (select id from cacheMasters)",
    };
    // All or nothing: a catalog with a master deleted but its versions kept
    // (or the other way round) would be worse than a cache left as it was.
    for (const char* statement : kDeletes) {
        if (!execBound(query, QLatin1String(statement))) {
            transaction.rollback();
            return false;
        }
    }
    return transaction.commit();
}

bool killOldFiles(const QString& folder, const QDateTime& cutoff)
{
    const QString start = folder.isEmpty() ? cacheFolder() + QStringLiteral("/assets") : folder;
    const QString real = insideCache(start);
    if (!real.isEmpty())
        killOldFilesIn(real, cutoff);
    return true;
}

void killPreviews(const QList<qint64>& pathIds, const DbSpec& spec)
{
    QStringList relatives;
    for (const qint64 id : pathIds) {
        const QString relative = getPreviewsAt(id, QString(""), spec);
        if (relative.isNull())
            qWarning() << "CacheReducer: the previews of folder row" << id << "are not deleted (unsafe path)";
        else
            relatives.append(relative);
    }
    for (const QString& relative : qAsConst(relatives)) {
        const QString folder = cacheFolder() + relative + QStringLiteral("/.cache.noindex");
        if (!cacheEntryStat(folder).directory)
            continue;
        const QString real = insideCache(folder);
        if (real.isEmpty())
            continue;
        for (const CacheDirEntry& entry : cacheDirEntries(real)) {
            if (!entry.directory)
                ::unlink(QFile::encodeName(real + QLatin1Char('/') + entry.name).constData());
        }
    }
}

QString getPreviewsAt(qint64 pathId, const QString& suffix, const DbSpec& spec)
{
    QString path = suffix.isNull() ? QString(QLatin1String("")) : suffix;
    QList<qint64> seen;
    qint64 id = pathId;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxPathDepth || seen.contains(id)) {
            qWarning() << "CacheReducer: the parent chain of folder row" << pathId << "loops or is too deep";
            return QString();
        }
        seen.append(id);
        QString name;
        qint64 parent = 0;
        bool found = false;
        {
            BSqlQuery query(spec.index, true);
            if (execBound(query, QStringLiteral("select nodeName, parentID from Paths where id = ?"), {id})
                && query.next()) {
                found = true;
                name = query.value(0).toString();
                parent = query.value(1).toLongLong();
            }
        }
        if (!found || parent == 0)
            return path;
        if (!safeNodeName(name)) {
            qWarning() << "CacheReducer: folder row" << id << "has a name that leaves its folder:" << name;
            return QString();
        }
        path.prepend(QLatin1Char('/') + name);
        id = parent;
    }
}

int ageLimitDays()
{
    int days = intPreference("/Preferences/Cache/time", 14);
    const int units = intPreference("/Preferences/Cache/timeUnits", 0);
    if (units == 2)
        days *= 30;
    else if (units == 1)
        days *= 7;
    return days;
}

unsigned long folderSize(const QString& folder, unsigned long bytesSoFar)
{
    return folderSizeIn(folder.isEmpty() ? cacheFolder() : folder, bytesSoFar);
}

unsigned long availableDiskSpace(const QString& folder)
{
    const QString path = folder.isEmpty() ? cacheFolder() : folder;
    struct statvfs info;
    std::memset(&info, 0, sizeof(info));
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<unsigned long>((quint64(info.f_bavail) * quint64(info.f_frsize)) >> 20);
}

} // namespace CacheReducer
