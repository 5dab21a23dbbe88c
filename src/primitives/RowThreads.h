// Row loops of the image engines spread over threads of their own (not the
// task pool the calling task runs on): one pool for the process, made on
// first use, one thread fewer than the processors the process may run on. Each row is worked by exactly one
// thread and rows never depend on each other, so results are the same bits
// for any thread count; where a loop sums over rows, it keeps one value per
// row and the caller adds them in row order.
#pragma once

#include <functional>

namespace Primitives {

// Threads the row loops use; 0 (the default) means one per processor the
// process may run on (its CPU affinity). The count decides the bands; at
// most one thread per processor works them.
void setRowThreadCount(int count);
int rowThreadCount();

// Calls work(first, last) for bands [first, last) covering rows 0 ... rows-1,
// each band on one of rowThreadCount() threads. report, when given, is
// called on the calling thread only: with the first row of each band before
// that band may start (bands start in order, at most one per thread ahead of
// those done) and with `rows` once every band is done; the values thus rise
// and are the same for any timing. A false answer of report leaves the bands
// not yet started undone and the call answers false. An exception thrown by
// work or report stops the loop and is rethrown here once every band that
// started has ended. Calls may nest (work may call it) and run from several
// threads at once: a caller whose helpers are busy works its bands alone.
bool forEachRowBand(int rows, std::function<void(int first, int last)> const& work,
                    std::function<bool(int done)> const& report = {});

} // namespace Primitives
