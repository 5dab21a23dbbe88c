#include "app/scene/view/HDRImageViewerBase.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageScenePivot.h"
#include "app/images/HDRPreviewImage.h"
#include "app/scene/view/HDRPreviewImageItem.h"
#include "app/tools/HDRTool.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <limits>

namespace {
HDRTool* toolOf(HDRImageScenePivot* pivot)
{
    return pivot ? pivot->getWritableHDRScene()->attachedTool() : nullptr;
}
} // namespace

// Fit flag set, margin 20 per side, zoom 100.
HDRImageViewerBase::HDRImageViewerBase(QWidget* parent) : QGraphicsView(parent), m_word(1u | (20u << 1) | (100u << 11))
{
}

HDRImageViewerBase::~HDRImageViewerBase() = default;

void HDRImageViewerBase::setHDRImageScenePivot(HDRImageScenePivot*) {}

void HDRImageViewerBase::fitWindow() {}

void HDRImageViewerBase::zoomView(quint32) {}

void HDRImageViewerBase::toolZoomFactorChanged()
{
    if (HDRTool* tool = toolOf(m_pivot))
        tool->onZoomFactorChanged(int(zoomFactor()));
}

void HDRImageViewerBase::onVisibleSceneRectChanged()
{
    if (HDRTool* tool = toolOf(m_pivot))
        tool->onVisibleSceneRectChanged(mapToScene(viewport()->rect()).boundingRect());
}

QSize HDRImageViewerBase::viewingImageSize() const
{
    return m_pivot ? m_pivot->current().imageSize() : QSize(-1, -1);
}

QImage HDRImageViewerBase::viewingImage() const
{
    if (!m_pivot)
        return QImage();
    HDRPreviewImage preview;
    preview << m_pivot->current();
    return preview.toQImage();
}

void HDRImageViewerBase::showPivot(HDRImageScenePivot* pivot)
{
    if (pivot == m_pivot)
        return;
    if (m_pivot)
        disconnect(m_pivot->getWritableHDRScene(), nullptr, this, nullptr);
    if (!pivot) {
        const bool had = m_pivot != nullptr;
        setScene(nullptr);
        m_pivot = nullptr;
        if (had) {
            emit imageViewingEnabled(false);
            emit panEnabled(false);
        }
        return;
    }
    const bool fromNone = m_pivot == nullptr;
    setScene(pivot->getGraphicsScene());
    m_pivot = pivot;
    if (sendsVisibleRect())
        connect(pivot->getWritableHDRScene(), &HDRImageScene::needChangeVisibleSceneRect, this,
                &HDRImageViewerBase::onVisibleSceneRectChanged);
    const bool hasImage = !pivot->current().isNull();
    if (fromNone && hasImage) {
        if (fitFlag()) {
            fitImage();
            emit fitWindowChecked(true);
        } else {
            followImage();
        }
        emit imageViewingEnabled(true);
    }
    if (hasImage)
        emit passivelyImageChanged();
}

bool HDRImageViewerBase::handleImageSet(QEvent* e)
{
    if (isVisible() && m_pivot) {
        if (fitFlag()) {
            fitImage();
            if (!keepsFitFlag())
                setFitFlag(false);
            emit fitWindowChecked(true);
        } else {
            followImage();
        }
        toolZoomFactorChanged();
        if (sendsVisibleRect())
            onVisibleSceneRectChanged();
        emit imageViewingEnabled(true);
    }
    emit passivelyImageChanged();
    e->accept();
    return true;
}

void HDRImageViewerBase::setScaleEntries(double s)
{
    const QTransform t = transform();
    setTransform(QTransform(s, t.m12(), t.m13(), t.m21(), s, t.m23(), t.m31(), t.m32(), t.m33()));
}

// ---- HDRImageViewer ----

HDRImageViewer::HDRImageViewer(QWidget* parent) : HDRImageViewerBase(parent)
{
    setMouseTracking(true);
    // The background is plain: caching it only adds a full-viewport copy
    // to every paint.
    setCacheMode(QGraphicsView::CacheNone);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setAlignment(Qt::AlignCenter);
    setInteractive(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &HDRImageViewer::onVisibleSceneRectChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HDRImageViewer::onVisibleSceneRectChanged);
}

HDRImageViewer::~HDRImageViewer() = default;

void HDRImageViewer::setHDRImageScenePivot(HDRImageScenePivot* pivot)
{
    showPivot(pivot);
}

void HDRImageViewer::fitImage()
{
    const QSize image = m_pivot->current().imageSize();
    if (image.isEmpty())
        return;
    const double W = width(), H = height(), w = image.width(), h = image.height();
    const double g = 2.0 * fitMargin();
    const double s = (W / H - w / h > std::numeric_limits<double>::epsilon()) ? (H - g) / h : (W - g) / w;
    scaleView(s);
    const quint32 before = zoomFactor();
    setZoomFactor(quint32(s * 100));
    toolZoomFactorChanged();
    onVisibleSceneRectChanged();
    if (zoomFactor() != before)
        emit passivelyZoomFactorChanged(zoomFactor());
}

void HDRImageViewer::fitWindow()
{
    if (!m_pivot)
        throw LogicException(QStringLiteral("no scene can be scrolled"));
    if (!fitFlag()) {
        fitImage();
        if (m_fitPolicy)
            setFitFlag(true);
    }
    emit fitWindowChecked(true);
}

void HDRImageViewer::zoomView(quint32 zoom)
{
    if (zoom == zoomFactor())
        return;
    setScaleEntries(zoom / 100.0);
    setPanState();
    setZoomFactor(zoom);
    toolZoomFactorChanged();
    onVisibleSceneRectChanged();
    if (fitFlag()) {
        setFitFlag(false);
        emit fitWindowChecked(false);
    }
    setPanState();
}

bool HDRImageViewer::event(QEvent* e)
{
    if (HDRImageScene::ImageSetEvent != QEvent::None && e->type() == HDRImageScene::ImageSetEvent)
        return handleImageSet(e);
    return HDRImageViewerBase::event(e);
}

void HDRImageViewer::resizeEvent(QResizeEvent* e)
{
    HDRImageViewerBase::resizeEvent(e);
    if (m_pivot && m_pivot->getGraphicsScene() && fitFlag())
        fitImage();
    toolZoomFactorChanged();
    onVisibleSceneRectChanged();
}

void HDRImageViewer::keepArrowUnlessDragging()
{
    if (!m_dragPolicy)
        viewport()->setCursor(Qt::ArrowCursor);
}

void HDRImageViewer::mousePressEvent(QMouseEvent* e)
{
    HDRImageViewerBase::mousePressEvent(e);
    keepArrowUnlessDragging();
}

void HDRImageViewer::mouseReleaseEvent(QMouseEvent* e)
{
    HDRImageViewerBase::mouseReleaseEvent(e);
    keepArrowUnlessDragging();
}

void HDRImageViewer::mouseMoveEvent(QMouseEvent* e)
{
    HDRImageViewerBase::mouseMoveEvent(e);
    keepArrowUnlessDragging();
}

void HDRImageViewer::setDrageState(bool on)
{
    if (!m_pivot)
        return;
    if (on) {
        setDragMode(QGraphicsView::ScrollHandDrag);
        m_pivot->getWritableHDRScene()->setItemCursor(Qt::OpenHandCursor);
    } else {
        setDragMode(QGraphicsView::NoDrag);
        m_pivot->getWritableHDRScene()->setItemCursor(Qt::ArrowCursor);
    }
    m_dragPolicy = on;
}

bool HDRImageViewer::isDragMode() const
{
    if (!scene())
        return false;
    const QRect mapped = mapFromScene(sceneRect()).boundingRect();
    return mapped.width() > width() || mapped.height() > height();
}

void HDRImageViewer::setPanState()
{
    const bool pan = isDragMode() && m_dragPolicy;
    setDragMode(pan ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    emit panEnabled(pan);
}

void HDRImageViewer::scaleView(double s)
{
    setScaleEntries(s);
    setPanState();
}

// ---- MergeHDRImageViewer ----

MergeHDRImageViewer::MergeHDRImageViewer(QWidget* parent) : HDRImageViewerBase(parent)
{
    setMouseTracking(true);
    // The background is plain: caching it only adds a full-viewport copy
    // to every paint.
    setCacheMode(QGraphicsView::CacheNone);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
}

MergeHDRImageViewer::~MergeHDRImageViewer() = default;

void MergeHDRImageViewer::setHDRImageScenePivot(HDRImageScenePivot* pivot)
{
    showPivot(pivot);
}

void MergeHDRImageViewer::fitImage()
{
    const quint32 before = zoomFactor();
    emit doFitImage();
    toolZoomFactorChanged();
    if (zoomFactor() != before)
        emit passivelyZoomFactorChanged(zoomFactor());
}

void MergeHDRImageViewer::fitWindow()
{
    if (!m_pivot)
        throw LogicException(QStringLiteral("no scene can be scrolled"));
    if (!fitFlag()) {
        fitImage();
        setFitFlag(true);
    }
    emit fitWindowChecked(true);
}

void MergeHDRImageViewer::zoomView(quint32 zoom)
{
    if (zoom == zoomFactor())
        return;
    setZoomFactor(zoom);
    toolZoomFactorChanged();
    emit doZoomImage();
    if (fitFlag()) {
        setFitFlag(false);
        emit fitWindowChecked(false);
    }
}

bool MergeHDRImageViewer::event(QEvent* e)
{
    if (HDRImageScene::ImageSetEvent != QEvent::None && e->type() == HDRImageScene::ImageSetEvent)
        return handleImageSet(e);
    return HDRImageViewerBase::event(e);
}

void MergeHDRImageViewer::resizeEvent(QResizeEvent* e)
{
    HDRImageViewerBase::resizeEvent(e);
    if (m_pivot && m_pivot->getGraphicsScene() && fitFlag())
        fitImage();
    else
        emit doResizeImage();
    toolZoomFactorChanged();
}

void MergeHDRImageViewer::wheelEvent(QWheelEvent* e)
{
    e->ignore();
}
