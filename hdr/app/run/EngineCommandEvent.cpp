#include "app/run/EngineCommandEvent.h"

#include "app/tasks/ProgressDelegate.h"

EngineCommandEvent::EngineCommandEvent(int total, ProgressDelegate* delegate) : m_total(total), m_delegate(delegate) {}

bool EngineCommandEvent::progressHandler(HDREngine::ProgressData const& data)
{
    if (!m_delegate)
        return true;
    if (m_delegate->isCancelled())
        return false;
    const int value = int(data.m_progress);
    m_delegate->reportProgressAsync(value, ProgressRange(0, m_total), QString());
    m_last = value;
    return true;
}

void EngineCommandEvent::completeHandler()
{
    if (m_delegate)
        m_delegate->reportFinishedAsync(m_last, ProgressRange(0, m_total), QString());
}
