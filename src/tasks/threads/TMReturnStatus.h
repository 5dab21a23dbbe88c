// The result of one run of a task. A run returns it, or throws it by value
// from any depth inside the run; the scheduler treats both alike. Whenever
// the list is not null the running thread holds its lock and the scheduler
// releases it.
#pragma once

class TMWaitList;

struct TMReturnStatus
{
    enum Status : int {
        Wait = 0,  // cannot go on until the list's owner completes
        Done = 1,  // complete; the list (if any) is the task's own and is woken
        Again = 2, // put the task back in its run queue; a list given is woken
    };

    TMReturnStatus(int status = Done, TMWaitList* list = nullptr) : status(status), list(list) {}

    int status;
    TMWaitList* list;
};
