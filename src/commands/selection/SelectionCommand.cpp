#include "commands/selection/SelectionCommand.h"

#include "commands/undo/CatalogGate.h"

namespace {

SelectionCommand::HotVersionHook& hotVersionHook()
{
    static SelectionCommand::HotVersionHook hook;
    return hook;
}

} // namespace

void SelectionCommand::installHotVersionHook(HotVersionHook hook)
{
    hotVersionHook() = std::move(hook);
}

SelectionCommand::SelectionCommand(const SelectionList& source)
    : m_working(new SelectionList(source, SelectionList::ShareTag()))
    , m_sourceUid(source.uid())
    , m_base(source.selected())
{
    m_change.hotBefore = source.hotness().hid;
    m_lastTouchedBefore = source.lastTouched();
    m_working->beginChange();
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
    m_change = m_working->takeChange(m_base, m_change.hotBefore);
    m_base = SelectionRecords();
    delete m_working;
    m_working = nullptr;
    return m_lastTouchedAfter != m_lastTouchedBefore || !m_change.isEmpty();
}

bool SelectionCommand::redo()
{
    apply(m_lastTouchedAfter, true);
    return true;
}

bool SelectionCommand::undo()
{
    apply(m_lastTouchedBefore, false);
    return true;
}

void SelectionCommand::apply(const HID& lastTouched, bool forward)
{
    SelectionList* list = SelectionList::listFromUid(m_sourceUid);
    if (!list)
        return;
    list->setLastTouched(lastTouched);
    list->beginChange();
    list->stageDelta(m_change, forward);
    list->endChange();
    if (hotVersionHook())
        hotVersionHook()(list->hotness().id);
}

QList<quint64> SelectionCommand::catalogs() const
{
    QList<DbID> ids;
    for (const std::vector<SelectionRecord>* records : {&m_change.before, &m_change.after}) {
        for (const SelectionRecord& record : *records)
            ids.append(record.id);
    }
    if (m_working) {
        for (const SelectionRecord& record : m_working->selected())
            ids.append(record.id);
    }
    return catalogGate::catalogsOf(ids);
}
