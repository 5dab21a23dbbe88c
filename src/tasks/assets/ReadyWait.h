// Asks the requestors of an asset, one at a time and the most important
// first, whether the asset may change now (a version's new settings must not
// reset its previews while the viewer is painting). Each requestor answers
// at once or later through submitState; when the cycle ends the asset is told
// to apply the change (Asset::requestorsReady). Cycles run on the GUI thread;
// while one is open the asset's requestor lock is held, so other threads
// that add or remove requestors of the asset wait for it.
#pragma once

#include <QMultiMap>
#include <QObject>

class Asset;
class AssetCallbackList;
class AssetRequestor;
class TMRequestor;

class ReadyWait : public QObject
{
    Q_OBJECT
public:
    enum ReadyStates {
        NotYet = 0,    // the requestor answers again later
        ReadyStop = 1, // ready; requestors of lower base priority need not be asked
        ReadyNext = 2, // ready; ask the next one
    };

    explicit ReadyWait(Asset* asset);
    ~ReadyWait() override;

    // Opens a cycle; nothing while one is open.
    void go();
    // The answer of the requestor currently asked.
    void submitState(TMRequestor* requestor, ReadyStates state);

    bool isActive() const { return m_active; }

private:
    void askCurrent();
    void finish();

    QMultiMap<int, AssetRequestor*> m_requestors;
    QMultiMap<int, AssetRequestor*>::iterator m_current;
    Asset* m_asset;
    AssetCallbackList* m_callbacks = nullptr;
    bool m_active = false;
    bool m_stopLower = false;
    int m_threshold = -1;
};
