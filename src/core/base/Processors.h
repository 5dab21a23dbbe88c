// How many processors the process may use, and how many of them are free
// now. A process pinned to a few processors (taskset, a container's CPU set)
// gains nothing from more threads than those; on a machine other programs
// keep busy, threads beyond the free processors only wait in the run queue,
// and a job split evenly among them waits for the slowest.
#pragma once

namespace processors {

// The processors of the calling thread's CPU affinity (at least 1, never
// more than are online), read each call.
int usable();

// The usable processors no other runnable thread of the machine holds at
// this moment, counting the caller's as free (at least 1, at most
// usable()). Reads the kernel's count of runnable threads each call: a few
// microseconds, for jobs that split work of milliseconds.
int freeNow();

// The number of runnable threads in a /proc/loadavg line ("0.50 0.40 0.30
// 3/412 9876" holds 3), or -1 when the line does not hold one.
int runnableIn(const char* loadavgLine);

// freeNow() for a machine of `usable` processors with `runnable` runnable
// threads, the caller's among them.
int freeOf(int usable, int runnable);

} // namespace processors
