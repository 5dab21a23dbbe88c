#include "regions/DashedOutline.h"

#include <QBrush>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// The painter replaces a pattern repeated more often than this over the
// outline's extent by a half-transparent solid line.
constexpr double kDashedMostPeriods = 10000;

bool dashedOwnFill(const QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.combinedTransform();
    const double width = pen.widthF();
    if (!device || pen.isCosmetic() || width <= 0 || pen.style() == Qt::NoPen || pen.style() == Qt::SolidLine ||
        !t.isInvertible())
        return false;
    // The painter leaves out dashes beyond the device; an outline that
    // reaches past it is left to the painter.
    const QRectF clip = t.inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    const QRectF reach = path.controlPointRect().adjusted(-width, -width, width, width);
    double period = 0;
    for (qreal d : pen.dashPattern())
        period += std::max(d, qreal(0));
    period *= width;
    return clip.contains(reach) && period > 0 && std::max(reach.width(), reach.height()) <= kDashedMostPeriods * period;
}

} // namespace

namespace regions {

void drawDashedOutline(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    painter.save();
    if (!dashedOwnFill(painter, path, pen)) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
        return;
    }
    QPainterPathStroker stroker(pen);
    // Curves cut as finely as the painter cuts them at this zoom.
    const double zoom = std::sqrt(std::abs(painter.combinedTransform().determinant()));
    stroker.setCurveThreshold(zoom > 0 ? 0.25 / zoom : 0.25);
    const QPainterPath dashes = stroker.createStroke(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.brush());
    QPainterPath dash;
    dash.setFillRule(Qt::WindingFill);
    const int count = dashes.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = dashes.elementAt(i);
        if (e.isMoveTo()) {
            if (!dash.isEmpty())
                painter.drawPath(dash);
            dash = QPainterPath();
            dash.setFillRule(Qt::WindingFill);
            dash.moveTo(e);
        } else if (e.isLineTo() || i + 2 >= count) {
            dash.lineTo(e);
        } else {
            dash.cubicTo(e, dashes.elementAt(i + 1), dashes.elementAt(i + 2));
            i += 2;
        }
    }
    if (!dash.isEmpty())
        painter.drawPath(dash);
    painter.restore();
}

} // namespace regions
