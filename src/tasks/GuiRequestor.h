// The requestor that lifts an asset to the top priority while the GUI thread
// waits for it, and remembers which thread is the GUI thread. It is a plain
// task requestor, not an AssetRequestor: Asset::addRequestor does not enter
// it among the asset's requestors, so it holds no reference on the asset
// (the waiter's AutoUser does) and no completion or change notification is
// made for it.
#pragma once

#include "tasks/TMRequestor.h"

class AutoUser;
class BaseAssetPtr;
class BMutexLocker;
class QThread;

class GuiRequestor : private TMRequestor
{
public:
    static constexpr int kBasePriority = 1111111;

    // Made on first use, on the GUI thread (late initialisation).
    static GuiRequestor* instance();

    QThread* guiThread() const { return m_thread; }
    bool isGuiThread() const;

    // The GUI path of Asset::waitBlock: the asset, and everything it waits
    // for, runs at the GUI priority while the caller waits.
    int blockGui(const BaseAssetPtr& asset, AutoUser& user, BMutexLocker* locker);

private:
    GuiRequestor();

    QThread* m_thread;
};
