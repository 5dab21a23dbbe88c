// The list operations shared by the controllers of the keyword sets and of
// the metadata sets: the sets' file, the edits that become commands, and
// the operations those commands call, each with the item model told
// around the change. What differs between the families (matching entries
// against their tree, counting the sets a node is in, what listeners
// hear) is left to the controller through the hooks below.
//
// Each family's traits type extends its command traits (Set, Entry, List,
// entryCount, ownerOf, pathOf) with:
//   Model, View, modelOf(view): the one item model, reached through the
//   manager view;
//   owner, fileName, createSet: the name failures are logged under, the
//   file beside the keyword files and the scribe's set factory;
//   entryAt(set, i), findEntry(set, path), insertEntries(set, objects, at),
//   removeEntry(set, entry): a set's entries;
//   AddSetCmd, AddEntriesCmd, MoveSetsCmd, RemoveSetsCmd, RenameSetCmd:
//   the family's commands.
#pragma once

#include "commands/selection/Commander.h"
#include "core/scribe/ScribedSetsFile.h"
#include "core/state/Globals.h"

#include <QDebug>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <algorithm>

template <class Traits>
class SetListController : public Traits::List
{
public:
    using Set = typename Traits::Set;
    using Entry = typename Traits::Entry;
    using Model = typename Traits::Model;
    using View = typename Traits::View;

    SetListController() : m_file(QString::fromLatin1(Traits::owner)) {}
    ~SetListController() override { qDeleteAll(m_sets); }

    // userHome + "/locale/" + language code + "/" + the family's file.
    static QString setsFile()
    {
        const QString home = globals ? globals->userHome.toQString() : QString();
        const int language = globals ? globals->language : 0;
        return home + QStringLiteral("/locale/") + Globals::nameForLanguage(language) + QLatin1Char('/') +
               QString::fromLatin1(Traits::fileName);
    }

    virtual void setView(View* view) { m_view = view; }
    virtual View* managerView() const { return m_view; }

    int row(const Set* set) const override { return m_sets.indexOf(const_cast<Set*>(set)); }
    Set* getSet(int index) const override { return m_sets.value(index, nullptr); }
    int setCount() const override { return m_sets.size(); }
    Set* findSet(QString name) override
    {
        for (Set* set : qAsConst(m_sets)) {
            if (set->name() == name)
                return set;
        }
        return nullptr;
    }
    bool containsSet(QString name) override { return findSet(name) != nullptr; }
    const QList<Set*>& sets() const { return m_sets; }

    // Whether the set file existed but could not be read at the last load.
    bool setsFileUnreadable() const { return m_file.unreadable(); }

    virtual bool loadSets()
    {
        qDeleteAll(m_sets);
        m_sets.clear();
        QList<QObject*> read;
        if (!m_file.load(setsFile(), read, &Traits::createSet)) {
            setsChanged();
            return false;
        }
        for (QObject* object : read) {
            auto* set = qobject_cast<Set*>(object);
            if (!set) {
                delete object;
                continue;
            }
            // Sets are found by name: a repeated name read from an older
            // file is numbered, as a dropped set's is.
            const QString unique = uniqueName(set->name(), nullptr);
            if (unique != set->name()) {
                qDebug().noquote() << QStringLiteral("%1::loadSets - the repeated set name").arg(QLatin1String(Traits::owner))
                                   << set->name() << "becomes" << unique;
                set->setName(unique);
            }
            m_sets.append(set);
        }
        m_file.remember(setObjects());
        setsChanged();
        return true;
    }

    // Edits that become commands; false when the command was refused.
    virtual bool addSets(const QList<QObject*>& sets, int row)
    {
        return pushValid(new typename Traits::AddSetCmd(this, sets, row));
    }
    virtual bool moveSets(const QList<QObject*>& sets, int row)
    {
        Commander::instance()->push(new typename Traits::MoveSetsCmd(this, sets, row));
        qDeleteAll(sets);
        return true;
    }
    virtual void setName(Set* set, QString name)
    {
        if (!set || set->name() == name)
            return;
        // The commands find sets by name: a name another set has is numbered.
        const QString unique = uniqueName(name, set);
        if (unique != set->name())
            Commander::instance()->push(new typename Traits::RenameSetCmd(this, set, unique));
    }
    void beginEdit(Set* set) override
    {
        Model* setModel = model();
        if (!setModel || !set)
            return;
        const QModelIndex index = setModel->createModelIndex(set, nullptr);
        if (index.isValid())
            m_view->editSet(index);
    }

    // ---- the operations the commands call ----
    void doAddSet(Set* set, int row) override
    {
        if (!set)
            return;
        insertSetRow(set, row);
        synchronizeSet(set);
        setAdded(set);
        recountSets();
        setsChanged();
        setCountWasChanged(m_sets.size());
    }
    bool doRemoveSet(Set* set) override
    {
        if (!set || !m_sets.contains(set))
            return false;
        takeSetRow(set);
        delete set;
        recountSets();
        setsChanged();
        setCountWasChanged(m_sets.size());
        return true;
    }
    bool doMoveSet(Set* set, int row) override
    {
        if (!set || !m_sets.contains(set))
            return false;
        takeSetRow(set);
        insertSetRow(set, row);
        setsChanged();
        return true;
    }
    bool doMoveSets(const QList<Set*>& sets, int row) override
    {
        // Each set goes to the row plus its place in the list; at row 0 and
        // -1 each goes to that row in turn (to the top in reverse order, to
        // the end in list order).
        for (int i = 0; i < sets.size(); ++i) {
            if (!doMoveSet(sets.at(i), row > 0 ? row + i : row))
                return false;
        }
        return true;
    }
    void setItemName(Set* set, QString name) override
    {
        if (!set)
            return;
        const QString oldName = set->name();
        set->setName(name);
        if (Model* setModel = model())
            setModel->dataChanged(set, nullptr);
        setsChanged();
        setRenamed(set, name, oldName);
    }

    virtual void synchronizeSet(Set* set) = 0;

protected:
    Model* model() const { return m_view ? Traits::modelOf(m_view) : nullptr; }

    // The sets as objects of the file, in list order.
    QList<QObject*> setObjects() const
    {
        QList<QObject*> objects;
        for (Set* set : m_sets)
            objects.append(set);
        return objects;
    }
    bool writeSets() { return m_file.save(setsFile(), setObjects()); }

    // The name, or "name 2", "name 3", ...: the first no other set bears.
    QString uniqueName(const QString& name, const Set* except) const
    {
        const auto taken = [this, except](const QString& candidate) {
            return std::any_of(m_sets.cbegin(), m_sets.cend(), [&candidate, except](const Set* set) {
                return set != except && set->name() == candidate;
            });
        };
        if (!taken(name))
            return name;
        for (int number = 2;; ++number) {
            const QString candidate = name + QLatin1Char(' ') + QString::number(number);
            if (!taken(candidate))
                return candidate;
        }
    }

    // Pushes the command when it is valid, else drops it.
    template <class Command>
    static bool pushValid(Command* command)
    {
        if (!command->isValid()) {
            delete command;
            return false;
        }
        Commander::instance()->push(command);
        return true;
    }
    // A new set with its name editor open; only with a manager view.
    void pushNewSet()
    {
        if (m_view)
            pushValid(new typename Traits::AddSetCmd(this));
    }
    // The selected sets and the selected entries of other sets go.
    void pushRemoveSelected()
    {
        Model* setModel = model();
        if (!setModel)
            return;
        QList<Set*> sets;
        QList<Entry*> entries;
        for (const QModelIndex& index : m_view->selectedSetRows()) {
            if (Set* set = setModel->setOf(index))
                sets.append(set);
            else if (Entry* entry = setModel->entryOf(index))
                entries.append(entry);
        }
        if (!sets.isEmpty() || !entries.isEmpty())
            Commander::instance()->push(new typename Traits::RemoveSetsCmd(this, sets, entries));
    }
    bool pushAddEntries(const QList<QObject*>& entries, Set* set, int row)
    {
        return pushValid(new typename Traits::AddEntriesCmd(this, set, entries, row));
    }

    // The entries (owned from here on) into the set at the row (-1 after
    // its last entry).
    bool addEntriesNow(const QList<QObject*>& entries, Set* set, int row)
    {
        if (!set || entries.isEmpty() || !m_sets.contains(set)) {
            qDeleteAll(entries);
            return false;
        }
        const int count = Traits::entryCount(set);
        const int at = row < 0 || row > count ? count : row;
        Model* setModel = model();
        if (setModel)
            setModel->beginInsert(set, at, at + entries.size() - 1);
        Traits::insertEntries(set, entries, at);
        if (setModel)
            setModel->endInsert();
        entriesChanged(set);
        if (setModel)
            setModel->dataChanged(set, nullptr);
        synchronizeSet(set);
        recountSets();
        return true;
    }
    // The entry at the position when it has the path, else the first with
    // the path.
    bool removeEntryNow(const QString& setName, int position, const QString& path)
    {
        Set* set = findSet(setName);
        Entry* entry = set ? Traits::entryAt(set, position) : nullptr;
        if (!entry || Traits::pathOf(entry) != path)
            entry = set ? Traits::findEntry(set, path) : nullptr;
        if (!entry)
            return false;
        Model* setModel = model();
        if (setModel)
            setModel->beginRemove(entry);
        const bool removed = Traits::removeEntry(set, entry);
        if (setModel)
            setModel->endRemove();
        recountSets();
        entriesChanged(set);
        return removed;
    }
    // For each set, its first entry with the stored path.
    QList<Entry*> firstEntriesAt(const QString& path) const
    {
        QList<Entry*> entries;
        for (const Set* set : m_sets) {
            if (Entry* entry = Traits::findEntry(set, path))
                entries.append(entry);
        }
        return entries;
    }

    // ---- what the family adds ----
    // Every tree node's list of the sets that hold it, from the entries.
    virtual void recountSets() = 0;
    // After a set joined the list and was matched against the tree.
    virtual void setAdded(Set* set) { Q_UNUSED(set) }
    // After any change of the list, its sets' names or their order.
    virtual void setsChanged() {}
    // After entries were added to or removed from the set.
    virtual void entriesChanged(Set* set) { Q_UNUSED(set) }
    virtual void setRenamed(Set* set, const QString& name, const QString& oldName) = 0;
    virtual void setCountWasChanged(int count) = 0;

    QList<Set*> m_sets;
    View* m_view = nullptr;
    ScribedSetsFile m_file;

private:
    // The set into the list at the row (a row out of range appends) and
    // out of it, with the model told.
    void insertSetRow(Set* set, int row)
    {
        const int at = row < 0 || row > m_sets.size() ? m_sets.size() : row;
        Model* setModel = model();
        if (setModel)
            setModel->beginInsert(nullptr, at, at);
        m_sets.insert(at, set);
        if (setModel)
            setModel->endInsert();
    }
    void takeSetRow(Set* set)
    {
        Model* setModel = model();
        if (setModel)
            setModel->beginRemove(set);
        m_sets.removeAll(set);
        if (setModel)
            setModel->endRemove();
    }
};
