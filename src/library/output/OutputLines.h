// How an output asset turns a band's tiles into lines for its encoder: the
// byte emitters that copy a tile's segment of a line into an interleaved RGB
// scanline (SSE2, and SSSE3 where the processor has it), and the luma and
// chroma groups of a band with the helper thread that converts them ahead of
// the encoder.
#pragma once

#include "image/BImage.h"
#include "library/output/OutputAsset.h"
#include "pipe/engine/StackTile.h"
#include "tasks/threads/AutoUser.h"

#include <QSize>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace outputlines {

// Where a tile's segment of source line `source` starts and the step from
// one of its pixels to the next along the output line.
struct Segment {
    int lx;
    int ly;
    qint64 step;
};

Segment segmentOf(int orientation, const BImage& image, const StackTile& tile, int source, int pixels);

// Copies the n pixels of a segment into the scanline at `out` (3 samples
// each, 8 or 16 bits) and moves `out` past them.
void emitSegment(const BImage& image, int lx, int ly, qint64 step, int n, bool out16, quint8*& out);

// One band converted group by group, shared by the encoder's thread and
// the helper: its tiles (held by a user of its own, so they stay while the
// helper is still on a group the encoder has given up waiting for), where
// its lines go, and which groups are claimed by either thread.
struct YccBand {
    QVector<StackTile*> along;
    AutoUser users;
    int orientation = 0;
    int first = 0;
    int last = 0;
    int firstLine = 0;
    QSize size;
    QSize tile;
    OutputAsset::YccLayout layout;
    // Band lines [from, to) of each group.
    std::vector<std::pair<int, int>> groups;
    std::unique_ptr<std::atomic<bool>[]> claimed;
    // The group the encoder is on.
    std::atomic<int> encoderAt{0};
};

// The bytes of one group's buffer.
size_t groupBytes(const OutputAsset::YccLayout& layout);

// Converts group g of the band into `rows`.
void convertGroup(const YccBand& band, int g, quint8* rows, std::vector<quint16>& scratch);

} // namespace outputlines

// A thread converting the groups after the encoder's into slots of its
// own, a few groups ahead. The encoder never waits for it: a group the
// helper has not finished when the encoder gets there is given up (the
// helper frees its slot when done) and the encoder converts it itself, so
// a helper the scheduler has taken off the processor costs nothing but the
// work it did not do.
struct OutputAsset::YccHelper {
    static constexpr int kSlots = 4;
    // A slot's state, in its two low bits; the rest is the first line of
    // the group it is for.
    enum : quint64 { Free = 0, Filling = 1, Ready = 2, GivenUp = 3 };
    static quint64 tagged(int line, quint64 state) { return (quint64(quint32(line)) << 2) | state; }
    static int slotOf(int line) { return (line / kYccGroupLines) % kSlots; }

    explicit YccHelper(const YccLayout& layout) : layout(layout), bytes(outputlines::groupBytes(layout))
    {
        own.reset(new quint8[bytes]);
        for (int i = 0; i < kSlots; ++i) {
            slotRows[i].reset(new quint8[bytes]);
            slotStates[i] = Free;
        }
        if (std::thread::hardware_concurrency() > 1 && s_yccHelperPause >= 0)
            thread = std::thread([this] { run(); });
    }

    ~YccHelper()
    {
        announce([this] { quit = true; });
        if (thread.joinable())
            thread.join();
    }

    // The encoder's progress: no lock, so the encoder never waits on the
    // helper; a wake-up lost to the race costs the helper a millisecond.
    void tell()
    {
        ++news;
        wake.notify_one();
    }

    // A new band or the end, under the lock: never lost, as the helper may
    // sleep without a limit for these.
    template <typename Change>
    void announce(Change change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
            ++news;
        }
        wake.notify_one();
    }

    void run()
    {
        std::vector<quint16> scratch;
        quint64 seen = news;
        while (!quit) {
            bool worked = false;
            const std::shared_ptr<outputlines::YccBand> b = std::atomic_load(&band);
            if (b)
                worked = convertAhead(*b, scratch);
            if (!worked) {
                std::unique_lock<std::mutex> lock(mutex);
                auto woken = [&] { return quit || news != seen; };
                if (b)
                    wake.wait_for(lock, std::chrono::milliseconds(1), woken);
                else
                    wake.wait(lock, woken);
            }
            seen = news;
        }
    }

    // Converts one group after the encoder's, if one is free to take.
    bool convertAhead(outputlines::YccBand& b, std::vector<quint16>& scratch)
    {
        const int at = b.encoderAt;
        const int groups = int(b.groups.size());
        for (int g = at + 1; g < groups && g < at + kSlots; ++g) {
            if (b.claimed[g])
                continue;
            const int line = b.firstLine + b.groups[size_t(g)].first;
            const int s = slotOf(line);
            quint64 state = slotStates[s];
            if ((state & 3) != Free || !slotStates[s].compare_exchange_strong(state, tagged(line, Filling)))
                continue;
            if (b.claimed[g].exchange(true)) {
                slotStates[s] = Free;
                continue;
            }
            if (const int pause = s_yccHelperPause)
                std::this_thread::sleep_for(std::chrono::microseconds(pause));
            outputlines::convertGroup(b, g, slotRows[s].get(), scratch);
            quint64 filling = tagged(line, Filling);
            if (!slotStates[s].compare_exchange_strong(filling, tagged(line, Ready)))
                slotStates[s] = Free;
            return true;
        }
        return false;
    }

    const YccLayout layout;
    const size_t bytes;
    // The encoder's own group buffer.
    std::unique_ptr<quint8[]> own;
    std::unique_ptr<quint8[]> slotRows[kSlots];
    std::atomic<quint64> slotStates[kSlots];
    std::shared_ptr<outputlines::YccBand> band;
    std::atomic<bool> quit{false};
    std::atomic<quint64> news{0};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
};
