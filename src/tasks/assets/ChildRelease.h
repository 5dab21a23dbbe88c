// The rules by which an owner of child slots lets its children go, shared by
// the assets that keep their children in ChildAssetPtr<Asset> slots. The
// caller holds a reference to the owner and the lock that guards its slots;
// `order` lists the slots in the order they are visited.
#pragma once

#include "tasks/assets/Asset.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>

namespace ChildRelease {

using Slot = ChildAssetPtr<Asset>;

// A child that only its slot holds besides one outside handle: let go when
// the owner itself is no longer held from outside, or at once when the
// child's allocator keeps no lightweight assets. The first slot holding it
// is cleared.
void singleRef(Asset& owner, Asset* child, const QList<Slot*>& order);

// Clears every slot whose child only the slot holds, again and again while
// that changes the owner's child count (a child may hold another child).
// `lastChildRefs` is the count when the last pass began; `order` is called
// for each pass.
template <class Order> void zeroRefs(Asset& owner, int& lastChildRefs, const Order& order)
{
    while (owner.childRefs() != lastChildRefs) {
        lastChildRefs = owner.childRefs();
        for (Slot* slot : order()) {
            if (!slot->isNull() && slot->get()->refs() == 1)
                slot->reset();
        }
    }
}

} // namespace ChildRelease
