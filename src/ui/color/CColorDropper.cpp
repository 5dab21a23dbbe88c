#include "ui/color/CColorDropper.h"

#include "regions/BrushRegion.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

CColorDropper::CColorDropper(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("CColorDropper"));
    setMinimumSize(kSide, kSide);
    setMaximumSize(kSide, kSide);
}

CColorDropper::~CColorDropper()
{
    qApp->removeEventFilter(this);
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

QPoint CColorDropper::optimalDisplayPoint(const QPoint& point, bool smooth)
{
    const double w = width();
    const double reach = w + 20;
    return panelplacement::place(point, panelplacement::availableGeometryAt(point), size(), reach, reach - w / 2,
                                 smooth, m_placement);
}

QRegion CColorDropper::createMask(QSize size)
{
    QBitmap bitmap(size);
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    if (m_round)
        painter.drawEllipse(QRect(QPoint(0, 0), QPoint(size.width() - 2, size.height() - 2)));
    else
        painter.drawRoundedRect(QRect(QPoint(0, 0), size), 3, 3);
    painter.end();
    return QRegion(bitmap);
}

void CColorDropper::resizeEvent(QResizeEvent* event)
{
    setMask(createMask(event->size()));
    QWidget::resizeEvent(event);
}

void CColorDropper::showEvent(QShowEvent* event)
{
    // Only a shown dropper has anything to do with the application's
    // events; hidden, none of them pays for it.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(m_pickCursor ? *m_pickCursor : QCursor(Qt::PointingHandCursor));
    m_cursorSet = true;
    move(optimalDisplayPoint(QCursor::pos(), false));
    QWidget::showEvent(event);
}

void CColorDropper::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    QWidget::hideEvent(event);
}

void CColorDropper::finish(QColor colour)
{
    m_color = colour;
    hide();
    emit closed();
}

bool CColorDropper::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return true;
    case QEvent::MouseMove: {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_widget = widget;
        m_widgetPos = mouse->pos();
        move(optimalDisplayPoint(widget->mapToGlobal(mouse->pos()), true));
        update();
        return watched == this;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        finish(QColor());
        return true;
    case QEvent::MouseButtonRelease:
        finish(m_widget && !m_captured.isNull() ? m_captured.pixelColor(m_captured.width() / 2, m_captured.height() / 2)
                                                : QColor());
        return true;
    default:
        return false;
    }
}

void CColorDropper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.eraseRect(rect());
    if (!m_widget || m_widget == this)
        return;
    const int source = kSide / kMagnification;
    const int middle = kSide / 2;
    const int back = qRound(double(middle) / kMagnification);
    const QRect square(m_widgetPos - QPoint(back, back), QSize(source, source));
    QImage picture(source, source, QImage::Format_RGB32);
    QImageTile::fastZero(&picture);
    m_widget->render(&picture, QPoint(0, 0), QRegion(square), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_captured = picture.scaled(source * kMagnification, source * kMagnification, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
    painter.drawImage(0, 0, m_captured);

    QPen halo(QColor(255, 255, 255, 30), 3);
    halo.setCapStyle(Qt::SquareCap);
    painter.setPen(halo);
    painter.drawLine(0, 17, 13, 17);
    painter.drawLine(17, 0, 17, 13);
    painter.drawLine(21, 17, 35, 17);
    painter.drawLine(17, 21, 17, 35);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(0, 17, 14, 17);
    painter.drawLine(17, 0, 17, 14);
    painter.drawLine(20, 17, 35, 17);
    painter.drawLine(17, 20, 17, 35);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(QStringLiteral("#A4A4A4")), 2));
    painter.setBrush(Qt::NoBrush);
    if (m_round)
        painter.drawEllipse(QRect(0, 0, kSide, kSide));
    else
        painter.drawRect(QRect(0, 0, kSide, kSide));
}
