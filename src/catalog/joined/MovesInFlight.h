// The master files a move has planned and not yet filed, in the catalog's
// `MoveInFlight` table: files move on disk before the transaction of their
// rows, so a program killed between the two leaves files where no row names
// them. Each file of a master's group is noted, committed, before the first
// of them moves; the transaction that files the master's new place deletes
// its notes. A note found when the catalog is next opened means the program
// stopped in between, and the files are settled then: they follow the
// master's row, which names one end of the move.
#pragma once

#include "catalog/engine/DbSpec.h"
#include "core/base/DbID.h"

#include <QList>
#include <QPair>
#include <QString>

namespace movesinflight {

// The table, made where it is missing (older catalogs have none).
bool initialize(DbIndex catalog);

// One file a move is to take from `from` to `to` (absolute paths): the
// master whose row decides where it belongs, and whether it is that
// master's own file. A file without its master's own file among the notes
// (a preview, a sidecar left alone) goes back unless the row names the new
// place of the master's file.
struct File
{
    DbID master;
    QString from;
    QString to;
    bool masterFile = false;
    // A copy: `to` is a new file the transaction that files it keeps; a
    // copy still noted at the next opening goes (its master is not read).
    bool copy = false;
    // A move between `from` and its claimed place `to` in the trash, either
    // way. With `masterFile` the master's live file row keeps the file at
    // `from`; otherwise `master` holds the folder entry (`Container` hid)
    // whose live row does. Else the file belongs in the trash.
    bool trash = false;
};

// Notes files of one catalog in one committed transaction, flushed to the
// disk; the ids of the notes, empty when they could not be written
// (logged), and then nothing may move.
QList<qint64> note(quint64 catalog, const QList<File>& files);
// The files of one master's group, as (from, to), its own file `masterFile`.
QList<qint64> note(const DbID& master, const QString& masterFile, const QList<QPair<QString, QString>>& files);

// Puts the catalog's base file and its folder on the disk, so that what
// was committed before (notes, rows) survives a power cut. The catalog's
// file layer never flushes by itself: notes are flushed before any file
// acts on them.
bool flush(quint64 catalog);

// Deletes notes, on the calling thread's connection: inside the transaction
// that files the move, or after its files went back. The folders of the
// noted files and the catalog are flushed first, so the renames and the
// rows written for them are on the disk before their notes leave it.
bool forget(quint64 catalog, const QList<qint64>& ids);

// Settles every note of the catalog: where the master's row names the file's
// new place the move is completed (a file still at its old place goes on),
// where it names the old place the move is taken back (a moved file returns);
// a file that will not move keeps its note for the next opening (logged).
// Where both ends exist (a move across volumes stopped after its copy) the
// end the row does not name goes when it holds the same bytes; partial
// files of stopped copies go; a copy still noted goes. A file noted on its
// way to or from the trash goes where its entry's row says (a claimed place
// left empty gives up its info file).
// The number of files moved; -1 when the notes cannot be read.
int settle(DbIndex catalog);

} // namespace movesinflight
