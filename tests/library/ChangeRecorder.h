// A requestor that counts the asset-changed notifications of the assets it
// holds (delivered on the GUI thread by the asset hub).
#pragma once

#include "tasks/assets/AssetRequestor.h"

#include <atomic>

class Recorder : public AssetRequestor
{
public:
    ~Recorder() override
    {
        for (TmTask* task : tasks())
            removeTask(task, true);
    }
    void assetChanged(const BaseAssetPtr&) override { changes.fetch_add(1); }
    std::atomic<int> changes{0};
};
