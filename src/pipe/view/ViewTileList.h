// The view tiles of one rendition (level, zoom, turn, revision), keyed by
// their index (row × columns + column of 256-pixel tiles in the list's output
// space), with the transform from that space into the tile stack's pixels.
// Idle view tiles wait in one process-wide pool for any list to grab them.
#pragma once

#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewFrameSpec.h"
#include "tasks/threads/TMRequestor.h"

#include <QMap>
#include <QSize>
#include <QStack>
#include <QTransform>

#include <mutex>

class ViewTile;
class ViewTileSink;

class ViewTileList
{
public:
    using ViewTilePool = QStack<ViewTile*>;
    static ViewTilePool s_pool;
    static std::mutex s_poolLock;

    static constexpr int kTileSize = 256;
    static constexpr int kOwnerOffset = -1000;
    static constexpr int kStopPriority = 999999;

    explicit ViewTileList(TMRequestor& owner);
    ~ViewTileList();

    void setSpec(const ViewFrameSpec& spec) { m_spec = spec; }
    const ViewFrameSpec& spec() const { return m_spec; }
    void updateQualityAndScale(int quality, double scale);
    // Output size W × H (swapped for odd turns), turn, tile columns and rows.
    void setOutputSize(QSize size, double scale, int orientation);
    // Sets the tile stack and recomputes the association.
    void setSrcImage(const AssetPtr<TileStack>& stack);
    void updateAssociationTransform();

    // Under the list's mutex: the tile for the index, from the list, the
    // pool or new; the first grab initialises it for this list.
    ViewTile* grabTile(int index);
    // Drops one grab; the last one waits for a running tile to end and puts
    // it back in the pool.
    void returnTile(int index);
    // Stops the queued or running tiles held by the caller alone.
    void tryStopTiles(QList<ViewTile*>& tiles);

    // The sink the list's tiles write their finished lines into while it
    // is open; closing waits until no tile writes into it any more.
    void openSink(ViewTileSink* sink);
    void closeSink();
    // For a tile about to render: the open sink, held until dropSink.
    ViewTileSink* takeSink() const;
    // Lets go of the sink; `whole`: every line of the tile went in.
    void dropSink(ViewTileSink* sink, const ViewTile* tile, bool whole) const;

    const AssetPtr<TileStack>& tileStack() const { return m_tileStack; }
    QSize outputSize() const { return m_outputSize; }
    double scale() const { return m_scale; }
    int rotation() const { return m_rotation; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int tileSize() const { return m_tileSize; }
    const QTransform& association() const { return m_association; }
    bool hasTiles();

private:
    TMRequestor& ownerRequestor;
    TMRequestor stopRequestor;
    ViewFrameSpec m_spec;
    AssetPtr<TileStack> m_tileStack;
    QSize m_outputSize{-1, -1};
    double m_scale = 1.0;
    int m_rotation = 0;
    int m_columns = 0;
    int m_rows = 0;
    int m_tileSize = kTileSize;
    QTransform m_association;
    QMap<int, ViewTile*> m_tiles;
    mutable std::mutex m_mutex;
    // Apart from m_mutex: returnTile holds that while it waits for a
    // running tile, and a running tile takes and drops the sink.
    ViewTileSink* m_sink = nullptr;
    mutable std::mutex m_sinkMutex;
};
