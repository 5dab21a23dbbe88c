// One version's rendered tile stacks as screen tiles for a rectangle of the
// view at a zoom. A request is served by one of 12 recycled frames over one
// of 13 tile lists; when the natural pyramid level would take long a coarser
// level is served first and refined level by level, and while nothing better
// exists the version's preview stands in as level 4. Owners call it on the
// GUI thread and repaint on betterFrameAvailable().
#pragma once

#include "pipe/engine/StackTile.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewFrameSpec.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/assets/AssetRequestor.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <array>

class PipeVersion;
class TileStack;
class ViewTileSink;

class ViewImage : public QObject, public AssetRequestor
{
    Q_OBJECT
public:
    static constexpr int kFrames = 12;
    static constexpr int kLists = kFrames + 1;
    static constexpr int kBasePriority = 120000;
    static constexpr int kDeletingPriority = -100000;
    // The preview tiles' offset: one below the view tiles' (whose sources run
    // at least at their priority - 1).
    static constexpr int kPreviewTileOffset = ViewTileList::kOwnerOffset - 1;
    // The child of a preview's stack that decodes it.
    static inline const QString kPreviewDecoderName = QStringLiteral("JpegRenderer");

    ViewImage();
    ~ViewImage() override;

    // The natural pyramid level of a zoom: log2(1 / zoom) truncated, within
    // 0 ... 2 with the high-quality-previews preference, else 0 ... 3.
    static int naturalLevel(double zoom, bool highQualityOnly);

    void setVersion(PipeVersion* version);
    // The preview's stack, given before setVersion while the preview is
    // valid; null for none. Its tiles start decoding at once. A second stack
    // of the same preview decoded at half its size may come with it, for an
    // image the owner expects to show that small: its tiles start decoding
    // instead, and preview frames whose output fits in it are made from it
    // (the others from the full one).
    void setAltImage(const AssetPtr<TileStack>& preview, const AssetPtr<TileStack>& half = AssetPtr<TileStack>());
    // Blocks until a frame for the request has completed.
    // With a sink, the frame's tiles that render during the wait also write
    // into it (ViewTileSink); it is closed again before this returns.
    const AssetPtr<ViewFrame>& blockOnFrame(QRect roi, double zoom, bool unity, ViewTileSink* sink = nullptr);
    // Starts a frame for the request; whether it is complete already.
    bool prepareFrame(QRect roi, double zoom, bool unity);
    void updateLastFrame();
    void settingsUpdated();
    void setAnimationMode(bool on);
    // The frame cost up to which a request renders its natural pyramid level
    // at once rather than refining a coarser one first.
    void setCostThreshold(double threshold) { costThreshold = threshold; }
    double frameCostThreshold() const { return costThreshold; }
    // The next frame has to be made whole (a step of the zoom animation):
    // the cpu workers are woken now, while the paint that asks for it is
    // still on its way, instead of one by one as its tiles are queued.
    void wakeWorkersAhead();
    bool mustUsePreview();
    // The complete frames of the current rendition (settings, turn), at
    // whatever zoom they were made, newest first. A step of the zoom
    // animation is superseded before a frame of its own would be done: it
    // shows one of these resampled instead.
    QList<ViewFrame*> framesAtHand() const;
    // Owners call this instead of deleting the view image: its tiles end
    // first, then it deletes itself.
    void delayedDelete();

    void assetComplete(const BaseAssetPtr& asset, int error) override;

    const AssetPtr<ViewFrame>& frame(int slot) const { return m_frames[size_t(slot)]; }
    ViewTileList* tileList(int index) const { return tileLists[size_t(index)]; }
    int nextSlot() const { return m_nextSlot; }
    unsigned int revision() const { return m_revision; }
    bool hasPreview() const { return m_hasPreview; }
    const AssetPtr<ViewFrame>& lastFrame() const { return m_lastFrame; }

    // Set directly by the owning item.
    int orientation = 0;
    bool changePending = false;
    bool uncropped = false;
    bool fullQualityNext = false;
    bool previewOnly = true;

signals:
    void betterFrameAvailable();

public slots:
    void frameCompletedAWhileAgo();

private:
    AssetPtr<ViewFrame>& assignFrame(QRect roi, double zoom, int wanted, bool unity);
    ViewTileList* findList(const ViewFrameSpec& spec);
    int slotOf(const ViewFrame* frame) const;
    bool isMostRecent(const ViewFrame* frame) const;
    // The frame of the latest request: the slot before the next one.
    const AssetPtr<ViewFrame>& newestFrame() const { return m_frames[size_t((m_nextSlot + kFrames - 1) % kFrames)]; }
    // Some frame of another level than the preview's is still queued.
    bool otherLevelQueued() const;
    void dropPreview();
    void releasePreviewTiles();
    // Gives back the tiles of the frames that assignFrame freed for new
    // requests; called once the new request is queued.
    void returnRetiredTiles();
    void queueRefinement();
    static bool highQualityOnly();

    PipeVersion* m_version = nullptr;
    AssetPtr<TileStack> previewStack;
    AssetPtr<TileStack> m_previewHalf;
    // The preview's tiles, filed with this requestor from setAltImage until
    // the preview is dropped.
    QList<AssetPtr<StackTile>> m_previewTiles;
    // The preview's decoder, filed with them.
    BaseAssetPtr m_previewDecoder;
    bool m_hasPreview = false;
    unsigned int m_revision = 0;
    std::array<AssetPtr<ViewFrame>, kFrames> m_frames;
    std::array<ViewTileList*, kLists> tileLists{};
    int m_nextSlot = 0;
    // Frames' tiles freed by assignFrame: returned after the new request
    // has grabbed and started its own, while its tiles render, rather than
    // on the way to it.
    QList<ViewFrame::Retired> m_retired;
    AssetPtr<ViewFrame> m_lastFrame;
    bool animationMode = false;
    double costThreshold;
    double animationCostThreshold = 0.0;
};

// Deletes a view image once none of its frames is queued any more.
template <class T> class DelayedDeletionAsset : public Asset
{
public:
    DelayedDeletionAsset(T owner, const std::array<AssetPtr<ViewFrame>, ViewImage::kFrames>& frames);
    TMReturnStatus run() override;
    bool valid() override { return m_finished; }

private:
    T m_owner;
    std::array<AssetPtr<ViewFrame>, ViewImage::kFrames> m_frames;
    bool m_finished = false;
};
