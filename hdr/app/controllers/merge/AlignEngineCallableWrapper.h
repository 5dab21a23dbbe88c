// Aligns the frames of all merge pivots on a pool thread while the
// processing dialog is shown, and installs the results as each pivot's
// aligned phase; reverting removes that phase again.
#pragma once

#include "app/controllers/merge/AlignEngineController.h"
#include "app/base/EngineCallableWrapper.h"
#include "app/merge/ImageAlignEngine.h"

class MergeEnhancementManager;

struct MergePivotsAlignManagerTrait
{
    using Manager = MergeEnhancementManager;
};

class AlignEngineCallableWrapper
    : public EngineCallableWrapper<ImageAlignEngine, AlignEngineController, MergePivotsAlignManagerTrait>
{
public:
    explicit AlignEngineCallableWrapper(ImageAlignEngine* engine);

    // Runs on the GUI thread and returns when the work has ended; a failure
    // or a cancel leaves every pivot as it was.
    void align(AlignMethod method, bool autoCrop) override;
    void revertAlignment() override;
};
