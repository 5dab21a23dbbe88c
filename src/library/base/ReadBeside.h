// Two independent pieces of one load run at the same time: one on the
// calling thread, the other on a side thread kept for the purpose, so that
// the load takes as long as the longer piece instead of both in turn. A
// settings load reads the version's current rows and its (much longer)
// history; neither needs the other.
//
// The side thread is one for the process, made on first use and stopped
// when the application object goes (the catalog connections it opened close
// on it then). It works one hand-over at a time: a caller that finds it busy,
// or stopped, runs both pieces itself, one after the other. A hand-over the
// side thread has not begun by the time the calling thread's piece is done
// is taken back and run on the calling thread, and one that has begun is
// waited for awake (for a short while, then asleep): the load seldom
// waits for a thread to be woken.
//
// The side piece must not need anything the calling thread holds while it
// waits (a catalog connection's hold, a lock the side piece takes): pass
// `beside` false to run both pieces on the calling thread then.
#pragma once

#include <functional>

namespace ReadBeside {

// Runs `side` beside `here` (see above) and returns once both are done.
// An exception of either is rethrown here once both are done (that of
// `here` when both threw). True when `side` ran on the side thread.
bool run(const std::function<void()>& side, const std::function<void()>& here, bool beside = true);

} // namespace ReadBeside
