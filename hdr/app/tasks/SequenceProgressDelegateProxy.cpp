#include "app/tasks/SequenceProgressDelegateProxy.h"

#include <cmath>

namespace {
int sumOf(QList<unsigned int> const& weights, int n)
{
    unsigned int sum = 0;
    for (int i = 0; i < n && i < weights.size(); ++i)
        sum += weights.at(i);
    return int(sum);
}
} // namespace

SequenceProgressDelegateProxy::SequenceProgressDelegateProxy(unsigned int parts, ProgressDelegate* target)
    : m_range(0, int(parts) * 100), m_parts(parts), m_target(target)
{
}

SequenceProgressDelegateProxy::SequenceProgressDelegateProxy(QList<unsigned int> const& weights,
                                                             ProgressDelegate* target)
    : m_range(0, sumOf(weights, weights.size())), m_parts(unsigned(weights.size())), m_weights(weights),
      m_target(target)
{
}

unsigned int SequenceProgressDelegateProxy::sumSpecificRangeValue(QList<unsigned int> const& weights,
                                                                  unsigned int n) const
{
    return unsigned(sumOf(weights, int(n)));
}

int SequenceProgressDelegateProxy::convertedProgressValue(int value, ProgressRange const& source) const
{
    const double f = source.fraction(value);
    if (m_weights.isEmpty())
        return int(std::trunc(f * 100.0)) + m_current * 100;
    // Past the last part (more finishes than parts) there is no weight to read.
    const double weight = m_current < m_weights.size() ? double(m_weights.at(m_current)) : 0.0;
    return sumOf(m_weights, m_current) + int(std::trunc(weight * f));
}

void SequenceProgressDelegateProxy::reportStartedAsync(int value, ProgressRange const& source, QString const&)
{
    if (m_current == 0 && m_target)
        m_target->reportStartedAsync(convertedProgressValue(value, source), m_range, m_text);
}

void SequenceProgressDelegateProxy::reportProgressAsync(int value, ProgressRange const& source, QString const&)
{
    if (m_target)
        m_target->reportProgressAsync(convertedProgressValue(value, source), m_range, m_text);
}

void SequenceProgressDelegateProxy::reportFinishedAsync(int value, ProgressRange const& source, QString const&)
{
    const int converted = convertedProgressValue(value, source);
    ++m_current;
    if (!m_target)
        return;
    if (unsigned(m_current) == m_parts)
        m_target->reportFinishedAsync(converted, m_range, m_text);
    else
        m_target->reportProgressAsync(converted, m_range, m_text);
}

void SequenceProgressDelegateProxy::commitCancelledAsync(int value, ProgressRange const& source, QString const&)
{
    if (m_target)
        m_target->commitCancelledAsync(convertedProgressValue(value, source), m_range, m_text);
}

bool SequenceProgressDelegateProxy::testCancelled() const
{
    return m_target && m_target->isCancelled();
}

void SequenceProgressDelegateProxy::reset()
{
    m_current = 0;
    m_text = QString();
}
