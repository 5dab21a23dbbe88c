#include "ui/widgets/CIconButton.h"

#include <QCursor>
#include <QPainter>

CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
}

// A bitmap icon is as large as its largest image within the request; a
// scalable one (no images of its own) would fill any request, so it takes
// the button's icon size instead.
QSize CIconButton::naturalSize(const QSize& request) const
{
    if (icon().isNull())
        return QSize(-1, -1);
    if (icon().availableSizes(QIcon::Normal, QIcon::Off).isEmpty())
        return iconSize().boundedTo(request);
    return icon().actualSize(request, QIcon::Normal, QIcon::Off);
}

QSize CIconButton::sizeHint() const
{
    return naturalSize(QSize(1000, 1000));
}

QSize CIconButton::maximumSize() const
{
    return naturalSize(QWidget::maximumSize());
}

QSizePolicy CIconButton::sizePolicy() const
{
    return QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool CIconButton::highlightOnHover() const
{
    return m_highlightOnHover;
}

void CIconButton::setHighlightOnHover(bool on)
{
    m_highlightOnHover = on;
    setMouseTracking(on);
    update();
}

// Only a repaint: the standard handling would change the down state while a
// pressed button is dragged out and back in.
void CIconButton::mouseMoveEvent(QMouseEvent*)
{
    update();
}

void CIconButton::leaveEvent(QEvent*)
{
    update();
}

void CIconButton::paintEvent(QPaintEvent*)
{
    if (icon().isNull())
        return;
    QIcon::Mode mode = QIcon::Normal;
    if (!isEnabled())
        mode = QIcon::Disabled;
    else if (isDown() || isChecked())
        mode = QIcon::Selected;
    if (m_highlightOnHover && !isDown()) {
        const int side = qMin(width(), height());
        const int offset = (qMax(width(), height()) - side) / 2;
        const QRect hover = width() >= height() ? QRect(offset, 0, side, side) : QRect(0, offset, side, side);
        if (hover.contains(mapFromGlobal(QCursor::pos())))
            mode = QIcon::Disabled;
    }
    QPainter painter(this);
    icon().paint(&painter, rect(), Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
}
