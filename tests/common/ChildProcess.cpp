#include "common/ChildProcess.h"

#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <new>

namespace childprocess {

namespace {

qint64 currentAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

bool addressLimitApplies()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

Result run(const std::function<QByteArray()>& body, qint64 extraAddressSpace)
{
    Result result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // The child inherits the parent's peak resident size; from here on
        // its peak is its own.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        if (extraAddressSpace > 0 && addressLimitApplies()) {
            const qint64 now = currentAddressSpace();
            rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(now + extraAddressSpace);
            setrlimit(RLIMIT_AS, &limit);
        }
        QByteArray text;
        try {
            text = body();
        } catch (const std::bad_alloc&) {
            text = "exception: out of memory";
        } catch (...) {
            text = "exception";
        }
        for (qint64 done = 0; done < text.size();) {
            const ssize_t n = write(fds[1], text.constData() + done, size_t(text.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.output.append(buffer, int(n));
    }
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    }
    return result;
}

qint64 peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss);
}

} // namespace childprocess
