#include "tasks/threads/ThreadClass.h"

#include <algorithm>
#include <cerrno>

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

} // namespace threadclass
