// Where a floating panel that travels with the pointer goes: beside the
// pointer at a fixed distance, toward the middle of the screen, keeping its
// offset while the pointer is well inside the screen and swinging around the
// pointer by a few degrees per move near the edges. The loupe and the colour
// dropper share it with their own reach and distance.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

struct PanelPlacement
{
    // From the pointer to the panel's top-left corner; (-1, -1) is none.
    QPoint offset{-1, -1};
    // The direction from the pointer to the panel's centre, degrees 0-360.
    double angle = 0;
};

namespace panelplacement {

// The largest turn of the panel around the pointer on one move, degrees.
constexpr double kMaxStep = 3.0;

// The top-left corner for a panel of `size` with the pointer at `pointer`
// inside the screen area `available`. `reach` is how far the panel's far side
// may stand from the pointer (the margin kept from the screen's edges), and
// `distance` is the distance from the pointer to the panel's centre. Updates
// `state`.
QPoint place(const QPoint& pointer, const QRect& available, QSize size, double reach, double distance, bool smooth,
             PanelPlacement& state);

// The available geometry of the screen holding `point` (the first screen
// when none does).
QRect availableGeometryAt(const QPoint& point);
// Tests stand in for the screens with their own geometry; an empty function
// brings the real screens back.
void setScreenGeometryHook(std::function<QRect(const QPoint&)> hook);

} // namespace panelplacement
