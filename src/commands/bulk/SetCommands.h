// The undoable edits shared by the keyword sets and the metadata sets:
// adding a new set or dropped sets, dropping entries into a set, moving
// sets, removing sets and entries, and renaming a set. None keeps a pointer
// to a live set or entry: sets are named, entries are named by their set
// and stored path, and what must come back is kept as private copies of
// which each insertion inserts fresh ones.
//
// Each family names its own classes over these templates with a traits
// type that gives:
//   Set, Entry, List (the set list the commands call);
//   entryCount(set), entryAt(set, i), indexOf(set, entry), ownerOf(entry),
//   pathOf(entry): a set's entries and an entry's set and stored path;
//   addEntries(list, objects, set, row), removeEntryAt(list, setName,
//   position, path): the list's insertion and removal of entries;
//   text(kind, many): the undo texts and the new set's base name.
#pragma once

#include "commands/undo/BCommand.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace setcommands {

enum class Text { NewSetName, AddSet, AddEntries, MoveSets, RemoveSets, RenameSet };

template <class Traits>
class AddSetCmd : public BCommand
{
public:
    using Set = typename Traits::Set;
    using List = typename Traits::List;

    // One new set named "New Set" or the first free "New Set N", appended;
    // each redo opens its name editor.
    explicit AddSetCmd(List* list) : m_list(list), m_beginEdit(true)
    {
        setText(Traits::text(Text::AddSet, false));
        m_prototypes.append(new Set(sequentialName(Traits::text(Text::NewSetName, false))));
    }
    // The sets among `sets` (owned from here on) at the row, in list order
    // also at -1 (after the last set). Each is renamed to a name no set of
    // the list and no earlier set of the drop bears. Invalid when the list
    // is empty or holds anything but sets.
    AddSetCmd(List* list, const QList<QObject*>& sets, int row) : m_list(list), m_row(row)
    {
        setText(Traits::text(Text::AddSet, sets.size() >= 2));
        QStringList taken;
        for (QObject* object : sets) {
            auto* set = qobject_cast<Set*>(object);
            if (!set) {
                m_valid = false;
                delete object;
                continue;
            }
            set->setName(sequentialName(set->name(), taken));
            taken.append(set->name());
            m_prototypes.append(set);
        }
        if (m_prototypes.isEmpty())
            m_valid = false;
    }
    ~AddSetCmd() override { qDeleteAll(m_prototypes); }

    bool redo() override
    {
        Set* first = nullptr;
        for (int i = 0; i < m_prototypes.size(); ++i) {
            auto* copy = new Set(m_prototypes.at(i));
            if (!first)
                first = copy;
            m_list->doAddSet(copy, m_row < 0 ? -1 : m_row + i);
        }
        if (m_beginEdit && first)
            m_list->beginEdit(first);
        return true;
    }
    bool undo() override
    {
        for (const Set* prototype : qAsConst(m_prototypes)) {
            Set* found = m_list->findSet(prototype->name());
            if (!found)
                return false;
            m_list->doRemoveSet(found);
        }
        return true;
    }
    virtual bool isValid() const { return m_valid; }

    // The name itself when free, else "name 2", "name 3", ...: the first
    // that neither the list nor `taken` holds.
    QString sequentialName(const QString& name, const QStringList& taken = QStringList()) const
    {
        const auto used = [this, &taken](const QString& candidate) {
            return m_list->containsSet(candidate) || taken.contains(candidate);
        };
        if (!used(name))
            return name;
        for (int number = 2;; ++number) {
            const QString candidate = name + QLatin1Char(' ') + QString::number(number);
            if (!used(candidate))
                return candidate;
        }
    }

private:
    List* m_list;
    QList<Set*> m_prototypes;
    int m_row = -1;
    bool m_beginEdit = false;
    bool m_valid = true;
};

template <class Traits>
class AddEntriesCmd : public BCommand
{
public:
    using Set = typename Traits::Set;
    using Entry = typename Traits::Entry;
    using List = typename Traits::List;

    // The entries among `entries` (owned from here on) into the set at the
    // row (-1 after its last entry). Invalid when the list is empty or
    // holds anything but entries.
    AddEntriesCmd(List* list, Set* set, const QList<QObject*>& entries, int row)
        : m_list(list), m_setName(set ? set->name() : QString()), m_row(row)
    {
        setText(Traits::text(Text::AddEntries, entries.size() >= 2));
        for (QObject* object : entries) {
            auto* entry = qobject_cast<Entry*>(object);
            if (!entry) {
                m_valid = false;
                delete object;
                continue;
            }
            m_prototypes.append(entry);
        }
        if (!set || m_prototypes.isEmpty())
            m_valid = false;
    }
    ~AddEntriesCmd() override { qDeleteAll(m_prototypes); }

    bool redo() override
    {
        Set* set = m_list->findSet(m_setName);
        if (!set)
            return false;
        QList<QObject*> copies;
        for (Entry* prototype : qAsConst(m_prototypes))
            copies.append(new Entry(prototype));
        const int count = Traits::entryCount(set);
        m_insertedAt = m_row < 0 || m_row > count ? count : m_row;
        return Traits::addEntries(m_list, copies, set, m_row);
    }
    bool undo() override
    {
        // Last first, so the positions before stay as the redo left them.
        bool all = true;
        for (int i = m_prototypes.size() - 1; i >= 0; --i) {
            if (!Traits::removeEntryAt(m_list, m_setName, m_insertedAt + i, Traits::pathOf(m_prototypes.at(i))))
                all = false;
        }
        return all;
    }
    virtual bool isValid() const { return m_valid; }

private:
    List* m_list;
    QString m_setName;
    QList<Entry*> m_prototypes;
    int m_row = -1;
    // Where the last redo put the first entry.
    int m_insertedAt = -1;
    bool m_valid = true;
};

template <class Traits>
class MoveSetsCmd : public BCommand
{
public:
    using Set = typename Traits::Set;
    using List = typename Traits::List;

    // Moves the live sets named like the sets among `sets` (only read) to
    // the row; undo restores the whole order seen at construction.
    MoveSetsCmd(List* list, const QList<QObject*>& sets, int row) : m_list(list), m_row(row)
    {
        for (const QObject* object : sets) {
            if (const auto* set = qobject_cast<const Set*>(object))
                m_names.append(set->name());
        }
        for (int i = 0; i < list->setCount(); ++i)
            m_order.append(list->getSet(i)->name());
        setText(Traits::text(Text::MoveSets, m_names.size() >= 2));
    }

    bool redo() override
    {
        QList<Set*> sets;
        for (const QString& name : qAsConst(m_names)) {
            Set* set = m_list->findSet(name);
            if (!set)
                return false;
            sets.append(set);
        }
        return m_list->doMoveSets(sets, m_row);
    }
    bool undo() override
    {
        // Sets of one name are told apart by their place: the i-th set of a
        // name in the old order is the i-th of that name now.
        QList<Set*> order;
        QStringList seen;
        for (const QString& name : qAsConst(m_order)) {
            const int occurrence = seen.count(name);
            seen.append(name);
            Set* found = nullptr;
            int hits = 0;
            for (int i = 0; i < m_list->setCount() && !found; ++i) {
                Set* candidate = m_list->getSet(i);
                if (candidate->name() == name && hits++ == occurrence)
                    found = candidate;
            }
            order.append(found);
        }
        bool result = true;
        for (int i = 0; i < order.size(); ++i) {
            if (!order.at(i) || !m_list->doMoveSet(order.at(i), i))
                result = false;
        }
        return result;
    }

private:
    List* m_list;
    QStringList m_names;
    QStringList m_order;
    int m_row = -1;
};

template <class Traits>
class RemoveSetsCmd : public BCommand
{
public:
    using Set = typename Traits::Set;
    using Entry = typename Traits::Entry;
    using List = typename Traits::List;

    // Removes the sets and the entries; entries of a removed set go with
    // it and are not recorded apart.
    RemoveSetsCmd(List* list, const QList<Set*>& sets, const QList<Entry*>& entries) : m_list(list)
    {
        setText(Traits::text(Text::RemoveSets, true));
        QList<const Set*> seen;
        for (const Set* set : sets) {
            if (!set || seen.contains(set))
                continue;
            seen.append(set);
            m_sets.append(qMakePair(new Set(set), list->row(set)));
        }
        std::stable_sort(m_sets.begin(), m_sets.end(),
                         [](const QPair<Set*, int>& a, const QPair<Set*, int>& b) { return a.second < b.second; });
        for (Entry* entry : prune(entries)) {
            Set* owner = Traits::ownerOf(entry);
            m_entries.append({new Entry(entry), owner ? owner->name() : QString(), owner ? Traits::indexOf(owner, entry) : -1});
        }
        std::stable_sort(m_entries.begin(), m_entries.end(), [](const RemovedEntry& a, const RemovedEntry& b) {
            return a.setName != b.setName ? a.setName < b.setName : a.position < b.position;
        });
    }
    ~RemoveSetsCmd() override
    {
        for (const auto& set : qAsConst(m_sets))
            delete set.first;
        for (const RemovedEntry& entry : qAsConst(m_entries))
            delete entry.copy;
    }

    bool redo() override
    {
        for (const auto& set : qAsConst(m_sets)) {
            Set* found = m_list->findSet(set.first->name());
            if (!found)
                return false;
            m_list->doRemoveSet(found);
        }
        // Last first within a set, so the recorded positions still hold.
        for (int i = m_entries.size() - 1; i >= 0; --i) {
            const RemovedEntry& entry = m_entries.at(i);
            if (!Traits::removeEntryAt(m_list, entry.setName, entry.position, Traits::pathOf(entry.copy)))
                return false;
        }
        return true;
    }
    bool undo() override
    {
        for (const auto& set : qAsConst(m_sets))
            m_list->doAddSet(new Set(set.first), set.second);
        for (const RemovedEntry& entry : qAsConst(m_entries)) {
            Set* set = m_list->findSet(entry.setName);
            if (!set)
                return false;
            if (!Traits::addEntries(m_list, {new Entry(entry.copy)}, set, entry.position))
                return false;
        }
        return true;
    }

protected:
    // The entries of the list whose own set is not being removed; an entry
    // of another set with the same path is removed on its own.
    QList<Entry*> prune(const QList<Entry*>& entries) const
    {
        QList<Entry*> kept;
        for (Entry* entry : entries) {
            if (!entry || kept.contains(entry))
                continue;
            const int ownRow = m_list->row(Traits::ownerOf(entry));
            const bool goesWithSet =
                ownRow >= 0 && std::any_of(m_sets.cbegin(), m_sets.cend(),
                                           [ownRow](const QPair<Set*, int>& set) { return set.second == ownRow; });
            if (!goesWithSet)
                kept.append(entry);
        }
        return kept;
    }

private:
    struct RemovedEntry
    {
        Entry* copy;
        QString setName;
        int position;
    };

    List* m_list;
    // Ascending by row, so each comes back at its row.
    QList<QPair<Set*, int>> m_sets;
    // Ascending by position within each set, for the same reason.
    QList<RemovedEntry> m_entries;
};

template <class Traits>
class RenameSetCmd : public BCommand
{
public:
    using Set = typename Traits::Set;
    using List = typename Traits::List;

    RenameSetCmd(List* list, Set* set, QString newName)
        : m_list(list), m_oldName(set ? set->name() : QString()), m_newName(std::move(newName))
    {
        setText(Traits::text(Text::RenameSet, false));
    }

    bool redo() override
    {
        Set* set = m_list->findSet(m_oldName);
        if (!set)
            return false;
        m_list->setItemName(set, m_newName);
        return true;
    }
    bool undo() override
    {
        Set* set = m_list->findSet(m_newName);
        if (!set)
            return false;
        m_list->setItemName(set, m_oldName);
        return true;
    }

private:
    List* m_list;
    QString m_oldName;
    QString m_newName;
};

} // namespace setcommands
