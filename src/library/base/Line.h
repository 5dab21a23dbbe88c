// A straight line a x + b y = c in the plane, as the straighten and crop
// tools meet them: through a point with a slope, or through two points.
// Nothing here guards a division: a vertical line through two points has
// an infinite slope and parallel lines meet at infinity or nowhere (not a
// number); callers that can meet either handle it themselves.
#pragma once

#include <QPointF>

class QDebug;

class Line
{
public:
    Line() = default;
    Line(double a, double b, double c) : a(a), b(b), c(c) {}
    Line(const QPointF& p, double slope);
    Line(const QPointF& p1, const QPointF& p2);

    QPointF intersection(const Line& other) const;

    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
};

QDebug operator<<(QDebug debug, const Line& line);
