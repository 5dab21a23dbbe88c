// A worker thread of the scheduler. It runs the most urgent task of the
// resource it is assigned to, parks when that resource has nothing to do,
// and is sent to any resource by the next dispatch. Workers live as long as
// the program (or until TMMangler::stopWorkers).
#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>

class TMMangler;
class TMResource;

class TMThread : public QThread
{
public:
    explicit TMThread(TMMangler* mangler);

protected:
    void run() override;

private:
    friend class TMMangler;

    TMMangler* m_mangler;
    // Guarded by the scheduler's threads lock: the resource the worker serves,
    // null while parked, blocked or waiting to take a run slot back.
    TMResource* m_resource = nullptr;
    // Parking and the hand-over of a run slot.
    std::condition_variable m_wait;
    // Set with m_resource by wakeAhead: the worker looks for work longer
    // before it parks again, and first wakes this many more.
    std::atomic<bool> m_ahead{false};
    std::atomic<int> m_wakeMore{0};
    // Guarded by the threads lock: the resource this parked worker watches
    // (see TMMangler::park), and the looking worker's last measure it saw.
    TMResource* m_watching = nullptr;
    qint64 m_watchedMark = 0;
};
