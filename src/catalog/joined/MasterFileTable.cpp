#include "catalog/joined/MasterFileTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MovesInFlight.h"
#include "catalog/tables/IDTable.h"
#include "options/BModulator.h"

#include <QFileInfo>

// The last part of folder + "/" + name is the name's own last part: the
// folder is never read.
MasterFileTableItem::MasterFileTableItem(const BString& fileName, const DbID& pathID, const BString&)
{
    const QString name = fileName.toQString();
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    filename = slash < 0 ? name : name.mid(slash + 1);
    path.id = pathID;
}

void MasterFileTableItem::setFileDate(const QDateTime& date)
{
    fileDate = BModulator::toSQLDate(date);
}

void MasterFileTableItem::setXmpDate(const QDateTime& date)
{
    xmpDate = BModulator::toSQLDate(date);
}

void MasterFileTableItem::setPathID(DbID pathID, bool lookUp)
{
    path.id = pathID;
    if (lookUp)
        CatalogTables::instance().pathTable().getItem(path);
}

void MasterFileTableItem::setFilename(const QString& name)
{
    filename = QString(name);
}

MasterFileTable::MasterFileTable() : AssetDB("MasterFile") {}

bool MasterFileTable::usable(const MasterFileTableItem& item)
{
    return !item.filename.isEmpty() && item.path.id.isComplete();
}

bool MasterFileTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS MasterFile ( \t\t\tid INTEGER PRIMARY KEY, "
                                   "\t\t\tfilename TEXT NOT NULL, \t\t\tpathId INTEGER NOT NULL, \t\t\tfileDate TEXT "
                                   "NOT NULL, \t\t\txmpDate TEXT NOT NULL, \t\t\tremove INTEGER, \t\t\tuuid\tTEXT)"))) {
        reportFailure(query);
        return false;
    }
    // The look-up by folder and name is run for every file an import or a
    // folder view meets. The index is additive: readers without it ignore it.
    if (!runAll(query, {QStringLiteral("CREATE INDEX IF NOT EXISTS MASTER_Remove_Idx  on MasterFile(remove)"),
                        QStringLiteral("CREATE INDEX IF NOT EXISTS MasterFile_Path_Name_Idx on MasterFile(pathId, "
                                       "filename)")}))
        return false;
    // The notes of master files moving, which the catalog's next opening
    // settles.
    return movesinflight::initialize(dbIndex);
}

int MasterFileTable::getFileExist(MasterFileTableItem& item)
{
    if (!usable(item))
        return 0;
    const quint64 catalog = item.path.id.catalog();
    BSqlQuery query(catalog, false);
    query.prepare(QStringLiteral(
        "SELECT id, uuid, remove FROM MasterFile WHERE filename = ? AND pathId = ? ORDER BY +remove ASC LIMIT 1"));
    query.addBindValue(sqlText(item.filename));
    query.addBindValue(sqlId(item.path.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return 0;
    }
    if (!query.next())
        return 0;
    item.id = DbID(catalog, query.value(0).toULongLong());
    item.uuid = query.value(1).toString();
    return query.value(2).toInt() == 0 ? 1 : 2;
}

int MasterFileTable::rowState(DbID id)
{
    if (!id.isComplete())
        return 0;
    BSqlQuery query(id.catalog(), false);
    if (!selectRow(query, QStringLiteral("SELECT ifnull(remove, 0) FROM MasterFile WHERE id = ? LIMIT 1"), id.row()))
        return 0;
    return query.value(0).toInt() == 0 ? 1 : 2;
}

QStringList MasterFileTable::liveFileNames(DbID folder)
{
    QStringList names;
    if (!folder.isComplete())
        return names;
    BSqlQuery query(folder.catalog(), false);
    query.prepare(QStringLiteral("SELECT filename FROM MasterFile WHERE pathId = ? AND remove = 0"));
    query.addBindValue(sqlId(folder.row()));
    if (!query.exec()) {
        reportFailure(query);
        return names;
    }
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

bool MasterFileTable::addItem(MasterFileTableItem& item, unsigned long long dbIndex)
{
    if (!usable(item))
        return false;
    BSqlQuery query(item.path.id.catalog(), true);
    TransactionLevel level(query, false);
    const DbID id = CatalogTables::instance().idTable().addID(IDTable::MasterType, dbIndex, 0);
    if (!id.isComplete())
        return false;
    query.prepare(QStringLiteral(
        "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) VALUES (?, ?, ?, ?, ?, 0, ?)"));
    if (!query.execDirect({qint64(id.row()), sqlString(item.filename), qint64(item.path.id.row()),
                           sqlString(item.fileDate), sqlString(item.xmpDate), sqlString(item.uuid)})) {
        reportFailure(query);
        return false;
    }
    if (!level.commit())
        return false;
    item.id = id;
    return true;
}

MasterFileTableItem MasterFileTable::getItemInFolder(DbID id)
{
    if (!id.isComplete())
        return MasterFileTableItem();
    MasterFileTableItem item;
    BSqlQuery query(id.catalog(), false);
    if (!selectRow(query,
                   QStringLiteral("SELECT filename, pathId, fileDate, xmpDate, uuid FROM MasterFile WHERE id = ? "
                                  "AND remove = 0 LIMIT 1"),
                   id.row()))
        return MasterFileTableItem();
    item.id = id;
    item.filename = query.value(0).toString();
    item.path.id = DbID(id.catalog(), query.value(1).toULongLong());
    item.fileDate = query.value(2).toString();
    item.xmpDate = query.value(3).toString();
    item.uuid = query.value(4).toString();
    return item;
}

MasterFileTableItem MasterFileTable::getItem(DbID id)
{
    MasterFileTableItem item = getItemInFolder(id);
    if (!item.id.isComplete() || !CatalogTables::instance().pathTable().getItem(item.path))
        return MasterFileTableItem();
    return item;
}

bool MasterFileTable::updateItem(MasterFileTableItem& item)
{
    if (!usable(item))
        return false;
    BSqlQuery query(item.path.id.catalog(), true);
    query.prepare(QStringLiteral(
        "UPDATE MasterFile SET filename = ?, pathId = ?, fileDate = ?, xmpDate = ?, uuid = ?, remove = 0 WHERE id = ?"));
    // Bound straight: a move or its undo writes a row per master.
    const QString filename = sqlString(item.filename);
    const QString fileDate = sqlString(item.fileDate);
    const QString xmpDate = sqlString(item.xmpDate);
    const QString uuid = sqlString(item.uuid);
    if (!query.execDirect({filename, qint64(item.path.id.row()), fileDate, xmpDate, uuid, qint64(item.id.row())})) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool MasterFileTable::setRemoveItem(MasterFileTableItem& item, int remove)
{
    if (!usable(item))
        return false;
    BSqlQuery query(item.path.id.catalog(), true);
    query.prepare(QStringLiteral("UPDATE MasterFile SET remove = ? WHERE id = ?"));
    query.addBindValue(remove);
    query.addBindValue(sqlId(item.id.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

QDateTime MasterFileTable::readFileDate(BString path)
{
    const QFileInfo info(path.toQString());
    return info.exists() ? info.lastModified().toUTC() : QDateTime();
}

QDateTime MasterFileTable::readXmpDate(BString path)
{
    const QString text = path.toQString();
    QDateTime result;
    auto look = [&result](const QString& name) {
        const QFileInfo info(name);
        if (info.exists())
            result = info.lastModified().toUTC();
    };
    look(text + QStringLiteral(".xmp"));
    look(text + QStringLiteral(".XMP"));
    if (result.isNull()) {
        // Only the file name's extension is cut: a dotted folder name is no
        // extension.
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        const int slash = text.lastIndexOf(QLatin1Char('/'));
        const QString base = dot > slash ? text.left(dot) : text;
        look(base + QStringLiteral(".xmp"));
        look(base + QStringLiteral(".XMP"));
    }
    return result;
}

bool MasterFileTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
