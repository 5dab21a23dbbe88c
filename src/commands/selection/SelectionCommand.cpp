#include "commands/selection/SelectionCommand.h"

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
    m_catalogsBefore = source.catalogs();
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
    // Each catalog once, in the order first met, without a list of every
    // id: the push asks twice, and a select all names 100,000 versions.
    // Those the change adds are its records after; the others were there
    // before.
    QList<quint64> catalogs = m_catalogsBefore;
    auto add = [&catalogs](quint64 catalog) {
        if (catalog != 0 && !catalogs.contains(catalog))
            catalogs.append(catalog);
    };
    quint64 last = 0;
    for (const SelectionRecord& record : m_change.after) {
        if (record.id.catalog() != last) {
            last = record.id.catalog();
            add(last);
        }
    }
    if (m_working) {
        for (quint64 catalog : m_working->catalogs())
            add(catalog);
    }
    return catalogs;
}
