#include "ui/keywords/CKeywordSetModel.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/keywords/CKeywordModel.h"
#include "ui/keywords/CKeywordSetsController.h"
#include "ui/keywords/ShortcutClaim.h"

#include <QDebug>
#include <QKeySequence>
#include <QMimeData>
#include <QPalette>
#include <QWidget>

const char* const CKeywordSetModel::kSetMimeType = "application/tarvel-kwset-list";

namespace {

QObject* makeDroppedSetKeyword()
{
    return CKeyword::createKeyword();
}

QMimeData* keywordSetMime(const QList<QObject*>& objects, const char* format)
{
    CXMLVurivodiDiziru scribe;
    if (!scribe.exportXML(objects)) {
        qDebug() << "CKeywordSetModel::mimeData - Error writing the dragged rows";
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(format), scribe.toByteArray(1));
    data->setText(QString::fromLatin1(scribe.toByteArray(2)));
    return data;
}

} // namespace

CKeywordSetModel::CKeywordSetModel(CKeywordSetsController* controller, QObject* parent)
    : SetTreeModel(controller, parent), m_controller(controller)
{
}

QVariant CKeywordSetModel::data(const QModelIndex& index, int role) const
{
    if (const CKeywordSet* set = setOf(index)) {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        return index.column() == 0 ? QVariant(set->name()) : QVariant::fromValue(set->hotkey());
    }
    const CKeyword* entry = entryOf(index);
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == 0 ? QVariant(entry->name()) : QVariant::fromValue(entry->hotkey());
    case Qt::ToolTipRole: {
        if (index.column() != 0)
            return QVariant();
        const QString path = entry->internalPath();
        return path.startsWith(QLatin1Char(';')) ? path.mid(1) : path;
    }
    case Qt::ForegroundRole: {
        if (index.column() != 1)
            return QVariant();
        IKeywordSetView* view = m_controller->managerView();
        const QPalette palette = view && view->viewWidget() ? view->viewWidget()->palette() : QPalette();
        return palette.brush(QPalette::Disabled, QPalette::Text).color();
    }
    default:
        return QVariant();
    }
}

bool CKeywordSetModel::claimShortcut(const QKeySequence& key) const
{
    IKeywordSetView* view = m_controller->managerView();
    return keywordShortcuts::claim(key, view ? view->viewWidget() : nullptr);
}

bool CKeywordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    CKeywordSet* set = setOf(index);
    if (!set)
        return entryOf(index) != nullptr;
    if (index.column() == 0) {
        m_controller->setName(set, value.toString());
        return true;
    }
    const QKeySequence key = value.userType() == qMetaTypeId<QKeySequence>()
                                 ? value.value<QKeySequence>()
                                 : QKeySequence::fromString(value.toString(), QKeySequence::PortableText);
    if (key != set->hotkey() && claimShortcut(key))
        m_controller->setHotkey(set, key);
    return true;
}

QVariant CKeywordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Sets/Keywords");
    case 1:
        return tr("Shortcut");
    default:
        return QVariant();
    }
}

QStringList CKeywordSetModel::mimeTypes() const
{
    return {QString::fromLatin1(CKeywordModel::kMimeType), QString::fromLatin1(kSetMimeType)};
}

QMimeData* CKeywordSetModel::mimeData(const QModelIndexList& indexes) const
{
    for (const QModelIndex& index : indexes)
        qDebug() << "CKeywordSetModel::mimeData: row =" << index.row();
    QList<QObject*> sets;
    QList<QObject*> entries;
    splitRows(indexes, sets, entries);
    if (!sets.isEmpty() && !entries.isEmpty())
        return nullptr;
    if (!entries.isEmpty())
        return keywordSetMime(entries, CKeywordModel::kMimeType);
    if (!sets.isEmpty())
        return keywordSetMime(sets, kSetMimeType);
    return nullptr;
}

bool CKeywordSetModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent)
{
    if (!data || !(action & (Qt::CopyAction | Qt::MoveAction)))
        return false;
    CXMLVurivodiDiziru scribe;
    QList<QObject*> objects;
    if (data->hasFormat(QString::fromLatin1(CKeywordModel::kMimeType))) {
        CKeywordSet* set = setOf(parent);
        if (!scribe.fromByteArray(data->data(QString::fromLatin1(CKeywordModel::kMimeType))) || !set)
            return false;
        if (!scribe.importXML(objects, &makeDroppedSetKeyword) || objects.isEmpty()) {
            qDeleteAll(objects);
            return false;
        }
        qDebug().nospace().noquote() << "CKeywordSetModel::dropMimeData: row = " << row << ", col = " << column << ", set = \""
                           << set->name() << "\", action = " << int(action);
        // The entries stand for tree keywords: a dropped keyword's path is
        // the one it stands for.
        for (QObject* object : qAsConst(objects)) {
            auto* keyword = static_cast<CKeyword*>(object);
            const QList<CKeyword*> below = keyword->children();
            for (CKeyword* child : below)
                keyword->removeChild(child);
        }
        if (action & Qt::CopyAction)
            return m_controller->addKeywords(objects, set, row);
        return m_controller->moveKeywords(objects, set, row);
    }
    if (!data->hasFormat(QString::fromLatin1(kSetMimeType)) || parent.isValid())
        return false;
    const QByteArray bytes = data->data(QString::fromLatin1(kSetMimeType));
    if (!scribe.fromByteArray(bytes))
        return false;
    if (!scribe.importXML(objects, &CKeywordSet::createKeywordSet) || objects.isEmpty()) {
        qDeleteAll(objects);
        return false;
    }
    qDebug().nospace() << "CKeywordSetModel::dropMimeData: row = " << row << ", col = " << column
                       << ", action = " << int(action);
    if (action & Qt::CopyAction)
        return m_controller->addSets(objects, row);
    return m_controller->moveSets(objects, row);
}
