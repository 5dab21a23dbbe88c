// Position-index operations shared by the layers of settings and the
// regions of a layer: both keep their items by id (owning) and by position
// (an index), with the position also stored in the item.
#pragma once

#include <QList>
#include <QMap>

namespace PositionIndex {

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

// Moves an indexed item to index `target` of the position order (the last
// index when out of range), the items between shifting by one, and
// renumbers every position. Used when a change gives one item a new
// position: the others make room instead of sharing it.
template <typename T>
void moveItem(QMap<int, T*>& byPos, int T::*position, T* item, int target)
{
    QList<T*> ordered = byPos.values();
    const int from = ordered.indexOf(item);
    if (from < 0)
        return;
    ordered.move(from, target >= 0 && target < ordered.size() ? target : ordered.size() - 1);
    byPos.clear();
    for (int index = 0; index < ordered.size(); ++index) {
        ordered[index]->*position = index;
        byPos.insert(index, ordered[index]);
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
