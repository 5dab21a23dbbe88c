#include "ui/widgets/controls/ZoomSlider.h"

#include <QSignalBlocker>

#include <algorithm>

ZoomSlider::ZoomSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 50);
    setValue(25);
    updateTip();
    connect(this, &QSlider::valueChanged, this, &ZoomSlider::onValueChanged);
}

ZoomSlider::~ZoomSlider() = default;

quint32 ZoomSlider::zoomFactorAt(int v)
{
    if (v <= 0)
        return 2;
    if (v < 25)
        return quint32(4 * v);
    if (v == 25)
        return 100;
    return quint32(std::min(36 * v - 800, 1000));
}

int ZoomSlider::positionOf(quint32 z)
{
    if (z <= 100)
        return int(z / 4);
    return int((z - 100) / 36 + 25);
}

void ZoomSlider::updateTip()
{
    setToolTip(QString::number(m_zoomFactor) + QLatin1Char('%'));
}

void ZoomSlider::onValueChanged(int v)
{
    const quint32 zoom = zoomFactorAt(v);
    if (zoom == m_zoomFactor)
        return;
    m_zoomFactor = zoom;
    emit zoomFactorChanged(zoom);
    emit fitWindowChecked(false);
    emit normalWindowChecked(false);
    updateTip();
}

void ZoomSlider::zoomIn()
{
    if (value() < maximum())
        setValue(value() + 1);
}

void ZoomSlider::zoomOut()
{
    if (value() > minimum())
        setValue(value() - 1);
}

void ZoomSlider::zoomNormal()
{
    if (m_zoomFactor != 100) {
        {
            const QSignalBlocker blocker(this);
            setValue(25);
        }
        m_zoomFactor = 100;
        emit zoomFactorChanged(100);
        emit fitWindowChecked(false);
        emit normalWindowChecked(false);
        updateTip();
    }
    emit normalWindowChecked(true);
}

void ZoomSlider::zoomFit(quint32 zoomFactor)
{
    if (zoomFactor < 3 || zoomFactor > 999)
        return;
    m_zoomFactor = zoomFactor;
    {
        const QSignalBlocker blocker(this);
        setValue(positionOf(zoomFactor));
    }
    updateTip();
    emit normalWindowChecked(false);
}
