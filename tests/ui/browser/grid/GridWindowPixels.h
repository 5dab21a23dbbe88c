// The grid's window against a fresh paint: a paint into the window fills
// only where the last ones drew and cells keep pictures of their last
// paints, so a state change that schedules no repaint, or one that repaints
// too little, leaves the window showing something a fresh paint does not.
#pragma once

#include <QRect>

class ThumbView;

namespace gridtest {

// The pixels of the window's own store under the viewport that differ from
// a fresh paint of it (every frame drawn, no kept pictures) over magenta,
// those in `masked` (viewport pixels) left out. When any differ, both
// pictures are saved as screenshots, named after `shot`.
int differingFromFreshPaint(ThumbView& view, const QRect& masked = QRect(), const char* shot = "grid-window");

} // namespace gridtest
