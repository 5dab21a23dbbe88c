// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput
// (one input: never crash, hang or break an invariant) and fuzzSeeds (a seed
// corpus made by the program's own writers). Built with libFuzzer it is a
// fuzzer; built without, FuzzReplayMain runs the seeds and every input kept
// under tests/fixtures/fuzz/<target> as an ordinary test.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// The target's seed corpus.
std::vector<QByteArray> fuzzSeeds();

namespace fuzz {

// Stops the run as a fault when an invariant does not hold.
void check(bool condition, const char* what);

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// A file holding `bytes` under a private folder of the process, named with
// `name`; the same path for every call with that name.
QString writeTemp(const QString& name, const QByteArray& bytes);

} // namespace fuzz
