#include "pipe/engine/Renderer.h"

#include "pipe/engine/TileStack.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"

Renderer::Renderer(AssetPtr<TileStack> const& stack, int step) : Renderer(stack, step, Asset::s_allocator) {}

Renderer::Renderer(AssetPtr<TileStack> const& stack, int step, Allocator* allocator)
    : Asset(stack, allocator), m_step(step)
{
}

Renderer::~Renderer()
{
    for (const AssetPtr<StackTile>& tile : m_queuedTiles)
        removeDependent(tile.get());
    m_queuedTiles.clear();
    m_abortedTiles.clear();
}

AssetPtr<TileStack> Renderer::stack() const
{
    return AssetPtr<TileStack>(dynamic_cast<TileStack*>(parentAsset()));
}

void Renderer::queueTile(int column, int row)
{
    AssetPtr<TileStack> owner = stack();
    if (!owner)
        return;
    AssetPtr<StackTile> tile = owner->tileAt(column, row, m_step);
    if (!tile)
        return;
    queueHeldTile(tile);
}

void Renderer::queueHeldTile(const AssetPtr<StackTile>& tile)
{
    TMWaitList* own = waitList();
    std::lock_guard<std::mutex> locker(own->mutex());
    const QPair<int, int> position(tile->column(), tile->row());
    AssetPtr<StackTile> previous = m_queuedTiles.value(position);
    if (previous.get() != tile.get()) {
        if (previous)
            removeDependent(previous.get());
        addDependent(tile.get(), kDependentOffset);
    }
    m_queuedTiles.insert(position, tile);
    if (!isQueued())
        TMMangler::instance()->run(this);
}

void Renderer::removeTile(int column, int row)
{
    TMWaitList* own = waitList();
    std::lock_guard<std::mutex> locker(own->mutex());
    auto it = m_queuedTiles.find(qMakePair(column, row));
    if (it == m_queuedTiles.end())
        return;
    removeDependent(it.value().get());
    m_queuedTiles.erase(it);
}

void Renderer::abortTile(int column, int row)
{
    auto it = m_queuedTiles.find(qMakePair(column, row));
    if (it == m_queuedTiles.end())
        return;
    removeDependent(it.value().get());
    m_abortedTiles.insert(it.key(), it.value());
    m_queuedTiles.erase(it);
}

bool Renderer::keepsUrgency(int threshold, bool giveUp)
{
    TMWaitList* own = waitList();
    for (;;) {
        QMap<QPair<int, int>, AssetPtr<StackTile>> queued = queuedTiles();
        // A requester holds the tile's list from before its request until it
        // is registered there as a waiter (which passes its urgency on to
        // us): passing through each list makes that urgency arrive before it
        // is weighed.
        for (const AssetPtr<StackTile>& tile : queued) {
            tile->waitList()->lock();
            tile->waitList()->unlock();
        }
        std::lock_guard<std::mutex> locker(own->mutex());
        if (m_queuedTiles.keys() != queued.keys())
            continue;
        if (priority() > threshold)
            return true;
        if (!giveUp)
            return false;
        for (const QPair<int, int>& position : queued.keys())
            abortTile(position.first, position.second);
        return false;
    }
}

QMap<QPair<int, int>, AssetPtr<StackTile>> Renderer::queuedTiles()
{
    std::lock_guard<std::mutex> locker(waitList()->mutex());
    return m_queuedTiles;
}

QMap<QPair<int, int>, AssetPtr<StackTile>> Renderer::abortedTiles()
{
    std::lock_guard<std::mutex> locker(waitList()->mutex());
    return m_abortedTiles;
}
