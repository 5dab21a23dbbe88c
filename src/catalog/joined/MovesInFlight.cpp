#include "catalog/joined/MovesInFlight.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/AssetDB.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

struct InFlightNote
{
    qint64 id = 0;
    QString source;
    QString target;
    bool masterFile = false;
};

// Moves one file without replacing another; the Qt rename (a copy and a
// delete) across volumes.
bool inFlightRename(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return false;
    return QFile::rename(from, to);
}

// The absolute path the master's live row names; empty when it has none.
QString inFlightRowPath(DbIndex catalog, qint64 master)
{
    QString name;
    quint64 folder = 0;
    {
        BSqlQuery query(catalog, false);
        query.prepare(QStringLiteral("SELECT filename, pathId FROM MasterFile WHERE id = ? AND ifnull(remove, 0) = 0"));
        query.addBindValue(master);
        if (!query.exec()) {
            AssetDB::reportFailure(query);
            return QString();
        }
        if (!query.next())
            return QString();
        name = query.value(0).toString();
        folder = query.value(1).toULongLong();
    }
    const BString stored = CatalogTables::instance().pathTable().getNameRecursive(DbID(catalog, folder));
    if (stored.isEmpty())
        return QString();
    const BString expanded = DbManager::instance()->expandFilesystemPath(catalog, stored);
    return QDir::cleanPath(QFileInfo(QDir(expanded.toQString()), name).absoluteFilePath());
}

QString inFlightAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool movesinflight::initialize(DbIndex catalog)
{
    BSqlQuery query(catalog, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS MoveInFlight (id INTEGER PRIMARY KEY, master INTEGER NOT "
                                   "NULL, source TEXT NOT NULL, target TEXT NOT NULL, masterFile INTEGER NOT NULL)"))) {
        AssetDB::reportFailure(query);
        return false;
    }
    return true;
}

QList<qint64> movesinflight::note(quint64 catalog, const QList<File>& files)
{
    // One statement: the notes of a group are committed together, at the
    // cost of one commit, and their ids follow each other.
    constexpr int kNotesPerStatement = 500;
    QList<qint64> ids;
    BSqlQuery query(DbIndex(catalog), true);
    for (int first = 0; first < files.size(); first += kNotesPerStatement) {
        const int count = qMin(kNotesPerStatement, files.size() - first);
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows.append(QStringLiteral("(?, ?, ?, ?)"));
        query.prepare(QStringLiteral("INSERT INTO MoveInFlight (master, source, target, masterFile) VALUES ")
                      + rows.join(QLatin1Char(',')));
        for (int i = first; i < first + count; ++i) {
            const File& file = files.at(i);
            query.addBindValue(qint64(file.master.row()));
            query.addBindValue(file.from);
            query.addBindValue(file.to);
            query.addBindValue(file.masterFile ? 1 : 0);
        }
        if (!query.exec()) {
            AssetDB::reportFailure(query);
            if (!forget(catalog, ids))
                qWarning() << "movesinflight::note: notes of a move that does not happen stay in catalog" << catalog;
            return QList<qint64>();
        }
        const qint64 last = query.lastInsertId().toLongLong();
        for (qint64 id = last - count + 1; id <= last; ++id)
            ids.append(id);
    }
    return ids;
}

QList<qint64> movesinflight::note(const DbID& master, const QString& masterFile,
                                  const QList<QPair<QString, QString>>& files)
{
    QList<File> notes;
    for (const auto& file : files)
        notes.append(File{master, file.first, file.second, inFlightAbsolute(file.first) == inFlightAbsolute(masterFile)});
    return note(master.catalog(), notes);
}

bool movesinflight::forget(quint64 catalog, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return true;
    QStringList numbers;
    for (qint64 id : ids)
        numbers.append(QString::number(id));
    BSqlQuery query(DbIndex(catalog), true);
    // The ids are numbers this program handed out: no outside text reaches
    // the statement.
    if (!query.exec(QStringLiteral("DELETE FROM MoveInFlight WHERE id IN (%1)").arg(numbers.join(QLatin1Char(','))))) {
        AssetDB::reportFailure(query);
        return false;
    }
    return true;
}

int movesinflight::settle(DbIndex catalog)
{
    QMap<qint64, QList<InFlightNote>> byMaster;
    {
        BSqlQuery query(catalog, false);
        if (!query.exec(QStringLiteral("SELECT id, master, source, target, masterFile FROM MoveInFlight ORDER BY id"))) {
            AssetDB::reportFailure(query);
            return -1;
        }
        while (query.next()) {
            InFlightNote note;
            note.id = query.value(0).toLongLong();
            note.source = query.value(2).toString();
            note.target = query.value(3).toString();
            note.masterFile = query.value(4).toInt() != 0;
            byMaster[query.value(1).toLongLong()].append(note);
        }
    }
    int moved = 0;
    QList<qint64> settled;
    for (auto it = byMaster.cbegin(); it != byMaster.cend(); ++it) {
        const QList<InFlightNote>& notes = it.value();
        const QString row = inFlightRowPath(catalog, it.key());
        const InFlightNote* master = nullptr;
        for (const InFlightNote& note : notes) {
            if (note.masterFile)
                master = &note;
        }
        // The rows are what the program reads: the files follow them.
        const bool complete = master && !row.isEmpty() && row == inFlightAbsolute(master->target);
        if (!complete && master && row != inFlightAbsolute(master->source))
            qWarning().noquote() << QStringLiteral("movesinflight::settle: the row of master %1 names %2, neither end "
                                                   "of its move from %3 to %4; its files are taken back")
                                        .arg(it.key())
                                        .arg(row, master->source, master->target);
        qWarning().noquote() << QStringLiteral("movesinflight::settle: a move of master %1 in catalog %2 was stopped "
                                               "midway; it is %3")
                                    .arg(it.key())
                                    .arg(catalog)
                                    .arg(complete ? QStringLiteral("completed") : QStringLiteral("taken back"));
        // Taken back last moved first, completed in the order planned.
        for (int i = 0; i < notes.size(); ++i) {
            const InFlightNote& note = notes.at(complete ? i : notes.size() - 1 - i);
            const QString& from = complete ? note.source : note.target;
            const QString& to = complete ? note.target : note.source;
            if (!QFileInfo::exists(from) || QFileInfo::exists(to)) {
                // Both ends: the move never began, or a copy across volumes
                // was cut short; a file is never replaced.
                if (QFileInfo::exists(from) && !complete)
                    qWarning().noquote() << QStringLiteral("movesinflight::settle: %1 and %2 both exist; both are "
                                                           "kept")
                                                .arg(from, to);
                settled.append(note.id);
                continue;
            }
            if (inFlightRename(from, to)) {
                ++moved;
                settled.append(note.id);
            } else {
                qWarning().noquote() << QStringLiteral("movesinflight::settle: cannot move %1 to %2; it is tried again "
                                                       "at the next opening")
                                            .arg(from, to);
            }
        }
    }
    if (!forget(catalog, settled))
        qWarning() << "movesinflight::settle: the settled notes of catalog" << catalog << "stay; they are settled again";
    return moved;
}
