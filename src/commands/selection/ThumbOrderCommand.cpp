#include "commands/selection/ThumbOrderCommand.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "commands/selection/Commander.h"
#include "commands/undo/LoadedContainer.h"
#include "core/base/ChangeHub.h"
#include "library/containers/ContainerAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QMap>

namespace {

[[noreturn]] void thumbOrderFail(const char* line)
{
    qDebug("%s", line);
    throw 1;
}

ContainerChildItem thumbOrderEntry(const HID& hid)
{
    ContainerChildItem entry;
    entry.hid = hid;
    if (!CatalogTables::instance().containerTable().getItemByHid(entry))
        thumbOrderFail("ThumbOrderCommand failed to get container child by hid");
    return entry;
}

} // namespace

ThumbOrderCommand::ThumbOrderCommand(DbID targetId, QList<HID> shownOrder, int dropIndex, int sortBefore,
                                     const SelectionList& draggedSelection, bool renumber)
    : m_sortBefore(sortBefore)
    , m_sortAfter(sortBefore)
    , m_target(targetId)
{
    m_undoData.m_catalog = targetId.catalog();
    try {
        build(shownOrder, dropIndex, draggedSelection, renumber);
    } catch (int) {
        // A discarded command leaves the catalog as it was.
        if (!m_undoData.undo())
            qWarning() << "ThumbOrderCommand: could not take back the moves of a failed drop";
        throw;
    }
}

void ThumbOrderCommand::build(QList<HID>& shownOrder, int dropIndex, const SelectionList& draggedSelection,
                              bool renumber)
{
    AutoUser user;
    AssetPtr<ContainerAsset> target(AssetManager::instance()->getAsset(m_target, nullptr));
    if (!target)
        thumbOrderFail("ThumbOrderCommand failed to get target container");
    if (target->waitBlock(user) != 0 || !target->valid())
        thumbOrderFail("ThumbOrderCommand failed to validate target container");
    if (renumber && m_sortBefore != kCustomSort && hasOwnPath(target))
        m_sortAfter = kCustomSort;

    QList<HID> block;
    QMap<DbID, QList<ContainerChildItem>> moves;
    QMap<DbID, AssetPtr<ContainerAsset>> sources;
    for (const SelectionRecord& record : draggedSelection.selected()) {
        const ContainerChildItem entry = thumbOrderEntry(record.hid);
        if (!entry.id.isComplete())
            thumbOrderFail("ThumbOrderCommand failed to get container child by hid");
        if (entry.id == m_target) {
            block.append(entry.hid);
            continue;
        }
        const AssetPtr<ContainerAsset> source = loadedContainer(entry.id, user);
        if (!source)
            thumbOrderFail("ThumbOrderCommand failed to get parent container");
        if (hasOwnPath(source)) {
            moves[source->id()].append(entry);
            sources.insert(source->id(), source);
            block.append(entry.hid);
            continue;
        }
        if (!loadedContainer(source->item().parentID, user))
            thumbOrderFail("ThumbOrderCommand failed to get stack's parent");
        if (source->item().open) {
            moves[source->id()].append(entry);
            sources.insert(source->id(), source);
        } else {
            block.append(source->item().hid);
        }
    }

    CatalogTables& tables = CatalogTables::instance();
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const AssetPtr<ContainerAsset>& source = sources[it.key()];
        QList<ContainerChildItem> entries = it.value();
        for (ContainerChildItem& entry : entries)
            entry.id = m_target;
        if (!target->addChildren(entries, false, true))
            thumbOrderFail("ThumbOrderCommand failed to move the dropped entries");
        source->removeChildrenRefs(entries, true, true);
        for (const ContainerChildItem& entry : qAsConst(entries))
            m_undoData.m_entriesReparented.insert(entry.hid, qMakePair(source->id(), m_target));
        if (hasOwnPath(source))
            continue;

        const ContainerItem stack = source->item();
        const AssetPtr<ContainerAsset> parent = loadedContainer(stack.parentID, user);
        if (!parent)
            thumbOrderFail("ThumbOrderCommand failed to get stack's parent");
        QMap<HID, ContainerChildItem> left = source->members();
        if (left.size() == 1) {
            QList<ContainerChildItem> last{left.first()};
            source->removeChildrenRefs(last, true, true);
            last.first().id = parent->id();
            if (!parent->addChildren(last, false, true))
                thumbOrderFail("ThumbOrderCommand failed to move the stack's last entry");
            m_undoData.m_entriesReparented.insert(last.first().hid, qMakePair(source->id(), parent->id()));
            const int at = shownOrder.indexOf(stack.hid);
            if (at >= 0)
                shownOrder[at] = last.first().hid;
            left.clear();
        }
        if (!left.isEmpty())
            continue;
        const QMap<HID, ContainerChildItem> siblings = parent->members();
        const auto own = siblings.constFind(stack.hid);
        if (own != siblings.cend()) {
            QList<ContainerChildItem> gone{own.value()};
            parent->removeChildrenRefs(gone, true, true);
            if (!tables.containerTable().removeHID(own->hid) || !tables.containerInfoTable().removeID(own->childID))
                thumbOrderFail("ThumbOrderCommand failed to remove the emptied stack");
            m_undoData.m_containersRemoved.insert(stack.id, qMakePair(parent->id(), own->hid));
        }
        shownOrder.removeAll(stack.hid);
    }

    if (!renumber)
        return;
    m_notify = true;
    QMap<HID, ContainerChildItem> before;
    QMap<HID, ContainerChildItem> after;
    int p = 0;
    const auto placeBlock = [&]() {
        for (int j = 0; j < block.size(); ++j) {
            ContainerChildItem entry = thumbOrderEntry(block[j]);
            before.insert(entry.hid, entry);
            entry.userOrder = quint32(p + j);
            after.insert(entry.hid, entry);
        }
        p += block.size();
    };
    for (const HID& hid : qAsConst(shownOrder)) {
        if (p == dropIndex)
            placeBlock();
        if (!after.contains(hid)) {
            ContainerChildItem entry = thumbOrderEntry(hid);
            before.insert(hid, entry);
            entry.userOrder = quint32(p);
            after.insert(hid, entry);
        }
        ++p;
    }
    if (p == dropIndex)
        placeBlock();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        m_undoData.m_childrenChanged.append(qMakePair(before.value(it.key()), it.value()));
}

bool ThumbOrderCommand::doWork(bool)
{
    return true;
}

bool ThumbOrderCommand::finish(bool replayed, int sort)
{
    if (m_sortAfter != m_sortBefore)
        Commander::instance()->setSortCombo(sort);
    if (m_notify)
        SnooperHub::postContainerUserOrderChanged(m_target);
    return replayed;
}

bool ThumbOrderCommand::redo()
{
    return finish(m_undoData.redo(), m_sortAfter);
}

bool ThumbOrderCommand::undo()
{
    return finish(m_undoData.undo(), m_sortBefore);
}
