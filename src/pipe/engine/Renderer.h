// The base of the assets that produce the tiles of one step of a stack
// together (file decoders, healing, red-eye removal): it collects requests,
// runs with the urgency of the tiles that wait for it, and delivers each
// finished tile through StackTile::setRenderedRevision. Delivery takes the
// tile's wait-list lock first, then the renderer's.
#pragma once

#include "pipe/engine/StackTile.h"
#include "tasks/assets/Asset.h"

#include <QMap>
#include <QPair>

class TileStack;

class Renderer : public Asset
{
public:
    static constexpr int kDependentOffset = 5000;

    // From the shared asset allocator, or the one given.
    Renderer(AssetPtr<TileStack> const& stack, int step);
    Renderer(AssetPtr<TileStack> const& stack, int step, Allocator* allocator);
    ~Renderer() override;

    AssetPtr<TileStack> stack() const;
    int step() const { return m_step; }

    // Requests the stack's tile at (column, row) of the renderer's step and
    // queues the renderer when it is not queued.
    virtual void queueTile(int column, int row);
    // Requests this very tile: a caller waiting on a tile it holds must have
    // that one delivered, even when a lookup by position would now make a
    // new one (a settings change that stops caching the step).
    void queueHeldTile(const AssetPtr<StackTile>& tile);
    // Forgets a request (after delivery); nothing for an unqueued position.
    virtual void removeTile(int column, int row);
    // Gives a request up; the caller holds the renderer's wait-list lock.
    void abortTile(int column, int row);
    // Weighed after each tile row: true while some request is more urgent
    // than the threshold; otherwise, when `giveUp`, every queued request is
    // given up (moved to the aborted set), and false is returned.
    bool keepsUrgency(int threshold, bool giveUp = true);

    // Snapshots for the renderer's run and for tests; take the wait-list lock.
    QMap<QPair<int, int>, AssetPtr<StackTile>> queuedTiles();
    QMap<QPair<int, int>, AssetPtr<StackTile>> abortedTiles();

protected:
    // Guarded by the wait-list lock.
    QMap<QPair<int, int>, AssetPtr<StackTile>> m_queuedTiles;
    QMap<QPair<int, int>, AssetPtr<StackTile>> m_abortedTiles;

private:
    int m_step;
};
