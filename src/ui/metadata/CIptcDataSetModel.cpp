#include "ui/metadata/CIptcDataSetModel.h"

#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/metadata/CIptcDataSetController.h"

#include <QDebug>
#include <QMimeData>

const char* const CIptcDataSetModel::kFieldMimeType = "application/tarvel-iptcdata-list";
const char* const CIptcDataSetModel::kSetMimeType = "application/tarvel-iptcdataset-list";

QMimeData* iptcDataMime(const QList<QObject*>& objects, const char* format, const char* operation)
{
    CXMLVurivodiDiziru scribe;
    if (!scribe.exportXML(objects)) {
        qDebug().noquote() << operation << "- Error writing the dragged rows";
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(format), scribe.toByteArray(1));
    // The plain text ends at the document's first zero byte.
    const QByteArray text = scribe.toByteArray(2);
    const int zero = text.indexOf('\0');
    data->setText(QString::fromUtf8(zero < 0 ? text : text.left(zero)));
    return data;
}

CIptcDataSetModel::CIptcDataSetModel(CIptcDataSetController* controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
}

QObject* CIptcDataSetModel::objectOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<QObject*>(index.internalPointer());
}

CIptcDataSet* CIptcDataSetModel::setOf(const QModelIndex& index) const
{
    return qobject_cast<CIptcDataSet*>(objectOf(index));
}

CIptcData* CIptcDataSetModel::entryOf(const QModelIndex& index) const
{
    return qobject_cast<CIptcData*>(objectOf(index));
}

QModelIndex CIptcDataSetModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid()) {
        CIptcDataSet* set = m_controller->getSet(row);
        return set ? createIndex(row, column, static_cast<QObject*>(set)) : QModelIndex();
    }
    CIptcDataSet* set = setOf(parent);
    CIptcData* entry = set ? set->entry(row) : nullptr;
    return entry ? createIndex(row, column, static_cast<QObject*>(entry)) : QModelIndex();
}

QModelIndex CIptcDataSetModel::parent(const QModelIndex& index) const
{
    const CIptcData* entry = entryOf(index);
    CIptcDataSet* set = entry ? entry->iptcDataSet() : nullptr;
    const int row = set ? m_controller->row(set) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<QObject*>(set));
}

int CIptcDataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_controller->setCount();
    const CIptcDataSet* set = setOf(parent);
    return set ? set->entryCount() : 0;
}

int CIptcDataSetModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CIptcDataSetModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (const CIptcDataSet* set = setOf(index))
        return set->name();
    if (const CIptcData* entry = entryOf(index))
        return entry->label();
    return QVariant();
}

bool CIptcDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CIptcDataSet* set = setOf(index);
    if (role != Qt::EditRole || index.column() != 0 || !set)
        return false;
    m_controller->setName(set, value.toString());
    return true;
}

QVariant CIptcDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section != 0)
        return QVariant();
    return tr("Metadata Sets");
}

QStringList CIptcDataSetModel::mimeTypes() const
{
    return {QString::fromLatin1(kFieldMimeType), QString::fromLatin1(kSetMimeType)};
}

QMimeData* CIptcDataSetModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QObject*> sets;
    QList<QObject*> entries;
    for (const QModelIndex& index : indexes) {
        if (CIptcDataSet* set = setOf(index)) {
            if (!sets.contains(set))
                sets.append(set);
        } else if (CIptcData* entry = entryOf(index)) {
            if (!entries.contains(entry))
                entries.append(entry);
        }
    }
    if (!sets.isEmpty() && !entries.isEmpty())
        return nullptr;
    if (!entries.isEmpty())
        return iptcDataMime(entries, kFieldMimeType, "CIptcDataSetModel::mimeData");
    if (!sets.isEmpty())
        return iptcDataMime(sets, kSetMimeType, "CIptcDataSetModel::mimeData");
    return nullptr;
}

bool CIptcDataSetModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    Q_UNUSED(column)
    if (!data || !(action & (Qt::CopyAction | Qt::MoveAction)))
        return false;
    CXMLVurivodiDiziru scribe;
    QList<QObject*> objects;
    if (data->hasFormat(QString::fromLatin1(kFieldMimeType))) {
        CIptcDataSet* set = setOf(parent);
        if (!scribe.fromByteArray(data->data(QString::fromLatin1(kFieldMimeType))) || !set)
            return false;
        if (!scribe.importXML(objects, &CIptcData::createIptcData) || objects.isEmpty()) {
            qDeleteAll(objects);
            return false;
        }
        // An entry stands for one field: a dropped node's own children
        // (a payload may nest them) are no part of it.
        for (QObject* object : qAsConst(objects)) {
            auto* field = qobject_cast<CIptcData*>(object);
            if (!field)
                continue;
            const QList<CIptcData*> below = field->children();
            for (CIptcData* child : below)
                field->removeChild(child);
        }
        if (action & Qt::CopyAction)
            return m_controller->addIptcData(objects, set, row);
        return m_controller->moveIptcData(objects, set, row);
    }
    if (!data->hasFormat(QString::fromLatin1(kSetMimeType)) || parent.isValid())
        return false;
    if (!scribe.fromByteArray(data->data(QString::fromLatin1(kSetMimeType))))
        return false;
    if (!scribe.importXML(objects, &CIptcDataSet::createIptcDataSet) || objects.isEmpty()) {
        qDeleteAll(objects);
        return false;
    }
    if (action & Qt::CopyAction)
        return m_controller->addSets(objects, row);
    return m_controller->moveSets(objects, row);
}

Qt::DropActions CIptcDataSetModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags CIptcDataSetModel::flags(const QModelIndex& index) const
{
    if (setOf(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
               Qt::ItemIsEnabled;
    if (entryOf(index))
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    return Qt::ItemIsDropEnabled;
}

// ---- notifications ----

QModelIndex CIptcDataSetModel::createModelIndex(CIptcDataSet* set, CIptcData* entry) const
{
    if (entry) {
        CIptcDataSet* owner = set ? set : entry->iptcDataSet();
        const int row = owner ? owner->indexOf(entry) : -1;
        return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<QObject*>(entry));
    }
    const int row = set ? m_controller->row(set) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<QObject*>(set));
}

void CIptcDataSetModel::beginInsert(CIptcDataSet* set, int first, int last)
{
    beginInsertRows(createModelIndex(set, nullptr), first, last);
}

void CIptcDataSetModel::endInsert()
{
    endInsertRows();
}

void CIptcDataSetModel::beginRemove(CIptcDataSet* set)
{
    const int row = m_controller->row(set);
    beginRemoveRows(QModelIndex(), row, row);
}

void CIptcDataSetModel::beginRemove(CIptcData* entry)
{
    CIptcDataSet* set = entry ? entry->iptcDataSet() : nullptr;
    const int row = set ? set->indexOf(entry) : -1;
    beginRemoveRows(createModelIndex(set, nullptr), row, row);
}

void CIptcDataSetModel::endRemove()
{
    endRemoveRows();
}

void CIptcDataSetModel::dataChanged(CIptcDataSet* first, CIptcDataSet* last)
{
    const QModelIndex from = createModelIndex(first, nullptr);
    const QModelIndex to = last ? createModelIndex(last, nullptr) : from;
    if (from.isValid() && to.isValid())
        emit QAbstractItemModel::dataChanged(from, to);
}

void CIptcDataSetModel::dataChanged(CIptcData* entry)
{
    const QModelIndex at = createModelIndex(nullptr, entry);
    if (at.isValid())
        emit QAbstractItemModel::dataChanged(at, at);
}
