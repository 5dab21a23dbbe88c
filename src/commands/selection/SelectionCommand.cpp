#include "commands/selection/SelectionCommand.h"

#include "commands/undo/CatalogGate.h"

namespace {

SelectionCommand::HotVersionHook& hotVersionHook()
{
    static SelectionCommand::HotVersionHook hook;
    return hook;
}

// Two record lists that give the same selection: order numbers aside, as
// the live list gives its own anyway.
bool sameSelection(const QList<SelectionRecord>& a, const QList<SelectionRecord>& b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const SelectionRecord& x = a.at(i);
        const SelectionRecord& y = b.at(i);
        if (x.hid != y.hid || x.parentId != y.parentId || x.id != y.id || x.flags != y.flags)
            return false;
    }
    return true;
}

// Selections are large (tens of thousands of records) and the history holds
// up to two per command, mostly the same few (select all, select one, ...).
// A snapshot shares the list's own data, or that of a recent snapshot of the
// same selection.
QList<SelectionRecord> snapshot(const QList<SelectionRecord>& records)
{
    static QList<QList<SelectionRecord>> recent;
    for (int i = 0; i < recent.size(); ++i) {
        if (sameSelection(recent.at(i), records)) {
            recent.move(i, 0);
            return recent.first();
        }
    }
    recent.prepend(records);
    if (recent.size() > 4)
        recent.removeLast();
    return records;
}

} // namespace

void SelectionCommand::installHotVersionHook(HotVersionHook hook)
{
    hotVersionHook() = std::move(hook);
}

SelectionCommand::SelectionCommand(const SelectionList& source)
    : m_working(new SelectionList)
    , m_sourceUid(source.uid())
{
    m_working->beginChange();
    m_working->setList(source.selected());
    m_working->endChange();
    m_recordsBefore = snapshot(m_working->selected());
    m_working->beginChange();
    m_lastTouchedBefore = source.lastTouched();
    m_working->setLastTouched(m_lastTouchedBefore);
}

SelectionCommand::~SelectionCommand()
{
    delete m_working;
}

bool SelectionCommand::finalize()
{
    if (!m_working)
        return false;
    m_lastTouchedAfter = m_working->lastTouched();
    m_working->endChange();
    m_recordsAfter = snapshot(m_working->selected());
    delete m_working;
    m_working = nullptr;
    return m_lastTouchedAfter != m_lastTouchedBefore || !sameSelection(m_recordsAfter, m_recordsBefore);
}

bool SelectionCommand::redo()
{
    apply(m_lastTouchedAfter, m_recordsAfter);
    return true;
}

bool SelectionCommand::undo()
{
    apply(m_lastTouchedBefore, m_recordsBefore);
    return true;
}

void SelectionCommand::apply(const HID& lastTouched, const QList<SelectionRecord>& records)
{
    SelectionList* list = SelectionList::listFromUid(m_sourceUid);
    if (!list)
        return;
    list->setLastTouched(lastTouched);
    list->beginChange();
    list->setList(records);
    list->endChange();
    if (hotVersionHook())
        hotVersionHook()(list->hotness().id);
}

QList<quint64> SelectionCommand::catalogs() const
{
    QList<DbID> ids;
    for (const QList<SelectionRecord>* records : {&m_recordsBefore, &m_recordsAfter}) {
        for (const SelectionRecord& record : *records)
            ids.append(record.id);
    }
    if (m_working) {
        for (const SelectionRecord& record : m_working->selected())
            ids.append(record.id);
    }
    return catalogGate::catalogsOf(ids);
}
