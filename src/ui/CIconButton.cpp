#include "ui/CIconButton.h"

#include <QCursor>
#include <QPainter>

CIconButton::CIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
}

QSize CIconButton::sizeHint() const
{
    if (icon().isNull())
        return QSize(-1, -1);
    return icon().actualSize(QSize(1000, 1000), QIcon::Normal, QIcon::Off);
}

QSize CIconButton::maximumSize() const
{
    if (icon().isNull())
        return QSize(-1, -1);
    return icon().actualSize(QWidget::maximumSize(), QIcon::Normal, QIcon::Off);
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
