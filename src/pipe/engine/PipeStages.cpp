#include "pipe/engine/PipeStages.h"

#include "pipe/engine/PipeFilter.h"

PipeStages& PipeStages::global()
{
    static PipeStages stages;
    return stages;
}

void PipeStages::add(const QString& name, Creator creator)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_creators.insert(name, std::move(creator));
}

bool PipeStages::contains(const QString& name) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_creators.contains(name);
}

PipeFilter* PipeStages::create(const QString& name, bool openCL) const
{
    Creator creator;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        creator = m_creators.value(name);
    }
    PipeFilter* filter = creator ? creator(openCL) : nullptr;
    return filter ? filter : new PassThroughFilter(name);
}
