// The requestor that lifts an asset to the top priority while the GUI thread
// waits for it, and remembers which thread is the GUI thread. It is not an
// AssetRequestor to the outside (privately derived), so it neither holds the
// asset nor receives its notifications.
#pragma once

#include "tasks/AssetRequestor.h"

class AutoUser;
class BMutexLocker;
class QThread;

class GuiRequestor : private AssetRequestor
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
