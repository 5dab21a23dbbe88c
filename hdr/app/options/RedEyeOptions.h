// One red-eye click: the clicked pixel and the eye's radius, both in image
// pixels. A plain value copied into tasks and undo records.
#pragma once

#include <QMetaType>
#include <QPoint>

class RedEyeOptions
{
public:
    RedEyeOptions() = default;
    RedEyeOptions(QPoint const& point, double size) : m_point(point), m_size(size) {}

    QPoint point() const { return m_point; }
    void setPoint(QPoint const& point) { m_point = point; }
    int x() const { return m_point.x(); }
    int y() const { return m_point.y(); }
    double size() const { return m_size; }
    void setSize(double size) { m_size = size; }

private:
    QPoint m_point;
    double m_size = 0.0;
};

Q_DECLARE_METATYPE(RedEyeOptions)
