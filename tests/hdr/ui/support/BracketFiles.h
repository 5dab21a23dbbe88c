// Generated brackets for the step tests: JPEG frames of one scene at
// several exposures, each with its exposure time in an EXIF block.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace brackettest {

// Writes one frame per EV offset (0 EV is 1/60 s) into `folder` and returns
// their paths, darkest first.
QStringList writeBracket(QString const& folder, std::vector<int> const& evs, int width = 360, int height = 240);

} // namespace brackettest
