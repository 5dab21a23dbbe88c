#include "ui/color/PanelPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

std::function<QRect(const QPoint&)>& screenGeometryHook()
{
    static std::function<QRect(const QPoint&)> hook;
    return hook;
}

double normalisedDegrees(double a)
{
    if (a > 360.0)
        a -= 360.0;
    if (a < 0.0)
        a += 360.0;
    return a;
}

} // namespace

namespace panelplacement {

QRect availableGeometryAt(const QPoint& point)
{
    if (screenGeometryHook())
        return screenGeometryHook()(point);
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void setScreenGeometryHook(std::function<QRect(const QPoint&)> hook)
{
    screenGeometryHook() = std::move(hook);
}

QPoint place(const QPoint& pointer, const QRect& available, QSize size, double reach, double distance, bool smooth,
             PanelPlacement& state)
{
    const int width = available.width();
    const int height = available.height();
    const QPoint centre(available.left() + width / 2, available.top() + height / 2);
    const int dx = centre.x() - pointer.x();
    const int dy = centre.y() - pointer.y();
    const double d = std::sqrt(double(dx) * dx + double(dy) * dy);

    // Well inside the screen the panel keeps its offset and follows the
    // pointer rigidly.
    const QRect safe(int(available.left() + reach), int(available.top() + reach), int(width - 2 * reach),
                     int(height - 2 * reach));
    if (!safe.isEmpty() && safe.contains(pointer) && state.offset != QPoint(-1, -1))
        return pointer + state.offset;

    int ox = 0;
    int oy = 0;
    double target = 0;
    if (d > 0) {
        ox = qRound(dx * distance / d);
        oy = qRound(dy * distance / d);
        target = qRadiansToDegrees(std::atan2(double(oy), double(ox)));
        if (target < 0)
            target += 360.0;
    } else {
        // At the screen's very centre there is no direction toward it: the
        // panel stays on the side it was.
        target = state.angle;
        ox = qRound(distance * std::cos(qDegreesToRadians(target)));
        oy = qRound(distance * std::sin(qDegreesToRadians(target)));
    }

    QPoint panelCentre;
    if (!smooth) {
        state.angle = target;
        panelCentre = pointer + QPoint(ox, oy);
    } else {
        const double current = state.angle;
        if (current > 270.0 && target < 90.0)
            target += 360.0;
        else if (current < 90.0 && target > 270.0)
            target -= 360.0;
        const double step = std::clamp(target - current, -kMaxStep, kMaxStep);
        const double a = normalisedDegrees(current + step);
        state.angle = a;
        panelCentre = QPoint(int(pointer.x() + distance * std::cos(qDegreesToRadians(a))),
                             int(pointer.y() + distance * std::sin(qDegreesToRadians(a))));
    }
    const QPoint corner = panelCentre - QPoint(size.width() / 2, size.height() / 2);
    state.offset = corner - pointer;
    return corner;
}

} // namespace panelplacement
