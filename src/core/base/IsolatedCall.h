// Running a call that may crash or never return (third-party parsers fed a
// damaged file) in a child process, so that neither can take the program
// down.
//
// The child is a fork of this process: it sees this process's memory as it
// was at the fork (copied only where written) and has only the calling
// thread. Whatever the call does there must not wait for anything another
// thread may have held at that moment: no logging, no Qt objects shared with
// other threads, no tasks, catalogs or locks of the program. Plain
// computation over memory and file descriptors, allocation included (the C
// library makes that safe in a child), is what it is for.
#pragma once

#include <functional>

namespace isolated {

enum class Outcome {
    Returned, // the call returned in the child; its value is in `value`
    Crashed,  // the child died by a signal (`signal`) or exited without a value
    TimedOut, // the call ran past the time allowed and the child was killed
    Unavailable // no child could be made (fork or pipe failed)
};

struct Result
{
    Outcome outcome = Outcome::Unavailable;
    int value = -1;  // the call's value, 0..255
    int signal = 0;  // the signal that ended a crashed child
};

// Runs `call` in a child process and waits at most `timeoutMs` for it. The
// call's value is taken modulo 256; an exception escaping it counts as 255.
// The child's crash handlers are the system's (no core file is written) and
// it ends with _exit, running no destructor or exit handler of the program.
Result run(const std::function<int()>& call, int timeoutMs);

} // namespace isolated
