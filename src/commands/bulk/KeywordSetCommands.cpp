#include "commands/bulk/KeywordSetCommands.h"

#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"

#include <QCoreApplication>
#include <QObject>
#include <QPair>

#include <algorithm>
#include <utility>

namespace {

QString keywordSetText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// ---- CKWSetAddCmd ----

CKWSetAddCmd::CKWSetAddCmd(IKeywordSetList* list) : m_list(list), m_beginEdit(true)
{
    setText(keywordSetText("add keyword set"));
    m_prototypes.append(new CKeywordSet(sequentialName(keywordSetText("New Set"))));
}

CKWSetAddCmd::CKWSetAddCmd(IKeywordSetList* list, const QList<QObject*>& sets, int row) : m_list(list), m_row(row)
{
    setText(keywordSetText(sets.size() < 2 ? "add keyword set" : "add keyword sets"));
    QStringList taken;
    for (QObject* object : sets) {
        auto* set = qobject_cast<CKeywordSet*>(object);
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

CKWSetAddCmd::~CKWSetAddCmd()
{
    qDeleteAll(m_prototypes);
}

QString CKWSetAddCmd::sequentialName(const QString& name, const QStringList& taken) const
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

bool CKWSetAddCmd::redo()
{
    CKeywordSet* first = nullptr;
    for (int i = 0; i < m_prototypes.size(); ++i) {
        auto* copy = new CKeywordSet(m_prototypes.at(i));
        if (!first)
            first = copy;
        m_list->doAddSet(copy, m_row < 0 ? -1 : m_row + i);
    }
    if (m_beginEdit && first)
        m_list->beginEdit(first);
    return true;
}

bool CKWSetAddCmd::undo()
{
    for (const CKeywordSet* prototype : qAsConst(m_prototypes)) {
        CKeywordSet* found = m_list->findSet(prototype->name());
        if (!found)
            return false;
        m_list->doRemoveSet(found);
    }
    return true;
}

// ---- CKWSetAddKeywordCmd ----

CKWSetAddKeywordCmd::CKWSetAddKeywordCmd(IKeywordSetList* list, CKeywordSet* set, const QList<QObject*>& keywords,
                                         int row)
    : m_list(list), m_setName(set ? set->name() : QString()), m_row(row)
{
    setText(keywordSetText(keywords.size() < 2 ? "add keyword to set" : "add keywords to set"));
    for (QObject* object : keywords) {
        auto* keyword = qobject_cast<CKeyword*>(object);
        if (!keyword) {
            m_valid = false;
            delete object;
            continue;
        }
        m_prototypes.append(keyword);
    }
    if (!set || m_prototypes.isEmpty())
        m_valid = false;
}

CKWSetAddKeywordCmd::~CKWSetAddKeywordCmd()
{
    qDeleteAll(m_prototypes);
}

bool CKWSetAddKeywordCmd::redo()
{
    CKeywordSet* set = m_list->findSet(m_setName);
    if (!set)
        return false;
    QList<QObject*> copies;
    for (CKeyword* prototype : qAsConst(m_prototypes))
        copies.append(new CKeyword(prototype));
    m_insertedAt = m_row < 0 || m_row > set->keywordCount() ? set->keywordCount() : m_row;
    return m_list->doAddKeywords(copies, set, m_row);
}

bool CKWSetAddKeywordCmd::undo()
{
    // Last first, so the positions before stay as the redo left them.
    bool all = true;
    for (int i = m_prototypes.size() - 1; i >= 0; --i) {
        if (!m_list->doRemoveKeywordAt(m_setName, m_insertedAt + i, m_prototypes.at(i)->internalPath()))
            all = false;
    }
    return all;
}

// ---- CKWSetMoveCmd ----

CKWSetMoveCmd::CKWSetMoveCmd(IKeywordSetList* list, const QList<QObject*>& sets, int row) : m_list(list), m_row(row)
{
    for (const QObject* object : sets) {
        if (const auto* set = qobject_cast<const CKeywordSet*>(object))
            m_names.append(set->name());
    }
    for (int i = 0; i < list->setCount(); ++i)
        m_order.append(list->getSet(i)->name());
    setText(keywordSetText(m_names.size() < 2 ? "move keyword set" : "move keyword sets"));
}

bool CKWSetMoveCmd::redo()
{
    QList<CKeywordSet*> sets;
    for (const QString& name : qAsConst(m_names)) {
        CKeywordSet* set = m_list->findSet(name);
        if (!set)
            return false;
        sets.append(set);
    }
    return m_list->doMoveSets(sets, m_row);
}

bool CKWSetMoveCmd::undo()
{
    // Sets of one name are told apart by their place: the i-th set of a
    // name in the old order is the i-th of that name now.
    bool result = true;
    QList<CKeywordSet*> order;
    QStringList seen;
    for (const QString& name : qAsConst(m_order)) {
        const int occurrence = seen.count(name);
        seen.append(name);
        CKeywordSet* found = nullptr;
        int hits = 0;
        for (int i = 0; i < m_list->setCount() && !found; ++i) {
            CKeywordSet* candidate = m_list->getSet(i);
            if (candidate->name() == name && hits++ == occurrence)
                found = candidate;
        }
        order.append(found);
    }
    for (int i = 0; i < order.size(); ++i) {
        if (!order.at(i) || !m_list->doMoveSet(order.at(i), i))
            result = false;
    }
    return result;
}

// ---- CKWSetRemoveCmd ----

CKWSetRemoveCmd::CKWSetRemoveCmd(IKeywordSetList* list, const QList<CKeywordSet*>& sets,
                                 const QList<CKeyword*>& keywords)
    : m_list(list)
{
    setText(QStringLiteral("remove keyword sets"));
    QList<const CKeywordSet*> seen;
    for (const CKeywordSet* set : sets) {
        if (!set || seen.contains(set))
            continue;
        seen.append(set);
        m_sets.append(qMakePair(new CKeywordSet(set), list->row(set)));
    }
    std::stable_sort(m_sets.begin(), m_sets.end(),
                     [](const QPair<CKeywordSet*, int>& a, const QPair<CKeywordSet*, int>& b) { return a.second < b.second; });
    for (CKeyword* keyword : pruneKeywords(keywords)) {
        CKeywordSet* owner = keyword->keywordSet();
        m_keywords.append({new CKeyword(keyword), owner ? owner->name() : QString(), owner ? owner->indexOf(keyword) : -1});
    }
    std::stable_sort(m_keywords.begin(), m_keywords.end(), [](const RemovedEntry& a, const RemovedEntry& b) {
        return a.setName != b.setName ? a.setName < b.setName : a.position < b.position;
    });
}

CKWSetRemoveCmd::~CKWSetRemoveCmd()
{
    for (const auto& set : qAsConst(m_sets))
        delete set.first;
    for (const RemovedEntry& entry : qAsConst(m_keywords))
        delete entry.copy;
}

QList<CKeyword*> CKWSetRemoveCmd::pruneKeywords(const QList<CKeyword*>& keywords) const
{
    // An entry goes with its own set when that set is removed; an entry of
    // another set with the same path is removed on its own.
    QList<CKeyword*> kept;
    for (CKeyword* keyword : keywords) {
        if (!keyword || kept.contains(keyword))
            continue;
        const int ownRow = m_list->row(keyword->keywordSet());
        const bool goesWithSet = ownRow >= 0 && std::any_of(m_sets.cbegin(), m_sets.cend(), [ownRow](const QPair<CKeywordSet*, int>& set) {
                                     return set.second == ownRow;
                                 });
        if (!goesWithSet)
            kept.append(keyword);
    }
    return kept;
}

bool CKWSetRemoveCmd::redo()
{
    for (const auto& set : qAsConst(m_sets)) {
        CKeywordSet* found = m_list->findSet(set.first->name());
        if (!found)
            return false;
        m_list->doRemoveSet(found);
    }
    // Last first within a set, so the recorded positions still hold.
    for (int i = m_keywords.size() - 1; i >= 0; --i) {
        const RemovedEntry& entry = m_keywords.at(i);
        if (!m_list->doRemoveKeywordAt(entry.setName, entry.position, entry.copy->internalPath()))
            return false;
    }
    return true;
}

bool CKWSetRemoveCmd::undo()
{
    for (const auto& set : qAsConst(m_sets))
        m_list->doAddSet(new CKeywordSet(set.first), set.second);
    for (const RemovedEntry& entry : qAsConst(m_keywords)) {
        CKeywordSet* set = m_list->findSet(entry.setName);
        if (!set)
            return false;
        if (!m_list->doAddKeywords({new CKeyword(entry.copy)}, set, entry.position))
            return false;
    }
    return true;
}

// ---- CKWSetNameCmd ----

CKWSetNameCmd::CKWSetNameCmd(IKeywordSetList* list, CKeywordSet* set, QString newName)
    : m_list(list), m_oldName(set ? set->name() : QString()), m_newName(std::move(newName))
{
    setText(keywordSetText("rename set"));
}

bool CKWSetNameCmd::redo()
{
    CKeywordSet* set = m_list->findSet(m_oldName);
    if (!set)
        return false;
    m_list->setItemName(set, m_newName);
    return true;
}

bool CKWSetNameCmd::undo()
{
    CKeywordSet* set = m_list->findSet(m_newName);
    if (!set)
        return false;
    m_list->setItemName(set, m_oldName);
    return true;
}

// ---- CKWSetHotkeyCmd ----

CKWSetHotkeyCmd::CKWSetHotkeyCmd(IKeywordSetList* list, CKeywordSet* set, QKeySequence newKey)
    : m_list(list), m_name(set ? set->name() : QString()), m_oldKey(set ? set->hotkey() : QKeySequence()),
      m_newKey(std::move(newKey))
{
    setText(keywordSetText("Set shortcut"));
}

bool CKWSetHotkeyCmd::redo()
{
    CKeywordSet* set = m_list->findSet(m_name);
    if (!set)
        return false;
    m_list->setItemHotkey(set, m_newKey);
    return true;
}

bool CKWSetHotkeyCmd::undo()
{
    CKeywordSet* set = m_list->findSet(m_name);
    if (!set)
        return false;
    m_list->setItemHotkey(set, m_oldKey);
    return true;
}
