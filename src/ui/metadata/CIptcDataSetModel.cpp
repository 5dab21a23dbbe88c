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
    : SetTreeModel(controller, parent), m_controller(controller)
{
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
    splitRows(indexes, sets, entries);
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
