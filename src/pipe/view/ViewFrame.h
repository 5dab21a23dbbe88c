// One request of a view image: the view tiles of a tile list covering a
// rectangle of the list's output space (the core tiles, started and waited
// for) and a ring of 256 pixels around it (held, not started). A frame is an
// asset, valid once its core tiles have ended; it is recycled for the life of
// its view image.
#pragma once

#include "tasks/assets/Asset.h"

#include <QList>
#include <QRect>

#include <condition_variable>
#include <limits>
#include <mutex>

class ViewImage;
class ViewTile;
class ViewTileList;

class ViewFrame : public Asset
{
public:
    // Completion code of a frame whose list has no tile stack.
    static constexpr int eNoStack = 1441;
    static constexpr int kPriorityFloor = -268435456;

    explicit ViewFrame(ViewImage* owner);
    ~ViewFrame() override;

    TMResource* resource() const override;
    TMReturnStatus run() override;
    void queued() override;
    void dequeued() override;
    bool valid() override;

    // Each also clears finished and waitedOn.
    void setTileList(ViewTileList* list);
    void setRoi(QRect roi);
    // Same corner tiles (coordinates divided by 256).
    bool isCompatibleWith(QRect roi) const;
    // Stack tiles still to render under the rectangle (counted 1.5 each at
    // full size); 0 for the preview level or without a stack. The count
    // stops once it passes `limit`: the result is then above the limit but
    // not the whole cost (the choice of a level only asks whether a cost
    // stays within its threshold).
    static double cost(QRect roi, ViewTileList* list, double limit = std::numeric_limits<double>::infinity());
    // Whether every stack tile under the rectangle is rendered, at any
    // level (the preview's too): a frame over them waits for its own
    // resampling alone. True without a stack. The walk stops at the first
    // tile not rendered.
    static bool sourcesReady(QRect roi, ViewTileList* list);
    void startTiles();
    // Waits until the tiles are grabbed, then renders the ring's stack tiles.
    void startBorder();
    void startBorderTiles();
    // Stops, waits for and returns every tile; the frame is free again.
    void release();
    // The tiles a retired frame held, with their list.
    struct Retired
    {
        ViewTileList* list = nullptr;
        QList<ViewTile*> core;
        QList<ViewTile*> border;
    };
    // Frees the frame for a new request at once and hands its tiles to the
    // caller, who gives them back with returnTiles once the new request has
    // grabbed its own: a queued frame is released here instead (its tiles
    // must stop before it can be reused).
    Retired retire();
    // Stops the tiles no other frame holds, waits for them and returns them.
    static void returnTiles(Retired& retired);

    ViewImage* owner() const { return m_owner; }
    ViewTileList* tileList() const { return m_tileList; }
    QRect roi() const { return m_roi; }
    const QList<ViewTile*>& coreTiles() const { return m_coreTiles; }
    const QList<ViewTile*>& borderTiles() const { return m_borderTiles; }
    bool failed() const { return m_failed; }
    bool waitedOn() const { return m_waitedOn; }
    void setWaitedOn(bool waited) { m_waitedOn = waited; }

private:
    // Starts one core tile that is not running or done, at the frame's
    // priority + k (k counts up).
    void startTile(ViewTile* tile, int& k);
    // Takes the tiles out of the frame, which is free again: null ROI,
    // finished.
    Retired takeTiles();
    // Returns each tile to its list, core tiles first.
    static void giveBack(Retired& tiles);

    ViewImage* m_owner;
    QRect m_roi;
    ViewTileList* m_tileList = nullptr;
    QList<ViewTile*> m_coreTiles;
    QList<ViewTile*> m_borderTiles;
    QList<TmTask*> startedTasks;
    bool m_finished = true;
    bool m_failed = false;
    bool m_waitedOn = false;
    bool setupBusy = false;
    bool tilesReady = false;
    std::mutex m_mutex;
    std::condition_variable m_condition;
};
