// Two classes of thread: those that serve what the user looks at now (the
// GUI thread, the task workers) and the program's own background threads
// (the browser filter's passes over a large table, the writes of the
// preview queue, the file watcher), which run at a lower
// scheduling weight. On a machine with more runnable threads than
// processors the kernel then gives the processor back to a woken GUI thread
// sooner and takes it from it less often in a frame, while background work
// still gets its share: a weight lower by kBackgroundNice, not an idle class
// that any busy program would starve.
//
// An unprivileged thread on Linux may raise its nice value but not lower it
// again, so a thread takes its class once, when it starts, and keeps it.
//
// The GUI thread also asks for a longer slice of the fair scheduler. Its
// weight stays that of any thread at its nice; what changes is how long it
// runs once it has the processor. With the kernel's default slice (about
// 3 ms) a frame that follows a few milliseconds of other work on the GUI
// thread (an import's new cells placed, their paints) ran out of slice in
// the middle, and a busy program on the same processor took a whole slice
// of its own before the frame went on: a 2 ms frame took 6 to 9.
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

// The slice the GUI thread asks for: a frame and the work the event loop
// did just before it fit in it.
constexpr long long kFrameSliceNs = 10'000'000;

// Lets the calling thread (the GUI thread) run up to kFrameSliceNs at a
// stretch. The threads it starts from then on have the kernel's default
// slice, as do the threads started before. Left alone: a thread that is
// not in a fair scheduling class, and one with a negative nice, whose
// threads would lose it (the kernel's reset of what they inherit also
// resets a negative nice). False when nothing was changed. A kernel
// without slices of the caller's choosing takes the request and keeps its
// own.
bool takeFrameSlice();

// Puts the calling thread in the scheduler's batch class: at the same
// weight, but when it wakes it never takes a processor from the thread
// running there. For a thread whose wake-ups are not worth a frame. False
// when the system refused.
bool enterBatchClass();

// The calling thread's nice value, and the process's (that of its main
// thread).
int currentNice();
int processNice();

// The calling thread's slice in nanoseconds as the kernel reports it, 0
// where it reports none (a kernel without per-thread slices).
long long currentSliceNs();

} // namespace threadclass
