#include "tasks/requests/BackgroundRequestor.h"

BackgroundRequestor::BackgroundRequestor()
{
    setBasePriority(kBasePriority);
}

BackgroundRequestor* BackgroundRequestor::instance()
{
    static BackgroundRequestor* requestor = new BackgroundRequestor;
    return requestor;
}
