// The adjustments step's controllers work on the step's one phase pivot.
#pragma once

class PhaseHDRImageScenePivot;

struct AdjustmentsPivotTrait
{
    using Manager = PhaseHDRImageScenePivot;
};
