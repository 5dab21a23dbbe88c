// An observer of the scheduler: told when tasks are queued, complete, or run
// out of heap memory. Called on the thread where that happens.
#pragma once

class TmTask;

class TMMonitor
{
public:
    virtual ~TMMonitor() = default;
    virtual void taskQueued(TmTask*) {}
    virtual void taskComplete(TmTask*, int /*error*/) {}
    virtual void taskHeapExhausted(TmTask*) {}
};
