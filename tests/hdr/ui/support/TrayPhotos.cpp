#include "TrayPhotos.h"

#include "app/tasks/TaskNotifieeEvent.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"

#include <QColor>
#include <QImage>
#include <QVariant>

namespace traytest {

const qint64 kTrayEpoch = QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();

HDRThumbnailImage trayPhoto(int id, qint64 msecs)
{
    QImage image(QSize(60, 40), QImage::Format_RGB32);
    image.fill(QColor((id * 37) % 256, (id * 91) % 256, 128));
    HDRThumbnailImage t = HDRThumbnailImage::withNewRecord();
    t.setImage(image);
    t.sharedAttributes()->m_filePath = QString::number(id);
    if (msecs >= 0)
        t.sharedAttributes()->m_exif.m_dateTimeValue = QDateTime::fromMSecsSinceEpoch(kTrayEpoch + msecs, Qt::UTC);
    return t;
}

std::vector<std::vector<int>> trayIds(ThumbnailGroupScene& scene)
{
    std::vector<std::vector<int>> out;
    for (QList<HDRThumbnailImage> const& set : scene.groupThumbnails()) {
        out.emplace_back();
        for (HDRThumbnailImage const& t : set)
            out.back().push_back(t.sharedAttributes()->m_filePath.toInt());
    }
    return out;
}

bool deliver(ThumbnailGroupScene& scene, HDRThumbnailImage const& t)
{
    TaskCompletedNotifieeEvent e(TaskCompletedNotifieeEvent::PartCompletedType, QVariant::fromValue(t));
    return scene.event(&e);
}

} // namespace traytest
