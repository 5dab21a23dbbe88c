// Waits that deliver the calling thread's events while they wait.
#pragma once

#include <functional>

namespace testsupport {

// Delivers the calling thread's events until `done` holds, for at most
// `timeoutMs`; returns whether it holds. Between events the thread sleeps
// in the event loop, woken every millisecond or two to ask again, instead
// of spinning: the workers whose result it waits for keep the cores.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Delivers the calling thread's events for `ms` milliseconds, sleeping
// between them.
void processEventsFor(int ms);

} // namespace testsupport
