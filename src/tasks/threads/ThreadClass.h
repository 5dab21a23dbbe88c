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
// The GUI thread keeps the kernel's default slice. A longer one would keep
// a frame that follows other GUI work from running out of slice midway,
// but the kernel lets a woken thread with a shorter slice than the running
// one's take its processor at once: with a 10 ms slice, workers woken
// beside a frame took the GUI thread's processor in it (during Rebuild
// Previews beside a busy machine, 1.6-1.8 % of the scroll's frames lost it
// for over half a millisecond, against 0.3 % with the default slice).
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

// Puts the calling thread in the scheduler's batch class: at the same
// weight, but when it wakes it never takes a processor from the thread
// running there. For a thread whose wake-ups are not worth a frame. False
// when the system refused.
bool enterBatchClass();

// The calling thread's nice value, and the process's (that of its main
// thread).
int currentNice();
int processNice();

} // namespace threadclass
