// The merge step's ghost brush controller: it turns the brush tool's stroke
// segments into brush records per source, tints the painted pixels on the
// merge display and hands the masks to the merge. A source that has been
// brushed carries a brushed phase image on its pivot. GUI thread only.
#pragma once

#include "app/base/EngineCallableWrapper.h"
#include "app/controllers/merge/PreviewBrushEngineController.h"
#include "app/merge/PreviewImageBrushEngine.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QVector>

class BrushTool;
class BrushedPhaseImage;
class MergeEnhancementManager;
class PhaseHDRImageScenePivot;
class PreviewImageMasksVisualizeEngine;

struct MergePivotsBrushManagerTrait
{
    using Manager = MergeEnhancementManager;
};

class PreviewBrushEngineCallableWrapper
    : public QObject,
      public EngineCallableWrapper<PreviewImageBrushEngine, PreviewBrushEngineController, MergePivotsBrushManagerTrait>
{
    Q_OBJECT
public:
    // Takes ownership of `engine`; the visualiser stays the caller's.
    PreviewBrushEngineCallableWrapper(PreviewImageBrushEngine* engine, PreviewImageMasksVisualizeEngine* visualizer,
                                      QObject* parent = nullptr);
    ~PreviewBrushEngineCallableWrapper() override;

    void setScenePivot(MergeEnhancementManager* const& manager) override;
    void setBrushState(BrushState state) override;
    void setBrushInColor(QColor const& color) override;
    void setBrushOutColor(QColor const& color) override;
    void setBrushSize(int size) override;
    void setBrushStrokeEnabled(bool on) override;
    BrushState brushState() const override;
    QList<ImageMasks> masks() override;
    QList<PreviewBrushData> brushData() const override;
    bool hasBrushData() const override;
    // Throws InvalidArgumentException "size not matched" for a record count
    // other than the source count or records of another size than the
    // active source's image.
    void setBrushData(QList<PreviewBrushData> const& records) override;
    void clearAll() override;

    BrushTool* brushTool() const { return m_tool; }
    bool isEnabled() const { return m_enabled; }
    int currentIndex() const { return m_current; }
    QRect dirtyRect() const { return m_dirty; }

private slots:
    void onScenePivotIndexChanged(qint32 previous, qint32 current);
    void onScenePivotChanged(PhaseHDRImageScenePivot* previous, PhaseHDRImageScenePivot* current);
    void onScenePivotCountChanged(qint32 previous, qint32 count);
    void onZoomImageSizeChanged();
    void onBrushMoved(QVector<QPoint> const& points);

private:
    // The active source's brushed phase image, looked up on its pivot at each
    // use: a revert through the pivot may have deleted it.
    BrushedPhaseImage* brushedPhase() const;
    // Records made at another size than the active source's current image
    // (after an auto-cropped alignment or its revert) are dropped.
    bool recordsStale() const;
    void dropStaleRecords();
    int sourceCount() const;
    BrushedPhaseImage* makeBrushedPhase(PhaseHDRImageScenePivot* pivot, int index);
    void reallocateBrushData();
    void initCurrentPhaseImage();
    void doClear();
    void updateVisualizedEffect(QRect const& rect);
    QRect moveRegion(QVector<QPoint> const& points, int width) const;

    MergeEnhancementManager*& manager() { return m_manager; }

    BrushTool* m_tool;
    PreviewImageMasksVisualizeEngine* m_visualizer;
    bool m_enabled = false;
    bool m_strokeOn = true;
    BrushState m_state = BrushIn;
    QColor m_inColor;
    QColor m_outColor;
    int m_current = -1;
    QRect m_dirty;
    // Whether a brushed phase image is current (the user has brushed the
    // active source); the image itself lives on the pivot.
    bool m_hasBrushed = false;
};
