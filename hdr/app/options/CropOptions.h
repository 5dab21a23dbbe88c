// A crop request: the frame's size and, through its centre, its place in
// image pixels, and the turn in degrees that makes the frame upright. A plain
// value.
#pragma once

#include <QMetaType>
#include <QRect>

class CropOptions
{
public:
    CropOptions() = default;
    CropOptions(QRect const& cropRect, double angle) : m_cropRect(cropRect), m_angle(angle) {}

    QRect cropRect() const { return m_cropRect; }
    void setCropRect(QRect const& cropRect) { m_cropRect = cropRect; }
    double angle() const { return m_angle; }
    void setAngle(double const& angle) { m_angle = angle; }

private:
    QRect m_cropRect{0, 0, 0, 0};
    double m_angle = 0.0;
};

Q_DECLARE_METATYPE(CropOptions)
