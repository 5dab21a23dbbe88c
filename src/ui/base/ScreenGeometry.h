// The screens the windows of the kit place themselves on. Everything that
// asks about screen geometry goes through here, so tests can put a screen
// layout of their choice in place of the real one.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

struct ScreenLayout
{
    QList<QRect> geometries; // whole screens
    QList<QRect> available;  // without panels and docks, same order
    int primary = 0;
};

namespace ScreenGeometry {

// The installed layout, or the real screens.
ScreenLayout current();
// Installs `layout` (not owned), or the real screens again with null.
void install(const ScreenLayout* layout);

int count();
// The primary screen for a number outside 0 .. count() - 1.
QRect geometry(int screen);
QRect availableGeometry(int screen);
// The number of the screen holding `point`, or -1 when none does.
int screenAt(const QPoint& point);
// The geometry of the screen holding `point`, else the primary screen's.
QRect geometryAt(const QPoint& point);

} // namespace ScreenGeometry
