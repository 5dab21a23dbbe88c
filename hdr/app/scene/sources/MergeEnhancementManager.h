// The merge step's manager of the source pivots (one per source frame,
// ordered from darkest to brightest) and of the merge display: it shows the
// active source in the merge viewer by rendering only the visible part of the
// image at screen scale, handles fit, zoom, resize and panning for that
// viewer, and maps between view pixels (the zoom image's) and image pixels:
// view = (image - offset) * z, image = view / z + offset, z = zoom / 100.
// GUI thread only.
#pragma once

#include "app/scene/view/HDRImageViewerBase.h"
#include "app/images/HDRPreviewImage.h"
#include "app/scene/sources/PhasePivotsRepository.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVector>

class MergeHDRImageScenePivot;
class PanTool;

class MergeEnhancementManager : public AbstractPivotsRepositoryManager
{
    Q_OBJECT
public:
    explicit MergeEnhancementManager(QObject* parent = nullptr);
    ~MergeEnhancementManager() override;

    // Throws InvalidArgumentException "argument constrait failed" for an
    // image of another format or size than the first source.
    int insertSource(HDRImage const& image) override;
    void switchSource(int previous, int index) override;
    void setImageViewer(HDRImageViewerBase* viewer) override;

    // Rebuilds the main display from the active source's current image.
    virtual void updateMainPivotImages();
    void setPreviewEnabled(bool on);
    bool isPreviewEnabled() const;
    // Off drops the painted strokes from the shown image; on shows them.
    void setBrushStrokeEnabled(bool on);
    void updateZoomImage();
    void moveOnImage(QPointF const& delta, bool clamp);

    QVector<QPoint> viewToImage(QVector<QPoint> const& points) const;
    void viewToImage(QRectF& rect, bool clamp) const;
    void imageToView(QRectF& rect) const;
    void viewToImage(QPointF& point) const;
    QPoint viewToImage(QPoint const& point) const;
    void imageToView(QPointF& point) const;
    static void viewToImage(QPointF& point, double scale, QPointF const& offset);
    static void imageToView(QPointF& point, double scale, QPointF const& offset);
    static QSize scale(QSize const& size, double factor);
    // The zoom in percent that fits `image` into `view` less the viewer's
    // margins, and the fitted size; 0 for an empty size.
    int calculateFitSize(QSize const& view, QSize const& image, QSize& fitted) const;

    MergeHDRImageScenePivot* mainPivot() const { return m_mainPivot; }
    MergeHDRImageScenePivot* previewPivot() const { return m_previewPivot; }
    PanTool* panTool() const { return m_panTool; }
    // The active source at full size as shown, strokes painted in.
    HDRPreviewImage& mainSourceImage() { return m_mainSource; }
    HDRPreviewImage& zoomImage() { return m_zoomImage; }
    // What the merged preview shows: the stack of the selected sources.
    HDRPreviewImage& previewSourceImage() { return m_previewSource; }
    QRectF visibleRect() const { return m_visible; }
    QSize zoomImageSize() const { return m_zoomSize; }
    QSize sourceImageSize() const { return m_sourceSize; }
    QPointF offset() const { return QPointF(m_ox, m_oy); }

public slots:
    void onFitImage();
    void onZoomImage();
    void onResizeImage();
    void onImageViewerMove(QPointF pt);

private:
    double zoom() const;
    void setPannable(bool on);
    void updateMapRect();

    MergeHDRImageScenePivot* m_previewPivot;
    MergeHDRImageScenePivot* m_mainPivot;
    PanTool* m_panTool;
    HDRPreviewImage m_previewSource;
    HDRPreviewImage m_mainSource;
    HDRPreviewImage m_zoomImage;
    bool m_previewFlag = false;
    QRectF m_visible;
    QSize m_zoomSize{-1, -1};
    QSize m_sourceSize{-1, -1};
    double m_ox = 0;
    double m_oy = 0;
};
