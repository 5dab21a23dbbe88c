#include "ui/viewer/scene/ImageViewportItem.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/viewer/display/UndecodableMark.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace {

const QString kViewportAnimationKey = QStringLiteral("/Preferences/Display/doImageViewZoomAnimation");
const QString kViewportWheelUpKey = QStringLiteral("/Preferences/wheelUpZoomsIn");

bool viewportPreference(const QString& key, bool fallback)
{
    return globals ? globals->settings.value(key, fallback).toBool() : fallback;
}

QTransform viewportTurnedScale(double rotation, double scale)
{
    QTransform t;
    t.rotate(-rotation);
    t.scale(scale, scale);
    return t;
}

} // namespace

ImageViewportItem::ImageViewportItem() : ViewportItem(nullptr), m_zoomValues(&zoomValues())
{
}

ImageViewportItem::~ImageViewportItem()
{
    m_timeLine.stop();
    delete m_imageItem;
}

const ImageViewportItem::ZoomValues& ImageViewportItem::zoomValues()
{
    static const ZoomValues table = [] {
        ZoomValues values;
        for (int i = kMinLevel; i <= kMaxLevel; ++i)
            values.values.append(std::pow(2.0, i / 2.0));
        values.oneToOne = -kMinLevel;
        return values;
    }();
    return table;
}

double ImageViewportItem::zoomF(int level) const
{
    if (level == INT_MAX)
        level = m_zoomLevel;
    level = std::clamp(level, int(kMinLevel), int(kMaxLevel));
    return m_zoomValues->values[level + m_zoomValues->oneToOne];
}

void ImageViewportItem::setImageItem(ImageItem* item)
{
    if (m_imageItem == item)
        return;
    delete m_imageItem;
    m_imageItem = item;
    if (!item)
        return;
    m_scene.addItem(item);
    item->setPos(0, 0);
    item->setImageViewportItem(this);
    if (m_viewportReady)
        showHack();
}

void ImageViewportItem::showHack()
{
    if (m_imageItem)
        m_imageItem->viewportChanged(m_rect.size().toSize(), m_transform);
}

QRectF ImageViewportItem::imageBounds() const
{
    return m_imageItem ? m_imageItem->boundingRect() : QRectF();
}

double ImageViewportItem::imageAspectRatio() const
{
    if (!m_imageItem)
        return 1.0;
    const QRectF r = m_transform.mapRect(imageBounds());
    return r.height() > 0 ? r.width() / r.height() : 1.0;
}

double ImageViewportItem::fitScale(int* levelAtLeast) const
{
    QTransform turn;
    turn.rotate(-m_rotation);
    const QRectF turned = turn.mapRect(imageBounds());
    double scale = 1.0;
    if (turned.width() > 0 && turned.height() > 0)
        scale = std::min(std::abs(m_rect.width() / turned.width()), std::abs(m_rect.height() / turned.height()));
    int level = kMaxLevel + 1;
    for (int l = kMinLevel; l <= kMaxLevel; ++l) {
        if (zoomF(l) >= scale) {
            level = l;
            break;
        }
    }
    if (levelAtLeast)
        *levelAtLeast = level;
    return scale;
}

int ImageViewportItem::fitLevel() const
{
    if (!m_imageItem)
        return m_minLevel;
    int level = 0;
    fitScale(&level);
    return std::clamp(level, int(kMinLevel), int(kMaxLevel));
}

void ImageViewportItem::announceMinimum(int minimum)
{
    minimum = std::clamp(minimum, int(kMinLevel), int(kMaxLevel));
    if (minimum == m_minLevel)
        return;
    m_minLevel = minimum;
    m_emitting = true;
    emit zoomLevelsChanged(m_minLevel, m_maxLevel);
    m_emitting = false;
}

void ImageViewportItem::emitZoomIndex(int level, bool fromLayout)
{
    m_emitting = true;
    m_emittingIndex = fromLayout;
    emit zoomIndexChanged(level);
    m_emitting = false;
    m_emittingIndex = false;
}

void ImageViewportItem::viewportChanged()
{
    if (!m_imageItem || !m_hasSize)
        return;
    m_viewportReady = true;
    int atLeast = 0;
    const double scale = fitScale(&atLeast);
    if (m_firstLayout)
        m_fit = scale <= 1.0;
    announceMinimum(scale <= 1.0 ? atLeast - 1 : 0);
    if (m_zoomLevel < m_minLevel && m_timeLine.state() != QTimeLine::Running) {
        if (scale <= 1.0 || !m_firstLayout)
            m_fit = true;
        else
            m_zoomLevel = m_minLevel;
    }
    m_firstLayout = false;

    const double width = m_rect.width(), height = m_rect.height();
    if (!m_fit && (!m_refitPending || m_antKillerMode)) {
        if (!m_antKillerMode) {
            // Keep the image over the viewport, centred where it is smaller.
            const QRectF r = m_transform.mapRect(imageBounds());
            auto gap = [](double size, double lo, double hi, double rLo, double rHi) {
                if (rHi - rLo >= size) {
                    if (rHi < hi)
                        return hi - rHi;
                    if (rLo > lo)
                        return lo - rLo;
                    return 0.0;
                }
                return (size - (rHi - rLo)) / 2 - (rLo - lo);
            };
            const double dx = gap(width, m_rect.left(), m_rect.right(), r.left(), r.right());
            const double dy = gap(height, m_rect.top(), m_rect.bottom(), r.top(), r.bottom());
            if (std::abs(dx) > 0.5 || std::abs(dy) > 0.5) {
                const QTransform inverse = m_transform.inverted();
                const QPointF shift = inverse.map(QPointF(dx, dy)) - inverse.map(QPointF(0, 0));
                m_transform.translate(shift.x(), shift.y());
            }
        }
    } else {
        m_refitPending = false;
        m_oneToOne = false;
        m_fit = true;
        if (scale != 1.0 || m_rect != m_lastFitRect) {
            QTransform fitted = viewportTurnedScale(m_rotation, scale);
            m_lastFitRect = m_rect;
            const QRectF r3 = fitted.mapRect(imageBounds());
            const QPointF shift((width - r3.width()) / 2 - r3.left(), (height - r3.height()) / 2 - r3.top());
            m_transform = fitted * QTransform::fromTranslate(shift.x(), shift.y());
        }
    }
    update();
    showHack();

    if (m_fit) {
        m_zoomLevel = fitLevel();
        if (m_zoomLevel != m_lastReportedLevel)
            m_reportedFit = true;
    }
    if (m_zoomLevel != m_lastReportedLevel) {
        emitZoomIndex(m_zoomLevel, true);
        m_lastReportedLevel = m_zoomLevel;
    }
    reportMoved();
}

void ImageViewportItem::reportMoved()
{
    if (m_view)
        m_view->viewportMoved(this);
}

void ImageViewportItem::setSize(QSizeF size)
{
    resizeKeepingCentre(size);
    m_anchor = m_rect.center();
    if (m_imageItem) {
        int atLeast = 0;
        const double scale = fitScale(&atLeast);
        const int minimum = std::clamp(scale > 1.0 ? 0 : atLeast, int(kMinLevel), int(kMaxLevel));
        announceMinimum(minimum);
        bool raise = false;
        if (m_userZoomed)
            raise = m_zoomLevel < minimum;
        else if (m_firstLayout && scale <= 1.0) {
            m_fit = true;
            raise = m_zoomLevel != minimum;
        } else if (m_fit)
            raise = m_zoomLevel != minimum;
        else
            raise = m_zoomLevel < minimum;
        if (raise) {
            m_zoomLevel = minimum;
            setZoomIndex(minimum, true);
        }
        m_userZoomed = false;
    }
    viewportChanged();
}

bool ImageViewportItem::animated() const
{
    return viewportPreference(kViewportAnimationKey, true);
}

void ImageViewportItem::setZoomIndex(int index)
{
    setZoomIndex(index, true);
}

void ImageViewportItem::setZoomIndex(int index, bool animate)
{
    if (m_emitting || !m_imageItem)
        return;
    if (m_firstLayout) {
        if (index == kFitLevel) {
            m_fit = true;
            m_prevZoom = m_zoomLevel;
        }
        m_userZoomed = true;
        m_firstLayout = false;
    }
    if (!m_fit) {
        m_zoomLevel = std::clamp(index, m_minLevel, m_maxLevel);
        m_emitting = true;
        emit zoomIndexChanged(m_zoomLevel);
        m_emitting = false;
    }
    if (m_timeLine.state() == QTimeLine::Running) {
        m_timeLine.stop();
        animationDone();
    }
    m_startTransform = m_transform;
    m_endTransform = viewportTurnedScale(m_rotation, zoomF(m_zoomLevel));
    connect(&m_timeLine, &QTimeLine::finished, this, &ImageViewportItem::animationDone, Qt::UniqueConnection);
    connect(&m_timeLine, &QTimeLine::valueChanged, this, &ImageViewportItem::updateTransform, Qt::UniqueConnection);
    if (animate && animated()) {
        m_imageItem->setAnimationMode(true);
        m_timeLine.start();
        return;
    }
    m_timeLine.stop();
    updateTransform(1.0);
    animationDone();
}

void ImageViewportItem::updateTransform(qreal step)
{
    const QTransform& a = m_startTransform;
    const QTransform& b = m_endTransform;
    const double t = step;
    QTransform linear((1 - t) * a.m11() + t * b.m11(), (1 - t) * a.m12() + t * b.m12(),
                      (1 - t) * a.m21() + t * b.m21(), (1 - t) * a.m22() + t * b.m22(), 0, 0);
    // The image point under the anchor stays there.
    const QPointF held = a.inverted().map(m_anchor);
    const QPointF now = linear.map(held);
    QTransform next = linear * QTransform::fromTranslate(m_anchor.x() - now.x(), m_anchor.y() - now.y());
    if (m_recenter) {
        const QTransform endInverse = b.inverted();
        const QPointF glide = t * (endInverse.map(m_rect.center()) - endInverse.map(m_anchor));
        next.translate(-glide.x(), -glide.y());
    }
    m_transform = next;
    viewportChanged();
    update();
}

void ImageViewportItem::animationDone()
{
    if (std::abs(m_timeLine.currentValue() - 1.0) <= 1e-12)
        m_recenter = false;
    disconnect(&m_timeLine, &QTimeLine::finished, this, &ImageViewportItem::animationDone);
    disconnect(&m_timeLine, &QTimeLine::valueChanged, this, &ImageViewportItem::updateTransform);
    m_timeLine.setCurrentTime(0);
    if (m_imageItem)
        m_imageItem->setAnimationMode(false);
}

void ImageViewportItem::savePrevState()
{
    m_toggleState = m_fit ? 2 : (m_oneToOne ? 1 : 0);
}

void ImageViewportItem::clearToggles()
{
    // In a view every viewport's toggles go, this one's included.
    if (m_view) {
        emit m_view->viewportSetToggleState(3, false, false);
        return;
    }
    m_fit = false;
    m_oneToOne = false;
}

void ImageViewportItem::doViewportSetToggleState(int flags, bool fit, bool oneToOne)
{
    if (flags & 2)
        m_oneToOne = oneToOne;
    if (flags & 1)
        m_fit = fit;
}

void ImageViewportItem::doSliderChangedByUser()
{
    clearToggles();
}

void ImageViewportItem::sliderMoved(int index)
{
    clearToggles();
    zoomFromSlider(index);
}

void ImageViewportItem::sliderValueChanged(int index)
{
    m_reportedFit = false;
    zoomFromSlider(index);
}

void ImageViewportItem::zoomFromSlider(int index)
{
    // Levels the viewport announces from its own layout come back from the
    // slider: they are not requests.
    if (m_emittingIndex || !m_imageItem)
        return;
    const int level = index <= m_minLevel ? int(kMinLevel) : index;
    if (isLinked())
        emit m_view->viewportZoomChanged(level);
    else
        setZoomIndex(level, true);
    reportMoved();
}

void ImageViewportItem::doViewportZoomChanged(int zoomLevel)
{
    if (isLinked())
        setZoomIndex(zoomLevel, true);
}

void ImageViewportItem::doViewportPosChanged(float dx, float dy)
{
    if (!isLinked())
        return;
    QTransform turn;
    turn.rotate(m_rotation);
    const QPointF shift = turn.map(QPointF(dx, dy));
    m_transform.translate(shift.x(), shift.y());
    m_anchor = m_rect.center();
    viewportChanged();
    update();
}

void ImageViewportItem::doViewportCenterChanged(QPointF pos, int zoomLevel)
{
    const bool several = m_view && m_view->viewports().size() > 1;
    // Unlinked viewports of a multi view keep their own place.
    const bool lockZoom = globals && globals->lockZoom;
    if (several && (!lockZoom || !MultiImageView::zoomLinked()))
        return;
    setZoomIndex(zoomLevel, false);
    centerOn(pos);
}

void ImageViewportItem::doViewportToggleFitZoom(bool newFit, int prevZoom)
{
    if (!isLinked())
        return;
    m_oneToOne = false;
    m_fit = newFit;
    int target = prevZoom;
    if (newFit) {
        m_prevZoom = m_zoomLevel;
        target = fitLevel();
    } else {
        m_prevZoom = prevZoom;
    }
    setZoomIndex(target, true);
}

void ImageViewportItem::pushZoom()
{
    const bool reported = m_reportedFit;
    m_emitting = true;
    emit zoomLevelsChanged(m_minLevel, m_maxLevel);
    m_reportedFit = reported;
    emit zoomIndexChanged(m_zoomLevel);
    m_emitting = false;
}

void ImageViewportItem::incrementZoom()
{
    clearToggles();
    setZoomIndex(m_zoomLevel + 1, true);
}

void ImageViewportItem::decrementZoom()
{
    clearToggles();
    setZoomIndex(m_zoomLevel - 1, true);
}

void ImageViewportItem::setZoomOneToOne()
{
    clearToggles();
    if (m_zoomLevel == 0)
        return;
    m_prevZoom = m_zoomLevel;
    m_fit = false;
    setZoomIndex(0, true);
}

void ImageViewportItem::setZoomFit()
{
    if (m_view)
        emit m_view->viewportSetToggleState(2, false, false);
    else
        m_oneToOne = false;
    m_reportedFit = true;
    m_fit = true;
    m_prevZoom = m_zoomLevel;
    setZoomIndex(fitLevel(), true);
}

void ImageViewportItem::setZoomIndexFit()
{
    m_reportedFit = true;
    m_fit = true;
    if (isLinked()) {
        emit m_view->viewportToggleFitZoom(true, m_prevZoom);
        return;
    }
    m_prevZoom = m_zoomLevel;
    setZoomIndex(fitLevel(), true);
}

void ImageViewportItem::toggleZoomFit()
{
    const int previous = m_toggleState;
    savePrevState();
    if (m_view)
        emit m_view->viewportSetToggleState(2, false, false);
    else
        m_oneToOne = false;
    if (!m_fit || m_oneToOneToggled) {
        m_oneToOneToggled = false;
        setZoomIndexFit();
        return;
    }
    m_fit = false;
    if (previous == 2)
        setZoomIndexFit();
    else if (isLinked())
        emit m_view->viewportToggleFitZoom(false, m_prevZoom);
    else
        setZoomIndex(m_prevZoom, true);
}

void ImageViewportItem::toggleZoomOneToOne()
{
    const int previous = m_toggleState;
    savePrevState();
    m_oneToOneToggled = true;
    if (m_view)
        emit m_view->viewportSetToggleState(1, false, false);
    else
        m_fit = false;
    if (!m_oneToOne) {
        m_prevZoom = m_zoomLevel;
        setZoomIndex(0, true);
        m_oneToOne = true;
    } else {
        if (previous == 2)
            setZoomIndexFit();
        else
            setZoomIndex(m_prevZoom, true);
        m_oneToOne = false;
    }
}

bool ImageViewportItem::mouseWheelZooms() const
{
    return m_view && m_view->cursorMode() == TarvelToolBar::PanMode;
}

void ImageViewportItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    // One step per whole notch, however finely the wheel reports it.
    const int delta = event->delta();
    if ((delta > 0) != (m_wheelRemainder > 0))
        m_wheelRemainder = 0;
    m_wheelRemainder += delta;
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    event->accept();
    if (steps == 0)
        return;
    clearToggles();
    m_anchor = event->pos();
    int step = steps > 0 ? 1 : -1;
    if (!viewportPreference(kViewportWheelUpKey, true))
        step = -step;
    const bool linked = isLinked();
    for (int i = 0; i < std::abs(steps); ++i) {
        int level = m_zoomLevel + step;
        if (level <= m_minLevel)
            level = kMinLevel;
        if (linked)
            emit m_view->viewportZoomChanged(level);
        else
            setZoomIndex(level, true);
    }
    reportMoved();
}

void ImageViewportItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_anchor = event->pos();
    m_recenter = true;
    toggleZoomFit();
}

void ImageViewportItem::imageOrientationChanged(int autoRotation)
{
    const int quarter = autoRotation % 4;
    const double rotation = quarter * 90.0;
    if (rotation == m_rotation)
        return;
    if (m_timeLine.state() == QTimeLine::Running) {
        m_timeLine.stop();
        animationDone();
    }
    m_rotation = rotation;
    const QPointF middle = center();
    m_transform = viewportTurnedScale(m_rotation, zoomF(m_zoomLevel));
    const QPointF shift = center() - middle;
    m_transform.translate(shift.x(), shift.y());
    if (m_viewportReady) {
        viewportChanged();
        if (m_view)
            m_view->positionItems();
        update();
    }
}

void ImageViewportItem::imageGeometryChanged()
{
    viewportChanged();
    // The image's aspect ratio may have changed the grid.
    if (m_view)
        m_view->positionItems();
}

QRect ImageViewportItem::opaqueSceneArea() const
{
    if (!m_imageItem || !m_imageItem->drawsOpaqueFrame())
        return QRect();
    const QTransform combined = m_imageItem->sceneTransform() * m_transform;
    const QRectF covered = mapRectToScene(combined.mapRect(m_imageItem->boundingRect()) & m_rect);
    // A pixel inside on every side: the frame's tiles are placed at rounded
    // device positions and its size is truncated.
    const QPoint topLeft(int(std::ceil(covered.left())) + 1, int(std::ceil(covered.top())) + 1);
    const QPoint bottomRight(int(std::floor(covered.right())) - 2, int(std::floor(covered.bottom())) - 2);
    const QRect inside(topLeft, bottomRight);
    return inside.isValid() ? inside : QRect();
}

void ImageViewportItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (m_imageItem) {
        const QTransform combined = m_imageItem->sceneTransform() * m_transform;
        const QTransform inverse = combined.inverted();
        QStyleOptionGraphicsItem itemOption;
        itemOption.state = QStyle::State_None;
        itemOption.rect = m_imageItem->boundingRect().toAlignedRect();
        itemOption.exposedRect = m_imageItem->boundingRect() & inverse.mapRect(option->exposedRect);
        itemOption.matrix = inverse.toAffine();
        itemOption.levelOfDetail = combined.m11() + combined.m12();
        painter->save();
        painter->setClipRect(boundingRect(), Qt::IntersectClip);
        painter->setWorldTransform(combined, true);
        m_imageItem->paint(painter, &itemOption, widget);
        painter->restore();
    }
    // The inner scene again without a widget: the image item draws nothing
    // there, its child items (tool overlays, regions) do.
    ViewportItem::paint(painter, option, nullptr);
    paintUndecodableMark(*painter, widget);
    if (m_imageItem && m_imageItem->version()
        && BaseAssetPtr(m_imageItem->version().get()) == BaseAssetPtr(Commander::instance()->hotness().get())) {
        const QTransform combined = m_imageItem->sceneTransform() * m_transform;
        const QRectF covered = combined.mapRect(QRectF(m_imageItem->boundingRect().toAlignedRect())) & m_rect;
        // A sharp line one pixel wide on the covered area's outer pixels, as
        // four fills. A pen on the area's edges would draw, smoothed, two
        // half-dark lines a pixel span at a time: a fifth of a pan frame.
        const QRect outer(QPoint(qRound(covered.left()), qRound(covered.top())),
                          QPoint(qRound(covered.right()) - 1, qRound(covered.bottom()) - 1));
        if (outer.isValid()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), Qt::black);
            painter->fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), Qt::black);
            painter->fillRect(QRect(outer.left(), outer.top(), 1, outer.height()), Qt::black);
            painter->fillRect(QRect(outer.right(), outer.top(), 1, outer.height()), Qt::black);
            painter->restore();
        }
    }
}

void ImageViewportItem::paintUndecodableMark(QPainter& painter, QWidget* widget) const
{
    const AssetPtr<VersionAsset> version = m_imageItem ? m_imageItem->version() : AssetPtr<VersionAsset>();
    const AssetPtr<ImageMasterAsset> master(version ? version->imageMaster() : BaseAssetPtr());
    if (!widget || !UndecodableMark::shows(master.get()))
        return;
    // Over what the image shows of the file; where nothing of it has a
    // size, in the middle of the viewport.
    const QTransform combined = m_imageItem->sceneTransform() * m_transform;
    QRectF area = combined.mapRect(m_imageItem->boundingRect()) & m_rect;
    if (area.width() < 1.0 || area.height() < 1.0)
        area = m_rect;
    UndecodableMark::draw(painter, painter.worldTransform().mapRect(area), *widget);
}
