// Load for the loaded runs of benchmarks: stress-ng keeping every core busy
// while it lives (scripts/setup-bench-deps installs it), and the machine's
// load average to print beside figures taken on a shared machine.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zandrelbench {

class CoreLoad
{
public:
    // Starts one busy stress-ng worker per online processor, or as many as
    // ZANDREL_BENCH_STRESS_CPUS says (on a machine others share, a few);
    // running() says whether that worked (false when stress-ng is not
    // installed).
    CoreLoad()
    {
        const QString stress = QStandardPaths::findExecutable(QStringLiteral("stress-ng"));
        if (stress.isEmpty())
            return;
        const QByteArray program = QFile::encodeName(stress);
        const QByteArray cores = QByteArray::number(stressWorkers());
        char* args[] = {const_cast<char*>(program.constData()), const_cast<char*>("--cpu"),
                        const_cast<char*>(cores.constData()), const_cast<char*>("--quiet"), nullptr};
        // The child writes to `failed` only when it could not run
        // stress-ng; a successful exec closes it.
        int failed[2];
        if (pipe2(failed, O_CLOEXEC) != 0)
            return;
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            // A benchmark that crashes must not leave the load behind: it
            // kept loading every later run on those cores, their quiet
            // halves too. The signal comes when the thread that started
            // the load ends, which for a benchmark's load is the process.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() == parent)
                execve(args[0], args, environ);
            const char failure = 1;
            (void)!write(failed[1], &failure, 1);
            _exit(127);
        }
        close(failed[1]);
        char failure = 0;
        ssize_t got = 0;
        do
            got = child > 0 ? read(failed[0], &failure, 1) : 0;
        while (got < 0 && errno == EINTR);
        const bool execFailed = got == 1;
        close(failed[0]);
        if (child > 0 && execFailed)
            waitpid(child, nullptr, 0);
        m_pid = child > 0 && !execFailed ? child : 0;
    }
    ~CoreLoad()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CoreLoad(const CoreLoad&) = delete;
    CoreLoad& operator=(const CoreLoad&) = delete;

    bool running() const { return m_pid > 0; }

    // The number of busy workers a load starts.
    static int stressWorkers()
    {
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("ZANDREL_BENCH_STRESS_CPUS", &ok);
        return ok && asked > 0 ? asked : int(sysconf(_SC_NPROCESSORS_ONLN));
    }

private:
    pid_t m_pid = 0;
};

// True when `load` runs. Otherwise the benchmark is skipped with an error,
// so that a missing loaded run cannot pass unnoticed.
inline bool loadRunsOrSkip(const CoreLoad& load, benchmark::State& state)
{
    if (load.running())
        return true;
    std::fprintf(stderr, "stress-ng could not be started: install it with scripts/setup-bench-deps\n");
    state.SkipWithError("stress-ng missing: no run with every core busy");
    return false;
}

// The 1-, 5- and 15-minute load averages, as /proc/loadavg gives them.
inline QByteArray loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("unknown");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("unknown");
}

} // namespace zandrelbench
