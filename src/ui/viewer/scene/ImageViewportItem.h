// A viewport onto one image item with the zoom model: 17 levels from 1/32 to
// 8 (level 0 is 1:1), fit to screen, a 1:1 toggle, wheel and action zoom
// animated around an anchor, the pan kept over the image, and the image's
// turn.
#pragma once

#include "ui/viewer/scene/ViewportItem.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <climits>

class ImageItem;

class ImageViewportItem : public ViewportItem
{
    Q_OBJECT
public:
    struct ZoomValues
    {
        QList<double> values;
        int oneToOne = 10;
    };
    static constexpr int kMinLevel = -10;
    static constexpr int kMaxLevel = 6;
    // The level saved views use for fit to screen.
    static constexpr int kFitLevel = -20;

    ImageViewportItem();
    ~ImageViewportItem() override;

    void setImageItem(ImageItem* item);
    ImageItem* imageItem() const { return m_imageItem; }
    void showHack();
    bool fitToScreen() const { return m_fit; }
    void setFitToScreen(bool on) { m_fit = on; }
    double imageAspectRatio() const;
    static const ZoomValues& zoomValues();
    double zoomF(int level = INT_MAX) const;
    void savePrevState();
    int zoomLevel() const { return m_zoomLevel; }
    int minLevel() const { return m_minLevel; }
    bool oneToOne() const { return m_oneToOne; }
    QTimeLine* timeLine() { return &m_timeLine; }

    void setSize(QSizeF size) override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    bool mouseWheelZooms() const override;
    // The whole scene pixels the next paint covers with the image's frame
    // (empty when it may not draw one).
    QRect opaqueSceneArea() const;

    // Set by the multi-image view for a paint pass that only starts frames.
    bool m_prepareOnly = false;
    // Set by the image item when a settings change altered its geometry.
    bool m_refitPending = false;

signals:
    void zoomIndexChanged(int index);
    void zoomLevelsChanged(int min, int max);

public slots:
    void pushZoom();
    void setZoomIndex(int index, bool animate);
    void setZoomIndex(int index);
    void toggleZoomOneToOne();
    void setZoomOneToOne();
    void toggleZoomFit();
    void setZoomFit();
    void incrementZoom();
    void decrementZoom();
    void doViewportPosChanged(float dx, float dy);
    void doViewportZoomChanged(int zoomLevel);
    void doViewportCenterChanged(QPointF pos, int zoomLevel);
    void imageGeometryChanged();
    void imageOrientationChanged(int autoRotation);
    void doViewportToggleFitZoom(bool newFit, int prevZoom);
    void doViewportSetToggleState(int flags, bool fit, bool oneToOne);
    void doSliderChangedByUser();

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void viewportChanged() override;
    void updateTransform(qreal step) override;
    void animationDone() override;

protected slots:
    // Connected to the tool bar's zoom slider for the hot viewport.
    void sliderMoved(int index);
    void sliderValueChanged(int index);

private:
    // The view binds the tool bar's slider to the protected slider slots.
    friend class MultiImageView;
    void zoomFromSlider(int index);
    void reportMoved();
    // The sign of a photo whose image cannot be decoded, over the image.
    void paintUndecodableMark(QPainter& painter, QWidget* widget) const;
    // fitScale and the smallest level whose scale reaches it (7 for none).
    double fitScale(int* levelAtLeast) const;
    int fitLevel() const;
    void setZoomIndexFit();
    void clearToggles();
    bool animated() const;
    void announceMinimum(int minimum);
    void emitZoomIndex(int level, bool fromLayout);
    QRectF imageBounds() const;

    QRectF m_lastFitRect{0, 0, 0, 0};
    ImageItem* m_imageItem = nullptr;
    bool m_fit = false;
    bool m_oneToOne = false;
    bool m_viewportReady = false;
    bool m_oneToOneToggled = false;
    const ZoomValues* m_zoomValues;
    int m_toggleState = 0;
    int m_minLevel = kMinLevel;
    int m_maxLevel = kMaxLevel;
    int m_zoomLevel = 0;
    int m_prevZoom = 0;
    int m_lastReportedLevel = 99;
    bool m_emitting = false;
    bool m_emittingIndex = false;
    double m_rotation = 0;
    bool m_firstLayout = true;
    bool m_userZoomed = false;
    bool m_reportedFit = false;
    QPointF m_anchor{50, 50};
    bool m_recenter = false;
    // High-resolution wheels send many small deltas per notch: one step per
    // 120 eighths of a degree.
    int m_wheelRemainder = 0;
};
