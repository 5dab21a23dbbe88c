#include "tasks/threads/ThreadClass.h"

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

// The first version of the kernel's sched_attr (48 bytes): the utilisation
// clamps that follow it are neither read nor written.
struct SchedAttr
{
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    // For the fair classes, the slice.
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48, "sched_attr, first version");

constexpr std::uint64_t kResetOnFork = 0x01;

bool readAttr(SchedAttr& attr)
{
    std::memset(&attr, 0, sizeof attr);
    return ::syscall(SYS_sched_getattr, 0, &attr, unsigned(sizeof attr), 0u) == 0;
}

int niceOf(id_t id)
{
    // -1 is also a nice value: errno tells the two apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id);
    return errno == 0 ? nice : 0;
}
} // namespace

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

bool enterBatchClass()
{
    sched_param param{};
    param.sched_priority = 0;
    return ::sched_setscheduler(0, SCHED_BATCH, &param) == 0;
}

bool takeFrameSlice()
{
    SchedAttr attr;
    if (!readAttr(attr))
        return false;
    if ((attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH) || attr.nice < 0)
        return false;
    attr.size = sizeof attr;
    attr.runtime = std::uint64_t(kFrameSliceNs);
    // Without it the threads started from here on would inherit the slice.
    attr.flags = kResetOnFork;
    attr.deadline = 0;
    attr.period = 0;
    return ::syscall(SYS_sched_setattr, 0, &attr, 0u) == 0;
}

long long currentSliceNs()
{
    SchedAttr attr;
    return readAttr(attr) ? (long long)attr.runtime : 0;
}

} // namespace threadclass
