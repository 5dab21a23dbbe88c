// Red-eye removal on the spots the red-eye tool placed: per spot the pupil
// is found by clustering the colours of the square around it, a soft mask
// is built from the cluster at the centre, and inside the mask each pixel
// becomes a grey of reduced lightness, darker the more saturated it was.
// The renderer corrects every spot once per settings state, working on the
// tiles of the "RedeyeBuf" step (the image just before removal); the
// "Redeye" stage takes the corrected tile at its place.
#pragma once

#include "pipe/engine/PipeFilter.h"
#include "pipe/engine/Renderer.h"
#include "pipe/engine/TileStack.h"
#include "filters/retouch/RedeyeTrack.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class BImage;
class CMask08;

class RedeyeRenderer : public Renderer, public StackSettingsListener
{
public:
    enum State { eNew = 0, eWaiting = 1, eCorrecting = 2, eDone = 3 };

    explicit RedeyeRenderer(AssetPtr<TileStack> const& stack);
    ~RedeyeRenderer() override;

    TMReturnStatus run() override;
    bool valid() override { return m_state.load() == eDone; }
    // The renderer is a prerequisite of the stage's tiles, not a queue.
    void queueTile(int column, int row) override;

    // Forgets the spots and the corrected tiles (the settings changed).
    void invalidate() override;
    // Appends, once each, the step's tiles under any spot (read first when
    // none are known).
    void getRedeyeTileList(ProcessingSettings const& settings, QList<BaseAssetPtr>& tiles);
    void getRedeyeTileList(ProcessingSettings const& settings, QList<AssetPtr<StackTile>>& tiles);
    // Reads the spots from the settings.
    void getRedeyeRectList(ProcessingSettings const& settings);
    // Corrects one spot in the given images (keyed by tile origin).
    void removeRedeye(QRect rect, QList<AssetPtr<StackTile>>& tiles);
    void buildMask(CMask08& mask, QList<AssetPtr<StackTile>>& tiles, QRect rect);
    static void removeRedEyeColor(double& r, double& g, double& b, double weight);
    static void attenuateMask(CMask08& mask, int radius, int cx, int cy, bool smooth);

    // The corrected image of the step's tile at (x, y); null when no spot
    // touches it or nothing is corrected yet.
    std::shared_ptr<BImage> correctedImage(int x, int y);
    QList<RedeyeRect> spots();

private:
    // The image corrections work on for a tile: the renderer's own copy.
    BImage* workImage(StackTile& tile);
    // Turns the copies of the tiles under the spots into corrected images.
    void correctAll();
    // Every position of the tiles' padded areas inside `area`, with its
    // three samples in the renderer's copies.
    void visitArea(QList<AssetPtr<StackTile>>& tiles, QRect area,
                   const std::function<void(quint16* const samples[3], int x, int y)>& visit);

    std::atomic<int> m_state{eNew};
    std::mutex m_mutex;
    QList<RedeyeRect> m_rects;
    bool m_rectsRead = false;
    QMap<QPair<int, int>, std::shared_ptr<BImage>> m_corrected;
};

class RedeyeFilter : public PipeFilter
{
public:
    ~RedeyeFilter() override;
    QString name() override;
    // Removal is on and the tool's list holds spots.
    bool needsToRun(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isSlow(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    bool isPixelSource(ProcessingSettings const& settings, PipeSettings const& pipe) override;
    QSize size(ProcessingSettings const& settings, PipeSettings const& pipe, QSize in) override;
    // The stack's renderer, then the tiles under the spots.
    QList<BaseAssetPtr> prerequisites(ProcessingSettings const& settings, PipeSettings const& pipe,
                                      StackTile& tile) override;
    void run(ProcessingSettings const& settings, PipeSettings const& pipe, StackTile& tile) override;
};
