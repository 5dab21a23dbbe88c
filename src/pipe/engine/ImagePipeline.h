// The ordered stages of one pipe and the stages by name. Built once and then
// only read, by every worker thread without locking. The pipeline does not
// own its filters: they live as long as the program.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

class PipeFilter;

class ImagePipeline
{
public:
    enum Placement {
        eFront = 0,  // insert at the front
        eEnd = 1,    // append
        eBefore = 2, // directly before the first stage of the given name
        eAfter = 3,  // directly after the first stage of the given name
    };

    // Inserts the filter; `name` is only read for eBefore and eAfter. False,
    // with the caller keeping the filter, for another placement, for a name
    // no stage has, and for a filter whose own name a stage already has
    // (logged as "Filter name collision").
    bool addFilter(PipeFilter* filter, int placement, QString const& name);
    // Stores the step number and logs it with the stage name.
    void setFilterStep(PipeFilter* filter, int step);
    // Numbers every stage by its position.
    void numberSteps();

    const QList<PipeFilter*>& filters() const { return m_filters; }
    // The stage of that name, or null.
    PipeFilter* filter(QString const& name) const { return m_byName.value(name); }
    // The step of the named stage, -1 when there is none.
    int step(QString const& name) const;
    // The stage name at a step, empty outside the pipe.
    QString name(int step) const;
    int count() const { return m_count; }
    int lastStep() const { return m_lastStep; }

private:
    QList<PipeFilter*> m_filters;
    QMap<QString, PipeFilter*> m_byName;
    int m_count = 0;
    int m_lastStep = -1;
};
