// Position-index operations shared by the layers of settings and the
// regions of a layer: both keep their items by id (owning) and by position
// (an index), with the position also stored in the item.
#pragma once

#include <QList>
#include <QMap>

#include <algorithm>
#include <limits>

namespace PositionIndex {

// The position above every indexed item, 0 when there is none. Read input
// may already hold the greatest int: then that, as nothing lies above it
// (the reader's normalising puts such items in order afterwards).
template <typename T>
int above(const QMap<int, T*>& byPos)
{
    if (byPos.isEmpty())
        return 0;
    const int top = byPos.lastKey();
    return top < std::numeric_limits<int>::max() ? top + 1 : top;
}

// Rebuilds byPos from the items' positions, after renumbering them 0, 1,
// 2, ... in byPos order when asked. Items sharing a position: the one with
// the higher id wins the entry.
template <typename T>
void reorder(const QMap<int, T*>& byId, QMap<int, T*>& byPos, int T::*position, bool renumber)
{
    if (renumber) {
        int next = 0;
        for (T* item : qAsConst(byPos))
            item->*position = next++;
    }
    byPos.clear();
    for (T* item : byId)
        byPos.insert(item->*position, item);
}

// Moves the item at index `from` of the position order to index `to` (the
// last index when `to` is out of range) and renumbers every position.
// Nothing happens unless byPos holds an item under the key `from` and
// `from` is a valid index.
template <typename T>
void move(QMap<int, T*>& byPos, int T::*position, int from, int to)
{
    if (!byPos.value(from, nullptr))
        return;
    QList<T*> ordered = byPos.values();
    if (from < 0 || from >= ordered.size())
        return;
    const int target = to >= 0 && to < ordered.size() ? to : ordered.size() - 1;
    ordered.move(from, target);
    byPos.clear();
    for (int index = 0; index < ordered.size(); ++index) {
        ordered[index]->*position = index;
        byPos.insert(index, ordered[index]);
    }
}

// The order of the indexed items, bottom first, for restacking: every item
// of byId, in byPos order, then any the index lost to a shared position.
template <typename T>
QList<T*> stackOrder(const QMap<int, T*>& byId, const QMap<int, T*>& byPos)
{
    QList<T*> ordered = byPos.values();
    for (T* item : byId) {
        if (!ordered.contains(item))
            ordered.append(item);
    }
    return ordered;
}

// Restacks after a change. `kept` are the items a change leaves in place,
// bottom first; `placed` the items it puts at a position (held in their
// position member), in ascending id order. A position is where the item
// ends in the new order: the placed items go in by ascending position
// (at an equal position the higher id ends lower, as if each had been
// inserted there in id order; beyond the top means on top) and the kept
// items fill the other places in their order. Every position is then
// renumbered 0, 1, 2, ... and byPos rebuilt.
template <typename T>
void restack(QMap<int, T*>& byPos, int T::*position, QList<T*> kept, QList<T*> placed)
{
    std::stable_sort(placed.begin(), placed.end(),
                     [position](const T* a, const T* b) { return a->*position < b->*position; });
    for (T* item : qAsConst(placed))
        kept.insert(qMin(item->*position, kept.size()), item);
    byPos.clear();
    for (int index = 0; index < kept.size(); ++index) {
        kept[index]->*position = index;
        byPos.insert(index, kept[index]);
    }
}

// Takes the entry under `key` out of byPos if it holds `item`; otherwise
// the entry that holds it, wherever it is.
template <typename T>
void unindex(QMap<int, T*>& byPos, int key, T* item)
{
    auto it = byPos.find(key);
    if (it != byPos.end() && it.value() == item) {
        byPos.erase(it);
        return;
    }
    for (it = byPos.begin(); it != byPos.end(); ++it) {
        if (it.value() == item) {
            byPos.erase(it);
            return;
        }
    }
}

} // namespace PositionIndex
