#include "catalog/joined/MovesInFlight.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/AssetDB.h"
#include "core/files/DurableFile.h"
#include "core/files/FileUtils.h"
#include "core/files/Trash.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

struct InFlightNote
{
    qint64 id = 0;
    QString source;
    QString target;
    bool masterFile = false;
};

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

// 1 when the folder entry's row is there and not removed, 0 when it is
// removed or gone, -1 when it cannot be read.
int inFlightEntryLive(DbIndex catalog, qint64 entry)
{
    BSqlQuery query(catalog, false);
    query.prepare(QStringLiteral("SELECT 1 FROM Container WHERE hid = ? AND ifnull(remove, 0) = 0"));
    query.addBindValue(entry);
    if (!query.exec()) {
        AssetDB::reportFailure(query);
        return -1;
    }
    return query.next() ? 1 : 0;
}

QString inFlightAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The folder holding `path`, as the file system is asked for it.
QString inFlightFolderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// A condition on `id` that holds for `ids`: the notes of a group were
// given consecutive ids, so runs are told by their ends and the rest
// listed.
QString inFlightIdsWhere(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    QStringList single;
    QStringList runs;
    for (int i = 0; i < ids.size();) {
        int j = i;
        while (j + 1 < ids.size() && ids.at(j + 1) - ids.at(j) <= 1)
            ++j;
        if (ids.at(j) - ids.at(i) >= 2)
            runs.append(QStringLiteral("id BETWEEN %1 AND %2").arg(ids.at(i)).arg(ids.at(j)));
        else
            for (int k = i; k <= j; ++k)
                if (k == i || ids.at(k) != ids.at(k - 1))
                    single.append(QString::number(ids.at(k)));
        i = j + 1;
    }
    if (!single.isEmpty())
        runs.append(QStringLiteral("id IN (%1)").arg(single.join(QLatin1Char(','))));
    return QLatin1Char('(') + runs.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace

bool movesinflight::initialize(DbIndex catalog)
{
    BSqlQuery query(catalog, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS MoveInFlight (id INTEGER PRIMARY KEY, master INTEGER NOT "
                                   "NULL, source TEXT NOT NULL, target TEXT NOT NULL, masterFile INTEGER NOT NULL, "
                                   "copy INTEGER NOT NULL DEFAULT 0, trash INTEGER NOT NULL DEFAULT 0)"))) {
        AssetDB::reportFailure(query);
        return false;
    }
    // Tables made before copies or trash moves were noted lack the columns.
    QSet<QString> columnNames;
    {
        BSqlQuery columns(catalog, false);
        if (!columns.exec(QStringLiteral("PRAGMA table_info(MoveInFlight)"))) {
            AssetDB::reportFailure(columns);
            return false;
        }
        while (columns.next())
            columnNames.insert(columns.value(1).toString());
    }
    for (const char* column : {"copy", "trash"}) {
        if (columnNames.contains(QLatin1String(column)))
            continue;
        if (!query.exec(QStringLiteral("ALTER TABLE MoveInFlight ADD COLUMN %1 INTEGER NOT NULL DEFAULT 0")
                            .arg(QLatin1String(column)))) {
            AssetDB::reportFailure(query);
            return false;
        }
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
            rows.append(QStringLiteral("(?, ?, ?, ?, ?, ?)"));
        query.prepare(QStringLiteral("INSERT INTO MoveInFlight (master, source, target, masterFile, copy, trash) "
                                     "VALUES ")
                      + rows.join(QLatin1Char(',')));
        // Bound straight: thousands of values through the driver's
        // variants cost more than the insert.
        std::vector<SqlDirectValue> values;
        values.reserve(size_t(count) * 6);
        for (int i = first; i < first + count; ++i) {
            const File& file = files.at(i);
            values.emplace_back(qint64(file.master.row()));
            values.emplace_back(file.from);
            values.emplace_back(file.to);
            values.emplace_back(file.masterFile ? 1 : 0);
            values.emplace_back(file.copy ? 1 : 0);
            values.emplace_back(file.trash ? 1 : 0);
        }
        if (!query.execDirect(values)) {
            AssetDB::reportFailure(query);
            if (!forget(catalog, ids))
                qWarning() << "movesinflight::note: notes of a move that does not happen stay in catalog" << catalog;
            return QList<qint64>();
        }
        const qint64 last = query.lastInsertId().toLongLong();
        for (qint64 id = last - count + 1; id <= last; ++id)
            ids.append(id);
    }
    if (!ids.isEmpty() && !flush(catalog))
        qWarning() << "movesinflight::note: the notes of catalog" << catalog << "may not survive a power cut";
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

bool movesinflight::flush(quint64 catalog)
{
    const QString folder = DbManager::instance()->spec(DbIndex(catalog)).url.toQString();
    if (folder.isEmpty())
        return false;
    // The catalog's own file layer never flushes; this is the one place
    // where the order of the catalog's writes and the files' must hold.
    const bool file = durablefile::syncFile(folder + QStringLiteral("/base"));
    // The rollback journal's removal: a journal the disk still had would
    // take the last commit back when the catalog opens.
    return durablefile::syncFolder(folder) && file;
}

bool movesinflight::forget(quint64 catalog, const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return true;
    // The ids are numbers this program handed out: no outside text reaches
    // the statements.
    const QString listed = inFlightIdsWhere(ids);
    // The renames the notes cover, and the rows written for them, reach the
    // disk before the notes leave it: a power cut keeps either the notes
    // or the files where the rows say.
    QSet<QString> folders;
    {
        // Thousands of notes name a few folders, most often the one the
        // row before named.
        QByteArray last[2];
        BSqlQuery query(DbIndex(catalog), false);
        query.prepare(QStringLiteral("SELECT source, target FROM MoveInFlight WHERE ") + listed);
        query.selectEachDirect(std::vector<SqlDirectValue>(), [&](const SqlDirectRow& row) {
            for (int column = 0; column < 2; ++column) {
                int size = 0;
                const char* bytes = row.asciiText(column, size);
                if (!bytes) {
                    folders.insert(inFlightFolderOf(row.text(column)));
                    continue;
                }
                int slash = size - 1;
                while (slash >= 0 && bytes[slash] != '/')
                    --slash;
                const QByteArray folder = QByteArray::fromRawData(bytes, slash + 1);
                if (folder == last[column])
                    continue;
                last[column] = QByteArray(bytes, slash + 1);
                folders.insert(inFlightFolderOf(QString::fromLatin1(bytes, size)));
            }
        });
    }
    bool synced = true;
    for (const QString& folder : qAsConst(folders))
        synced = durablefile::syncFolder(folder) && synced;
    if (!synced || !flush(catalog))
        qWarning() << "movesinflight::forget: the moves of catalog" << catalog << "may not survive a power cut";
    BSqlQuery query(DbIndex(catalog), true);
    if (!query.exec(QStringLiteral("DELETE FROM MoveInFlight WHERE ") + listed)) {
        AssetDB::reportFailure(query);
        return false;
    }
    return true;
}

int movesinflight::settle(DbIndex catalog)
{
    QMap<qint64, QList<InFlightNote>> byMaster;
    QList<InFlightNote> copies;
    QList<QPair<qint64, InFlightNote>> trashed; // by folder entry
    {
        BSqlQuery query(catalog, false);
        if (!query.exec(QStringLiteral("SELECT id, master, source, target, masterFile, copy, trash FROM MoveInFlight "
                                       "ORDER BY id"))) {
            AssetDB::reportFailure(query);
            return -1;
        }
        while (query.next()) {
            InFlightNote note;
            note.id = query.value(0).toLongLong();
            note.source = query.value(2).toString();
            note.target = query.value(3).toString();
            note.masterFile = query.value(4).toInt() != 0;
            if (query.value(6).toInt() != 0)
                trashed.append(qMakePair(query.value(1).toLongLong(), note));
            else if (query.value(5).toInt() != 0)
                copies.append(note);
            else
                byMaster[query.value(1).toLongLong()].append(note);
        }
    }
    int moved = 0;
    QList<qint64> settled;
    // A copy or a move across volumes stopped midway leaves its partial
    // file: never named, so nothing else refers to it.
    const auto clearPartials = [](const InFlightNote& note) {
        for (const QString& end : {note.source, note.target}) {
            const QString partial = durablefile::partialOf(end);
            if (QFileInfo::exists(partial) && !QFile::remove(partial))
                qWarning().noquote() << QStringLiteral("movesinflight::settle: cannot remove %1").arg(partial);
        }
    };
    // A copy whose note is left was never filed: the transaction that files
    // it deletes the note. The copy goes when it is the source's bytes.
    for (const InFlightNote& note : qAsConst(copies)) {
        clearPartials(note);
        if (QFileInfo::exists(note.target)) {
            if (QFileInfo::exists(note.source) && durablefile::sameContent(note.source, note.target)) {
                qWarning().noquote() << QStringLiteral("movesinflight::settle: the copy %1 was never filed; it is "
                                                       "removed")
                                            .arg(note.target);
                if (!QFile::remove(note.target)) {
                    qWarning().noquote()
                        << QStringLiteral("movesinflight::settle: cannot remove the unfiled copy %1; it is tried again "
                                          "at the next opening")
                               .arg(note.target);
                    continue;
                }
            } else {
                qWarning().noquote() << QStringLiteral("movesinflight::settle: %1 is not a copy of %2; it is kept")
                                            .arg(note.target, note.source);
            }
        }
        settled.append(note.id);
    }
    // Moves to and from the trash: the file goes where its entry's row says.
    for (const auto& entryNote : qAsConst(trashed)) {
        const InFlightNote& note = entryNote.second;
        // A master's own files follow its live file row, others their entry.
        const int state = note.masterFile ? (inFlightRowPath(catalog, entryNote.first).isEmpty() ? 0 : 1)
                                          : inFlightEntryLive(catalog, entryNote.first);
        if (state < 0)
            continue;
        const bool live = state == 1;
        const QString& from = live ? note.target : note.source;
        const QString& to = live ? note.source : note.target;
        bool done = true;
        if (QFileInfo::exists(from) && !QFileInfo::exists(to)) {
            done = tarvel::renameNoReplace(from, to);
            if (done)
                ++moved;
            else
                qWarning().noquote() << QStringLiteral("movesinflight::settle: cannot move %1 to %2; it is tried again "
                                                       "at the next opening")
                                            .arg(from, to);
        }
        // A place in the trash left without its item gives up its claim.
        if (done && !QFileInfo::exists(note.target))
            tarvel::releaseTrashPlace(note.target);
        if (done)
            settled.append(note.id);
    }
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
            clearPartials(note);
            const QString& from = complete ? note.source : note.target;
            const QString& to = complete ? note.target : note.source;
            const bool fromExists = QFileInfo::exists(from);
            const bool toExists = QFileInfo::exists(to);
            if (fromExists && toExists) {
                // A move across volumes stopped between its copy and the
                // source's removal: the end the row does not name goes
                // when it holds the same bytes. A file is never replaced.
                if (durablefile::sameContent(from, to) && QFile::remove(from)) {
                    ++moved;
                } else {
                    qWarning().noquote() << QStringLiteral("movesinflight::settle: %1 and %2 both exist; both are "
                                                           "kept")
                                                .arg(from, to);
                }
                settled.append(note.id);
                continue;
            }
            if (!fromExists) {
                // Gone already, or the move never began.
                settled.append(note.id);
                continue;
            }
            if (durablefile::move(from, to)) {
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
