// What the merge options call to align the merge sources or undo it.
#pragma once

class AlignEngineController
{
public:
    // The same values as ImageAlignEngine::AlignMethod.
    enum AlignMethod {
        EdgeBased = 0,
        FeatureBased = 1,
    };

    virtual ~AlignEngineController() = default;

    virtual void align(AlignMethod method, bool autoCrop) = 0;
    virtual void revertAlignment() = 0;
};
