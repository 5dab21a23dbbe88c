// Collects changes of versions' develop settings and writes them to the
// catalog 2000 ms after the last change: every change restarts one timer,
// and each firing starts the settings writers of the versions that are due,
// in id order, with priorities falling by 100 from 120000 - 1. A change
// that arrives while a version's writer runs makes that writer run again.
// Written versions that are still modified go on to the preview requestor.
//
// The timer belongs to the GUI thread; other threads restart it through the
// asset hub. A firing that comes early (coarse timers may fire a little
// before time) re-arms for the earliest due change, and flush() writes what
// is pending at shut-down, so no change is left behind.
#pragma once

#include "core/base/DbID.h"
#include "tasks/AssetHub.h"
#include "tasks/AssetRequestor.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <mutex>

class PreviewRequestor;

class SettingsRequestor : public QObject, public AssetRequestor
{
    Q_OBJECT
public:
    static constexpr int kBasePriority = 120000;
    static constexpr int kDelayMs = 2000;

    // Milliseconds on a clock that does not jump.
    using Clock = std::function<qint64()>;

    // Made on first use (late initialisation, on the GUI thread).
    static SettingsRequestor* instance();
    // A requestor of its own, with its clock and the preview requestor that
    // gets the written versions (the program's when null).
    explicit SettingsRequestor(Clock clock = Clock(), PreviewRequestor* previews = nullptr);

    // The settings of the version changed and must be written; waits until
    // the version's data is loaded. Any thread.
    void addVersion(const BaseAssetPtr& version);

    void assetComplete(const BaseAssetPtr& asset, int error) override;

    // Starts the writers of every pending change now and waits until each
    // writer has written (GUI thread, before the task resources are halted).
    void flush();

    // Restarts the 2000 ms timer; GUI thread.
    void restartTimer();
    QTimer* timer() { return &m_timer; }

    QList<DbID> pending() const;
    QList<DbID> writersInFlight() const;
    int nextOffset() const;

public slots:
    void timeUp();

private:
    // The caller holds the mutex. Starts the writer of each pending change
    // due by then (all of them with a null limit), in id order.
    void startDueLocked(const qint64* dueBy);

    QMap<DbID, BaseAssetPtr> m_pending;
    QMap<DbID, qint64> m_due;
    QMap<DbID, BaseAssetPtr> m_inFlight;
    mutable std::mutex m_mutex;
    int m_nextOffset = -1;
    QTimer m_timer;
    Clock m_clock;
    PreviewRequestor* m_previews;
};

// Restarts a settings requestor's timer on its thread.
class SendSettingsRequesterTimer : public AssetNotification
{
public:
    explicit SendSettingsRequesterTimer(SettingsRequestor* requestor);
    SendSettingsRequesterTimer(bool, SettingsRequestor* requestor) : m_requestor(requestor) {}
    void run() override;

private:
    QPointer<SettingsRequestor> m_requestor;
};
