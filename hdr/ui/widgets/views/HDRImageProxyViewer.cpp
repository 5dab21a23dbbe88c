#include "ui/widgets/views/HDRImageProxyViewer.h"

#include "app/scene/view/HDRImageViewerBase.h"

#include <QScrollBar>

namespace {
double proxyBarRatio(QScrollBar const* bar)
{
    const int span = bar->maximum() - bar->minimum();
    return span == 0 ? 0.0 : double(bar->value()) / span;
}

void proxyBarScroll(QScrollBar* bar, double ratio)
{
    bar->setValue(int((bar->maximum() - bar->minimum()) * ratio) + bar->minimum());
}
} // namespace

HDRImageProxyViewer::HDRImageProxyViewer(HDRImageViewerBase* viewer) : m_viewer(viewer)
{
    if (!viewer)
        return;
    connect(viewer, &HDRImageViewerBase::panEnabled, this, &HDRImageProxyViewer::panEnabled);
    connect(viewer, &HDRImageViewerBase::fitWindowChecked, this, &HDRImageProxyViewer::fitWindowChecked);
    connect(viewer, &HDRImageViewerBase::imageViewingEnabled, this, &HDRImageProxyViewer::imageViewingEnabled);
}

HDRImageProxyViewer::~HDRImageProxyViewer() = default;

quint32 HDRImageProxyViewer::zoomFactor() const
{
    return m_viewer ? m_viewer->zoomFactor() : 100;
}

QRect HDRImageProxyViewer::viewportRect() const
{
    return m_viewer ? QRect(QPoint(0, 0), m_viewer->size()) : QRect();
}

QSize HDRImageProxyViewer::previewImageSize() const
{
    return m_viewer ? m_viewer->viewingImageSize() : QSize();
}

QImage HDRImageProxyViewer::previewImage() const
{
    return m_viewer ? m_viewer->viewingImage() : QImage();
}

void HDRImageProxyViewer::setDragPolicy(bool on)
{
    if (auto* viewer = qobject_cast<HDRImageViewer*>(m_viewer.data()))
        viewer->setDragPolicy(on);
}

void HDRImageProxyViewer::setViewerDraged(bool on)
{
    if (auto* viewer = qobject_cast<HDRImageViewer*>(m_viewer.data()))
        viewer->setDrageState(on);
}

double HDRImageProxyViewer::xScrollRatio() const
{
    return m_viewer ? proxyBarRatio(m_viewer->horizontalScrollBar()) : 0.0;
}

double HDRImageProxyViewer::yScrollRatio() const
{
    return m_viewer ? proxyBarRatio(m_viewer->verticalScrollBar()) : 0.0;
}

void HDRImageProxyViewer::scrollTo(double x, double y)
{
    if (!m_viewer)
        return;
    proxyBarScroll(m_viewer->horizontalScrollBar(), x);
    proxyBarScroll(m_viewer->verticalScrollBar(), y);
    m_viewer->update();
}

MergeHDRImageProxyViewer::MergeHDRImageProxyViewer(MergeHDRImageViewer* viewer) : HDRImageProxyViewer(viewer)
{
    if (viewer)
        connect(this, &HDRImageProxyViewer::move, viewer, &HDRImageViewerBase::doImageViewMove);
}

MergeHDRImageProxyViewer::~MergeHDRImageProxyViewer() = default;

MergeHDRImageViewer* MergeHDRImageProxyViewer::mergeViewer() const
{
    return qobject_cast<MergeHDRImageViewer*>(m_viewer.data());
}

double MergeHDRImageProxyViewer::xScrollRatio() const
{
    MergeHDRImageViewer* viewer = mergeViewer();
    if (!viewer)
        return 0.0;
    const QRectF r = viewer->mapImageRect();
    const double free = viewer->viewingImageSize().width() - r.width();
    return free == 0 ? 0.0 : r.x() / free;
}

double MergeHDRImageProxyViewer::yScrollRatio() const
{
    MergeHDRImageViewer* viewer = mergeViewer();
    if (!viewer)
        return 0.0;
    const QRectF r = viewer->mapImageRect();
    const double free = viewer->viewingImageSize().height() - r.height();
    return free == 0 ? 0.0 : r.y() / free;
}

void MergeHDRImageProxyViewer::scrollTo(double x, double y)
{
    MergeHDRImageViewer* viewer = mergeViewer();
    if (!viewer)
        return;
    const QRectF r = viewer->mapImageRect();
    const QSize size = viewer->viewingImageSize();
    emit move(QPointF(r.x() - (size.width() - r.width()) * x, r.y() - (size.height() - r.height()) * y));
}
