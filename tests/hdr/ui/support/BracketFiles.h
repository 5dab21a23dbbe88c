// Generated brackets for the step tests: JPEG frames of one scene at
// several exposures, each with its exposure time in an EXIF block.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace brackettest {

// Writes one frame per EV offset (0 EV is 1/60 s) into `folder` and returns
// their paths, darkest first. Frame `ghostFrame` (an index into `evs`), when
// given, shows a disc 1.5 stops brighter than the room behind it, one that
// moved out of the others (see inGhostDisc).
QStringList writeBracket(QString const& folder, std::vector<int> const& evs, int width = 360, int height = 240,
                         int ghostFrame = -1);

// Whether (x, y) lies in the moving disc of a bracket of that size.
bool inGhostDisc(int x, int y, int width, int height);

} // namespace brackettest
