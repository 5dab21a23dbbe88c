#include "commands/bulk/IptcDataSetCommands.h"

#include "core/scribe/CIptcData.h"
#include "core/scribe/CIptcDataSet.h"

#include <QCoreApplication>
#include <QObject>
#include <QPair>

#include <algorithm>
#include <utility>

namespace {

QString iptcSetText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// ---- CIptcDataSetAddCmd ----

CIptcDataSetAddCmd::CIptcDataSetAddCmd(IIptcDataSetList* list) : m_list(list), m_beginEdit(true)
{
    setText(iptcSetText("add Iptc Data set"));
    m_prototypes.append(new CIptcDataSet(sequentialName(iptcSetText("New Set"))));
}

CIptcDataSetAddCmd::CIptcDataSetAddCmd(IIptcDataSetList* list, const QList<QObject*>& sets, int row)
    : m_list(list), m_row(row)
{
    setText(iptcSetText(sets.size() < 2 ? "add Iptc Data set" : "add Iptc Data sets"));
    QStringList taken;
    for (QObject* object : sets) {
        auto* set = qobject_cast<CIptcDataSet*>(object);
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

CIptcDataSetAddCmd::~CIptcDataSetAddCmd()
{
    qDeleteAll(m_prototypes);
}

QString CIptcDataSetAddCmd::sequentialName(const QString& name, const QStringList& taken) const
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

bool CIptcDataSetAddCmd::redo()
{
    CIptcDataSet* first = nullptr;
    for (int i = 0; i < m_prototypes.size(); ++i) {
        auto* copy = new CIptcDataSet(m_prototypes.at(i));
        if (!first)
            first = copy;
        m_list->doAddSet(copy, m_row < 0 ? -1 : m_row + i);
    }
    if (m_beginEdit && first)
        m_list->beginEdit(first);
    return true;
}

bool CIptcDataSetAddCmd::undo()
{
    for (const CIptcDataSet* prototype : qAsConst(m_prototypes)) {
        CIptcDataSet* found = m_list->findSet(prototype->name());
        if (!found)
            return false;
        m_list->doRemoveSet(found);
    }
    return true;
}

// ---- CIptcDataSetAddIptcDataCmd ----

CIptcDataSetAddIptcDataCmd::CIptcDataSetAddIptcDataCmd(IIptcDataSetList* list, CIptcDataSet* set,
                                                       const QList<QObject*>& fields, int row)
    : m_list(list), m_setName(set ? set->name() : QString()), m_row(row)
{
    setText(iptcSetText("add IptcData to set"));
    for (QObject* object : fields) {
        auto* field = qobject_cast<CIptcData*>(object);
        if (!field) {
            m_valid = false;
            delete object;
            continue;
        }
        m_prototypes.append(field);
    }
    if (!set || m_prototypes.isEmpty())
        m_valid = false;
}

CIptcDataSetAddIptcDataCmd::~CIptcDataSetAddIptcDataCmd()
{
    qDeleteAll(m_prototypes);
}

bool CIptcDataSetAddIptcDataCmd::redo()
{
    CIptcDataSet* set = m_list->findSet(m_setName);
    if (!set)
        return false;
    QList<QObject*> copies;
    for (CIptcData* prototype : qAsConst(m_prototypes))
        copies.append(new CIptcData(prototype));
    m_insertedAt = m_row < 0 || m_row > set->entryCount() ? set->entryCount() : m_row;
    return m_list->doAddIptcData(copies, set, m_row);
}

bool CIptcDataSetAddIptcDataCmd::undo()
{
    // Last first, so the positions before stay as the redo left them.
    bool all = true;
    for (int i = m_prototypes.size() - 1; i >= 0; --i) {
        if (!m_list->doRemoveIptcDataAt(m_setName, m_insertedAt + i, m_prototypes.at(i)->internalPath()))
            all = false;
    }
    return all;
}

// ---- CIptcDataSetMoveCmd ----

CIptcDataSetMoveCmd::CIptcDataSetMoveCmd(IIptcDataSetList* list, const QList<QObject*>& sets, int row)
    : m_list(list), m_row(row)
{
    for (const QObject* object : sets) {
        if (const auto* set = qobject_cast<const CIptcDataSet*>(object))
            m_names.append(set->name());
    }
    for (int i = 0; i < list->setCount(); ++i)
        m_order.append(list->getSet(i)->name());
    setText(iptcSetText(m_names.size() < 2 ? "move IptcData set" : "move IptcData sets"));
}

bool CIptcDataSetMoveCmd::redo()
{
    QList<CIptcDataSet*> sets;
    for (const QString& name : qAsConst(m_names)) {
        CIptcDataSet* set = m_list->findSet(name);
        if (!set)
            return false;
        sets.append(set);
    }
    return m_list->doMoveSets(sets, m_row);
}

bool CIptcDataSetMoveCmd::undo()
{
    // Every set is found before any moves: moving one changes no name.
    QList<CIptcDataSet*> order;
    for (const QString& name : qAsConst(m_order))
        order.append(m_list->findSet(name));
    bool result = true;
    for (int i = 0; i < order.size(); ++i) {
        if (!order.at(i) || !m_list->doMoveSet(order.at(i), i))
            result = false;
    }
    return result;
}

// ---- CIptcDataSetRemoveCmd ----

CIptcDataSetRemoveCmd::CIptcDataSetRemoveCmd(IIptcDataSetList* list, const QList<CIptcDataSet*>& sets,
                                             const QList<CIptcData*>& fields)
    : m_list(list)
{
    setText(QStringLiteral("remove Iptc Data sets"));
    QList<const CIptcDataSet*> seen;
    for (const CIptcDataSet* set : sets) {
        if (!set || seen.contains(set))
            continue;
        seen.append(set);
        m_sets.append(qMakePair(new CIptcDataSet(set), list->row(set)));
    }
    std::stable_sort(m_sets.begin(), m_sets.end(), [](const QPair<CIptcDataSet*, int>& a,
                                                      const QPair<CIptcDataSet*, int>& b) { return a.second < b.second; });
    for (CIptcData* field : pruneIptcData(fields)) {
        CIptcDataSet* owner = field->iptcDataSet();
        m_fields.append({new CIptcData(field), owner ? owner->name() : QString(), owner ? owner->indexOf(field) : -1});
    }
    std::stable_sort(m_fields.begin(), m_fields.end(), [](const RemovedEntry& a, const RemovedEntry& b) {
        return a.setName != b.setName ? a.setName < b.setName : a.position < b.position;
    });
}

CIptcDataSetRemoveCmd::~CIptcDataSetRemoveCmd()
{
    for (const auto& set : qAsConst(m_sets))
        delete set.first;
    for (const RemovedEntry& entry : qAsConst(m_fields))
        delete entry.copy;
}

QList<CIptcData*> CIptcDataSetRemoveCmd::pruneIptcData(const QList<CIptcData*>& fields) const
{
    // An entry goes with its own set when that set is removed; an entry of
    // another set with the same path is removed on its own.
    QList<CIptcData*> kept;
    for (CIptcData* field : fields) {
        if (!field || kept.contains(field))
            continue;
        const int ownRow = m_list->row(field->iptcDataSet());
        const bool goesWithSet =
            ownRow >= 0 && std::any_of(m_sets.cbegin(), m_sets.cend(), [ownRow](const QPair<CIptcDataSet*, int>& set) {
                return set.second == ownRow;
            });
        if (!goesWithSet)
            kept.append(field);
    }
    return kept;
}

bool CIptcDataSetRemoveCmd::redo()
{
    for (const auto& set : qAsConst(m_sets)) {
        CIptcDataSet* found = m_list->findSet(set.first->name());
        if (!found)
            return false;
        m_list->doRemoveSet(found);
    }
    // Last first within a set, so the recorded positions still hold.
    for (int i = m_fields.size() - 1; i >= 0; --i) {
        const RemovedEntry& entry = m_fields.at(i);
        if (!m_list->doRemoveIptcDataAt(entry.setName, entry.position, entry.copy->internalPath()))
            return false;
    }
    return true;
}

bool CIptcDataSetRemoveCmd::undo()
{
    for (const auto& set : qAsConst(m_sets))
        m_list->doAddSet(new CIptcDataSet(set.first), set.second);
    for (const RemovedEntry& entry : qAsConst(m_fields)) {
        CIptcDataSet* set = m_list->findSet(entry.setName);
        if (!set)
            return false;
        if (!m_list->doAddIptcData({new CIptcData(entry.copy)}, set, entry.position))
            return false;
    }
    return true;
}

// ---- CIptcDataSetNameCmd ----

CIptcDataSetNameCmd::CIptcDataSetNameCmd(IIptcDataSetList* list, CIptcDataSet* set, QString newName)
    : m_list(list), m_oldName(set ? set->name() : QString()), m_newName(std::move(newName))
{
    setText(iptcSetText("rename set"));
}

bool CIptcDataSetNameCmd::redo()
{
    CIptcDataSet* set = m_list->findSet(m_oldName);
    if (!set)
        return false;
    m_list->setItemName(set, m_newName);
    return true;
}

bool CIptcDataSetNameCmd::undo()
{
    CIptcDataSet* set = m_list->findSet(m_newName);
    if (!set)
        return false;
    m_list->setItemName(set, m_oldName);
    return true;
}
