// The program's one rename engine, as far as the job name prompt needs it
// now: the table of sequence counters and the session that serialises all
// naming. Template expansion and the counter file come with the engine.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

class Rename
{
public:
    // Locks the session; `preview` keeps the counters from advancing at the
    // end. Always true.
    bool sessionStart(bool counterCreated, bool preview)
    {
        m_sessionLock.lock();
        m_counterCreated = counterCreated;
        m_preview = preview;
        return true;
    }
    // Unlocks the session. Nothing here uses a counter, so none advances.
    bool sessionEnd()
    {
        m_sessionLock.unlock();
        return true;
    }

    // Key ("job:<name>", "queue:<name>", "seq", ...) to counter; read and
    // written only inside a session.
    QHash<QString, int> counters;
    QString jobName;

private:
    QMutex m_sessionLock;
    bool m_counterCreated = false;
    bool m_preview = false;
};
