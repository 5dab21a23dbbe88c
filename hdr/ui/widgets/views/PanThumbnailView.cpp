#include "ui/widgets/views/PanThumbnailView.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

DragRectItem::DragRectItem(QGraphicsItem* parent) : QGraphicsRectItem(parent)
{
    setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    setBrush(Qt::NoBrush);
}

DragRectItem::~DragRectItem() = default;

void DragRectItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    // Difference inverts what lies beneath, so the outline shows on light
    // and dark images alike.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->setPen(pen());
    painter->setBrush(brush());
    painter->drawRect(rect());
}

PanThumbnailView::PanThumbnailView(QWidget* parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this)), m_pixmap(new QGraphicsPixmapItem), m_rect(new DragRectItem)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QAbstractScrollArea {margin: 2px}"));
    setScene(m_scene);
    m_scene->addItem(m_pixmap);
    m_rect->setParentItem(m_pixmap);
}

PanThumbnailView::~PanThumbnailView()
{
    delete m_rect;
    delete m_pixmap;
}

QSize PanThumbnailView::fitSize(QSize const& size)
{
    const int w = size.width();
    const int h = size.height();
    if (h < w && w > ThumbnailSide)
        return QSize(ThumbnailSide, int(std::floor(double(h) * ThumbnailSide / w)));
    if (h >= w && h > ThumbnailSide)
        return QSize(int(std::floor(double(w) * ThumbnailSide / h)), ThumbnailSide);
    return size;
}

void PanThumbnailView::setImage(QImage const& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return;
    m_thumbnail = image.scaled(fitSize(image.size()), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_pixmap->setPixmap(QPixmap::fromImage(m_thumbnail));
}

void PanThumbnailView::setPanSize(QSize const& previewSize, QRect const& viewportRect, int zoomFactor)
{
    if (m_thumbnail.isNull() || !previewSize.isValid() || previewSize.isEmpty() || zoomFactor <= 0)
        return;
    const int tw = m_thumbnail.width();
    const int th = m_thumbnail.height();
    m_scene->setSceneRect(0, 0, tw, th);
    setGeometry(0, 0, tw + 6, th + 6);
    m_rect->setLimits(QRect(0, 0, tw, th));
    const int w = std::min(tw, int(viewportRect.width() * double(tw) / (zoomFactor * previewSize.width() * 0.01)));
    const int h = std::min(th, int(viewportRect.height() * double(th) / (zoomFactor * previewSize.height() * 0.01)));
    m_rect->setRect(0, 0, w, h);
}

void PanThumbnailView::setPanPosition(QPoint const& globalPoint, double xRatio, double yRatio)
{
    const QRectF r = m_rect->rect();
    const QRect limits = m_rect->limits();
    const double w = r.width();
    const double h = r.height();
    const int tw = limits.width();
    const int th = limits.height();
    const QRectF scene = sceneRect();
    int left = int(int(tw - w) * xRatio);
    int top = int(int(th - h) * yRatio);
    const int W1 = int(std::min(w, scene.width()) - 1);
    const int H1 = int(std::min(h, scene.height()) - 1);
    int cy = top + H1 / 2;
    // Keep the pop-up above the bottom of the active window; without one,
    // the primary screen's available area stands in for it.
    int bottom;
    if (QWidget* active = QApplication::activeWindow()) {
        bottom = active->pos().y() + active->height() - 1;
    } else {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 0, 0);
        bottom = area.y() + area.height() - 1;
    }
    const int m = globalPoint.y() + th + 10 - bottom;
    if (cy < m) {
        top = int(m - h / 2);
        cy = m;
    }
    move(globalPoint.x() - left - W1 / 2, globalPoint.y() - cy);
    if (top + H1 > scene.height())
        top = int(scene.height() - H1);
    m_rect->setRect(left + 1, top + 1, W1, H1);
}

void PanThumbnailView::selectionEnd()
{
    const QRectF r = m_rect->rect();
    const QRect limits = m_rect->limits();
    const int spanX = int(limits.width() - r.width());
    const int spanY = int(limits.height() - r.height());
    const double x = spanX == 0 ? 0.0 : r.x() / spanX;
    const double y = spanY == 0 ? 0.0 : r.y() / spanY;
    emit panAtChanged(x, y);
}

bool PanThumbnailView::event(QEvent* e)
{
    if (e->type() == QEvent::MouseMove) {
        mouseMoveEvent(static_cast<QMouseEvent*>(e));
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        mouseReleaseEvent(static_cast<QMouseEvent*>(e));
        return true;
    }
    return QGraphicsView::event(e);
}

void PanThumbnailView::mouseMoveEvent(QMouseEvent* event)
{
    const QRect r = m_rect->rect().toRect();
    const QRect limits = m_rect->limits();
    const int w = r.width();
    const int h = r.height();
    int newLeft = event->pos().x() + r.left() - (r.left() + r.right()) / 2;
    int newTop = event->pos().y() + r.top() - (r.top() + r.bottom()) / 2;
    const int maxLeft = int((limits.width() - 1) - w);
    const int maxTop = int((limits.height() - 1) - h);
    if (newLeft < 0)
        newLeft = 0;
    else if (newLeft > maxLeft)
        newLeft = maxLeft;
    if (newTop < 0)
        newTop = 0;
    else if (newTop > maxTop)
        newTop = maxTop;
    m_rect->setRect(newLeft, newTop, w, h);
    update();
    event->accept();
}

void PanThumbnailView::mouseReleaseEvent(QMouseEvent* event)
{
    selectionEnd();
    event->accept();
}
