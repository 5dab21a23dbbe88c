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
//
// A write that fails (the catalog may be busy or briefly unwritable) keeps
// the change pending: it is written again after a back-off that doubles with
// each failure in a row (2 s, 4 s, ... at most 64 s), and every failure is
// logged. An unsaved edit is never dropped.
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/assets/AssetRequestor.h"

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
    static constexpr int kMaxRetryDelayMs = 64000;

    // Milliseconds on a clock that does not jump.
    using Clock = std::function<qint64()>;

    // Made on first use (late initialisation, on the GUI thread). Every
    // requestor lives on the application's thread, whichever thread makes it.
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
    // Writes the version's pending change now, if it has one, and waits
    // until its writer has written: what reads the version's stored row next
    // (an export) sees the last edit. Any thread; a task blocks in place.
    // False when the write failed (the change stays pending).
    bool flushVersion(const DbID& id);

    // Restarts the 2000 ms timer; GUI thread.
    void restartTimer();
    QTimer* timer() { return &m_timer; }

    QList<DbID> pending() const;
    QList<DbID> writersInFlight() const;
    int nextOffset() const;
    // Milliseconds until the version's change is due (a retry included), or
    // -1 when none is pending.
    qint64 dueIn(const DbID& id) const;
    // The back-off before the next write after so many failures in a row.
    static int retryDelayMs(int failures);

public slots:
    void timeUp();

private:
    // The caller holds the mutex. Starts the writer of each pending change
    // due by then (all of them with a null limit), in id order.
    void startDueLocked(const qint64* dueBy);
    // The caller holds the mutex. Starts the writer of the version's pending
    // change (removing it from the pending lists).
    void startLocked(const DbID& id);
    // The caller holds the mutex. Takes the version's pending change off the
    // lists and marks its writer in flight; the writer and its priority
    // offset, to be launched (null when there is nothing to start).
    AssetRef takeLocked(const DbID& id, int* offset);
    // Queues the writer with the offset and lets it run.
    void launch(const AssetRef& writer, int offset);
    // Arms the timer for the earliest due change, if any (GUI thread).
    void armForEarliest();

    QMap<DbID, BaseAssetPtr> m_pending;
    QMap<DbID, qint64> m_due;
    QMap<DbID, BaseAssetPtr> m_inFlight;
    // Failed writes in a row, per version.
    QMap<DbID, int> m_failures;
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
