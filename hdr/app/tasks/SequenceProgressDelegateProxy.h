// Maps the parts of a job onto another delegate, which does the posting.
// Without weights every part spans 100; with weights part k spans weight[k].
#pragma once

#include "app/tasks/ProgressDelegate.h"

#include <QList>
#include <QString>

class SequenceProgressDelegateProxy : public ProgressDelegate
{
public:
    SequenceProgressDelegateProxy(unsigned int parts, ProgressDelegate* target);
    SequenceProgressDelegateProxy(QList<unsigned int> const& weights, ProgressDelegate* target);

    void reportStartedAsync(int value, ProgressRange const& range, QString const& text) override;
    void reportProgressAsync(int value, ProgressRange const& range, QString const& text) override;
    void reportFinishedAsync(int value, ProgressRange const& range, QString const& text) override;
    void commitCancelledAsync(int value, ProgressRange const& range, QString const& text) override;
    bool testCancelled() const override;

    // Starts over for the next job.
    void reset();
    // The text every later report carries, until the next reset.
    void setText(QString const& text) { m_text = text; }
    QString const& text() const { return m_text; }

    unsigned int sumSpecificRangeValue(QList<unsigned int> const& weights, unsigned int n) const;
    int convertedProgressValue(int value, ProgressRange const& source) const;

    ProgressRange const& range() const { return m_range; }

private:
    ProgressRange m_range;
    unsigned int m_parts;
    int m_current = 0;
    QString m_text;
    QList<unsigned int> m_weights;
    ProgressDelegate* m_target;
};
