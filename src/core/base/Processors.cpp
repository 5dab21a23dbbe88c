#include "core/base/Processors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace processors {

int usable()
{
    // The calling thread's set, each call (a system call, under a
    // microsecond): a thread or process narrowed later counts its new set.
    const int online = int(std::max(1u, std::thread::hardware_concurrency()));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return std::min(CPU_COUNT(&set), online);
    return online;
}

int runnableIn(const char* line)
{
    if (!line)
        return -1;
    // The fourth field, "running/total".
    const char* at = line;
    for (int field = 0; field < 3; ++field) {
        at = std::strchr(at, ' ');
        if (!at)
            return -1;
        while (*at == ' ')
            ++at;
    }
    char* end = nullptr;
    const long running = std::strtol(at, &end, 10);
    if (end == at || *end != '/' || running < 0)
        return -1;
    return int(std::min<long>(running, 1 << 20));
}

int freeOf(int usable, int runnable)
{
    usable = std::max(usable, 1);
    if (runnable < 1)
        return usable;
    // The caller is one of the runnable threads and keeps its processor.
    return std::clamp(usable - (runnable - 1), 1, usable);
}

int freeNow()
{
    char line[128] = {};
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return usable();
    const ssize_t read = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (read <= 0)
        return usable();
    line[read] = '\0';
    return freeOf(usable(), runnableIn(line));
}

} // namespace processors
