#include "BrowserCatalog.h"

#include "catalog/tables/AssetDB.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/engine/CatalogVfs.h"
#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "catalog/joined/VersionTable.h"
#include "core/base/BUuid.h"
#include "core/base/ContainerChildItem.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QStringList>

#include <sqlite3.h>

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

namespace {

// The sort keys by their place in the browser's list: an expression over
// the entry's Container row C or Version row V, or an EXIF field's name.
struct ReferenceKey
{
    const char* expression;
    const char* exif;
};
const ReferenceKey kReferenceKeys[] = {
    {"V.name", nullptr},        {"V.sortdate", nullptr},
    {"V.rating", nullptr},      {"V.label", nullptr},
    {"V.tag", nullptr},         {"C.userOrder", nullptr},
    {nullptr, "Focal Length"},  {nullptr, "Shutter Speed"},
    {nullptr, "F-Number"},      {nullptr, "ISO"},
    {nullptr, "Flash"},         {nullptr, "Metering Mode"},
    {nullptr, "Whitebalance Mode"},
};

// One condition group: the column equal to one of the set bits' values;
// empty when none or all are set.
QString referenceGroup(const char* column, quint32 bits, int count)
{
    QStringList values;
    for (int k = 0; k < count; ++k) {
        if (bits & (1u << k))
            values << QString::number(k);
    }
    if (values.isEmpty() || values.size() == count)
        return QString();
    return QStringLiteral("%1 in (%2)").arg(QLatin1String(column), values.join(QLatin1Char(',')));
}

} // namespace

ReferenceOrder::ReferenceOrder(const BrowserCatalog& catalog) : m_folder(catalog.folder.row())
{
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr)
        != SQLITE_OK) {
        qDebug() << "ReferenceOrder: no database";
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, 1000);
    const QString base = CatalogVfs::uri(catalog.folderPath + QStringLiteral("/base"), false);
    const QString meta = CatalogVfs::uri(catalog.folderPath + QStringLiteral("/meta"), false);
    if (!run(QStringLiteral("attach database '%1&mode=ro' as c").arg(base))
        || !run(QStringLiteral("attach database '%1&mode=ro' as m").arg(meta))) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

ReferenceOrder::~ReferenceOrder()
{
    sqlite3_close(m_db);
}

bool ReferenceOrder::run(const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    qDebug() << "ReferenceOrder:" << error << sql.left(300);
    sqlite3_free(error);
    return false;
}

QString ReferenceOrder::condition(const ReferenceQuestion& question)
{
    const quint32 word = question.flagWord;
    QStringList groups;
    for (const QString& group : {referenceGroup("rating", word >> 1, 6), referenceGroup("label", word >> 7, 6),
                                 referenceGroup("tag", word >> 13, 3)}) {
        if (!group.isEmpty())
            groups << group;
    }
    if (groups.isEmpty())
        return QStringLiteral("1");
    QString result = QStringLiteral("(") + groups.join(question.matchAny ? QStringLiteral(") or (")
                                                                          : QStringLiteral(") and ("))
        + QStringLiteral(")");
    if (question.showSelected)
        result = QStringLiteral("(") + result + QStringLiteral(" or selected = 1)");
    return result;
}

bool ReferenceOrder::fill(const ReferenceQuestion& question)
{
    // The value of each key and its join, per entry.
    QString values[2], joins;
    const int keys[2] = {question.sort1, question.sort2};
    for (int k = 0; k < 2; ++k) {
        const ReferenceKey& key = kReferenceKeys[keys[k]];
        if (key.expression) {
            values[k] = QLatin1String(key.expression);
            continue;
        }
        const QString alias = QStringLiteral("B%1").arg(k);
        values[k] = QStringLiteral("case when exists (select 1 from m.Metadata where path = 'Root of All "
                                   "Meta;EXIF;%1') then %2.value else '1' end")
                        .arg(QLatin1String(key.exif), alias);
        joins += QStringLiteral(" left join m.Browse %1 on %1.childID = C.childID and +%1.id = (select id from "
                                "m.Metadata where path = 'Root of All Meta;EXIF;%2')")
                     .arg(alias, QLatin1String(key.exif));
    }
    QStringList selected;
    for (const quint64 hid : question.selected)
        selected << QString::number(hid);
    // The columns take values as the browser's work table does: numbers
    // kept as numbers, texts compared without regard to case.
    if (!run(QStringLiteral("drop table if exists r; create temp table r (hid integer, version integer, holder "
                            "integer, inStack integer, s1 integer collate nocase, own1 integer, s2 integer collate "
                            "nocase, own2 integer, userOrder integer, rating integer, label integer, tag integer, "
                            "selected integer)")))
        return false;
    if (!run(QStringLiteral("insert into r select C.hid, C.childID, C.id, D.isStack, %1, %1, %2, %2, C.userOrder, "
                            "V.rating, V.label, V.tag, C.hid in (%3) from c.Container C join c.Version V on V.id = "
                            "C.childID join c.Container D on D.childID = C.id %4 where C.id = %5 or C.id in (select "
                            "childID from c.Container where id = %5 and isStack = 1)")
                 .arg(values[0], values[1], selected.join(QLatin1Char(',')), joins)
                 .arg(m_folder)))
        return false;
    // A stack's members take the values of its first passing member, or
    // the stack entry's custom order where that is the key.
    const QString passing = condition(question);
    QString custom[2];
    for (int k = 0; k < 2; ++k)
        custom[k] = keys[k] == 5 ? QStringLiteral("(select userOrder from c.Container where childID = r.holder)")
                                 : QStringLiteral("top.own%1").arg(k + 1);
    return run(QStringLiteral("update r set s1 = %1, s2 = %2 from (select holder, own1, own2 from (select holder, "
                              "own1, own2, row_number() over (partition by holder order by userOrder, hid) as place "
                              "from r where inStack = 1 and %3) where place = 1) as top where r.inStack = 1 and "
                              "r.holder = top.holder")
                   .arg(custom[0], custom[1], passing));
}

QList<quint64> ReferenceOrder::order(const ReferenceQuestion& question)
{
    QList<quint64> hids;
    if (!m_db || !fill(question))
        return hids;
    const QString sql =
        QStringLiteral("select min(hid) from r where %1 group by version order by s1 %2, s2 %3, holder, userOrder, "
                       "min(hid)")
            .arg(condition(question), question.descending1 ? QStringLiteral("desc") : QStringLiteral("asc"),
                 question.descending2 ? QStringLiteral("desc") : QStringLiteral("asc"));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        qDebug() << "ReferenceOrder::order:" << sqlite3_errmsg(m_db);
        return hids;
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
        hids.append(quint64(sqlite3_column_int64(statement, 0)));
    sqlite3_finalize(statement);
    return hids;
}

int ReferenceOrder::count(const ReferenceQuestion& question)
{
    if (!m_db || !fill(question))
        return -1;
    sqlite3_stmt* statement = nullptr;
    const QString sql = QStringLiteral("select count(distinct version) from r where %1").arg(condition(question));
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        qDebug() << "ReferenceOrder::count:" << sqlite3_errmsg(m_db);
        return -1;
    }
    const int n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return n;
}

} // namespace browsertest
