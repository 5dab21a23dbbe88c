#include "tasks/threads/ThreadClass.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace threadclass {

namespace {
// On Linux PRIO_PROCESS with a thread id names that one thread.
id_t currentThreadId()
{
    return id_t(::syscall(SYS_gettid));
}

// The kernel's scheduling attributes (sched_setattr(2)); glibc has no
// wrapper for the call.
struct SchedAttr
{
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

bool readAttr(SchedAttr& attr)
{
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    return ::syscall(SYS_sched_getattr, 0, &attr, unsigned(sizeof attr), 0u) == 0;
}

// Only the application's main thread; a start-up function of the
// application runs there as the application object is made.
void foregroundMainThread()
{
    threadclass::enterForeground();
}

int niceOf(id_t id)
{
    // -1 is also a nice value: errno tells the two apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id);
    return errno == 0 ? nice : 0;
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(foregroundMainThread)

bool enterForeground()
{
    SchedAttr attr;
    if (!readAttr(attr))
        return false;
    // Only the fair classes have a slice to ask for.
    if (attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH)
        return false;
    // Threads and programs started from this one (workers, an external
    // editor) keep the default slice: the request is for this thread alone.
    constexpr std::uint64_t kResetOnFork = 0x01;
    attr.flags = kResetOnFork;
    attr.runtime = kForegroundSliceNs;
    return ::syscall(SYS_sched_setattr, 0, &attr, 0u) == 0;
}

unsigned long long currentSliceNs()
{
    SchedAttr attr;
    return readAttr(attr) ? attr.runtime : 0;
}

int currentNice()
{
    return niceOf(currentThreadId());
}

int processNice()
{
    return niceOf(id_t(::getpid()));
}

bool enterBackground()
{
    const int wanted = std::min(processNice() + kBackgroundNice, 19);
    if (currentNice() >= wanted)
        return true;
    return ::setpriority(PRIO_PROCESS, currentThreadId(), wanted) == 0;
}

} // namespace threadclass
