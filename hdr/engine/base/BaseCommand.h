// An engine algorithm: it receives its images, reports progress through a
// CommandEvent and does its work in doImpl(). The command owns neither the
// images nor the event.
//
// Reporting convention: a command with an event reports percent p through
// progressHandler; when that answers false it sets the event's m_stopped, and
// before each further stage it checks m_stopped and returns false from doImpl.
#pragma once

#include "engine/base/BaseData.h"
#include "engine/base/CommandEvent.h"

#include <vector>

namespace HDREngine {

template <typename T>
class BaseCommand
{
public:
    BaseCommand() = default;
    virtual ~BaseCommand() = default;

    BaseCommand(BaseCommand const&) = delete;
    BaseCommand& operator=(BaseCommand const&) = delete;

    virtual void addHandlerData(BaseData<T>* data) { m_images.push_back(data); }
    virtual bool doImpl() = 0;

    std::vector<BaseData<T>*> const& imageList() const { return m_images; }

    // Reports percent done; false (and m_stopped set) when the work should stop.
    bool reportProgress(unsigned int percent)
    {
        if (!m_event)
            return true;
        if (!m_event->progressHandler(ProgressData(percent))) {
            m_event->m_stopped = true;
            return false;
        }
        return true;
    }
    bool isStopped() const { return m_event && m_event->m_stopped; }

    CommandEvent* m_event = nullptr;

private:
    std::vector<BaseData<T>*> m_images;
};

} // namespace HDREngine
