// The 8-bit RGB image the thumbnail browser draws a version with: the tiles
// of the version's thumbnail stack (the stored or embedded JPEG, or for the
// hot version its own develop stack at a level whose longer side is at most
// 512 pixels), all requested at once and converted into a QImage.
//
// A stored or embedded JPEG is decoded here directly, row strips straight
// into the image with the monitor conversion in between, to the same pixels
// its stack gives: a thumbnail is smaller than one tile, and the stack's
// tiles, copies and hand-offs cost several times its decoding.
//
// The browser's cell can ask for the image also at the size it shows it:
// the picture is then scaled (and turned) here on the worker, so the GUI
// thread's first paint only blits it, and a stored JPEG is decoded at the
// smallest of a half, a quarter or an eighth of its size that still covers
// that size.
//
// The browser's thumbnail task waits for it as its requester and is told
// exactly once, under this asset's wait-list lock: when the tiles are all
// rendered (before the copy, so it can go on), when a JPEG is decoded
// (before its shown copy is made, likewise), when a prerequisite fails,
// when the task is dequeued or when the asset is destroyed.
#pragma once

#include "library/thumbs/VersionThumbAsset.h"
#include "tasks/assets/Asset.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <functional>
#include <mutex>

class ImageMasterAsset;
class StackTile;
class ThumbQImageAsset;
class TileStack;
class VersionAsset;

// What the browser's thumbnail task (ThumbThumbAsset) implements to be told.
class ThumbQImageRequester
{
public:
    virtual ~ThumbQImageRequester() = default;
    virtual void thumbComplete(ThumbQImageAsset* image) = 0;
};

class ThumbQImageAsset : public Asset
{
public:
    explicit ThumbQImageAsset(AssetPtr<VersionAsset> const& version);
    ~ThumbQImageAsset() override;

    TMResource* resource() const override;
    TMReturnStatus run() override;
    // The next job is started by the finishing one itself, queued before
    // its worker looks: none is worth waiting for after it.
    bool comesInRuns() const override { return false; }
    void dequeued() override;
    bool valid() override;

    // The task that waits for the image; it must implement
    // ThumbQImageRequester.
    void setRequester(const BaseAssetPtr& requester);

    // Given the made image's size, the size its viewer shows it at (empty
    // for none) and in `autorotate` the quarter turns it shows it with.
    // Asked on the worker once the pixels are made; it must be safe to
    // call there.
    using ShownSize = std::function<QSize(QSize image, int& autorotate)>;
    void setShownSize(ShownSize shownSize);
    // `image` at w × h, turned by `autorotate` quarters: smoothly scaled to
    // the size before the turn (h × w for a quarter turn), then turned.
    static QImage shownPicture(const QImage& image, int autorotate, int w, int h);

    // Format_RGB32; read after completion. Null for a thumbnail without
    // source or after a failure.
    QImage image;
    // With a shown size asked: the image as shownPicture() makes it, and
    // the turns it was made with; null without one, or when it was empty.
    QImage shown;
    int shownRotation = 0;
    // Whether a stored JPEG was decoded at a fraction of its size, the
    // largest still as big as the shown size asked for (its aspect exact).
    bool reduced = false;
    // The pixels of the stack that were converted.
    QRect region() const { return m_region; }

private:
    // Under the wait-list lock: tells the requester once and lets it go.
    void releaseRequesterLocked();
    void dropTiles();
    TMReturnStatus completeWith(int error);
    // Valid with the image made; the requester told if it was not yet.
    TMReturnStatus completeImage();
    // Chooses the stack; false with `status` to return when the step waits
    // or has completed.
    bool chooseStack(TMReturnStatus& status);
    void copyPixels();
    // The shown picture of the made image, if one is asked for.
    void makeShown();
    // Decodes `jpeg` into the image once its bytes are there.
    TMReturnStatus runDecode();
    // 1, 2, 4 or 8: what a stored JPEG of `full` pixels is decoded at a
    // fraction of, for the shown size asked for (1 without one).
    int decodeDenominator(QSize full);
    int m_denominator = 1;

    AssetPtr<VersionAsset> version;
    AssetPtr<VersionThumbAsset> thumb;
    std::atomic<bool> m_valid{false};
    AssetPtr<TileStack> stack;
    SubstituteJpeg jpeg;
    bool waitingOnJpeg = false;
    QList<AssetPtr<StackTile>> tiles;
    QRect m_region{QPoint(0, 0), QPoint(-1, -1)};
    BaseAssetPtr requester;
    // Set from the requesting threads while the job may run.
    std::mutex m_shownLock;
    ShownSize m_shownSize;
};
