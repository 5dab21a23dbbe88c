#include "BrowserCatalog.h"

#include "catalog/AssetDB.h"
#include "catalog/BSqlQuery.h"
#include "catalog/BSqlTransaction.h"
#include "catalog/BrowseTable.h"
#include "catalog/CatalogTables.h"
#include "catalog/ContainerInfoTable.h"
#include "catalog/ContainerItem.h"
#include "catalog/ContainerTable.h"
#include "catalog/DbManager.h"
#include "catalog/IDTable.h"
#include "catalog/MetaDataTable.h"
#include "catalog/VersionTable.h"
#include "core/base/BUuid.h"
#include "core/base/ContainerChildItem.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

namespace browsertest {

namespace {

bool addContainerEntry(const DbID& holder, ContainerChildItem& child)
{
    ContainerItem container;
    container.id = holder;
    QList<ContainerChildItem> entries{child};
    if (!CatalogTables::instance().containerTable().addItem(container, entries, true))
        return false;
    child = entries.first();
    return true;
}

} // namespace

bool BrowserCatalog::create(const QString& path)
{
    CatalogTables::install();
    folderPath = path;
    QDir().mkpath(path);
    DbManager* manager = DbManager::instance();
    index = manager->registerCatalog("test", "test", BUuid::createUuid(), BString(path), false);
    if (!AssetDB::initializeDb(index, manager->spec(index)))
        return false;
    manager->mount(index);
    ContainerInfoTable& infos = CatalogTables::instance().containerInfoTable();
    ContainerItem rootItem;
    if (!infos.addItem(rootItem, IDTable::ContainerType, index))
        return false;
    root = rootItem.id;
    ContainerItem folderItem;
    folderItem.parentID = root;
    if (!infos.addItem(folderItem, IDTable::ContainerType, index))
        return false;
    folder = folderItem.id;
    ContainerChildItem child;
    child.childID = folder;
    child.type = 4;
    return addContainerEntry(root, child);
}

DbID BrowserCatalog::exifNode(const QString& field)
{
    MetaDataTable& meta = CatalogTables::instance().metaDataTable();
    const QString exifPath = QStringLiteral("Root of All Meta;EXIF");
    const QString path = exifPath + QLatin1Char(';') + field;
    DbID id = meta.getIDForPath(BString(path), index);
    if (id.isComplete())
        return id;
    MetaTableItem rootNode;
    meta.getMetaRoot(rootNode, index);
    DbID exif = meta.getIDForPath(BString(exifPath), index);
    if (!exif.isComplete()) {
        MetaTableItem node;
        node.path = BString(exifPath);
        node.parent = rootNode.id;
        meta.addItem(node, index);
        exif = node.id;
    }
    MetaTableItem node;
    node.path = BString(path);
    node.parent = exif;
    meta.addItem(node, index);
    return node.id;
}

bool BrowserCatalog::addBrowseRow(const QString& field, const DbID& version, const QVariant& value)
{
    MetaTableItem node;
    node.id = exifNode(field);
    node.path = BString(QStringLiteral("Root of All Meta;EXIF;") + field);
    BrowseTableItem item;
    item.childID = version;
    item.value = BString(value.toString());
    return CatalogTables::instance().browseTable().addChildItem(node, item, index, false);
}

GeneratedEntry BrowserCatalog::addVersion(const VersionFields& fields, DbID holder)
{
    const QList<GeneratedEntry> added = addVersions({fields}, holder);
    return added.isEmpty() ? GeneratedEntry() : added.first();
}

QList<GeneratedEntry> BrowserCatalog::addVersions(const QList<VersionFields>& list, DbID holder)
{
    if (!holder.isComplete())
        holder = folder;
    QList<GeneratedEntry> out;
    if (list.size() > 1) {
        // Make the nodes before the transaction: their cache is per catalog.
        exifNode(QStringLiteral("ISO"));
        exifNode(QStringLiteral("Focal Length"));
    }
    BSqlTransaction transaction(index, true);
    transaction.transaction();
    VersionTable& versions = CatalogTables::instance().versionTable();
    for (const VersionFields& fields : list) {
        VersionTableItem item;
        item.name = BString(fields.name);
        item.sortdate = BString(fields.sortdate);
        item.rating = fields.rating;
        item.label = fields.label;
        item.tag = fields.tag;
        if (!versions.addItem(item, index)) {
            qDebug() << "BrowserCatalog: version not added";
            return {};
        }
        ContainerChildItem child;
        child.childID = item.id;
        child.type = 2;
        child.userOrder = fields.userOrder;
        if (!addContainerEntry(holder, child))
            return {};
        if (fields.iso.isValid())
            addBrowseRow(QStringLiteral("ISO"), item.id, fields.iso);
        if (fields.focal.isValid())
            addBrowseRow(QStringLiteral("Focal Length"), item.id, fields.focal);
        out.append({child.hid, item.id, holder});
    }
    if (!transaction.commit())
        return {};
    return out;
}

DbID BrowserCatalog::addStack(bool open, quint32 userOrder, HID* entry)
{
    ContainerItem stack;
    stack.parentID = folder;
    stack.open = open;
    if (!CatalogTables::instance().containerInfoTable().addItem(stack, IDTable::ContainerType, index))
        return DbID();
    ContainerChildItem child;
    child.childID = stack.id;
    child.type = 4;
    child.isStack = true;
    child.userOrder = userOrder;
    if (!addContainerEntry(folder, child))
        return DbID();
    if (entry)
        *entry = child.hid;
    return stack.id;
}

VersionFields variedFields(int i, quint32 seed)
{
    // A small multiplicative hash: varied but the same for every run.
    const quint32 h = (quint32(i) * 2654435761u) ^ (seed * 40503u + 0x9e3779b9u);
    VersionFields fields;
    static const char* const prefixes[] = {"IMG_", "DSC", "img-", "Portrait ", "_MG_", "P"};
    fields.name = QString::fromLatin1(prefixes[h % 6]) + QString::number((h >> 3) % 100000);
    const QDateTime base(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC);
    fields.sortdate = base.addSecs(qint64(h % 157680000u)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    fields.rating = int((h >> 5) % 6);
    fields.label = int((h >> 9) % 6);
    fields.tag = int((h >> 13) % 3);
    fields.userOrder = quint32(i);
    static const int isos[] = {100, 200, 400, 800, 1600, 3200, 6400};
    if ((h >> 17) % 10 != 0)
        fields.iso = isos[(h >> 19) % 7];
    static const char* const focals[] = {"24.0 mm", "35.0 mm", "50.0 mm", "85.0 mm", "105.0 mm", "200.0 mm"};
    if ((h >> 23) % 10 != 0)
        fields.focal = QString::fromLatin1(focals[(h >> 25) % 6]);
    return fields;
}

} // namespace browsertest
