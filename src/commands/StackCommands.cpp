#include "commands/StackCommands.h"

#include "catalog/BSqlTransaction.h"
#include "catalog/ContainerItem.h"
#include "core/base/ChangeHub.h"
#include "library/ContainerAsset.h"
#include "tasks/AssetManager.h"
#include "tasks/AutoUser.h"

#include <QDebug>
#include <QSet>

namespace {

bool stackHasHalves(const DbID& id)
{
    return id.catalog() != 0 && id.row() != 0;
}

// A loaded, valid container; null otherwise.
AssetPtr<ContainerAsset> stackContainer(const DbID& id, AutoUser& user)
{
    AssetPtr<ContainerAsset> asset(AssetManager::instance()->getAsset(id, nullptr));
    if (!asset || asset->waitBlock(user) != 0 || !asset->valid())
        return AssetPtr<ContainerAsset>();
    return asset;
}

bool stackIsStack(const AssetPtr<ContainerAsset>& container)
{
    return !stackHasHalves(container->item().pathID);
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
        const AssetPtr<ContainerAsset> container = stackContainer(record.parentId, user);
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
