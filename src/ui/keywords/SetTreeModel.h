// The item-model parts shared by the keyword sets and the metadata sets: a
// two-level tree of sets at the top and their entries below, each index
// pointing at its set or entry, and the notifications the set controller
// calls around each change. What the rows show, how they are edited and
// what drags carry is the family's.
//
// Each family's traits type extends its command traits (Set, Entry, List,
// entryCount, indexOf, ownerOf) with columns (how many the rows have) and
// entryAt(set, i).
#pragma once

#include <QAbstractItemModel>
#include <QObject>

template <class Traits>
class SetTreeModel : public QAbstractItemModel
{
public:
    using Set = typename Traits::Set;
    using Entry = typename Traits::Entry;
    using List = typename Traits::List;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (!hasIndex(row, column, parent))
            return QModelIndex();
        if (!parent.isValid()) {
            Set* set = m_list->getSet(row);
            return set ? createIndex(row, column, static_cast<QObject*>(set)) : QModelIndex();
        }
        Set* set = setOf(parent);
        Entry* entry = set ? Traits::entryAt(set, row) : nullptr;
        return entry ? createIndex(row, column, static_cast<QObject*>(entry)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& index) const override
    {
        const Entry* entry = entryOf(index);
        Set* set = entry ? Traits::ownerOf(entry) : nullptr;
        const int row = set ? m_list->row(set) : -1;
        return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<QObject*>(set));
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.column() > 0)
            return 0;
        if (!parent.isValid())
            return m_list->setCount();
        const Set* set = setOf(parent);
        return set ? Traits::entryCount(set) : 0;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        Q_UNUSED(parent)
        return Traits::columns;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (setOf(index))
            return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
                   Qt::ItemIsEnabled;
        if (entryOf(index))
            return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
        return Qt::ItemIsDropEnabled;
    }

    Set* setOf(const QModelIndex& index) const { return qobject_cast<Set*>(objectOf(index)); }
    Entry* entryOf(const QModelIndex& index) const { return qobject_cast<Entry*>(objectOf(index)); }

    // ---- notifications from the controller ----
    // The entry's index with an entry, else the set's; column 0.
    QModelIndex createModelIndex(Set* set, Entry* entry) const
    {
        if (entry) {
            Set* owner = set ? set : Traits::ownerOf(entry);
            const int row = owner ? Traits::indexOf(owner, entry) : -1;
            return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<QObject*>(entry));
        }
        const int row = set ? m_list->row(set) : -1;
        return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<QObject*>(set));
    }
    // Rows under the set, or at the top level without one.
    void beginInsert(Set* set, int first, int last) { beginInsertRows(createModelIndex(set, nullptr), first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(Set* set)
    {
        const int row = m_list->row(set);
        beginRemoveRows(QModelIndex(), row, row);
    }
    void beginRemove(Entry* entry)
    {
        Set* set = entry ? Traits::ownerOf(entry) : nullptr;
        const int row = set ? Traits::indexOf(set, entry) : -1;
        beginRemoveRows(createModelIndex(set, nullptr), row, row);
    }
    void endRemove() { endRemoveRows(); }
    // The sets' rows from first to last (first alone without a last).
    void dataChanged(Set* first, Set* last)
    {
        const QModelIndex from = createModelIndex(first, nullptr);
        if (!from.isValid())
            return;
        const QModelIndex to = last ? createModelIndex(last, nullptr) : from;
        if (!to.isValid())
            return;
        for (int column = 0; column < Traits::columns; ++column)
            emit QAbstractItemModel::dataChanged(from.sibling(from.row(), column), to.sibling(to.row(), column));
    }
    void dataChanged(Entry* entry)
    {
        const QModelIndex at = createModelIndex(nullptr, entry);
        if (!at.isValid())
            return;
        for (int column = 0; column < Traits::columns; ++column)
            emit QAbstractItemModel::dataChanged(at.sibling(at.row(), column), at.sibling(at.row(), column));
    }
    using QAbstractItemModel::dataChanged;

protected:
    SetTreeModel(List* list, QObject* parent) : QAbstractItemModel(parent), m_list(list) {}

    // The rows' sets and entries, each once in the order first met.
    void splitRows(const QModelIndexList& indexes, QList<QObject*>& sets, QList<QObject*>& entries) const
    {
        for (const QModelIndex& index : indexes) {
            if (Set* set = setOf(index)) {
                if (!sets.contains(set))
                    sets.append(set);
            } else if (Entry* entry = entryOf(index)) {
                if (!entries.contains(entry))
                    entries.append(entry);
            }
        }
    }

private:
    QObject* objectOf(const QModelIndex& index) const
    {
        if (!index.isValid() || index.model() != this)
            return nullptr;
        return static_cast<QObject*>(index.internalPointer());
    }

    List* m_list;
};
