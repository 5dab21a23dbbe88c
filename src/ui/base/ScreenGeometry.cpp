#include "ui/base/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
const ScreenLayout* s_layout = nullptr;
}

namespace ScreenGeometry {

ScreenLayout current()
{
    if (s_layout)
        return *s_layout;
    ScreenLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        layout.geometries.append(screen->geometry());
        layout.available.append(screen->availableGeometry());
    }
    layout.primary = qMax(0, screens.indexOf(QGuiApplication::primaryScreen()));
    return layout;
}

void install(const ScreenLayout* layout)
{
    s_layout = layout;
}

int count()
{
    return current().geometries.size();
}

QRect geometry(int screen)
{
    const ScreenLayout layout = current();
    if (layout.geometries.isEmpty())
        return QRect();
    if (screen < 0 || screen >= layout.geometries.size())
        screen = layout.primary;
    return layout.geometries.value(screen);
}

QRect availableGeometry(int screen)
{
    const ScreenLayout layout = current();
    if (layout.available.isEmpty())
        return geometry(screen);
    if (screen < 0 || screen >= layout.available.size())
        screen = layout.primary;
    return layout.available.value(screen);
}

int screenAt(const QPoint& point)
{
    const ScreenLayout layout = current();
    for (int i = 0; i < layout.geometries.size(); ++i) {
        if (layout.geometries[i].contains(point))
            return i;
    }
    return -1;
}

QRect geometryAt(const QPoint& point)
{
    return geometry(screenAt(point));
}

} // namespace ScreenGeometry
