// Two classes of thread: those that serve what the user looks at now (the
// GUI thread, the workers that picture the cells in sight) and background
// threads (an import job, the browser filter's passes over a large table,
// the writes of the preview queue, the file watcher), which run at a lower
// scheduling weight. On a machine with more runnable threads than
// processors the kernel then gives the processor back to a woken GUI thread
// sooner and takes it from it less often in a frame, while background work
// still gets its share: a weight lower by kBackgroundNice, not an idle class
// that any busy program would starve.
//
// An unprivileged thread on Linux may raise its nice value but not lower it
// again, so a thread takes its class once, when it starts, and keeps it.
#pragma once

namespace threadclass {

// How much nicer than the process a background thread runs: nice 2 weighs
// about two thirds of nice 0. At nice 5 (a third) an import beside a busy
// machine and a scrolling grid got so little that it took twice as long as
// the same import with the browser idle.
constexpr int kBackgroundNice = 2;

// Makes the calling thread a background thread for the rest of its life.
// Its nice becomes the process's plus kBackgroundNice (at most 19); a
// thread that is already that nice or nicer is left alone. False when the
// system refused.
bool enterBackground();

// The time slice the GUI thread asks the kernel for. A woken thread whose
// slice is shorter than the running thread's takes the processor from it at
// once rather than at the end of that thread's slice (Linux's fair scheduler
// since 6.6; earlier kernels ignore the request): a frame that wakes beside
// busy programs starts within a fraction of a millisecond instead of up to
// a default slice of about 3 ms later. The thread's share of the processor
// stays that of its weight.
constexpr unsigned long long kForegroundSliceNs = 1000000;

// Asks for kForegroundSliceNs on the calling thread, keeping its policy and
// nice. Done for the application's main thread as the application is made.
// False when the system refused or has no such request.
bool enterForeground();

// The calling thread's requested slice in nanoseconds, or 0 where the system
// does not say.
unsigned long long currentSliceNs();

// The calling thread's nice value, and the process's (that of its main
// thread).
int currentNice();
int processNice();

} // namespace threadclass
