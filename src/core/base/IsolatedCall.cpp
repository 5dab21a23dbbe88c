#include "core/base/IsolatedCall.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace isolated {

namespace {

// The child dies of its own faults: the program's handlers (quit signals)
// would act for the parent, and a core file of a refused input helps no one.
void isolatedChildSetUp()
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGPIPE})
        sigaction(signal, &fallback, nullptr);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

// The child's status once it has ended; false when it cannot be had (the
// child was reaped elsewhere).
bool isolatedReap(pid_t child, int* status)
{
    for (;;) {
        if (waitpid(child, status, 0) == child)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

Result run(const std::function<int()>& call, int timeoutMs)
{
    Result result;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer ends every child forked from a threaded process;
    // its builds run the call here.
    try {
        result.value = call() & 0xff;
    } catch (...) {
        result.value = 255;
    }
    result.outcome = Outcome::Returned;
    return result;
#else
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return result;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return result;
    }
    if (child == 0) {
        close(channel[0]);
        isolatedChildSetUp();
        int value = 255;
        try {
            value = call() & 0xff;
        } catch (...) {
            value = 255;
        }
        const unsigned char byte = static_cast<unsigned char>(value);
        while (write(channel[1], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(channel[1]);

    // The value, the end of the pipe (the child died) or the deadline.
    enum { Waiting, GotValue, Ended, Failed } state = Waiting;
    unsigned char byte = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (state == Waiting) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        struct pollfd readable = {channel[0], POLLIN, 0};
        const int ready = poll(&readable, 1, int(left.count()));
        if (ready < 0) {
            if (errno != EINTR)
                state = Failed;
            continue;
        }
        if (ready == 0)
            break;
        const ssize_t got = read(channel[0], &byte, 1);
        if (got == 1)
            state = GotValue;
        else if (got == 0)
            state = Ended;
        else if (errno != EINTR)
            state = Failed;
    }
    close(channel[0]);
    if (state == Waiting || state == Failed)
        kill(child, SIGKILL);
    int status = 0;
    const bool reaped = isolatedReap(child, &status);
    switch (state) {
    case GotValue:
        result.outcome = Outcome::Returned;
        result.value = byte;
        break;
    case Ended:
        result.outcome = Outcome::Crashed;
        result.signal = reaped && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        break;
    case Waiting:
        result.outcome = Outcome::TimedOut;
        break;
    case Failed:
        result.outcome = Outcome::Unavailable;
        break;
    }
    return result;
#endif
}

} // namespace isolated
