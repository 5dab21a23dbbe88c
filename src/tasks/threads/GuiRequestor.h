// The requestor that lifts an asset to the top priority while the GUI thread
// waits for it, and remembers which thread is the GUI thread. It is a plain
// task requestor, not an AssetRequestor: Asset::addRequestor does not enter
// it among the asset's requestors, so it holds no reference on the asset
// (the waiter's AutoUser does) and no completion or change notification is
// made for it.
#pragma once

#include "tasks/threads/TMRequestor.h"

#include <QHash>

#include <functional>
#include <mutex>

class Asset;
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
    // With `meanwhile`, the asset is queued once lifted and `meanwhile` runs
    // before the wait.
    int blockGui(const BaseAssetPtr& asset, AutoUser& user, BMutexLocker* locker,
                 const std::function<void()>& meanwhile = {});

private:
    GuiRequestor();

    // The GUI thread is not the only one that may wait outside the tasks:
    // the lift stays until the last thread waiting for the asset has done.
    void lift(Asset* asset);
    void drop(Asset* asset);

    QThread* m_thread;
    std::mutex m_liftsLock;
    QHash<Asset*, int> m_lifts;
};
