#include "tasks/assets/ChildRelease.h"

#include "tasks/assets/Allocator.h"

namespace ChildRelease {

void singleRef(Asset& owner, Asset* child, const QList<Slot*>& order)
{
    if (child->effectiveRefs() != 1)
        return;
    if (owner.effectiveRefs() >= 2 && child->allocator()->lightweightAssets())
        return;
    for (Slot* slot : order) {
        if (slot->get() == child) {
            slot->reset();
            break;
        }
    }
}

} // namespace ChildRelease
