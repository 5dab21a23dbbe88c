// The catalog manager's start-up sequence and the conversion of catalogs of
// the single-file layout.
#include "catalog/engine/DbManager.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/IDTable.h"
#include "catalog/tables/InfoTable.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

namespace {

// "?, ?, ?" for `count` bound values.
QString marks(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("?"));
    return list.join(QStringLiteral(", "));
}

// A file that SQLite cannot read as a database at all.
bool unreadableDatabase(SimpleDbConnection& root)
{
    BSqlQuery query(root, false);
    return !query.exec(QStringLiteral("select count(*) from sqlite_master"));
}

} // namespace

void DbManager::init()
{
    m_started = true;
    {
        std::lock_guard<std::mutex> locker(m_registryLock);
        m_count = 1;
    }
    // Tools and tests without the program's state open what they need.
    if (!globals)
        return;
    CatalogTables::install();
    const QString userFolder = globals->userHome.toQString();
    const bool rebuildAll = globals->nuke;
    bool rootExisted = false;
    openRootDatabase(userFolder, rebuildAll, rootExisted);
    openCacheCatalog(userFolder, rebuildAll, globals->rebuildCache);
    if (s_tmpDb != 0)
        cleanCacheHistory();
    qDebug("  Finished cache cleanup");
    mountStoredCatalogs();
    if (!rootExisted)
        createFirstCatalog(globals->dbHome.toQString(), rebuildAll);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(10000);
    connect(m_idleTimer, &QTimer::timeout, this, &DbManager::idle);
    m_idleTimer->start();
}

void DbManager::openRootDatabase(const QString& userFolder, bool rebuildAll, bool& rootExisted)
{
    const QString rootPath = userFolder + QStringLiteral("/rootdb");
    if (rebuildAll)
        QFile::remove(rootPath);
    rootExisted = QFileInfo::exists(rootPath);
    openRoot(rootPath);
    if (rootExisted && unreadableDatabase(m_root)) {
        // Kept for the user, never overwritten: the catalogs it listed can
        // be opened again from their folders.
        const QString aside = rootPath + QStringLiteral(".unreadable");
        QFile::remove(aside);
        openRoot(QString());
        const bool moved = QFile::rename(rootPath, aside);
        qDebug().noquote() << "DbManager: the root database" << rootPath << "cannot be read;"
                           << (moved ? QStringLiteral("kept as ") + aside : QStringLiteral("it cannot be moved aside"));
        openRoot(rootPath);
        if (!moved)
            return;
        rootExisted = false;
    }
    if (rootExisted && AssetDB::validateRootdb())
        return;
    if (!AssetDB::initializeRootdb(m_root))
        qDebug().noquote() << "DbManager: the root database" << rootPath << "could not be set up whole";
}

void DbManager::openCacheCatalog(const QString& userFolder, bool rebuildAll, bool& rebuildCache)
{
    InfoTable info;
    const quint64 cacheId = info.property(m_root, QStringLiteral("cachedbId")).toULongLong();
    if (cacheId != 0 && !rebuildCache) {
        s_tmpDb = open(cacheId);
        if (s_tmpDb != 0)
            return;
        rebuildCache = true;
    } else {
        s_tmpDb = 0;
    }
    const QString cachePath = userFolder + QStringLiteral("/cache");
    if (rebuildAll || rebuildCache) {
        // A file held open elsewhere may keep the folder for a moment; the
        // attempts are bounded so a folder that cannot go never hangs the
        // start.
        for (int attempt = 0; attempt < 20 && QFileInfo::exists(cachePath); ++attempt)
            QDir(cachePath).removeRecursively();
        if (QFileInfo::exists(cachePath)) {
            qDebug().noquote() << "DbManager: the cache folder" << cachePath
                               << "cannot be deleted; starting without a cache catalog";
            return;
        }
    }
    QDir().mkpath(cachePath);
    s_tmpDb = open(BString("cachedb"), BString("cachedb"), BUuid::createUuid(), cachePath, true, true, true);
    qDebug().noquote() << tr("Created new cache database at: ") + cachePath;
    if (s_tmpDb == 0)
        return;
    unmount(s_tmpDb);
    info.setProperty(m_root, QStringLiteral("cachedbId"), QString::number(spec(s_tmpDb).id));
}

void DbManager::cleanCacheHistory()
{
    qDebug("  Starting cache cleanup");
    BSqlQuery query(s_tmpDb, true);
    TransactionLevel level(query, true);
    QList<qint64> versions;
    if (query.exec(QStringLiteral("select id from Version where settingid in (select id from Settings where "
                                  "currentHistory != -1)"))) {
        while (query.next())
            versions.append(query.value(0).toLongLong());
    }
    // Bound values are limited per statement: long lists go in chunks.
    const int chunk = 500;
    if (!versions.isEmpty()) {
        qDebug() << "  purging history for" << versions.size() << "versions";
        IDTable& ids = CatalogTables::instance().idTable();
        for (int from = 0; from < versions.size(); from += chunk) {
            const QList<qint64> part = versions.mid(from, chunk);
            const QString in = marks(part.size());
            query.prepare(QStringLiteral("delete from NewSettings where settingsID in (select importsettingid from "
                                         "Version where id in (%1))")
                              .arg(in));
            for (qint64 id : part)
                query.addBindValue(id);
            query.exec();
            query.prepare(
                QStringLiteral("delete from ID where id in (select importsettingid from Version where id in (%1))")
                    .arg(in));
            for (qint64 id : part)
                query.addBindValue(id);
            query.exec();
            query.prepare(QStringLiteral("select id, settingid from Version where id in (%1)").arg(in));
            for (qint64 id : part)
                query.addBindValue(id);
            QList<QPair<qint64, qint64>> rows;
            if (query.exec()) {
                while (query.next())
                    rows.append(qMakePair(query.value(0).toLongLong(), query.value(1).toLongLong()));
            }
            for (const auto& row : qAsConst(rows)) {
                BSqlQuery write(s_tmpDb, true);
                const DbID settings = ids.addID(IDTable::SettingsType, s_tmpDb, 0);
                write.prepare(QStringLiteral("update Version set importsettingid = ? where id = ?"));
                write.addBindValue(qint64(settings.row()));
                write.addBindValue(row.first);
                write.exec();
                write.prepare(QStringLiteral("insert into NewSettings (settingsid, layer, name, value, remove) "
                                             "select ?, layer, name, value, remove from NewSettings where "
                                             "settingsid = ?"));
                write.addBindValue(qint64(settings.row()));
                write.addBindValue(row.second);
                write.exec();
            }
        }
        query.exec(QStringLiteral("UPDATE SETTINGS set currentHistory = -1 where currentHistory != -1"));
    }
    query.exec(QStringLiteral("DELETE FROM Revision"));
    query.exec(QStringLiteral("DELETE FROM History"));
    level.commit();
}

void DbManager::mountStoredCatalogs()
{
    QList<quint64> ids;
    {
        BSqlQuery query(m_root, false);
        if (query.exec(QStringLiteral("select id from DB where mounted = 'true'"))) {
            while (query.next())
                ids.append(query.value(0).toULongLong());
        }
    }
    for (quint64 id : qAsConst(ids))
        mount(open(id));
}

void DbManager::createFirstCatalog(const QString& catalogFolder, bool rebuildAll)
{
    const QString name = QStringLiteral("Zandrel Catalog ") + QDate::currentDate().toString(QStringLiteral("yyyy"));
    const QString folder = catalogFolder + QLatin1Char('/') + name;
    if (rebuildAll && QFileInfo::exists(folder)) {
        int suffix = 1;
        while (QFileInfo::exists(folder + QString::number(suffix)))
            ++suffix;
        QDir().rename(folder, folder + QString::number(suffix));
    }
    const QString oldFile = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(folder + QStringLiteral("/base")) || QFileInfo::exists(oldFile)) {
        // The root database was lost, not the catalog: it is opened as it
        // is. Made anew it would get a new identity, and the queued work
        // and other stations' rows that name the old one would lose it.
        const DbIndex index = open(BString(folder), true);
        if (index == 0)
            qDebug().noquote() << "DbManager: the existing first catalog" << folder << "could not be opened";
        mount(index);
        return;
    }
    QDir().mkpath(folder);
    const DbIndex index = open(name, name, BUuid::createUuid(), folder, true, false, true);
    if (index == 0)
        qDebug().noquote() << tr("Unable to create or open a main database in: ") + folder;
    mount(index);
}

bool DbManager::updateDbFileFormat(DbSpec& spec)
{
    QString path = spec.url.toQString();
    QFileInfo file(path);
    if (!file.exists())
        return true;
    if (file.isDir() && !path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
        file = QFileInfo(path);
    }
    bool oldLayout = false;
    bool oldCache = false;
    QDir folder;
    if (file.isFile()) {
        const QString holder = file.absolutePath();
        oldCache = holder.endsWith(QLatin1String("cache")) && file.fileName() == QLatin1String("cachedb");
        oldLayout = oldCache || holder.endsWith(file.fileName());
        folder = file.absoluteDir();
    } else {
        folder = QDir(path);
        oldLayout = QFileInfo::exists(folder.filePath(folder.dirName()));
    }
    if (!oldLayout)
        return true;
    QString name = oldCache ? QStringLiteral("cachedb") : folder.dirName();
    if (!oldCache) {
        if (QFileInfo(folder.filePath(name)).isDir()) {
            // The asset folder under its old name.
            if (QFileInfo::exists(folder.filePath(QStringLiteral("assets")))) {
                qDebug("database upgraded failed.  'Assets' exists");
                return false;
            }
            if (folder.rename(name, QStringLiteral("assets"))) {
                qDebug("detected and fixed an incompatable catalog format");
                return true;
            }
            qDebug("detected but could not fix an incompatable catalog format");
            return false;
        }
        if (!UserPrompt::ask(tr("Catalog Update"),
                             tr("The catalog '%1' (%2) needs to be updated. The catalog will not be available until "
                                "the update is performed. Update now?")
                                 .arg(spec.localName.toQString(), spec.url.toQString())))
            return false;
    }
    // Each rename is checked: a catalog opened with empty files in place of
    // its settings or thumbnails would look as if they were lost. On a
    // failure the renames done are undone and the catalog is refused.
    const QList<QPair<QString, QString>> renames{{name, QStringLiteral("base")},
                                                 {name + QStringLiteral("_meta"), QStringLiteral("meta")},
                                                 {name + QStringLiteral("_settings"), QStringLiteral("settings")},
                                                 {name + QStringLiteral("_thumbs"), QStringLiteral("thumbs")}};
    QList<QPair<QString, QString>> done;
    for (const auto& rename : renames) {
        // A sibling the old catalog never had is not there to rename; the
        // opening then refuses the catalog (or remakes its thumbnails).
        if (!QFileInfo::exists(folder.filePath(rename.first)))
            continue;
        if (QFileInfo::exists(folder.filePath(rename.second)) || !folder.rename(rename.first, rename.second)) {
            qDebug().noquote() << "DbManager::updateDbFileFormat: cannot rename" << folder.filePath(rename.first)
                               << "to" << rename.second;
            for (int i = done.size() - 1; i >= 0; --i)
                folder.rename(done[i].second, done[i].first);
            UserPrompt::show(UserPrompt::Critical, tr("Catalog Update"),
                             tr("The catalog '%1' (%2) could not be updated and will not be opened.")
                                 .arg(spec.localName.toQString(), spec.url.toQString()));
            return false;
        }
        done.append(rename);
    }
    spec.url = folder.absolutePath();
    if (spec.id != 0) {
        BSqlQuery query(m_root, true);
        query.prepare(QStringLiteral("update DB set url = ? where id = ?"));
        query.addBindValue(spec.url.toQString());
        query.addBindValue(qint64(spec.id));
        query.exec();
    }
    return true;
}
