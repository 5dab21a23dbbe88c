#include "ui/widgets/CColorWell.h"

#include "ui/base/ModalRunner.h"

#include <QLinearGradient>
#include <QPainter>

CColorWell::CColorWell(QWidget* parent) : QAbstractButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, &CColorWell::clickAction);
}

QSize CColorWell::sizeHint() const
{
    return QSize(20, 20);
}

QSize CColorWell::maximumSize() const
{
    return QSize(20, 20);
}

QSizePolicy CColorWell::sizePolicy() const
{
    return QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor CColorWell::color() const
{
    return m_color;
}

void CColorWell::setDisplayOnly(bool displayOnly)
{
    m_displayOnly = displayOnly;
    update();
}

bool CColorWell::isDisplayOnly() const
{
    return m_displayOnly;
}

void CColorWell::setColor(QColor clr)
{
    if (clr == m_color)
        return;
    m_color = clr;
    update();
    emit colorChanged(clr);
}

void CColorWell::clickAction()
{
    if (isCheckable() || m_displayOnly)
        return;
    const QColor chosen = ModalRunner::current().chooseColor(m_color);
    if (chosen.isValid())
        setColor(chosen);
}

void CColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = width();
    const int h = height();
    QColor outline(Qt::black);
    QColor fill = m_color;
    if ((isDown() || isChecked()) && !m_displayOnly) {
        outline = QColor(QStringLiteral("#4E4E4E"));
        if (isDown())
            fill = m_color.darker(200);
    }
    if (isChecked() && !m_displayOnly) {
        QLinearGradient sunken(0, 0, 0, h);
        sunken.setColorAt(0, QColor(QStringLiteral("#5C5C5C")));
        sunken.setColorAt(1, QColor(QStringLiteral("#747474")));
        painter.setPen(QPen(QColor(QStringLiteral("#181818")), 1));
        painter.setBrush(sunken);
        painter.drawRoundedRect(QRectF(0, 0, w, h), 40, 40, Qt::RelativeSize);
    }
    painter.setPen(QPen(outline, 1));
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    const QRectF swatch = m_displayOnly ? QRectF(0, 0, w, h) : QRectF(3, 3, w - 6, h - 6);
    const qreal radius = isWindowModified() ? 100 : 0;
    painter.drawRoundedRect(swatch, radius, radius, Qt::RelativeSize);
}
