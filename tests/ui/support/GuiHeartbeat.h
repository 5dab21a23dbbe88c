// A 5 ms timer on the GUI thread, for tests and benchmarks that judge how
// long an operation holds that thread: the longest stretch between two beats
// in wall time, and in the thread's own CPU time. A loaded machine that keeps
// the thread off a processor stretches only the wall gap; the CPU stretch is
// what the thread itself spent away from its event loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace browsertest {

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class GuiHeartbeat
{
public:
    GuiHeartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }
    void start()
    {
        m_longestWall = m_longestCpu = 0;
        m_wall.start();
        m_lastWall = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    // The longest wall gap in ms.
    double stop()
    {
        beat();
        m_timer.stop();
        return m_longestWall;
    }
    double longestWall() const { return m_longestWall; }
    double longestCpu() const { return m_longestCpu; }

private:
    void beat()
    {
        const double wall = m_wall.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        m_longestWall = std::max(m_longestWall, wall - m_lastWall);
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }
    QTimer m_timer;
    QElapsedTimer m_wall;
    double m_lastWall = 0;
    double m_lastCpu = 0;
    double m_longestWall = 0;
    double m_longestCpu = 0;
};

} // namespace browsertest
