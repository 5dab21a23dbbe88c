// The requestor of background work that nobody watches (for example the
// debug image of a region pop-up).
#pragma once

#include "tasks/assets/AssetRequestor.h"

class BackgroundRequestor : public AssetRequestor
{
public:
    static constexpr int kBasePriority = 140000;

    static BackgroundRequestor* instance();

private:
    BackgroundRequestor();
};
