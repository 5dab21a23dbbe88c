// Master files a move noted and a stopped program left in flight: the
// catalog's opening makes them follow the master's row.
#include "CatalogFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/MovesInFlight.h"
#include "catalog/joined/PathTable.h"
#include "catalog/setup/DBUpdate.h"
#include "catalog/tables/InfoTable.h"
#include "core/files/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <random>

using namespace catalogtest;

namespace {

class MovesInFlightTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // As a catalog the program made, which its opening accepts.
        ASSERT_TRUE(InfoTable().setProperty(m_index, QStringLiteral("SchemaVersion"),
                                            QString::number(DBUpdate::kSchemaVersion)));
    }
    DbID folderNode(const QString& path)
    {
        QDir().mkpath(path);
        PathTableItem item;
        EXPECT_TRUE(CatalogTables::instance().pathTable().getItemOrAdd(item, m_index, path));
        return item.id;
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    qint64 notes() { return value(QStringLiteral("SELECT count(*) FROM MoveInFlight")).toLongLong(); }
};

TEST_F(MovesInFlightTest, TheOpeningMakesTheFilesFollowTheMastersRow)
{
    const struct
    {
        const char* what;
        int movedBefore; // of the group's files (master first), in order
        bool rowFiled; // the master's row names the new folder
        bool sourceBlocked; // the old folder became a file: nothing goes back there
        const char* endsIn; // "old" or "new"
        int notesLeft;
    } cases[] = {
        {"stopped before any file moved", 0, false, false, "old", 0},
        {"stopped after the master file moved", 1, false, false, "old", 0},
        {"stopped after every file moved", 2, false, false, "old", 0},
        {"the row filed, a sidecar still at its old place", 1, true, false, "new", 0},
        {"the row filed, every file moved", 2, true, false, "new", 0},
        {"files that cannot go back keep their notes", 2, false, true, "new", 2},
    };
    const DbID target = folderNode(m_dir.path() + QStringLiteral("/new"));
    int number = 0;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const QString old = m_dir.path() + QStringLiteral("/old%1").arg(number);
        const QString name = QStringLiteral("m%1").arg(number++);
        const DbID source = folderNode(old);
        const QStringList files{name + QStringLiteral(".jpg"), name + QStringLiteral(".xmp")};
        for (const QString& file : files)
            write(old + QLatin1Char('/') + file, file.toUtf8());
        const MasterTableItem master = CatalogTables::instance().masterTable().getItemOrAdd(
            BString(files.first()), BString(old), BString(), source, HID(m_index, 77));
        ASSERT_TRUE(master.id.isComplete());
        QList<QPair<QString, QString>> planned;
        for (const QString& file : files)
            planned.append({old + QLatin1Char('/') + file, m_dir.path() + QStringLiteral("/new/") + file});
        ASSERT_EQ(movesinflight::note(master.id, planned.first().first, planned).size(), 2);
        for (int i = 0; i < one.movedBefore; ++i)
            ASSERT_TRUE(QFile::rename(planned.at(i).first, planned.at(i).second));
        MasterFileTable& table = CatalogTables::instance().masterFileTable();
        if (one.rowFiled) {
            MasterFileTableItem row = table.getItem(master.id);
            row.setPathID(target, true);
            ASSERT_TRUE(table.updateItem(row));
        }
        if (one.sourceBlocked) {
            ASSERT_TRUE(QDir(old).removeRecursively());
            write(old, "a file where the folder was");
        }

        ASSERT_TRUE(AssetDB::validateDb(m_index));
        const bool toNew = QLatin1String(one.endsIn) == QLatin1String("new");
        for (const auto& pair : planned) {
            const QString& there = toNew ? pair.second : pair.first;
            const QString& notThere = toNew ? pair.first : pair.second;
            EXPECT_EQ(read(there), QFileInfo(there).fileName().toUtf8()) << there.toStdString();
            EXPECT_FALSE(QFileInfo(notThere).isFile()) << notThere.toStdString();
        }
        EXPECT_EQ(notes(), one.notesLeft);
        if (one.sourceBlocked) {
            // Once the folder is back, the next opening takes the files back.
            ASSERT_TRUE(QFile::remove(old));
            ASSERT_TRUE(QDir().mkpath(old));
            ASSERT_TRUE(AssetDB::validateDb(m_index));
            for (const auto& pair : planned)
                EXPECT_TRUE(QFileInfo(pair.first).isFile()) << pair.first.toStdString();
            EXPECT_EQ(notes(), 0);
        }
    }
}

// What a move across volumes or a copy stopped midway leaves: a partial
// file, or both ends of a move whose source was not removed yet.
TEST_F(MovesInFlightTest, TheOpeningClearsWhatAStoppedCopyLeft)
{
    const struct
    {
        const char* what;
        bool copy;        // a copy's note, else a move's
        bool rowFiled;    // the master's row names the new place (moves)
        bool bothEnds;    // the whole file at both ends
        bool otherBytes;  // the new end holds bytes of its own
        bool partial;     // a partial file beside the new end
        bool atOld;
        bool atNew;
    } cases[] = {
        {"a move stopped after its copy, its row not filed", false, false, true, false, false, true, false},
        {"a move stopped after its copy, its row filed", false, true, true, false, false, false, true},
        {"a move whose new end is another file", false, false, true, true, false, true, true},
        {"a move stopped while copying", false, false, false, false, true, true, false},
        {"a copy never filed", true, false, true, false, true, true, false},
        {"a copy whose new end is another file", true, false, true, true, false, true, true},
        {"a copy stopped while copying", true, false, false, false, true, true, false},
    };
    const DbID target = folderNode(m_dir.path() + QStringLiteral("/new"));
    int number = 0;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const QString old = m_dir.path() + QStringLiteral("/was%1").arg(number);
        const QString name = QStringLiteral("c%1.jpg").arg(number++);
        const DbID source = folderNode(old);
        const QString from = old + QLatin1Char('/') + name;
        const QString to = m_dir.path() + QStringLiteral("/new/") + name;
        write(from, name.toUtf8());
        if (one.bothEnds)
            write(to, one.otherBytes ? QByteArray("another file") : name.toUtf8());
        if (one.partial)
            write(durablefile::partialOf(to), name.left(2).toUtf8());
        if (one.copy) {
            ASSERT_EQ(movesinflight::note(m_index, {movesinflight::File{DbID(m_index, 0), from, to, false, true}}).size(),
                      1);
        } else {
            const MasterTableItem master = CatalogTables::instance().masterTable().getItemOrAdd(
                BString(name), BString(old), BString(), source, HID(m_index, 78));
            ASSERT_TRUE(master.id.isComplete());
            ASSERT_EQ(movesinflight::note(master.id, from, {{from, to}}).size(), 1);
            if (one.rowFiled) {
                MasterFileTable& table = CatalogTables::instance().masterFileTable();
                MasterFileTableItem row = table.getItem(master.id);
                row.setPathID(target, true);
                ASSERT_TRUE(table.updateItem(row));
            }
        }

        ASSERT_TRUE(AssetDB::validateDb(m_index));
        EXPECT_EQ(QFileInfo(from).isFile(), one.atOld);
        EXPECT_EQ(QFileInfo(to).isFile(), one.atNew);
        if (one.atOld) {
            EXPECT_EQ(read(from), name.toUtf8());
        }
        if (one.atNew) {
            EXPECT_EQ(read(to), one.otherBytes ? QByteArray("another file") : name.toUtf8());
        }
        EXPECT_FALSE(QFileInfo::exists(durablefile::partialOf(to)));
        EXPECT_EQ(notes(), 0);
    }
}

} // namespace

// A file noted on its way into the trash, or back out of it, goes where its
// folder entry's row says: a live entry keeps it at its place, a removed or
// missing one in the trash; a claimed place left without its item gives up
// its info file.
TEST_F(MovesInFlightTest, TheOpeningPutsTrashedFilesWhereTheirEntrysRowSays)
{
    const struct
    {
        const char* what;
        const char* row; // "live", "removed" or "gone"
        const char* fileAt; // "place" (the original one) or "trash"
        bool inTrash; // where it must end
        bool masterFile = false; // the row is the master's file row, not an entry
    } cases[] = {
        {"a removal stopped before its file moved", "removed", "place", true},
        {"a removal stopped after its file moved", "removed", "trash", true},
        {"an entry gone with its row", "gone", "place", true},
        {"an undo stopped after the rows came back", "live", "trash", false},
        {"an undo stopped after the file came back", "live", "place", false},
        {"a master's file whose row still lives", "live", "trash", false, true},
        {"a master's file whose row went", "removed", "place", true, true},
    };
    const QString trash = m_dir.path() + QStringLiteral("/Trash");
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/info")));
    int number = 0;
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const QString name = QStringLiteral("t%1.jpg").arg(number);
        const qint64 hid = 500 + number++;
        const QString place = m_dir.path() + QLatin1Char('/') + name;
        const QString inTrash = trash + QStringLiteral("/files/") + name;
        const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        write(info, "[Trash Info]\n");
        write(QLatin1String(one.fileAt) == QLatin1String("trash") ? inTrash : place, name.toUtf8());
        DbID decides(m_index, hid);
        if (one.masterFile) {
            const MasterTableItem master = CatalogTables::instance().masterTable().getItemOrAdd(
                BString(name), BString(m_dir.path()), BString(), folderNode(m_dir.path()), HID(m_index, 77));
            ASSERT_TRUE(master.id.isComplete());
            decides = master.id;
            if (QLatin1String(one.row) == QLatin1String("removed"))
                exec(QStringLiteral("UPDATE MasterFile SET remove = 1 WHERE id = %1").arg(master.id.row()), m_index);
        } else if (QLatin1String(one.row) != QLatin1String("gone")) {
            exec(QStringLiteral("INSERT INTO Container (hid, id, childID, remove) VALUES (%1, 1, 2, %2)")
                     .arg(hid)
                     .arg(QLatin1String(one.row) == QLatin1String("live") ? 0 : 1),
                 m_index);
        }
        movesinflight::File note{decides, place, inTrash, one.masterFile};
        note.trash = true;
        ASSERT_EQ(movesinflight::note(m_index, {note}).size(), 1);

        ASSERT_TRUE(AssetDB::validateDb(m_index));
        const QString& there = one.inTrash ? inTrash : place;
        const QString& notThere = one.inTrash ? place : inTrash;
        EXPECT_EQ(read(there), name.toUtf8());
        EXPECT_FALSE(QFileInfo::exists(notThere));
        EXPECT_EQ(QFileInfo::exists(info), one.inTrash);
        EXPECT_EQ(notes(), 0);
    }
}

// Forgetting deletes exactly the notes asked for, however their ids fall:
// runs, single ids, pairs, repeats and ids of two groups, in any order.
TEST_F(MovesInFlightTest, ForgettingDeletesExactlyTheNotesAskedFor)
{
    std::mt19937 random(5107);
    QList<movesinflight::File> files;
    for (int i = 0; i < 40; ++i)
        files.append(movesinflight::File{DbID(m_index, 1), folder() + QStringLiteral("/a/f%1").arg(i),
                                         folder() + QStringLiteral("/b/f%1").arg(i), false});
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QList<qint64> ids = movesinflight::note(m_index, files.mid(0, 20));
        ids += movesinflight::note(m_index, files.mid(20));
        ASSERT_EQ(ids.size(), 40);
        QList<qint64> asked;
        QSet<qint64> kept;
        for (const qint64 id : qAsConst(ids)) {
            const unsigned pick = random() % 3;
            if (pick == 0)
                kept.insert(id);
            else
                asked.append(id);
            if (pick == 2)
                asked.append(id);
        }
        std::shuffle(asked.begin(), asked.end(), random);
        ASSERT_TRUE(movesinflight::forget(m_index, asked));
        QSet<qint64> left;
        for (const QString& id : value(QStringLiteral("SELECT group_concat(id) FROM MoveInFlight"))
                                     .toString()
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts))
            left.insert(id.toLongLong());
        EXPECT_EQ(left, kept);
        ASSERT_TRUE(movesinflight::forget(m_index, kept.values()));
        EXPECT_EQ(notes(), 0);
    }
}
