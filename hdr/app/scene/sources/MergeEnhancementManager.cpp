#include "app/scene/sources/MergeEnhancementManager.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/MergeHDRImageScenePivot.h"
#include "app/tools/PanTool.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// v limited to 0 … extent (0 when the extent is not positive).
double mergeViewClamp(double v, double extent)
{
    return std::max(0.0, std::min(v, extent));
}
} // namespace

MergeEnhancementManager::MergeEnhancementManager(QObject* parent)
    : AbstractPivotsRepositoryManager(parent),
      m_previewPivot(new MergeHDRImageScenePivot),
      m_mainPivot(new MergeHDRImageScenePivot),
      m_panTool(new PanTool)
{
    m_previewPivot->setParent(this);
    m_mainPivot->setParent(this);
    connect(m_panTool, &PanTool::move, this, &MergeEnhancementManager::onImageViewerMove);
}

MergeEnhancementManager::~MergeEnhancementManager()
{
    // A scene deletes the items it holds: tools (ours or a controller's) leave
    // the display scenes before those die with their pivots.
    for (MergeHDRImageScenePivot* pivot : {m_mainPivot, m_previewPivot})
        pivot->getWritableHDRScene()->detachTool();
    delete m_panTool;
}

double MergeEnhancementManager::zoom() const
{
    return (m_viewer ? m_viewer->zoomFactor() : 100u) / 100.0;
}

int MergeEnhancementManager::insertSource(HDRImage const& image)
{
    if (m_constraint.isSet())
        m_constraint(image);
    int position = m_pivots.size();
    for (int i = 0; i < m_pivots.size(); ++i)
        if (m_pivots.at(i)->current().brightnessMean() > image.brightnessMean()) {
            position = i;
            break;
        }
    auto* pivot = new MergeHDRImageScenePivot(image, new HDRImageScene);
    pivot->setParent(this);
    m_pivots.insert(position, pivot);
    if (m_pivots.size() == 1) {
        m_constraint = MergeSourceConstraint(int(image.format()), image.width(), image.height());
        emit scenePivotEmptyChanged();
        if (image.hasExposure())
            emit scenePivotHasExposureImage();
    }
    emit scenePivotCountChanged(position, m_pivots.size());
    return position;
}

void MergeEnhancementManager::switchSource(int previous, int index)
{
    if (previous == index)
        throw InvalidArgumentException(QStringLiteral("previous slide item is equal to current"));
    if (index < -1 || index >= m_pivots.size())
        throw InvalidArgumentException(QStringLiteral("index out of range"));
    PhaseHDRImageScenePivot* former = m_active;
    m_selection.removeAll(m_pivots.indexOf(m_active));
    if (index == -1) {
        m_mainPivot->clearAll();
        if (m_viewer)
            m_viewer->setHDRImageScenePivot(nullptr);
        m_active = nullptr;
    } else {
        m_selection.append(index);
        m_active = m_pivots.at(index);
        updateMainPivotImages();
    }
    if (former != m_active)
        emit scenePivotChanged(former, m_active);
    emit scenePivotIndexChanged(previous, index);
}

void MergeEnhancementManager::setImageViewer(HDRImageViewerBase* viewer)
{
    if (m_viewer == viewer)
        return;
    if (m_viewer)
        disconnect(m_viewer, nullptr, this, nullptr);
    m_viewer = viewer;
    if (!viewer)
        return;
    connect(viewer, &HDRImageViewerBase::doFitImage, this, &MergeEnhancementManager::onFitImage);
    connect(viewer, &HDRImageViewerBase::doZoomImage, this, &MergeEnhancementManager::onZoomImage);
    connect(viewer, &HDRImageViewerBase::doResizeImage, this, &MergeEnhancementManager::onResizeImage);
    connect(viewer, &HDRImageViewerBase::doImageViewMove, this, &MergeEnhancementManager::onImageViewerMove);
    viewer->setHDRImageScenePivot(m_mainPivot);
}

void MergeEnhancementManager::updateMainPivotImages()
{
    if (m_pivots.isEmpty() || !m_active)
        return;
    const HDRImage current = m_active->current();
    m_mainPivot->setImage(new PhaseImage(current, PhaseHDRImageScenePivot::Initialized));
    m_mainSource << m_mainPivot->current();
    m_sourceSize = current.imageSize();
    if (!m_viewer)
        return;
    if (m_viewer->scenePivot())
        QCoreApplication::postEvent(m_viewer, new QEvent(HDRImageScene::ImageSetEvent));
    else
        m_viewer->setHDRImageScenePivot(m_mainPivot);
}

void MergeEnhancementManager::setPreviewEnabled(bool on)
{
    m_previewFlag = on;
    if (on) {
        if (m_active) {
            const HDRImage current = m_active->current();
            m_previewPivot->setImage(new PhaseImage(current, PhaseHDRImageScenePivot::Initialized));
            m_previewSource << current;
        }
        if (m_viewer)
            m_viewer->setHDRImageScenePivot(m_previewPivot);
    } else if (m_viewer) {
        m_viewer->setHDRImageScenePivot(m_mainPivot);
    }
    emit sourceInsertEnabled(on);
}

bool MergeEnhancementManager::isPreviewEnabled() const
{
    return m_viewer && m_viewer->scenePivot() == m_previewPivot;
}

void MergeEnhancementManager::setBrushStrokeEnabled(bool on)
{
    if (!on && !m_mainPivot->current().isNull())
        m_mainSource << m_mainPivot->current();
    updateZoomImage();
}

int MergeEnhancementManager::calculateFitSize(QSize const& view, QSize const& image, QSize& fitted) const
{
    if (view.width() <= 0 || view.height() <= 0 || image.width() <= 0 || image.height() <= 0)
        return 0;
    const double g = 2.0 * (m_viewer ? m_viewer->fitMargin() : 20);
    const double V = double(view.width()) / view.height(), S = double(image.width()) / image.height();
    const double s = (V - S > std::numeric_limits<double>::epsilon()) ? (view.height() - g) / image.height()
                                                                        : (view.width() - g) / image.width();
    fitted = QSize(int(image.width() * s), int(image.height() * s));
    return int(std::floor(s * 100 + 0.5));
}

QSize MergeEnhancementManager::scale(QSize const& size, double factor)
{
    return QSize(int(size.width() * factor + 0.5), int(size.height() * factor + 0.5));
}

void MergeEnhancementManager::setPannable(bool on)
{
    m_panTool->setPanabled(on);
    if (m_viewer)
        emit m_viewer->panEnabled(on);
}

void MergeEnhancementManager::updateMapRect()
{
    if (auto* merge = qobject_cast<MergeHDRImageViewer*>(m_viewer.data()))
        merge->updateMapRect(m_visible);
}

void MergeEnhancementManager::onFitImage()
{
    if (m_mainSource.isNull() || !m_viewer)
        return;
    QSize fitted;
    const int p = calculateFitSize(m_viewer->size(), m_sourceSize, fitted);
    if (p <= 0)
        return;
    m_zoomSize = scale(m_sourceSize, p / 100.0);
    m_ox = m_oy = 0;
    m_visible = QRectF(0, 0, m_sourceSize.width(), m_sourceSize.height());
    if (auto* merge = qobject_cast<MergeHDRImageViewer*>(m_viewer.data()))
        merge->setFittedZoomFactor(quint32(p));
    setPannable(false);
    updateMapRect();
    updateZoomImage();
}

void MergeEnhancementManager::onZoomImage()
{
    if (!m_viewer || m_sourceSize.width() <= 0 || m_sourceSize.height() <= 0)
        return;
    const double z = zoom();
    const QSize view = m_viewer->size();
    const QSize scaled = scale(m_sourceSize, z);
    m_zoomSize = QSize(std::min(view.width(), scaled.width()), std::min(view.height(), scaled.height()));
    if (m_zoomSize.width() < view.width() && m_zoomSize.height() < view.height()) {
        m_ox = m_oy = 0;
        m_visible = QRectF(0, 0, m_sourceSize.width(), m_sourceSize.height());
        updateMapRect();
    } else {
        const QPointF centre = m_visible.isValid() ? m_visible.center() : QPointF(m_sourceSize.width() / 2.0,
                                                                                  m_sourceSize.height() / 2.0);
        moveOnImage(QPointF(m_zoomSize.width() * 0.5 / z + m_ox - centre.x(),
                            m_zoomSize.height() * 0.5 / z + m_oy - centre.y()),
                    true);
    }
    setPannable(!m_visible.isEmpty() && m_visible.size().toSize() != m_sourceSize);
    updateZoomImage();
}

void MergeEnhancementManager::onResizeImage()
{
    onZoomImage();
}

void MergeEnhancementManager::onImageViewerMove(QPointF pt)
{
    moveOnImage(pt, true);
    updateZoomImage();
}

void MergeEnhancementManager::moveOnImage(QPointF const& delta, bool clamp)
{
    if (m_sourceSize.width() <= 0 || m_sourceSize.height() <= 0)
        return;
    const double z = zoom();
    const double shownWidth = m_zoomSize.width() / z, shownHeight = m_zoomSize.height() / z;
    const double width = m_sourceSize.width(), height = m_sourceSize.height();
    m_ox -= delta.x();
    m_oy -= delta.y();
    if (clamp) {
        m_ox = std::max(0.0, std::min(m_ox, width - shownWidth));
        m_oy = std::max(0.0, std::min(m_oy, height - shownHeight));
    }
    const double left = mergeViewClamp(m_ox, width), right = mergeViewClamp(shownWidth + m_ox, width);
    const double top = mergeViewClamp(m_oy, height), bottom = mergeViewClamp(shownHeight + m_oy, height);
    m_ox = left;
    m_oy = top;
    m_visible = QRectF(QPointF(left, top), QPointF(right, bottom));
    updateMapRect();
}

void MergeEnhancementManager::updateZoomImage()
{
    if (m_pivots.isEmpty())
        return;
    HDRPreviewImage const& source = m_previewFlag ? m_previewSource : m_mainSource;
    MergeHDRImageScenePivot* pivot = m_previewFlag ? m_previewPivot : m_mainPivot;
    MergeHDRImageScenePivot* other = m_previewFlag ? m_mainPivot : m_previewPivot;
    if (source.isNull() || m_zoomSize.width() <= 0 || m_zoomSize.height() <= 0 || m_visible.isEmpty())
        return;
    const QRect region(QPoint(int(std::lround(m_visible.left())), int(std::lround(m_visible.top()))),
                       QPoint(int(std::lround(m_visible.right())) - 1, int(std::lround(m_visible.bottom())) - 1));
    ConversionManipulater<HDRPreviewImage>(&m_zoomImage, region, m_zoomSize) << source;
    pivot->setPreviewImage(m_zoomImage);
    if (!pivot->isAttached()) {
        // The pan tool is one item: it leaves the other display first.
        if (other->hasAttached(m_panTool))
            other->detachTool(m_panTool);
        pivot->attachTool(m_panTool);
    }
}

QVector<QPoint> MergeEnhancementManager::viewToImage(QVector<QPoint> const& points) const
{
    QVector<QPoint> mapped;
    mapped.reserve(points.size());
    for (QPoint const& p : points)
        mapped.append(viewToImage(p));
    return mapped;
}

QPoint MergeEnhancementManager::viewToImage(QPoint const& point) const
{
    QPointF p(point);
    viewToImage(p);
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

void MergeEnhancementManager::viewToImage(QPointF& point) const
{
    viewToImage(point, zoom(), QPointF(m_ox, m_oy));
}

void MergeEnhancementManager::imageToView(QPointF& point) const
{
    imageToView(point, zoom(), QPointF(m_ox, m_oy));
}

void MergeEnhancementManager::viewToImage(QPointF& point, double scale, QPointF const& offset)
{
    point = QPointF(point.x() / scale + offset.x(), point.y() / scale + offset.y());
}

void MergeEnhancementManager::imageToView(QPointF& point, double scale, QPointF const& offset)
{
    point = QPointF((point.x() - offset.x()) * scale, (point.y() - offset.y()) * scale);
}

void MergeEnhancementManager::viewToImage(QRectF& rect, bool clamp) const
{
    const double z = zoom();
    double left = rect.x() / z + m_ox, top = rect.y() / z + m_oy;
    double right = (rect.x() + rect.width()) / z + m_ox, bottom = (rect.y() + rect.height()) / z + m_oy;
    if (clamp) {
        const double width = m_sourceSize.width(), height = m_sourceSize.height();
        left = mergeViewClamp(left, width);
        right = mergeViewClamp(right, width);
        top = mergeViewClamp(top, height);
        bottom = mergeViewClamp(bottom, height);
    }
    rect = QRectF(left, top, right - left, bottom - top);
}

void MergeEnhancementManager::imageToView(QRectF& rect) const
{
    const double z = zoom();
    const double x = (rect.x() - m_ox) * z, y = (rect.y() - m_oy) * z;
    const double width = (rect.x() + rect.width() - m_ox) * z - x, height = (rect.y() + rect.height() - m_oy) * z - y;
    rect = QRectF(x, y, width, height);
}
