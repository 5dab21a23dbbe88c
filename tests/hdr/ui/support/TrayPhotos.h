// Photos for the batch tray made in memory (their id kept as the file path,
// a shooting time to the millisecond where given), delivered to a tray scene
// as the batch loader delivers them.
#pragma once

#include "app/images/HDRPreviewImage.h"

#include <QDateTime>

#include <vector>

class ThumbnailGroupScene;

namespace traytest {

extern const qint64 kTrayEpoch;

// A 60 x 40 photo; a negative time means none.
HDRThumbnailImage trayPhoto(int id, qint64 msecs = -1);
// The ids of the tray's photos, group by group.
std::vector<std::vector<int>> trayIds(ThumbnailGroupScene& scene);
using Sets = std::vector<std::vector<int>>;
// Hands the photo to the scene as a loaded part; false when refused.
bool deliver(ThumbnailGroupScene& scene, HDRThumbnailImage const& t);

} // namespace traytest
