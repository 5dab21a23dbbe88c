// The stage creators of the pipes, by stage name. The folders that own the
// stages register their creators at start-up, before the pipes are built; a
// creator gets whether the pipe wants the OpenCL twin and returns the filter
// or its twin. A stage without a creator becomes a PassThroughFilter.
#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <mutex>

class PipeFilter;

class PipeStages
{
public:
    using Creator = std::function<PipeFilter*(bool openCL)>;

    // The registry the program's pipes are built from.
    static PipeStages& global();

    // Replaces an earlier creator of the same name.
    void add(const QString& name, Creator creator);
    bool contains(const QString& name) const;
    // A new filter for the stage; a pass-through stand-in without a creator.
    PipeFilter* create(const QString& name, bool openCL) const;

private:
    mutable std::mutex m_lock;
    QMap<QString, Creator> m_creators;
};
