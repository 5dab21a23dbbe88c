#include "commands/selection/StackCommands.h"
#include "commands/undo/CatalogGate.h"

#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/IDTable.h"
#include "commands/undo/LoadedContainer.h"
#include "library/versions/VersionAsset.h"
#include "core/base/ChangeHub.h"
#include "library/containers/ContainerAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QHash>
#include <QSet>

namespace {

bool stackHasHalves(const DbID& id)
{
    return id.catalog() != 0 && id.row() != 0;
}

bool stackIsStack(const AssetPtr<ContainerAsset>& container)
{
    return !hasOwnPath(container);
}

// The member a closed stack shows: the one its row names, or the lowest
// handle when it names none of them.
ContainerChildItem stackTop(const AssetPtr<ContainerAsset>& stack)
{
    const ContainerChildItem top = stack->getTopItem();
    if (top.hid.isComplete())
        return top;
    const QMap<HID, ContainerChildItem> members = stack->members();
    return members.isEmpty() ? ContainerChildItem() : members.first();
}

// The texts of the checks, which differ by command.
struct StackCheckTexts {
    const char* version;
    const char* row;
    const char* container;
};

const StackCheckTexts kStackTexts{"Stack Command failed to get version", "Stack failed to get hid info",
                                  "Stack Commandfailed to get parent container"};
const StackCheckTexts kUnstackTexts{"Unstack Commandfailed to get version", "Unstack failed to get hid info",
                                    "Unstack Commandfailed to get parent container"};

[[noreturn]] void stackFail(const char* line)
{
    if (line)
        qDebug("%s", line);
    throw 1;
}

// A selected record checked: its row as stored, and the container holding it.
struct StackChecked {
    ContainerChildItem row;
    AssetPtr<ContainerAsset> container;
};

// `stored` holds the rows read ahead for the selection (null: read here).
StackChecked stackCheck(const SelectionRecord& record, const StackCheckTexts& texts, AutoUser& user,
                        const QHash<HID, ContainerChildItem>* stored = nullptr)
{
    if (record.hid.catalog() == 0 || record.hid.handle() == 0 || !stackHasHalves(record.id))
        stackFail(nullptr);
    AssetPtr<VersionAsset> version(AssetManager::instance()->getAsset(record.id, ""));
    if (!version || version->waitBlock(user) != 0 || !version->valid())
        stackFail(texts.version);
    const BaseAssetPtr master(version->imageMaster());
    if (!master || master->waitBlock(user) != 0 || !master->valid())
        stackFail(texts.version);
    StackChecked checked;
    checked.row.hid = record.hid;
    if (stored)
        checked.row = stored->value(record.hid, checked.row);
    else if (!CatalogTables::instance().containerTable().getItemByHid(checked.row))
        stackFail(texts.row);
    if (!checked.row.id.isComplete())
        stackFail(texts.row);
    checked.container = loadedContainer(checked.row.id, user);
    if (!checked.container)
        stackFail(texts.container);
    return checked;
}

// Moves a row from one container into another, rewriting it in the
// catalog, and records the move.
void stackMove(BUndoData& record, ContainerChildItem row, const AssetPtr<ContainerAsset>& from,
               const AssetPtr<ContainerAsset>& to)
{
    QList<ContainerChildItem> leaving{row};
    from->removeChildrenRefs(leaving, false, true);
    record.m_entriesReparented.insert(row.hid, qMakePair(from->id(), to->id()));
    row.id = to->id();
    QList<ContainerChildItem> entering{row};
    if (!to->addChildren(entering, false, true)) {
        qDebug("Stack command failed to write a moved row");
        throw 1;
    }
}

// Unstacking starts the row's user order afresh in the folder. The replay
// reads moved rows back as they are, so the old order is recorded as a
// change of the row inside the folder: undo writes it back before the row
// moves back into the stack.
void stackResetOrder(BUndoData& record, ContainerChildItem& row, const DbID& folder)
{
    if (row.userOrder == 0)
        return;
    ContainerChildItem before = row;
    before.id = folder;
    ContainerChildItem after = before;
    after.userOrder = 0;
    record.m_childrenChanged.append(qMakePair(before, after));
    row.userOrder = 0;
}

// Dissolves a stack left with fewer than two members into its folder.
void stackDissolve(BUndoData& record, const AssetPtr<ContainerAsset>& stack, bool resetOrder, AutoUser& user)
{
    CatalogTables& tables = CatalogTables::instance();
    const AssetPtr<ContainerAsset> folder = loadedContainer(stack->item().parentID, user);
    if (!folder)
        stackFail("Unstack failed to get stack's folder");
    const QMap<HID, ContainerChildItem> members = stack->members();
    if (members.size() == 1) {
        ContainerChildItem last;
        last.hid = members.firstKey();
        if (!tables.containerTable().getItemByHid(last))
            stackFail("Unstack failed to get hid info in pass 2");
        if (resetOrder)
            stackResetOrder(record, last, folder->id());
        stackMove(record, last, stack, folder);
    }
    // The stack's own row in its folder; read from the catalog when the
    // folder's map does not hold it.
    ContainerChildItem own;
    for (const ContainerChildItem& child : folder->members())
        if (child.childID == stack->id())
            own = child;
    if (!own.hid.isComplete()) {
        own.childID = stack->id();
        if (!tables.containerTable().getItemById(own) || !own.hid.isComplete())
            stackFail("Unstack failed to get the stack's own row");
    }
    if (!tables.containerTable().removeHID(own.hid) || !tables.containerInfoTable().removeID(stack->id()))
        stackFail("Unstack failed to remove the stack");
    QList<ContainerChildItem> gone{own};
    folder->removeChildrenRefs(gone, false, true);
    record.m_containersRemoved.insert(stack->id(), qMakePair(folder->id(), own.hid));
}

// What a discarded constructor leaves: the catalog as it was.
void stackTakeBack(BUndoData& record)
{
    // Refused before it wrote anything (too few versions, say): there is no
    // catalog to open, and opening none would count as a lost disk.
    if (record.m_catalog == 0)
        return;
    if (!record.undo())
        qWarning() << "StackCommand: could not take back a failed change in catalog" << record.m_catalog;
}

} // namespace

DbSelectionRecordMap::DbSelectionRecordMap(const SelectionList& selection)
{
    for (const SelectionRecord& record : selection.selected())
        insert(record.hid.catalog(), record);
}

ToggleStackCommand::ToggleStackCommand(const SelectionList& selection)
    : SelectionCommand(selection)
{
    if (selection.selected().isEmpty()) {
        qDebug("ToggleStackCommand called with an empty selection");
        throw 1;
    }
    catalogGate::require(catalogGate::catalogsOf(selection));
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded(catalogGate::catalogsOf(selection));
    const DbSelectionRecordMap byCatalog(selection);
    try {
        for (const quint64 catalog : byCatalog.uniqueKeys())
            toggleCatalog(catalog, byCatalog.values(catalog));
    } catch (int) {
        takeBack();
        throw;
    }
}

void ToggleStackCommand::toggleCatalog(quint64 catalog, const QList<SelectionRecord>& records)
{
    AutoUser user;
    QMap<DbID, AssetPtr<ContainerAsset>> stacks;
    for (const SelectionRecord& record : records) {
        if (!stackHasHalves(record.parentId))
            continue;
        const AssetPtr<ContainerAsset> container = loadedContainer(record.parentId, user);
        if (!container) {
            qDebug().noquote() << "Couldn't get/validate container during roll/unroll stack: " << record.parentId;
            throw 1;
        }
        if (stackIsStack(container))
            stacks.insert(record.parentId, container);
    }

    SelectionList* working = workingSelection();
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it) {
        const AssetPtr<ContainerAsset>& stack = it.value();
        if (!stack->item().open || !working)
            continue;
        const ContainerChildItem top = stackTop(stack);
        bool topSelected = false;
        for (const SelectionRecord& record : records) {
            if (record.parentId != it.key())
                continue;
            if (record.hid == top.hid)
                topSelected = true;
            else
                working->removeItem(record.hid);
        }
        if (!topSelected && top.hid.isComplete()) {
            qDebug().noquote() << "Adding top of stack to selection: " << top.hid;
            working->addItem(SelectionRecord(top.hid, it.key(), top.childID));
        }
    }

    // The rows of one catalog change together or not at all.
    {
        BSqlTransaction transaction(DbIndex(catalog), true);
        if (!transaction.transaction())
            throw 1;
        for (const AssetPtr<ContainerAsset>& stack : qAsConst(stacks)) {
            if (!stack->valid() || !stack->setOpen(!stack->item().open, false, true))
                throw 1;
        }
        if (!transaction.commit())
            throw 1;
    }

    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it) {
        const AssetPtr<ContainerAsset>& stack = it.value();
        const bool open = !stack->item().open;
        stack->setOpen(open, true, false);
        BUndoData& record = m_undoByCatalog[catalog];
        record.m_catalog = catalog;
        record.m_toggledStacks.append(it.key());
        stack->sendAssetChanged();
        SnooperHub::postStackStateChanged(it.key(), open);
    }
}

// Flips back what the constructor flipped before it failed.
void ToggleStackCommand::takeBack()
{
    for (auto it = m_undoByCatalog.begin(); it != m_undoByCatalog.end(); ++it) {
        if (!it->undo())
            qWarning() << "ToggleStackCommand: could not flip back the stacks of catalog" << it.key();
    }
    m_undoByCatalog.clear();
}

bool ToggleStackCommand::redo()
{
    bool ok = true;
    for (auto it = m_undoByCatalog.begin(); it != m_undoByCatalog.end(); ++it)
        ok = it->redo() && ok;
    return SelectionCommand::redo() && ok;
}

bool ToggleStackCommand::undo()
{
    bool ok = true;
    for (auto it = m_undoByCatalog.begin(); it != m_undoByCatalog.end(); ++it)
        ok = it->undo() && ok;
    return SelectionCommand::undo() && ok;
}

void RecordedStackCommand::make(const std::function<void()>& change)
{
    catalogGate::require(catalogs());
    // Another program's lock taken from here on is waited for as long as
    // the gate waits; then the command fails and takes its change back.
    const catalogGate::Bounded bounded(catalogs());
    try {
        change();
    } catch (int) {
        stackTakeBack(m_undoData);
        throw;
    }
}

bool RecordedStackCommand::redo()
{
    const bool ok = m_firstRedo || m_undoData.redo();
    m_undoData.m_firstRedo = false;
    m_firstRedo = false;
    return ok;
}

bool RecordedStackCommand::undo()
{
    return m_undoData.undo();
}

StackCommand::StackCommand(const SelectionList& selection)
    : RecordedStackCommand(selection)
{
    make([this, &selection]() { build(selection); });
}

void StackCommand::build(const SelectionList& selection)
{
    const QList<SelectionRecord>& records = selection.selected();
    if (records.size() < 2)
        throw 1;
    AutoUser user;
    // The selected rows read ahead, a few hundred a statement rather than
    // one each; when that read fails each record reads its own.
    QList<HID> handles;
    for (const SelectionRecord& record : records)
        handles.append(record.hid);
    QHash<HID, ContainerChildItem> stored;
    const bool readAhead = CatalogTables::instance().containerTable().getItemsByHid(handles, stored);
    QList<StackChecked> checkedRecords;
    AssetPtr<ContainerAsset> candidate;
    AssetPtr<ContainerAsset> base;
    bool newStackNeeded = false;
    bool looseSeen = false;
    for (const SelectionRecord& record : records) {
        const StackChecked checked = stackCheck(record, kStackTexts, user, readAhead ? &stored : nullptr);
        checkedRecords.append(checked);
        if (stackIsStack(checked.container)) {
            if (!candidate && !newStackNeeded)
                candidate = checked.container;
            else if (candidate && candidate->id() != checked.container->id()) {
                candidate = AssetPtr<ContainerAsset>();
                newStackNeeded = true;
            }
            if (!base)
                base = loadedContainer(checked.container->item().parentID, user);
        } else {
            looseSeen = true;
            if (!base) {
                base = checked.container;
                newStackNeeded = true;
            }
        }
    }

    AssetPtr<ContainerAsset> target;
    if (newStackNeeded || !looseSeen || !candidate) {
        if (!base)
            stackFail("No Folder to make stack in stack command");
        m_undoData.m_catalog = base->id().catalog();
        ContainerItem stackRow;
        stackRow.open = true;
        stackRow.parentID = base->id();
        if (!CatalogTables::instance().containerInfoTable().addItem(stackRow, IDTable::ContainerType,
                                                                    base->id().catalog()))
            stackFail("New\tstack Command failed to add new  cotainer");
        ContainerChildItem own;
        own.childID = stackRow.id;
        own.type = 4;
        own.isStack = true;
        own.id = base->id();
        QList<ContainerChildItem> added{own};
        if (!base->addChildren(added, false, true)) {
            // The container row is taken back with the rest of the record.
            CatalogTables::instance().containerInfoTable().removeID(stackRow.id);
            stackFail("New\tstack Command failed to add new  cotainer");
        }
        m_undoData.m_containersAdded.insert(stackRow.id, qMakePair(base->id(), added.first().hid));
        target = loadedContainer(stackRow.id, user);
        if (!target)
            stackFail("Stack Command failed to get the new stack");
    } else {
        target = candidate;
    }
    m_undoData.m_catalog = target->id().catalog();

    // Each row as the check read it: only the moves below change selected
    // rows, so a row is read once. A record selected twice finds its row
    // moved already.
    QSet<HID> moved;
    QMap<DbID, AssetPtr<ContainerAsset>> thinned;
    for (const StackChecked& checked : qAsConst(checkedRecords)) {
        const ContainerChildItem& row = checked.row;
        if (row.id == target->id() || moved.contains(row.hid))
            continue;
        const AssetPtr<ContainerAsset>& from = checked.container;
        stackMove(m_undoData, row, from, target);
        moved.insert(row.hid);
        if (from->members().size() < 2)
            thinned.insert(from->id(), from);
    }
    for (const AssetPtr<ContainerAsset>& container : qAsConst(thinned))
        if (stackIsStack(container))
            stackDissolve(m_undoData, container, false, user);
}

UnStackCommand::UnStackCommand(const SelectionList& selection)
    : RecordedStackCommand(selection)
{
    make([this, &selection]() { build(selection); });
}

void UnStackCommand::build(const SelectionList& selection)
{
    const QList<SelectionRecord>& records = selection.selected();
    if (records.isEmpty())
        throw 1;
    m_undoData.m_catalog = records.first().hid.catalog();
    AutoUser user;
    QMap<DbID, AssetPtr<ContainerAsset>> thinned;
    for (const SelectionRecord& record : records) {
        StackChecked checked = stackCheck(record, kUnstackTexts, user);
        if (!stackIsStack(checked.container))
            continue;
        const AssetPtr<ContainerAsset> folder = loadedContainer(checked.container->item().parentID, user);
        if (!folder)
            stackFail(kUnstackTexts.container);
        stackResetOrder(m_undoData, checked.row, folder->id());
        stackMove(m_undoData, checked.row, checked.container, folder);
        if (checked.container->members().size() < 2)
            thinned.insert(checked.container->id(), checked.container);
    }
    for (const AssetPtr<ContainerAsset>& stack : qAsConst(thinned))
        stackDissolve(m_undoData, stack, true, user);
}
