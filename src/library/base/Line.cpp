#include "library/base/Line.h"

#include <QDebug>

Line::Line(const QPointF& p, double slope) : a(slope), b(-1.0), c(slope * p.x() - p.y()) {}

Line::Line(const QPointF& p1, const QPointF& p2) : Line(p1, (p2.y() - p1.y()) / (p2.x() - p1.x())) {}

QPointF Line::intersection(const Line& other) const
{
    const double det = a * other.b - b * other.a;
    return QPointF((c * other.b - b * other.c) / det, (a * other.c - c * other.a) / det);
}

QDebug operator<<(QDebug debug, const Line& line)
{
    const QDebugStateSaver saver(debug);
    debug << "Line(" << line.a << "x  +  " << line.b << "y  =  " << line.c << ")";
    return debug;
}
