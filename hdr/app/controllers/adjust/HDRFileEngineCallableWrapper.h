// Saves the composed data set of the adjustments step's pivot through the
// file engine, synchronously on the pivot's (GUI) thread.
#pragma once

#include "app/scene/phases/AdjustmentsPivotTrait.h"
#include "app/base/EngineCallableWrapper.h"
#include "app/merge/HDRFileEngine.h"
#include "app/controllers/adjust/HDRFileEngineController.h"

class HDRFileEngineCallableWrapper
    : public EngineCallableWrapper<HDRFileEngine, HDRFileEngineController, AdjustmentsPivotTrait>
{
public:
    explicit HDRFileEngineCallableWrapper(HDRFileEngine* engine);

    // LogicException without a pivot, off the pivot's thread, or when the
    // pivot holds no initialized image; otherwise what the engine throws.
    void saveToFile(QString const& path) override;
};
