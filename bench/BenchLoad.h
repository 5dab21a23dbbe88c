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

#include <csignal>
#include <cstdio>
#include <spawn.h>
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
        if (posix_spawn(&m_pid, args[0], nullptr, nullptr, args, environ) != 0)
            m_pid = 0;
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
