#include "catalog/tables/ExifTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"

ExifTable::ExifTable() : AssetDB("Exif") {}

bool ExifTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Exif ( \t\t\tid INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "\t\t\tremove INTEGER , \t\t\texif BLOB NOT NULL )"))
        || !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS EXIF_Remove_Idx  on EXIF(remove)"))) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool ExifTable::isExifValid(DbID ref)
{
    if (!ref.isComplete())
        return false;
    BSqlQuery query(ref.catalog(), false);
    return selectRow(query, QStringLiteral("SELECT 1 FROM Exif WHERE id = ? AND remove = 0 LIMIT 1"), ref.row());
}

XQString ExifTable::getExif(DbID ref)
{
    XQString text;
    getExif(ref, text);
    return text;
}

bool ExifTable::getExif(DbID ref, XQString& text)
{
    // The selection itself skips removed rows: a separate validity check
    // first would only read the row twice.
    text = XQString();
    if (!ref.isComplete())
        return false;
    BSqlQuery query(ref.catalog(), false);
    if (!selectRowDirect(query, QStringLiteral("SELECT exif FROM Exif WHERE id = ? AND remove = 0 LIMIT 1"),
                         ref.row()))
        return false;
    text = XQString(query.value(0).toString());
    return true;
}

DbID ExifTable::addExif(XQString text, unsigned long long dbIndex)
{
    if (text.isEmpty())
        return DbID();
    BSqlQuery query(dbIndex, true);
    TransactionLevel level(query, true);
    query.prepare(QStringLiteral("INSERT INTO Exif (remove, exif) VALUES (0, ?)"));
    query.addBindValue(QString(text));
    const bool ok = query.exec();
    if (!ok)
        reportFailure(query);
    const quint64 row = ok ? query.lastInsertId().toULongLong() : 0;
    level.commit();
    return DbID(dbIndex, row);
}

bool ExifTable::removeExif(DbID ref)
{
    if (!ref.isComplete() || !isExifValid(ref))
        return false;
    BSqlQuery query(ref.catalog(), true);
    query.prepare(QStringLiteral("DELETE FROM Exif WHERE id = ?"));
    query.addBindValue(sqlId(ref.row()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return true;
}

bool ExifTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
