// Waiting for the adjustments step: its compose and preview renders run on
// the pool and reach the step as posted events.
#pragma once

class AdjustmentsControlPanel;
class HDRImage;
class AdjustmentsNavigateItem;

namespace uitest {

// Delivers events until the panel has no task pending and the pool is idle
// (20 s at most); false when it is still busy then.
bool settleAdjustments(AdjustmentsControlPanel* panel);
bool settleAdjustments(AdjustmentsNavigateItem* step);

// Same size, depth and pixel bytes (row padding left out).
bool samePixels(HDRImage const& a, HDRImage const& b);

} // namespace uitest
