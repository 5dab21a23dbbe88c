// The image item's camera profiling: its profiler and the right-click menu
// of profiler mode that builds a profile of the shown chart or saves only
// its profile image.
#include "ui/viewer/scene/ImageItem.h"

#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "library/output/CameraProfiler.h"
#include "ui/base/ModalRunner.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QSettings>

namespace {

struct ImageItemProfileEntry
{
    const char* text;
    ArgyllCameraProfiler::eChartType chart;
    const char* saved;
};

const ImageItemProfileEntry kImageItemProfileEntries[] = {
    {"Profile ColorChecker", ArgyllCameraProfiler::eColorChecker, "Color-checker Profile saved to:"},
    {"Profile ColorChecker SG", ArgyllCameraProfiler::eColorCheckerSG, "Color-checkerSG Profile saved to:"},
    {"Profile MiniColorChecker", ArgyllCameraProfiler::eMiniColorChecker, "Mini Color-Checker Profile saved to:"},
    {"Profile Rotated ColorChecker SG", ArgyllCameraProfiler::eRotatedColorCheckerSG,
     "Rotated Color-checkerSG Profile saved to:"},
    {"Profile Rotated MiniColorChecker", ArgyllCameraProfiler::eRotatedMiniColorChecker,
     "Rotated Mini Color-Checker Profile saved to:"},
};

} // namespace

std::unique_ptr<ArgyllCameraProfiler> ImageItem::makeProfiler()
{
    if (!globals || !globals->profilerMode)
        return nullptr;
    globals->settings.beginGroup(QStringLiteral("ArgyllCms"));
    const QString bin = globals->settings.value(QStringLiteral("binPath"), QString()).toString();
    const QString ref = globals->settings.value(QStringLiteral("refPath"), QString()).toString();
    globals->settings.endGroup();
    try {
        return std::make_unique<ArgyllCameraProfiler>(bin, ref);
    } catch (const BError& error) {
        error.printMessage();
        return nullptr;
    }
}

ArgyllCameraProfiler* ImageItem::profiler() const
{
    return m_profiler.get();
}

void ImageItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (!globals || !globals->profilerMode) {
        QGraphicsItem::contextMenuEvent(event);
        return;
    }
    QMenu menu;
    QList<QAction*> profiles;
    for (const ImageItemProfileEntry& entry : kImageItemProfileEntries)
        profiles.append(menu.addAction(QLatin1String(entry.text)));
    QAction* saveImage = menu.addAction(QStringLiteral("Save Profile Image"));
    QAction* chosen = ModalRunner::current().execMenu(menu, event->screenPos());
    const int index = profiles.indexOf(chosen);
    if (index >= 0 && m_profiler) {
        m_profiler->chartType = kImageItemProfileEntries[index].chart;
        const QString path = m_profiler->createProfile(version());
        if (!path.isEmpty())
            qDebug().noquote() << kImageItemProfileEntries[index].saved << QStringLiteral("\"%1\"").arg(path);
        event->accept();
        return;
    }
    if (chosen == saveImage && m_profiler) {
        const QString path = CameraProfiler::saveProfileImage(version(), QString());
        if (!path.isEmpty())
            qDebug().noquote() << "Profile image saved to:" << QStringLiteral("\"%1\"").arg(path);
        else
            qDebug("Error saving profile image.");
        event->accept();
        return;
    }
    QGraphicsItem::contextMenuEvent(event);
}
