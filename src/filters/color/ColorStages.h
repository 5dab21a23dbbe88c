// The colour stages' creators, registered with the pipes' stage registry
// before the pipes are built; publishes the display state the monitor stage
// starts with and installs the soft-proofing menu's default hooks.
#pragma once

#include "color/SoftProofingHooks.h"

void registerColorStages();

// Soft-proofing changes made in the menu reach the monitor stage: the
// display state is published again, with the clipping warning as it was.
// Window hooks installed later derive from it and call it.
class DisplayStateHooks : public SoftProofingHooks
{
public:
    void guiSettingsChanged() override;
};
