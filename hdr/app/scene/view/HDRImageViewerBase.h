// The graphics views that show a scene pivot's picture. HDRImageViewer zooms
// by scaling the view and pans with scroll bars; MergeHDRImageViewer never
// scales the view: it announces fit, zoom, resize and move requests, and the
// merge step renders a cropped, resampled image at screen scale instead.
#pragma once

#include <QGraphicsView>
#include <QImage>
#include <QRectF>

class HDRImageScenePivot;

class HDRImageViewerBase : public QGraphicsView
{
    Q_OBJECT
    Q_PROPERTY(quint32 m_zoomFactor READ zoomFactor)
public:
    explicit HDRImageViewerBase(QWidget* parent = nullptr);
    ~HDRImageViewerBase() override;

    virtual void setHDRImageScenePivot(HDRImageScenePivot* pivot);
    HDRImageScenePivot* scenePivot() const { return m_pivot; }

    quint32 zoomFactor() const { return (m_word >> 11) & 0x1FFFFF; }
    bool fitFlag() const { return m_word & 1; }
    int fitMargin() const { return int((m_word >> 1) & 0x3FF); }
    // The border kept on each side when the image is fitted, 0 to 1023.
    void setFitMargin(int margin) { m_word = (m_word & ~(0x3FFu << 1)) | ((quint32(margin) & 0x3FFu) << 1); }

    // The pivot's current image size; -1 x -1 without a pivot.
    QSize viewingImageSize() const;
    // The pivot's current image as shown; null without a pivot.
    QImage viewingImage() const;

public slots:
    virtual void fitWindow();
    virtual void zoomView(quint32 zoomFactor);
    void onVisibleSceneRectChanged();
    void toolZoomFactorChanged();

signals:
    void panEnabled(bool enabled);
    void fitWindowChecked(bool checked);
    void imageViewingEnabled(bool enabled);
    void passivelyZoomFactorChanged(quint32 zoomFactor);
    void passivelyImageChanged();
    void doFitImage();
    void doZoomImage();
    void doResizeImage();
    void doImageViewMove(QPointF const& offset);

protected:
    // The one packed word: fit flag (bit 0), fit margin per side (10 bits),
    // zoom factor in percent (21 bits).
    void setFitFlag(bool on) { m_word = on ? (m_word | 1u) : (m_word & ~1u); }
    void setZoomFactor(quint32 zoom) { m_word = (m_word & 0x7FFu) | ((zoom & 0x1FFFFFu) << 11); }
    void setScaleEntries(double s);

    // The pivot change and the scene's image-set event, common to both
    // viewers; what differs is in the hooks below.
    void showPivot(HDRImageScenePivot* pivot);
    bool handleImageSet(QEvent* event);
    virtual void fitImage() {}
    // With a new image while not fitting.
    virtual void followImage() {}
    virtual bool keepsFitFlag() const { return true; }
    // Whether the attached tool follows the visible part of the scene.
    virtual bool sendsVisibleRect() const { return false; }

    HDRImageScenePivot* m_pivot = nullptr;

private:
    quint32 m_word;
};

class HDRImageViewer : public HDRImageViewerBase
{
    Q_OBJECT
public:
    explicit HDRImageViewer(QWidget* parent = nullptr);
    ~HDRImageViewer() override;

    void setFitPolicy(bool on) { m_fitPolicy = on; }
    void setDragPolicy(bool on) { m_dragPolicy = on; }
    void setHDRImageScenePivot(HDRImageScenePivot* pivot) override;

    void setDrageState(bool on);
    bool isDragMode() const;
    void setPanState();
    void scaleView(double s);

public slots:
    void fitWindow() override;
    void zoomView(quint32 zoomFactor) override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void fitImage() override;
    void followImage() override { setPanState(); }
    bool keepsFitFlag() const override { return m_fitPolicy; }
    bool sendsVisibleRect() const override { return true; }

private:
    void keepArrowUnlessDragging();

    bool m_fitPolicy = true;
    bool m_dragPolicy = true;
};

class MergeHDRImageViewer : public HDRImageViewerBase
{
    Q_OBJECT
public:
    explicit MergeHDRImageViewer(QWidget* parent = nullptr);
    ~MergeHDRImageViewer() override;

    void updateMapRect(QRectF const& rect) { m_mapRect = rect; }
    QRectF mapImageRect() const { return m_mapRect; }
    void updatePanState(bool on) { emit panEnabled(on); }
    // The merge step writes the zoom it computed for a fit.
    void setFittedZoomFactor(quint32 zoom) { setZoomFactor(zoom); }
    void setHDRImageScenePivot(HDRImageScenePivot* pivot) override;

public slots:
    void fitWindow() override;
    void zoomView(quint32 zoomFactor) override;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void fitImage() override;
    void followImage() override { emit doResizeImage(); }

private:
    QRectF m_mapRect;
};
