#include "library/base/ReadBeside.h"

#include <QCoreApplication>
#include <QThread>

#include <emmintrin.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

class ReadBesideThread : public QThread
{
public:
    enum class Hand { Idle, Pending, Running, Done };

    std::mutex lock;
    std::condition_variable handed;
    std::condition_variable done;
    // Changed under the lock; read without it by a caller that waits awake.
    std::atomic<Hand> hand{Hand::Idle};
    bool stopping = false;
    const std::function<void()>* job = nullptr;
    std::exception_ptr error;

protected:
    void run() override
    {
        std::unique_lock<std::mutex> state(lock);
        for (;;) {
            handed.wait(state, [this] { return hand == Hand::Pending || stopping; });
            // A hand-over made before the stop is still worked: its caller
            // waits for it.
            if (hand != Hand::Pending)
                return;
            hand = Hand::Running;
            const std::function<void()>* work = job;
            state.unlock();
            std::exception_ptr thrown;
            try {
                (*work)();
            } catch (...) {
                thrown = std::current_exception();
            }
            state.lock();
            error = thrown;
            hand = Hand::Done;
            done.notify_all();
        }
    }
};

ReadBesideThread* readBesideThread();

void stopReadBesideThread()
{
    ReadBesideThread* thread = readBesideThread();
    {
        std::lock_guard<std::mutex> state(thread->lock);
        thread->stopping = true;
    }
    thread->handed.notify_all();
    thread->wait();
}

// Never destroyed: loads may still run during static destruction, and then
// find it stopped.
ReadBesideThread* readBesideThread()
{
    static ReadBesideThread* const thread = [] {
        auto* made = new ReadBesideThread;
        made->setObjectName(QStringLiteral("ReadBeside"));
        made->start();
        qAddPostRoutine(stopReadBesideThread);
        return made;
    }();
    return thread;
}

// How long a caller whose own piece is done waits awake for a side piece
// that has begun. The side piece is the shorter one and mostly ends first;
// a caller that slept instead would need waking, which on a busy machine may
// wait for a time slice, far longer than the rest of the piece. Not much
// longer than a side piece takes: a side thread that was woken on the
// caller's own processor goes on only once the caller sleeps.
constexpr std::chrono::microseconds kAwakeWait{300};

void waitAwakeForSide(const ReadBesideThread& thread)
{
    const auto until = std::chrono::steady_clock::now() + kAwakeWait;
    for (;;) {
        for (int spin = 0; spin < 64; ++spin) {
            if (thread.hand.load(std::memory_order_acquire) == ReadBesideThread::Hand::Done)
                return;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

void runCaught(const std::function<void()>& work, std::exception_ptr& thrown)
{
    try {
        work();
    } catch (...) {
        thrown = std::current_exception();
    }
}

} // namespace

bool ReadBeside::run(const std::function<void()>& side, const std::function<void()>& here, bool beside)
{
    ReadBesideThread* thread = beside ? readBesideThread() : nullptr;
    bool handedOver = false;
    if (thread) {
        std::lock_guard<std::mutex> state(thread->lock);
        if (!thread->stopping && thread->hand == ReadBesideThread::Hand::Idle) {
            thread->job = &side;
            thread->hand = ReadBesideThread::Hand::Pending;
            handedOver = true;
        }
    }
    if (handedOver)
        thread->handed.notify_one();

    std::exception_ptr sideError;
    std::exception_ptr hereError;
    if (!handedOver)
        runCaught(side, sideError);
    runCaught(here, hereError);

    bool ranBeside = false;
    if (handedOver) {
        std::unique_lock<std::mutex> state(thread->lock);
        if (thread->hand == ReadBesideThread::Hand::Pending) {
            // Not begun yet: running it here is sooner than waiting for the
            // side thread to wake.
            thread->hand = ReadBesideThread::Hand::Idle;
            thread->job = nullptr;
            state.unlock();
            runCaught(side, sideError);
        } else {
            if (thread->hand != ReadBesideThread::Hand::Done) {
                state.unlock();
                waitAwakeForSide(*thread);
                state.lock();
            }
            thread->done.wait(state, [thread] { return thread->hand == ReadBesideThread::Hand::Done; });
            sideError = thread->error;
            thread->error = nullptr;
            thread->job = nullptr;
            thread->hand = ReadBesideThread::Hand::Idle;
            ranBeside = true;
        }
    }
    if (hereError)
        std::rethrow_exception(hereError);
    if (sideError)
        std::rethrow_exception(sideError);
    return ranBeside;
}
