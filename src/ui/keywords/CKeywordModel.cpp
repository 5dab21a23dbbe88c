#include "ui/keywords/CKeywordModel.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/keywords/CKeywordsController.h"
#include "ui/keywords/IKeywordView.h"
#include "ui/keywords/ShortcutClaim.h"

#include <QDebug>
#include <QKeySequence>
#include <QMimeData>

const char* const CKeywordModel::kMimeType = "application/tarvel-keyword-list";

namespace {

constexpr int kKeywordColumns = 4;

QObject* makeDroppedKeyword()
{
    return CKeyword::createKeyword();
}

} // namespace

CKeywordModel::CKeywordModel(CKeywordsController* controller, QObject* parent)
    : QAbstractItemModel(parent), m_controller(controller)
{
}

CKeyword* CKeywordModel::keywordOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<CKeyword*>(index.internalPointer());
}

QModelIndex CKeywordModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CKeyword* owner = parent.isValid() ? keywordOf(parent) : m_controller->getRoot();
    CKeyword* child = owner ? owner->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CKeywordModel::parent(const QModelIndex& index) const
{
    const CKeyword* keyword = keywordOf(index);
    CKeyword* parent = keyword ? keyword->parent() : nullptr;
    if (!parent || !parent->parent())
        return QModelIndex();
    return createIndex(parent->row(), 0, parent);
}

int CKeywordModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const CKeyword* owner = parent.isValid() ? keywordOf(parent) : m_controller->getRoot();
    return owner ? owner->childCount() : 0;
}

int CKeywordModel::columnCount(const QModelIndex&) const
{
    return kKeywordColumns;
}

bool CKeywordModel::hasChildren(const QModelIndex& parent) const
{
    const CKeyword* owner = parent.isValid() ? keywordOf(parent) : m_controller->getRoot();
    return owner && owner->childCount() > 0;
}

QVariant CKeywordModel::data(const QModelIndex& index, int role) const
{
    CKeyword* keyword = keywordOf(index);
    if (!keyword)
        return QVariant();
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole;
    switch (index.column()) {
    case 0:
        return text ? QVariant(keyword->name()) : QVariant();
    case 1:
        return text ? QVariant::fromValue(keyword->hotkey()) : QVariant();
    case 2:
        return role == Qt::CheckStateRole ? QVariant(keyword->isPrivate() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case 3:
        if (!text)
            return QVariant();
        return keyword->sets().isEmpty() ? QVariant(QString()) : QVariant(int(keyword->sets().size()));
    default:
        return QVariant();
    }
}

bool CKeywordModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    CKeyword* keyword = keywordOf(index);
    if (!keyword)
        return false;
    if (role == Qt::CheckStateRole) {
        if (index.column() != 2)
            return false;
        const bool isPrivate = value.toBool();
        if (isPrivate == keyword->isPrivate())
            return false;
        m_controller->setKeywordPrivate(keyword->path(), isPrivate);
        emit dataChanged(index, index);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    switch (index.column()) {
    case 0:
        m_controller->setKeywordName(keyword, value.toString());
        emit dataChanged(index, index);
        return true;
    case 1:
        if (!assignShortcut(keyword, value))
            return false;
        emit dataChanged(index, index);
        return true;
    default:
        return false;
    }
}

bool CKeywordModel::assignShortcut(CKeyword* keyword, const QVariant& value)
{
    const QKeySequence sequence = value.canConvert<QKeySequence>() && value.userType() == qMetaTypeId<QKeySequence>()
                                      ? value.value<QKeySequence>()
                                      : QKeySequence::fromString(value.toString(), QKeySequence::PortableText);
    // The keyword's own key is no conflict and no change.
    if (sequence == keyword->hotkey())
        return false;
    IKeywordView* view = m_controller->view();
    if (!keywordShortcuts::claim(sequence, view ? view->viewWidget() : nullptr))
        return false;
    m_controller->setKeywordHotkey(keyword->path(), sequence);
    return true;
}

QVariant CKeywordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Keywords");
    case 1:
        return tr("Shortcut");
    case 2:
        return tr("Private");
    case 3:
        return tr("Sets");
    default:
        return QVariant();
    }
}

QStringList CKeywordModel::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType), QStringLiteral("text/plain")};
}

QMimeData* CKeywordModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QObject*> keywords;
    for (const QModelIndex& index : indexes) {
        CKeyword* keyword = keywordOf(index);
        if (keyword && !keywords.contains(keyword))
            keywords.append(keyword);
    }
    if (keywords.isEmpty())
        return nullptr;
    CXMLVurivodiDiziru scribe;
    if (!scribe.exportXML(keywords)) {
        qDebug() << "CKeywordModel::mimeData - Error writing the dragged keywords";
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), scribe.toByteArray(1));
    const QByteArray text = scribe.toByteArray(2);
    const int zero = text.indexOf('\0');
    data->setText(QString::fromUtf8(zero < 0 ? text : text.left(zero)));
    return data;
}

bool CKeywordModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent)
{
    if (!data || !(action & (Qt::CopyAction | Qt::MoveAction)))
        return false;
    QByteArray bytes;
    if (data->hasFormat(QString::fromLatin1(kMimeType)))
        bytes = data->data(QString::fromLatin1(kMimeType));
    else if (data->hasText())
        bytes = data->text().toUtf8();
    else
        return false;
    CXMLVurivodiDiziru scribe;
    if (!scribe.fromByteArray(bytes))
        return false;
    QList<QObject*> keywords;
    if (!scribe.importXML(keywords, &makeDroppedKeyword) || keywords.isEmpty()) {
        qDeleteAll(keywords);
        return false;
    }
    CKeyword* target = parent.isValid() ? keywordOf(parent) : m_controller->getRoot();
    if (!target) {
        qDeleteAll(keywords);
        return false;
    }
    qDebug().nospace() << "CKeywordModel::dropMimeData: row = " << row << ", col = " << column
                       << "parent = " << target->name() << ", action = " << int(action);
    // The command takes the keywords, whether or not it is pushed.
    if (action & Qt::CopyAction)
        return m_controller->addKeywords(keywords, target, row);
    return m_controller->moveKeywords(keywords, target, row);
}

Qt::DropActions CKeywordModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool CKeywordModel::removeRows(int row, int count, const QModelIndex& parent)
{
    const CKeyword* owner = parent.isValid() ? keywordOf(parent) : m_controller->getRoot();
    qDebug().nospace() << "CKeywordModel::removeRows: row = " << row << ", count = " << count
                       << "parent = " << (owner ? owner->name() : QString());
    return true;
}

Qt::ItemFlags CKeywordModel::flags(const QModelIndex& index) const
{
    if (!keywordOf(index))
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    switch (index.column()) {
    case 0:
    case 1:
        flags |= Qt::ItemIsEditable;
        break;
    case 2:
        flags |= Qt::ItemIsUserCheckable;
        break;
    default:
        break;
    }
    return flags;
}

QModelIndex CKeywordModel::createModelIndex(CKeyword* keyword) const
{
    if (!keyword || !keyword->parent())
        return QModelIndex();
    return createIndex(keyword->row(), 0, keyword);
}

void CKeywordModel::beginInsert(CKeyword* parent, int first, int last)
{
    beginInsertRows(createModelIndex(parent), first, last);
}

void CKeywordModel::endInsert()
{
    endInsertRows();
}

void CKeywordModel::beginRemove(CKeyword* keyword)
{
    const int row = keyword ? keyword->row() : -1;
    beginRemoveRows(createModelIndex(keyword ? keyword->parent() : nullptr), row, row);
}

void CKeywordModel::endRemove()
{
    endRemoveRows();
}

void CKeywordModel::dataChanged(CKeyword* first, CKeyword* last)
{
    if (!first || !last) {
        beginResetModel();
        endResetModel();
        return;
    }
    const QModelIndex from = createModelIndex(first);
    const QModelIndex to = createModelIndex(last);
    if (!from.isValid() || !to.isValid())
        return;
    for (int column = 0; column < kKeywordColumns; ++column)
        emit QAbstractItemModel::dataChanged(from.sibling(from.row(), column), to.sibling(to.row(), column));
}

void CKeywordModel::dataWillChange(CKeyword*, CKeyword*)
{
    emit layoutAboutToBeChanged();
}
