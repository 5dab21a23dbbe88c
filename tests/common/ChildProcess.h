// Runs part of a test in a forked child, so that what it allocates stays
// out of the test process: decode bombs run with a bound on how far the
// child's address space may grow (as under ulimit -v), and peak memory is
// read with getrusage in a process of its own.
#pragma once

#include <QByteArray>

#include <functional>

namespace childprocess {

struct Result
{
    bool exited = false; // ended normally (not by a signal)
    int status = -1;
    QByteArray output; // what the body returned
};

// Whether the address-space bound is applied: not under the sanitizers,
// which reserve terabytes of shadow memory up front.
bool addressLimitApplies();

// Runs `body` in a forked child and returns its text. The child's peak
// resident size starts at what it holds when it starts. With `extraAddressSpace`
// above 0 the child's address space may grow by at most that many bytes
// (where addressLimitApplies). The body must not need other threads of the
// test process.
Result run(const std::function<QByteArray()>& body, qint64 extraAddressSpace = 0);

// The peak resident size of the calling process in KiB.
qint64 peakResidentKb();

} // namespace childprocess
