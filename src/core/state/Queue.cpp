#include "core/state/Queue.h"

namespace {

Queue::ListHooks& listHooks()
{
    static Queue::ListHooks hooks;
    return hooks;
}

} // namespace

Queue::Queue(const QString& name, const QString& path, const QKeySequence& hotkey)
    : m_name(name)
    , m_path(path)
    , m_hotkey(hotkey)
{
}

Queue::~Queue() = default;

void Queue::installListHooks(const ListHooks& hooks)
{
    listHooks() = hooks;
}

void Queue::notifyItemAdded(Queue* queue)
{
    if (listHooks().itemAdded)
        listHooks().itemAdded(queue);
}

void Queue::notifyItemRemoved(Queue* queue)
{
    if (listHooks().itemRemoved)
        listHooks().itemRemoved(queue);
}

void Queue::notifyItemUpdated(Queue* queue)
{
    if (listHooks().itemUpdated)
        listHooks().itemUpdated(queue);
}
