#include "catalog/joined/MasterTable.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MasterFileTable.h"
#include "core/base/BUuid.h"

#include <QDebug>
#include <QSqlError>

MasterTable::MasterTable() : AssetDB("Master") {}

bool MasterTable::initialize(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Master ( \t\t\tid INTEGER PRIMARY KEY, \t\t\texifID INTEGER, \t\t\tthumbID "
            "INTEGER, \t\t\tiptcID INTEGER, \t\t\tpreviewID INTEGER, \t\t\tfileWidth\tINTEGER, "
            "\t\t\tfileHeight\tINTEGER, \t\t\tcamera TEXT, \t\t\tmasterVersionHID INTEGER, \t\t\treference INT, "
            "\t\t\tdirty INTEGER, \t\t\tdate TEXT, \t\t\tremove INTEGER, \t\t\tundecodable INTEGER)"))) {
        reportFailure(query);
        return false;
    }
    if (!query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS MASTERTABLE_Remove_Idx  on Master(remove)"))) {
        reportFailure(query);
        return false;
    }
    return addUndecodableColumn(dbIndex);
}

bool MasterTable::addUndecodableColumn(unsigned long long dbIndex)
{
    BSqlQuery query(dbIndex, true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM pragma_table_info('Master') WHERE name = 'undecodable'"))
        || !query.next()) {
        reportFailure(query);
        return false;
    }
    bool lacks = query.value(0).toLongLong() == 0;
    if (lacks && query.exec(QStringLiteral("ALTER TABLE Master ADD COLUMN undecodable INTEGER"))) {
        lacks = false;
    } else if (lacks) {
        // Refusing the catalog for a flag it never had would lose the user
        // every other thing it holds.
        qDebug().noquote() << "MasterTable::addUndecodableColumn() - catalog" << dbIndex
                           << "cannot be written (" + query.lastError().text()
                                  + "); it is used without recording undecodable images";
    }
    std::lock_guard<std::mutex> locker(m_flagLock);
    if (lacks)
        m_withoutFlag.insert(dbIndex);
    else
        m_withoutFlag.remove(dbIndex);
    return true;
}

bool MasterTable::recordsUndecodable(unsigned long long dbIndex) const
{
    std::lock_guard<std::mutex> locker(m_flagLock);
    return !m_withoutFlag.contains(dbIndex);
}

MasterTableItem MasterTable::getItem(DbID id)
{
    MasterTableItem item;
    if (!id.isComplete())
        return item;
    const quint64 catalog = id.catalog();
    BSqlQuery query(catalog, false);
    if (!selectRow(query,
                   QStringLiteral("SELECT exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
                                  "masterVersionHID, dirty, date, reference, %1 FROM Master WHERE id = ? AND "
                                  "remove = 0 LIMIT 1")
                       .arg(recordsUndecodable(catalog) ? QStringLiteral("undecodable") : QStringLiteral("0")),
                   id.row()))
        return item;
    item.exifID = DbID(catalog, query.value(0).toULongLong());
    item.thumbID = DbID(catalog, query.value(1).toULongLong());
    item.iptcID = DbID(catalog, query.value(2).toULongLong());
    item.previewID = DbID(catalog, query.value(3).toULongLong());
    item.fileWidth = query.value(4).toUInt();
    item.fileHeight = query.value(5).toUInt();
    item.camera = query.value(6).toString();
    item.masterVersionHID = HID(catalog, query.value(7).toULongLong());
    item.dirty = query.value(8).toLongLong() != 0;
    item.date = query.value(9).toString();
    item.reference = query.value(10).toLongLong() != 0;
    item.undecodable = query.value(11).toLongLong() != 0;
    item.id = id;
    return item;
}

bool MasterTable::writeRow(const MasterTableItem& item, const QString& statement, bool withFlag)
{
    if (!item.id.isComplete())
        return false;
    BSqlQuery query(item.id.catalog(), true);
    query.prepare(statement);
    const QString camera = sqlString(item.camera);
    const QString date = sqlString(item.date);
    const qint64 row = qint64(item.id.row());
    const bool done =
        withFlag ? query.execDirect({qint64(item.exifID.row()), qint64(item.thumbID.row()), qint64(item.iptcID.row()),
                                     qint64(item.previewID.row()), qint64(item.fileWidth), qint64(item.fileHeight),
                                     camera, qint64(item.masterVersionHID.handle()), item.reference ? 1 : 0,
                                     item.dirty ? 1 : 0, date, item.undecodable ? 1 : 0, row})
                 : query.execDirect({qint64(item.exifID.row()), qint64(item.thumbID.row()), qint64(item.iptcID.row()),
                                     qint64(item.previewID.row()), qint64(item.fileWidth), qint64(item.fileHeight),
                                     camera, qint64(item.masterVersionHID.handle()), item.reference ? 1 : 0,
                                     item.dirty ? 1 : 0, date, row});
    if (!done) {
        reportFailure(query);
        return false;
    }
    return true;
}

// The statements as texts made once: a text made per row would be hashed
// and compared whole to find its prepared statement, where one made once is
// found by its address.
bool MasterTable::addItem(MasterTableItem& item)
{
    static const QString withFlagText = QStringLiteral(
        "INSERT INTO Master (exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, masterVersionHID, "
        "reference, dirty, date, undecodable, id, remove) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    static const QString withoutFlagText = QStringLiteral(
        "INSERT INTO Master (exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, masterVersionHID, "
        "reference, dirty, date, id, remove) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    const bool withFlag = recordsUndecodable(item.id.catalog());
    return writeRow(item, withFlag ? withFlagText : withoutFlagText, withFlag);
}

bool MasterTable::updateItem(MasterTableItem& item)
{
    static const QString withFlagText = QStringLiteral(
        "UPDATE Master SET exifID = ?, thumbID = ?, iptcID = ?, previewID = ?, fileWidth = ?, fileHeight = ?, "
        "camera = ?, masterVersionHID = ?, reference = ?, dirty = ?, date = ?, undecodable = ? WHERE id = ?");
    static const QString withoutFlagText = QStringLiteral(
        "UPDATE Master SET exifID = ?, thumbID = ?, iptcID = ?, previewID = ?, fileWidth = ?, fileHeight = ?, "
        "camera = ?, masterVersionHID = ?, reference = ?, dirty = ?, date = ? WHERE id = ?");
    const bool withFlag = recordsUndecodable(item.id.catalog());
    return writeRow(item, withFlag ? withFlagText : withoutFlagText, withFlag);
}

bool MasterTable::isIDValid(DbID id)
{
    if (!id.isComplete())
        return false;
    BSqlQuery query(id.catalog(), false);
    return selectRow(query, QStringLiteral("SELECT id FROM Master WHERE id = ? AND remove = 0 LIMIT 1"), id.row());
}

bool MasterTable::isMasterHID(DbID db, HID hid)
{
    if (!hid.isComplete())
        return false;
    BSqlQuery query(db.catalog(), false);
    query.prepare(QStringLiteral("SELECT id FROM Master WHERE masterVersionHID = ? LIMIT 1"));
    query.addBindValue(sqlId(hid.handle()));
    if (!query.exec()) {
        reportFailure(query);
        return false;
    }
    return query.next();
}

MasterTableItem MasterTable::existing(const DbID& id)
{
    // A live master file whose master row is missing or removed is not
    // repaired here.
    return isIDValid(id) ? getItem(id) : MasterTableItem();
}

MasterTableItem MasterTable::getItemOrAdd(const BString& fileName, const BString& folderPath, const BString& uuid,
                                          DbID pathID, HID masterVersionHID)
{
    if (!pathID.isComplete() || fileName.isEmpty())
        return MasterTableItem();
    MasterFileTable& files = CatalogTables::instance().masterFileTable();
    const quint64 catalog = pathID.catalog();

    // Most calls find an existing master: no write role for those.
    MasterFileTableItem file(fileName, pathID, folderPath);
    if (files.getFileExist(file) == 1)
        return existing(file.id);

    MasterFileTableItem fresh(fileName, pathID, folderPath);
    fresh.uuid = uuid.isEmpty() ? BString(BUuid::createUuid().toString()) : uuid;
    const BString fullPath = DbManager::instance()->expandFilesystemPath(
        catalog, folderPath.toQString() + QLatin1Char('/') + fresh.filename.toQString());
    fresh.setFileDate(MasterFileTable::readFileDate(fullPath));
    fresh.setXmpDate(MasterFileTable::readXmpDate(fullPath));

    // Look-up and both inserts in one exclusive transaction.
    BSqlQuery hold(catalog, true);
    TransactionLevel level(hold, true);
    MasterFileTableItem again(fileName, pathID, folderPath);
    if (files.getFileExist(again) == 1) {
        MasterTableItem result = existing(again.id);
        level.commit();
        return result;
    }
    if (!files.addItem(fresh, catalog)) {
        level.rollback();
        return MasterTableItem();
    }
    MasterTableItem result;
    result.id = fresh.id;
    result.masterVersionHID = masterVersionHID;
    if (!addItem(result) || !level.commit()) {
        // An inner rollback already ended the transaction; commit said so.
        return MasterTableItem();
    }
    result.isNew = true;
    return result;
}

bool MasterTable::upgrade(unsigned int, unsigned long long, BSqlQuery&)
{
    return true;
}
