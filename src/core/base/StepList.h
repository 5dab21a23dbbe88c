// An ordered list of named start-up steps. Start-up and the late
// initialisation of the global state are such lists: each subsystem adds its
// own step when it is built, at the place its dependencies demand, and the
// list runs them in that order, logging each step's name before it runs, so
// the log shows how far a start got.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class StepList
{
public:
    // A step that may end the list: false stops it (the step has already
    // recorded why, e.g. an exit code).
    using CheckedStep = std::function<bool()>;

    // `caption` prefixes each step's log line ("<caption>: <step>").
    explicit StepList(const QString& caption);

    void add(const QString& name, std::function<void()> step);
    void addChecked(const QString& name, CheckedStep step);

    // Runs the steps in order; false when a step stopped the list, whose
    // name stoppedAt() then gives. A list runs once: later calls do nothing
    // and answer as the first run did.
    bool run();

    QStringList names() const;
    QString caption() const { return m_caption; }
    QString stoppedAt() const { return m_stoppedAt; }
    bool hasRun() const { return m_ran; }

private:
    struct Step
    {
        QString name;
        CheckedStep run;
    };

    QString m_caption;
    QVector<Step> m_steps;
    QString m_stoppedAt;
    bool m_ran = false;
    bool m_result = true;
};
