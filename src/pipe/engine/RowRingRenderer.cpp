#include "pipe/engine/RowRingRenderer.h"

#include "core/base/BError.h"
#include "core/base/Processors.h"
#include "core/base/SimdLevel.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/MipFilter.h"
#include "pipe/engine/PipeSettings.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "tasks/threads/TMResource.h"
#include "tasks/threads/TMWaitList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <emmintrin.h>
#include <exception>
#include <tmmintrin.h>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A block of interleaved RGB pixels splits into three planes with vector
// unpacks. Unpacking the low and
// high halves of six vectors against each other riffles the two halves of
// the 48 samples, which moves sample p to 2p mod 47 (sample 47 stays); four
// riffles move it to 16p mod 47, so pixel x's channel c lands at 16c + x:
// each plane's 16 pixels end up in two whole vectors. Bytes work the same
// way over 96 samples (32 pixels) in five riffles.
inline void riffle16(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i& e, __m128i& f)
{
    const __m128i a2 = _mm_unpacklo_epi16(a, d), b2 = _mm_unpackhi_epi16(a, d);
    const __m128i c2 = _mm_unpacklo_epi16(b, e), d2 = _mm_unpackhi_epi16(b, e);
    const __m128i e2 = _mm_unpacklo_epi16(c, f), f2 = _mm_unpackhi_epi16(c, f);
    a = a2, b = b2, c = c2, d = d2, e = e2, f = f2;
}

inline void riffle8(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i& e, __m128i& f)
{
    const __m128i a2 = _mm_unpacklo_epi8(a, d), b2 = _mm_unpackhi_epi8(a, d);
    const __m128i c2 = _mm_unpacklo_epi8(b, e), d2 = _mm_unpackhi_epi8(b, e);
    const __m128i e2 = _mm_unpacklo_epi8(c, f), f2 = _mm_unpackhi_epi8(c, f);
    a = a2, b = b2, c = c2, d = d2, e = e2, f = f2;
}

template <class T>
inline void splitBlock(const T* in, T* r, T* g, T* b)
{
    const auto* from = reinterpret_cast<const __m128i*>(in);
    __m128i v0 = _mm_loadu_si128(from), v1 = _mm_loadu_si128(from + 1), v2 = _mm_loadu_si128(from + 2);
    __m128i v3 = _mm_loadu_si128(from + 3), v4 = _mm_loadu_si128(from + 4), v5 = _mm_loadu_si128(from + 5);
    if (sizeof(T) == 2) {
        for (int round = 0; round < 4; ++round)
            riffle16(v0, v1, v2, v3, v4, v5);
    } else {
        for (int round = 0; round < 5; ++round)
            riffle8(v0, v1, v2, v3, v4, v5);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r) + 1, v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g), v2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g) + 1, v3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), v4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b) + 1, v5);
}

// Splits `count` pixels; false when there are fewer than one block. The last
// block is moved back to end with the run: it writes some pixels twice,
// with the same values.
template <class T>
bool splitRun(const T* in, T* r, T* g, T* b, int count)
{
    constexpr int block = sizeof(T) == 2 ? 16 : 32;
    if (count < block)
        return false;
    for (int done = 0;; done += block) {
        const int at = std::min(done, count - block);
        splitBlock(in + qint64(at) * 3, r + at, g + at, b + at);
        if (at + block >= count)
            return true;
    }
}

// Where the processor has a byte shuffle, 16 byte pixels split with one
// shuffle per plane and source vector: mask (plane c, vector j) takes byte
// 3x + c - 16j of vector j into lane x where it lies in that vector, and
// zero elsewhere, so or-ing a plane's three shuffles gives its 16 samples.
struct ShuffleMasks
{
    quint8 lanes[3][3][16];
};

constexpr ShuffleMasks makeShuffleMasks()
{
    ShuffleMasks masks{};
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            for (int x = 0; x < 16; ++x) {
                const int at = 3 * x + c - 16 * j;
                masks.lanes[c][j][x] = at >= 0 && at < 16 ? quint8(at) : quint8(0x80);
            }
    return masks;
}

alignas(16) constexpr ShuffleMasks kShuffleMasks = makeShuffleMasks();

__attribute__((target("ssse3"))) bool splitRunSsse3(const quint8* in, quint8* r, quint8* g, quint8* b, int count)
{
    constexpr int block = 16;
    if (count < block)
        return false;
    __m128i mask[3][3];
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j)
            mask[c][j] = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffleMasks.lanes[c][j]));
    quint8* const out[3] = {r, g, b};
    for (int done = 0;; done += block) {
        const int at = std::min(done, count - block);
        const auto* from = reinterpret_cast<const __m128i*>(in + qint64(at) * 3);
        const __m128i v0 = _mm_loadu_si128(from), v1 = _mm_loadu_si128(from + 1), v2 = _mm_loadu_si128(from + 2);
        for (int c = 0; c < 3; ++c) {
            const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, mask[c][0]), _mm_shuffle_epi8(v1, mask[c][1])),
                                               _mm_shuffle_epi8(v2, mask[c][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + at), plane);
        }
        if (at + block >= count)
            return true;
    }
}

template <class T>
void splitScalar(const T* in, T* r, T* g, T* b, int count)
{
    for (int q = 0; q < count; ++q) {
        r[q] = in[q * 3];
        g[q] = in[q * 3 + 1];
        b[q] = in[q * 3 + 2];
    }
}

inline void splitPixels(const quint16* in, quint16* r, quint16* g, quint16* b, int count)
{
    if (!splitRun(in, r, g, b, count))
        splitScalar(in, r, g, b, count);
}

inline void splitPixels(const quint8* in, quint8* r, quint8* g, quint8* b, int count)
{
    splitRgbPixels(in, r, g, b, count);
}

// Splits one interleaved RGB row into the three planes of a padded tile row
// of `span` pixels whose first pixel is image column x0. Pixels inside the
// image are copied straight; the mirrored borders (and nothing past them:
// column -1 in `sourceX`) go through the column table.
template <class T>
void copyRow(const T* in, quint8* base, qint64 planeBytes, const int* sourceX, int span, int x0, int width)
{
    T* out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = reinterpret_cast<T*>(base + qint64(k) * planeBytes);
    const int first = std::min(std::max(-x0, 0), span);
    const int last = std::max(first, std::min(width - x0, span));
    for (int q = 0; q < first; ++q)
        if (sourceX[q] >= 0)
            for (int k = 0; k < 3; ++k)
                out[k][q] = in[sourceX[q] * 3 + k];
    const T* straight = in + qint64(x0) * 3;
    splitPixels(straight + qint64(first) * 3, out[0] + first, out[1] + first, out[2] + first, last - first);
    // The mirrored columns end where nothing follows (a tile past the
    // image's right edge is mostly such columns).
    for (int q = last; q < span && sourceX[q] >= 0; ++q)
        for (int k = 0; k < 3; ++k)
            out[k][q] = in[sourceX[q] * 3 + k];
}

// The same for rows a reader converts itself: `convert(x, count, r, g, b)`
// writes `count` pixels from image column x on.
template <class Convert>
void copyConvertedRow(quint8* base, qint64 planeBytes, const int* sourceX, int span, int x0, int width,
                      const Convert& convert)
{
    quint8* out[3] = {base, base + planeBytes, base + 2 * planeBytes};
    const int first = std::min(std::max(-x0, 0), span);
    const int last = std::max(first, std::min(width - x0, span));
    for (int q = 0; q < first; ++q)
        if (sourceX[q] >= 0)
            convert(sourceX[q], 1, out[0] + q, out[1] + q, out[2] + q);
    if (last > first)
        convert(x0 + first, last - first, out[0] + first, out[1] + first, out[2] + first);
    for (int q = last; q < span && sourceX[q] >= 0; ++q)
        convert(sourceX[q], 1, out[0] + q, out[1] + q, out[2] + q);
}

// Drops the cache lines of `bytes` bytes from `from` on out of every cache.
// A helper that split ring rows read by a serial reader lets go of them so:
// when the reader writes those rows again on its next lap, no other core
// holds a copy it must take back line by line while the decoder stalls on
// its stores (which made the decoder about a tenth slower than on its own).
void releaseLines(const void* from, qint64 bytes)
{
    const auto* first = reinterpret_cast<const char*>(quintptr(from) & ~quintptr(63));
    const auto* end = static_cast<const char*>(from) + bytes;
    for (const char* line = first; line < end; line += 64)
        _mm_clflush(line);
}

// Rows ahead whose stretch a split asks the cache for.
constexpr size_t kSplitPrefetchRows = 4;

// Asks for the cache lines of `bytes` bytes from `from` on.
void prefetchLines(const void* from, qint64 bytes)
{
    const auto* first = reinterpret_cast<const char*>(quintptr(from) & ~quintptr(63));
    const auto* end = static_cast<const char*>(from) + bytes;
    for (const char* line = first; line < end; line += 64)
        _mm_prefetch(line, _MM_HINT_T0);
}

// The helpers a pass of `units` read units (1: a serial reader) asks for.
// Splitting is bound by memory: a few helpers keep up with one reader. Unit
// reads that decode are bound by the processors: a preview of a thousand
// rows is eight units, which the reader and seven helpers read in one round
// where four took two; helpers beyond a pass's units would only split, which
// the others keep up with, or poll against the other passes' readers. Unit
// reads that are copies (`copies`) are bound by memory too: with one helper
// beside the reader a 16-bit camera-sized TIFF passed as fast as with four,
// on a third less processor time, and the reader alone took a third less
// again for a fifth more wall time. So they get one helper while another
// processor is free, and none on a busy machine, where a helper waiting for
// a processor would hold the reader up.
int passHelpers(int units, bool copies)
{
    TMResource* cpu = ResourceManager::cpu();
    const int workers = cpu ? cpu->maxConcurrent() : 1;
    const int splitters = std::min(workers, 4);
    if (units <= 1)
        return splitters;
    if (copies)
        return workers >= 2 && processors::freeNow() >= 2 ? 1 : 0;
    return std::min(units - 1, std::max(splitters, std::min(workers - 1, 7)));
}

} // namespace

void splitRgbPixels(const quint8* in, quint8* r, quint8* g, quint8* b, int count, bool widest)
{
    const bool ssse3 = simd::has(simd::Level::Ssse3);
    if (widest && ssse3 ? splitRunSsse3(in, r, g, b, count) : splitRun(in, r, g, b, count))
        return;
    splitScalar(in, r, g, b, count);
}

namespace {

using Clock = std::chrono::steady_clock;

// Polls `ready` for up to `limit`; true as soon as it holds.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::microseconds limit)
{
    const Clock::time_point begin = Clock::now();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            _mm_pause();
        }
        if (Clock::now() - begin >= limit)
            return ready();
    }
}

// A thread asleep on its own condition, woken only when it says it sleeps.
// The sleeper raises its flag and then reads the state it waits for; the
// waker changes that state and then reads the flag: one of the two sees
// the other's write.
struct Bed
{
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> asleep{false};

    template <class Ready>
    void sleepUntil(Ready ready)
    {
        std::unique_lock<std::mutex> locker(mutex);
        asleep.store(true);
        while (!ready())
            wake.wait(locker);
        asleep.store(false);
    }
    void rouse()
    {
        if (!asleep.load())
            return;
        std::lock_guard<std::mutex> locker(mutex);
        wake.notify_one();
    }
};

// A helper's split of a chunk takes microseconds, the reader's decode of
// the next chunk a hundred or more, so a helper that polled for the next
// chunk would burn a processor for most of the pass, beside the workers
// that convert the tiles the pass delivers. Helpers poll only for a chunk
// posted while they finished the last one and otherwise sleep: the reader
// pays one wake-up per chunk, and runs the parts no woken helper has
// claimed yet itself.
constexpr std::chrono::microseconds kHelperPoll(20);
constexpr std::chrono::microseconds kReaderPoll(200);
// A reader that waited this long for a part a helper holds finds the helper
// taken off its processor (a busy machine: a part itself takes tens of
// microseconds). Waiting on helpers there costs a scheduler's time slice per
// chunk, far more than the split, so the reader splits and reads the next
// chunks itself, and lets the helpers sleep.
constexpr std::chrono::microseconds kHelperStall(1000);
constexpr int kAloneAfterStall = 64;
// The most bytes of rows a reader without helpers reads before it splits
// them (see aloneChunkRows).
constexpr qint64 kAloneChunkBytes = qint64(320) << 10;
// The most ring memory a reader that spreads its reads over the workers
// takes to hold the whole image.
constexpr qint64 kWholeImageRingBytes = qint64(32) << 20;
std::atomic<qint64> wholeImageRingBytes{kWholeImageRingBytes};
std::atomic<int> forcedAloneChunks{0};
// Workspaces kept for later passes: as many as passes can run at once, one
// per processor the scheduler runs work on.
size_t shelvedWorkspaces()
{
    TMResource* cpu = ResourceManager::cpu();
    return size_t(std::max(cpu ? cpu->maxConcurrent() : 1, 2));
}

} // namespace

// What a pass borrows for its length: the helper threads that split the
// chunks and the ring's memory. Both go back on a shelf after the pass, so
// the next pass starts no threads and touches no fresh pages (a first touch
// of a page costs far more than copying into it).
class RowRingRenderer::Workspace
{
public:
    // Jobs in flight at once: a chunk's split may still run while the next
    // chunk's split starts, so the reader waits only for the split two
    // chunks back.
    static constexpr int kSlots = 2;
    // Beside them, one job outside that rotation: a whole image's unit
    // reads, which run on while tile rows are split in the two slots.
    static constexpr int kSideSlot = kSlots;

    explicit Workspace(int helpers) : m_beds(size_t(std::max(helpers, 0)))
    {
        for (int i = 0; i < helpers; ++i)
            m_threads.emplace_back([this, i] { work(i); });
    }
    ~Workspace()
    {
        m_stop.store(true);
        m_posted.fetch_add(1);
        for (Bed& bed : m_beds)
            bed.rouse();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // A workspace with up to `helpers` helpers, for a pass of `units` read
    // units (1: a serial reader). Passes running at once share them: each
    // pass's reader already keeps a processor busy, and helpers beyond the
    // free processors only poll against the readers.
    static Workspace* take(int helpers, int units)
    {
        Shelf& shelf = Shelf::instance();
        {
            std::lock_guard<std::mutex> locker(shelf.mutex);
            ++shelf.out;
            if (units > 1 && helpers > 0) {
                // Every pass that reads units keeps one helper, which halves
                // its reads. Six previews taken one after the other left the
                // last four with none (four, two, then none), read alone in
                // twice the time while the first ones' spare helpers polled.
                helpers = std::max(helpers / shelf.out, 1);
            } else {
                helpers /= shelf.out;
                // A single helper splits no faster than the reader alone.
                if (helpers < 2)
                    helpers = 0;
            }
            for (auto it = shelf.spaces.begin(); it != shelf.spaces.end(); ++it) {
                if ((*it)->helpers() == helpers) {
                    Workspace* space = *it;
                    shelf.spaces.erase(it);
                    // A stall the last pass saw at its end is not this one's.
                    space->m_stalled = false;
                    return space;
                }
            }
        }
        return new Workspace(helpers);
    }
    static void giveBack(Workspace* space)
    {
        Shelf& shelf = Shelf::instance();
        {
            std::lock_guard<std::mutex> locker(shelf.mutex);
            --shelf.out;
            if (shelf.spaces.size() < shelvedWorkspaces()) {
                shelf.spaces.push_back(space);
                return;
            }
        }
        delete space;
    }

    int helpers() const { return int(m_threads.size()); }

    // At least `bytes` of memory; what it held is lost when it grows.
    quint8* memory(size_t bytes)
    {
        if (bytes > m_bytes) {
            m_memory.reset();
            m_memory.reset(new quint8[bytes]);
            m_bytes = bytes;
        }
        return m_memory.get();
    }

    // The slot the next start() uses; its previous job must be finished
    // (finish(nextSlot())) before the caller changes what that job read.
    int nextSlot() const { return m_nextSlot; }

    // Makes parts 0 to parts - 1 of *job available to the helpers in
    // nextSlot() and returns at once; the job lives until that slot is
    // finished. A part is called with its index and the worker running it:
    // 0 for the thread that calls finish(), helper i is worker i + 1.
    // `rouseAll` wakes a helper for every part at once instead of each
    // woken helper waking the next: for parts that each take long.
    void start(const std::function<void(int, int)>* job, int parts, bool rouseAll = false)
    {
        post(m_nextSlot, job, parts, rouseAll);
        m_nextSlot = (m_nextSlot + 1) % kSlots;
        m_rotations.fetch_add(1, std::memory_order_relaxed);
    }
    // The same in the side slot, which must be finished; nextSlot() stays.
    void startSide(const std::function<void(int, int)>* job, int parts)
    {
        post(kSideSlot, job, parts, true);
    }
    bool sideStarted() const { return m_slots[kSideSlot].started; }
    // Runs the parts of the side job that no helper took and `helps` names,
    // one at a time, until `ready` holds or every part has run. The job's
    // parts call rouseReader() whenever what `ready` reads may have changed.
    template <class Ready, class Helps>
    void finishSideUntil(Ready ready, Helps helps)
    {
        Slot& slot = m_slots[kSideSlot];
        const auto done = [&slot] { return slot.remaining.load(std::memory_order_seq_cst) == 0; };
        for (;;) {
            if (ready())
                return;
            const quint64 state = slot.state.load(std::memory_order_relaxed);
            if (!partLeft(state) || !helps(int(state & 0xffff)))
                break;
            runPart(slot, state, 0);
        }
        const auto either = [&] { return ready() || done(); };
        if (!spinUntil(either, kReaderPoll))
            m_readerBed.sleepUntil(either);
    }
    void rouseReader() { m_readerBed.rouse(); }

private:
    void post(int index, const std::function<void(int, int)>* job, int parts, bool rouseAll)
    {
        Slot& slot = m_slots[index];
        slot.job = job;
        slot.remaining.store(parts, std::memory_order_relaxed);
        const quint64 generation = (slot.state.load(std::memory_order_relaxed) >> 32) + 1;
        // Release: whoever claims a part through this word (or through a
        // claim that followed it) sees the job and the remaining count.
        slot.state.store(generation << 32 | quint64(parts) << 16, std::memory_order_release);
        // Sequentially consistent against a helper that raises its asleep
        // flag and then reads m_posted (see Bed): one of the two sees the
        // other.
        m_posted.fetch_add(1, std::memory_order_seq_cst);
        if (rouseAll) {
            for (size_t k = 0; k < m_beds.size() && int(k) + 1 < parts; ++k)
                m_beds[k].rouse();
        } else {
            m_beds.front().rouse();
        }
        slot.started = true;
    }

public:
    // Runs the parts of the slot's job that no helper took and returns once
    // every part has run (at once without a started job): a reader whose
    // helpers are held up elsewhere splits the chunk itself instead of
    // waiting.
    void finish(int index)
    {
        Slot& slot = m_slots[index];
        if (!slot.started)
            return;
        runParts(slot, 0);
        // Acquire through the helpers' release decrements: every part's
        // writes are visible once the count reads zero. Sequentially
        // consistent against the helper that decrements and then reads the
        // reader's asleep flag.
        const auto done = [&slot] { return slot.remaining.load(std::memory_order_seq_cst) == 0; };
        if (!spinUntil(done, kReaderPoll)) {
            const Clock::time_point asleep = Clock::now();
            m_readerBed.sleepUntil(done);
            if (Clock::now() - asleep + kReaderPoll >= kHelperStall)
                m_stalled = true;
        }
        slot.started = false;
    }
    // True once since a finish() waited a stall's length for a helper.
    bool takeStall()
    {
        const bool stalled = m_stalled;
        m_stalled = false;
        return stalled;
    }
    void finishAll()
    {
        // The older job first: it was posted first, so more of it is done.
        for (int k = 0; k < kSlots; ++k)
            finish((m_nextSlot + k) % kSlots);
        finish(kSideSlot);
    }

private:
    struct Shelf
    {
        static Shelf& instance()
        {
            // Never destroyed: passes may end during the program's exit.
            static Shelf* const shelf = new Shelf;
            return *shelf;
        }
        std::mutex mutex;
        std::vector<Workspace*> spaces;
        // Workspaces taken and not given back: the passes running.
        int out = 0;
    };

    struct Slot
    {
        // Generation << 32 | parts << 16 | next part.
        std::atomic<quint64> state{0};
        std::atomic<int> remaining{0};
        const std::function<void(int, int)>* job = nullptr;
        // Only the reader's thread reads and writes this.
        bool started = false;
    };

    // Whether a slot's word names a part not claimed yet.
    static bool partLeft(quint64 state) { return (state & 0xffff) < (state >> 16 & 0xffff); }

    bool partsLeft() const
    {
        for (const Slot& slot : m_slots)
            if (partLeft(slot.state.load(std::memory_order_relaxed)))
                return true;
        return false;
    }

    // Claims and runs parts of the slot's current job until none is left;
    // true when it ran any.
    bool runParts(Slot& slot, int worker)
    {
        bool ran = false;
        for (;;) {
            const quint64 state = slot.state.load(std::memory_order_relaxed);
            if (!partLeft(state))
                return ran;
            ran = runPart(slot, state, worker) || ran;
        }
    }

    // Runs the part that `state`, a word read from the slot with a part
    // left, names next; false when another thread claimed it meanwhile. A
    // claim is a compare-and-swap on the whole word, so it takes a part of
    // the job the word describes at that moment. The job pointer is read
    // after the claim and before the part's decrement: the reader rewrites
    // it only once every claimed part has been counted off, so it cannot
    // change under a running part.
    bool runPart(Slot& slot, quint64 state, int worker)
    {
        if (!slot.state.compare_exchange_strong(state, state + 1, std::memory_order_acquire,
                                                std::memory_order_relaxed))
            return false;
        (*slot.job)(int(state & 0xffff), worker);
        // Release for the reader's acquire in finish(); sequentially
        // consistent so that this decrement and the reader's asleep flag
        // form the Bed's pair.
        if (slot.remaining.fetch_sub(1, std::memory_order_seq_cst) == 1)
            m_readerBed.rouse();
        return true;
    }

    void work(int index)
    {
        quint64 seen = 0;
        for (;;) {
            quint64 posted = seen;
            const auto ready = [&] { return (posted = m_posted.load(std::memory_order_seq_cst)) != seen; };
            if (!spinUntil(ready, kHelperPoll))
                m_beds[size_t(index)].sleepUntil(ready);
            seen = posted;
            // Each helper wakes the next while parts are left: the reader pays
            // for one wake at most, and a small job wakes no more helpers than
            // it keeps busy.
            if (size_t(index) + 1 < m_beds.size() && partsLeft())
                m_beds[size_t(index) + 1].rouse();
            if (m_stop.load())
                return;
            // The older job first: the reader waits for it sooner. A job
            // posted meanwhile is seen on the next turn, as m_posted moved.
            const int older = int(m_rotations.load(std::memory_order_relaxed) % kSlots);
            while (runParts(m_slots[older], index + 1) | runParts(m_slots[(older + 1) % kSlots], index + 1)
                   | runParts(m_slots[kSideSlot], index + 1)) {
            }
        }
    }

    std::vector<std::thread> m_threads;
    std::vector<Bed> m_beds;
    Bed m_readerBed;
    Slot m_slots[kSlots + 1];
    // Jobs started so far: helpers wait for it to move.
    std::atomic<quint64> m_posted{0};
    // Jobs started in the two rotating slots: the older of them is next.
    std::atomic<quint64> m_rotations{0};
    std::atomic<bool> m_stop{false};
    int m_nextSlot = 0;
    bool m_stalled = false;
    std::unique_ptr<quint8[]> m_memory;
    size_t m_bytes = 0;
};

void RowRingRenderer::ReturnWorkspace::operator()(Workspace* space) const
{
    Workspace::giveBack(space);
}

BImage* sourceTileImage(StackTile& tile, PipeSettings const& pipe, int bytesPerSample)
{
    BImage* old = tile.image();
    if (old && old->isFormat(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, bytesPerSample, true, pipe.pad))
        return old;
    auto* image = new BImage(1, pipe.tileSize.width(), pipe.tileSize.height(), 3, bytesPerSample, true, pipe.pad);
    tile.setImage(image, true);
    delete old;
    return image;
}

void runRendererStage(PipeFilter& stage, PipeSettings const& pipe, StackTile& tile, const QString& rendererName)
{
    AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        THROW_BERROR(stage.name() + QStringLiteral(": no tile stack"), BError::eNullStack);
    // The walk runs this stage on tiles of later steps too: the cached tile
    // is always the one of the stage's own step.
    const int step = stack->pipeline().step(stage.name());
    AssetPtr<StackTile> cached = stack->getCachedBuffer(step, tile.column(), tile.row());
    if (!cached)
        THROW_BERROR(stage.name() + QStringLiteral(": no cached tile"), BError::eNullStack);
    AutoUser user;
    user.add(cached.get());
    // Not waitRedispatch: the cached tile is filled by the renderer, never
    // run for itself.
    TMWaitList* list = cached->waitList();
    list->lock();
    if (!cached->valid()) {
        auto* renderer = dynamic_cast<RowRingRenderer*>(stack->childAsset(rendererName).get());
        if (!renderer) {
            list->unlock();
            THROW_BERROR(stage.name() + QStringLiteral(": no renderer"), BError::eGeneric);
        }
        // A pass of this revision that failed on the tile: report its code
        // instead of asking again (a new request would start a new pass that
        // fails the same way). A run of the cached tile itself that was
        // abandoned or overtaken says nothing about the file: read as a
        // failure it would fail every later request of the revision.
        const int failed = cached->status();
        if (failed != 0 && failed != renderer->abandonCode() && !StackTile::withdrawn(failed)
            && cached->revision() == stack->revision()) {
            list->unlock();
            throw BError(stage.name() + QStringLiteral(": the file could not be decoded"), BError::eType(failed),
                         QStringLiteral(__FILE__), __LINE__);
        }
        // Nobody queues the cached tile itself, so its list would read as
        // complete and the walk would spin instead of registering as a
        // waiter (whose urgency keeps the pass going); delivery completes it.
        list->setComplete(false);
        list->setError(0);
        renderer->queueTile(tile.column(), tile.row());
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    }
    list->unlock();
    if (cached.get() == &tile)
        return;
    BImage* source = cached->image();
    if (!source)
        THROW_BERROR(QStringLiteral("Old tile list"), BError::eOldTileList);
    // A level-0 tile walked on past this stage meets "Mip" next, which hands
    // 8-bit samples on widened to 16 bits: widened here at once, they take
    // one image and one pass over them instead of a copy, a second image
    // and the widening.
    const bool widened = source->bytesPerChannel == 1 && pipe.mip == 0 && tile.step() > step
                         && stack->pipeline().name(step + 1) == QLatin1String("Mip") && MipFilter::runsFor(pipe);
    if (widened)
        MipFilter::widen(source, sourceTileImage(tile, pipe, 2));
    else
        sourceTileImage(tile, pipe, source->bytesPerChannel)->copy(source);
}

RowRingRenderer::RowRingRenderer(AssetPtr<TileStack> const& stack, int step, Allocator* allocator, int abandonCode,
                                 int readErrorCode)
    : Renderer(stack, step, allocator), m_abandonCode(abandonCode), m_readErrorCode(readErrorCode)
{
    m_readJob = [this](int index, int worker) {
        UnitRead& unit = m_unitReads[size_t(index)];
        // Sequentially consistent against the reader's asleep flag: the
        // reader may be waiting for this very unit (see waitForRows).
        __atomic_store_n(&unit.read, readUnit(worker, unit.y, unit.rows, unit.into), __ATOMIC_SEQ_CST);
        m_space->rouseReader();
    };
}

int RowRingRenderer::stepOf(AssetPtr<TileStack> const& stack, const QString& stage)
{
    return stack ? stack->pipeline().step(stage) : -1;
}

Allocator* RowRingRenderer::rawDataAllocator()
{
    Allocator* raw = MemoryManager::instance()->getAllocatorByName(QStringLiteral("UncompressedRawData"));
    return raw ? raw : Asset::s_allocator;
}

RowRingRenderer::~RowRingRenderer()
{
    freeRing();
}

void RowRingRenderer::finishJobs()
{
    if (m_space)
        m_space->finishAll();
}

void RowRingRenderer::freeRing()
{
    finishJobs();
    m_unitReads.clear();
    m_settledReads = 0;
    m_space.reset();
    m_ring = nullptr;
    m_ringRows = 0;
    m_chunkRows = kChunkRows;
    m_spreadReads = false;
    m_wholeRing = false;
}

void RowRingRenderer::layOutRing(int splitsInFlight)
{
    // Whole read units from slot 0 on, so a unit never wraps, with room for
    // one unit read past the rows asked for.
    // A ring as tall as the image with its mirrored rows holds every row
    // at once; none taller is needed.
    const int rows = m_wholeRing ? m_imageHeight + kRingBorderRows
                                 : std::min(kRingBorderRows + (splitsInFlight + 1) * m_chunkRows,
                                            m_imageHeight + kRingBorderRows);
    m_ringRows = (rows + 2 * m_readUnit - 1) / m_readUnit * m_readUnit;
    m_ring = m_space->memory(size_t(m_ringRows) * size_t(m_rowLength));
}

void RowRingRenderer::startRing(int width, int height, int bytesPerSample, int unit)
{
    freeRing();
    if (height < kMinimumRows) {
        // Too short to mirror four rows at each border.
        m_error = m_readErrorCode;
        m_state = eError;
        return;
    }
    m_imageWidth = width;
    m_imageHeight = height;
    m_bytesPerSample = bytesPerSample;
    m_rowLength = 3 * qint64(width) * bytesPerSample;
    m_readUnit = std::max(unit, 1);
    const int units = m_readUnit > 1 ? (height + m_readUnit - 1) / m_readUnit : 1;
    m_space.reset(Workspace::take(splitsOnHelpers() ? passHelpers(units, unitReadsAreCopies()) : 0, units));
    m_nextRow = 0;
    m_newestRow = -5;
    m_readFailed = false;
    m_aloneChunks = 0;
    m_state = eDecode;
}

TMReturnStatus RowRingRenderer::run()
{
    beforeRun();
    for (;;) {
        switch (m_state) {
        case eStart:
            m_error = 0;
            m_tileStack = stack();
            m_tileRow = 0;
            m_steppedBackAt = -1;
            m_state = eOpen;
            startPass();
            break;
        case eOpen:
            openPass();
            break;
        case eDecode: {
            if (m_steppedBackAt == m_tileRow) {
                // Back after stepping back at this row: it is decoded only
                // for a request that is urgent now.
                m_steppedBackAt = -1;
                if (!keepsUrgency(kContinuePriority)) {
                    m_error = m_abandonCode;
                    m_state = eFinishTiles;
                    break;
                }
            }
            const bool read = decodeTileRow();
            ++m_tileRow;
            const QSize size = m_tileStack->steps().stepSizes.value(step());
            const int th = m_tileStack->pipeSettings().tileSize.height();
            if (!read) {
                m_state = eError;
                break;
            }
            if (m_tileRow >= (size.height() + th - 1) / th) {
                m_state = eClose;
                break;
            }
            if (!keepsUrgency(kContinuePriority, false)) {
                m_steppedBackAt = m_tileRow;
            } else if (m_wholeRing && (m_space->sideStarted() || m_nextRow >= m_imageHeight)) {
                // The whole image is read or being read: the next tile row is
                // only its split away, and requeued behind the tiles just
                // delivered the pass would hold up the rows an urgent request
                // waits for by a turn of the queue each.
                break;
            }
            return TMReturnStatus(TMReturnStatus::Again);
        }
        case eFinishTiles:
            finishTiles();
            m_state = eClose;
            break;
        case eClose:
            return close();
        case eError:
            finishJobs();
            passFailed();
            abortFrom(m_tileRow);
            m_state = eFinishTiles;
            break;
        }
    }
}

void RowRingRenderer::forceAloneChunks(int chunks)
{
    forcedAloneChunks.store(std::max(chunks, 0));
}

void RowRingRenderer::limitWholeImageRing(qint64 bytes)
{
    wholeImageRingBytes.store(bytes > 0 ? bytes : kWholeImageRingBytes);
}

int RowRingRenderer::readUnit(int, int, int, quint8*)
{
    return 0;
}

void RowRingRenderer::convertRow(const quint8* row, int x, int count, quint8* r, quint8* g, quint8* b) const
{
    splitRgbPixels(row + qint64(x) * 3, r, g, b, count);
}

int RowRingRenderer::workers() const
{
    return m_space ? m_space->helpers() + 1 : 1;
}

bool RowRingRenderer::readThrough(int y)
{
    const int H = m_imageHeight;
    while (m_newestRow < y) {
        if (m_readFailed)
            return false;
        const int next = m_nextRow;
        const int slot = next % m_ringRows;
        // The top border needs rows 0 to 3 together.
        const int last = std::max(std::min(y, H - 1), next == 0 ? 3 : 0);
        const int room = std::min({m_ringRows - slot, H - next,
                                   (last - next + m_readUnit) / m_readUnit * m_readUnit});
        const int wanted = std::min(last - next + 1, room);
        const int read = readRows(next, wanted, room, m_ring + qint64(slot) * m_rowLength);
        accept(std::max(read, 0));
        if (read < wanted) {
            m_readFailed = true;
            return false;
        }
    }
    return true;
}

void RowRingRenderer::accept(int read)
{
    const int H = m_imageHeight;
    m_nextRow += read;
    if (m_newestRow == -5 && m_nextRow >= 4) {
        for (int k = 1; k <= 4; ++k)
            std::memcpy(ringRow(-k), ringRow(k - 1), size_t(m_rowLength));
    }
    if (m_nextRow >= 4)
        m_newestRow = m_nextRow - 1;
    if (m_nextRow == H && m_newestRow < H + 3) {
        for (int k = 0; k < 4; ++k)
            std::memcpy(ringRow(H + k), ringRow(H - 1 - k), size_t(m_rowLength));
        m_newestRow = H + 3;
    }
}

void RowRingRenderer::planReads(int y)
{
    // The same rows into the same slots as readThrough(y), whose reader
    // reads whole units up to the room it is given.
    const int H = m_imageHeight;
    int next = m_nextRow;
    int newest = m_newestRow;
    while (newest < y && next < H) {
        const int slot = next % m_ringRows;
        const int last = std::max(std::min(y, H - 1), next == 0 ? 3 : 0);
        const int room = std::min({m_ringRows - slot, H - next,
                                   (last - next + m_readUnit) / m_readUnit * m_readUnit});
        const int wanted = std::min(last - next + 1, room);
        const int rows = std::min(room, (wanted + m_readUnit - 1) / m_readUnit * m_readUnit);
        for (int r = 0; r < rows; r += m_readUnit)
            m_unitReads.push_back(
                UnitRead{next + r, std::min(m_readUnit, rows - r), m_ring + qint64(slot + r) * m_rowLength, -1});
        next += rows;
        newest = next == H ? H + 3 : next >= 4 ? next - 1 : newest;
    }
}

void RowRingRenderer::settleReads()
{
    settleDoneReads();
    m_unitReads.clear();
    m_settledReads = 0;
}

bool RowRingRenderer::settleDoneReads()
{
    for (; m_settledReads < m_unitReads.size(); ++m_settledReads) {
        const UnitRead& unit = m_unitReads[m_settledReads];
        const int read = __atomic_load_n(&unit.read, __ATOMIC_SEQ_CST);
        if (read < 0)
            return true;
        if (unit.y != m_nextRow || read != unit.rows)
            return false;
        accept(unit.rows);
    }
    return true;
}

void RowRingRenderer::waitForRows(int y)
{
    // Each unit is taken as soon as it and those above it are in; the reader
    // reads those of them no helper has taken yet itself, and none below:
    // the rows it waits for would wait for that read too.
    bool intact = true;
    m_space->finishSideUntil(
        [&] {
            intact = settleDoneReads();
            return m_newestRow >= y || !intact;
        },
        [&](int index) { return m_unitReads[size_t(index)].y <= y; });
    if (m_newestRow < y || !intact) {
        // A unit failed, or all are in: the rest as before, from the first
        // unit not in.
        m_space->finishAll();
        settleReads();
    }
}

quint8* RowRingRenderer::ringRow(int y) const
{
    const int slot = (y % m_ringRows + m_ringRows) % m_ringRows;
    return m_ring + qint64(slot) * m_rowLength;
}

namespace {

// Image column of every tile pixel, mirrored at the borders (pixel -k is
// pixel k-1, pixel W-1+k is W-k); -1 where nothing is written: past the
// right mirror, or past the image when it is smaller than the layout.
std::vector<int> mirroredSourceColumns(int columns, int tw, int p, int W)
{
    const int span = tw + 2 * p;
    std::vector<int> sourceX(size_t(columns) * size_t(span), -1);
    for (int i = 0; i < columns; ++i) {
        for (int q = 0; q < span; ++q) {
            int x = i * tw - p + q;
            if (x >= W + p)
                continue;
            if (x < 0)
                x = -x - 1;
            else if (x >= W)
                x = 2 * W - 1 - x;
            sourceX[size_t(i * span + q)] = std::min(std::max(x, 0), W - 1);
        }
    }
    return sourceX;
}

} // namespace

void RowRingRenderer::layOutPass(bool helperReads, int tileRowRows, int H)
{
    // Spread over the workers, a chunk is a whole tile row: the units of
    // the next tile row are read while this one is split, a unit for
    // each worker, instead of the one or two of a kChunkRows chunk.
    // Where the whole image fits the ring's budget, the reads after the
    // first tile row's are all started at once: the workers then stay
    // busy until the last row is in, and every tile row after the first
    // waits only for its own split.
    m_spreadReads = helperReads && spreadsChunksOverWorkers();
    m_chunkRows = m_spreadReads ? tileRowRows : m_space->helpers() == 0 ? aloneChunkRows() : int(kChunkRows);
    m_wholeRing = m_spreadReads
                  && qint64(H + kRingBorderRows + 2 * m_readUnit) * m_rowLength <= wholeImageRingBytes.load();
    layOutRing(helperReads ? 1 : Workspace::kSlots);
}

int RowRingRenderer::aloneChunkRows() const
{
    // A reader without helpers splits each chunk right after reading it.
    // Rows that fit the processor's own cache beside the tiles' rows are
    // split from there: 32 rows of a 6000-pixel JPEG (576 KB) had mostly
    // gone on to the shared cache before their split began, and the split
    // waited for them. Whole read units keep a ring slot from splitting one.
    if (m_readUnit > 1)
        return kChunkRows;
    const int rows = int(std::min<qint64>(kChunkRows, kAloneChunkBytes / std::max<qint64>(m_rowLength, 1)));
    return std::max(rows / 8 * 8, 16);
}

void RowRingRenderer::chooseHelpers(int helperParts, bool helperReads, int& parts, bool& parallelReads)
{
    bool stalled = m_space->takeStall();
    const int forced = forcedAloneChunks.load();
    if (forced > 0 && m_aloneChunks == 0)
        stalled = m_forcedStall = !m_forcedStall;
    if (stalled)
        m_aloneChunks = forced > 0 ? forced : kAloneAfterStall;
    const bool alone = m_aloneChunks > 0;
    if (alone) {
        // Nothing stays in flight while the reader works alone (the ring
        // holds no room for it), and unit reads planned for this chunk
        // are taken first.
        --m_aloneChunks;
        m_space->finishAll();
        settleReads();
    }
    parts = alone ? 1 : helperParts;
    parallelReads = !alone && helperReads;
}

// The units of the chunk ending before `end`, read beside the previous
// split where they were not read already.
void RowRingRenderer::readChunkUnits(int end, int H, Split* splits)
{
    // The last job read this chunk's units beside the previous
    // split; only a pass's first chunk is read on its own. The
    // whole image's reads run on past the rows this chunk needs,
    // and all start with the first chunk: its split then waits for
    // its own units only, while the helpers read on.
    if (m_wholeRing && m_nextRow == 0 && m_unitReads.empty() && !m_space->sideStarted()) {
        planReads(H + 3);
        m_space->startSide(&m_readJob, int(m_unitReads.size()));
    }
    if (m_space->sideStarted()) {
        waitForRows(end - 1);
    } else {
        m_space->finishAll();
        settleReads();
    }
    if (m_newestRow < end - 1) {
        planReads(end - 1);
        Split& split = splits[m_space->nextSlot()];
        split.reads = int(m_unitReads.size());
        split.parts = 0;
        m_space->start(&split.job, split.reads, m_spreadReads);
        m_space->finishAll();
        settleReads();
    }
}

// The finished tile row handed to whoever waits for its tiles.
void RowRingRenderer::deliverTileRow(const QVector<AssetPtr<StackTile>>& tiles, int t)
{
    const int revision = m_tileStack->revision();
    for (int i = 0; i < tiles.size(); ++i) {
        tiles[i]->waitList()->lock();
        removeTile(i, t);
        tiles[i]->setRenderedRevision(revision, m_error);
    }
}

bool RowRingRenderer::decodeTileRow()
{
    PipeSettings const& pipe = m_tileStack->pipeSettings();
    const int tw = pipe.tileSize.width(), th = pipe.tileSize.height(), p = pipe.pad;
    const QSize layout = m_tileStack->steps().stepSizes.value(step());
    const int columns = (layout.width() + tw - 1) / tw;
    const int W = m_imageWidth, H = m_imageHeight;
    const int t = m_tileRow;

    QVector<AssetPtr<StackTile>> tiles;
    AutoUser uses;
    for (int i = 0; i < columns; ++i) {
        AssetPtr<StackTile> tile = m_tileStack->tileAt(i, t, step());
        uses.add(tile.get());
        tiles.append(tile);
    }
    // A tile's image is made by the first split that reaches its column,
    // mostly on a helper: making a tile row's images took the decoder about
    // a thirtieth of the pass. What a helper throws is thrown here once the
    // splits are done.
    std::vector<BImage*> images(size_t(columns), nullptr);
    std::unique_ptr<std::once_flag[]> made(new std::once_flag[size_t(columns)]);
    const auto imageOf = [&](int i) {
        std::call_once(made[size_t(i)],
                       [&] { images[size_t(i)] = sourceTileImage(*tiles[i], pipe, m_bytesPerSample); });
        return images[size_t(i)];
    };
    std::mutex failureLock;
    std::exception_ptr failure;

    const int span = tw + 2 * p;
    const std::vector<int> sourceX = mirroredSourceColumns(columns, tw, p, W);

    // The rows come in chunks: while helpers split the last two chunks into
    // the tiles, this thread reads the next one into the ring (which holds
    // all three).
    Split splits[Workspace::kSlots];
    const qint64 pixelBytes = 3 * qint64(m_bytesPerSample);
    // Set below, once the pass knows whether its helpers read units.
    bool releaseRows = false;
    const bool aloneSplit = m_space->helpers() == 0;
    const bool converts = m_bytesPerSample == 1 && convertsRows();
    const auto copyRows = [&](const Split& split, int firstColumn, int endColumn, bool release) {
        // Tile by tile: each plane of a tile is then written front to back.
        for (int i = firstColumn; i < endColumn; ++i) {
            const int from = std::max(i * tw - p, 0), to = std::min(i * tw - p + span, W);
            const qint64 segment = from < to ? (to - from) * pixelBytes : 0;
            // Once a tile, not once a row: the once-only call's check took
            // a twentieth of a serial pass.
            BImage* image = imageOf(i);
            for (size_t r = 0; r < split.rows.size(); ++r) {
                const int d = split.d0 + int(r);
                // Rows read in units lie in the caches of the cores that
                // decoded them, and a tile's stretch of a row is a dozen
                // lines: too short a run for the hardware to fetch ahead, so
                // each row stalled on its first lines (the split of a tile
                // row took a third longer). So do a reader's own rows once
                // they have left its first-level cache, where it splits
                // them without helpers. Helpers splitting a serial reader's
                // rows take them from its cache in long runs. (Rows a reader
                // converts lay out their stretches as the reader does.)
                if (!converts && (!releaseRows || aloneSplit) && r + kSplitPrefetchRows < split.rows.size() && segment > 0)
                    prefetchLines(split.rows[r + kSplitPrefetchRows] + from * pixelBytes, segment);
                quint8* base = image->origin8 + qint64(d - p) * image->rowBytes - qint64(p) * image->bytesPerChannel;
                if (converts) {
                    const quint8* row = split.rows[r];
                    copyConvertedRow(base, image->planeBytes, &sourceX[size_t(i * span)], span, i * tw - p, W,
                                     [this, row](int x, int count, quint8* red, quint8* green, quint8* blue) {
                                         convertRow(row, x, count, red, green, blue);
                                     });
                } else if (m_bytesPerSample == 2)
                    copyRow(reinterpret_cast<const quint16*>(split.rows[r]), base, image->planeBytes,
                            &sourceX[size_t(i * span)], span, i * tw - p, W);
                else
                    copyRow(split.rows[r], base, image->planeBytes, &sourceX[size_t(i * span)], span, i * tw - p, W);
                if (release && segment > 0)
                    releaseLines(split.rows[r] + from * pixelBytes, segment);
            }
        }
    };
    for (Split& split : splits) {
        split.job = [&](int index, int worker) {
            if (index < split.reads) {
                UnitRead& unit = m_unitReads[size_t(index)];
                unit.read = readUnit(worker, unit.y, unit.rows, unit.into);
            } else {
                const int part = index - split.reads;
                // Rows a serial reader writes again are let go by the helpers
                // (worker 0 is the reader itself, whose cache they may stay in).
                try {
                    copyRows(split, columns * part / split.parts, columns * (part + 1) / split.parts,
                             worker != 0 && releaseRows);
                } catch (...) {
                    std::lock_guard<std::mutex> locker(failureLock);
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        };
    }
    // A few columns a part, so whoever is free takes the next.
    const int helperParts = m_space->helpers() > 0 ? std::min(columns, 2 * (m_space->helpers() + 1)) : 1;
    // Unit reads are only ever in flight in one job at a time: each chunk
    // waits for the previous job, which read its units. A serial reader
    // leaves two splits running while it reads.
    const bool helperReads = m_space->helpers() > 0 && readsUnitsInParallel();
    releaseRows = !helperReads;
    if (!m_ring)
        layOutPass(helperReads, th + 2 * p, H);
    // After a stall the reader works alone for a while (kAloneAfterStall
    // chunks), then tries its helpers again.
    int parts = helperParts;
    bool parallelReads = helperReads;
    // No job may outlive this frame's tiles and rows, not even on a throw.
    // Unit reads it leaves behind are whole once it returns; the next tile
    // row takes them. Only spread reads may run on after it: they write the
    // ring and the unit list, which the pass keeps, and the next tile row,
    // an error or the pass's end waits for them.
    struct Finish
    {
        Workspace* space;
        int splitSlot;
        ~Finish()
        {
            if (splitSlot >= 0)
                space->finish(splitSlot);
            else
                space->finishAll();
        }
    } finish{m_space.get(), -1};

    bool read = true;
    const int firstRow = t * th - p;
    const int lastRow = std::min(t * th + std::min(th, H - t * th) + p - 1, t * th + th + p - 1);
    for (int y = firstRow; y <= lastRow;) {
        int end = std::min(y + m_chunkRows, lastRow + 1);
        chooseHelpers(helperParts, helperReads, parts, parallelReads);
        if (parallelReads)
            readChunkUnits(end, H, splits);
        // Reads what is still missing: everything for a serial reader, and
        // from the failed unit on for a parallel one.
        if (!readThrough(end - 1)) {
            read = false;
            m_error = m_readErrorCode;
            // The rows before the failing one are still delivered.
            end = m_newestRow == -5 ? y : std::max(y, std::min(end, m_newestRow + 1));
        }
        // The job two chunks back read the slot's rows and `d0`; this thread
        // only helps with it now that it would wait for it anyway.
        m_space->finish(m_space->nextSlot());
        Split& split = splits[m_space->nextSlot()];
        split.rows.clear();
        for (int r = y; r < end; ++r)
            split.rows.push_back(ringRow(r));
        split.d0 = y - t * th + p;
        if (parallelReads && read && !m_space->sideStarted()) {
            // The next tile row starts 2p rows back, so its first chunk
            // reaches no further past this one than a chunk of this row.
            planReads(m_wholeRing          ? H + 3
                      : end <= lastRow ? std::min(end + m_chunkRows, lastRow + 1) - 1
                                       : lastRow - 2 * p + m_chunkRows);
        }
        if (parts <= 1 && m_unitReads.empty()) {
            copyRows(split, 0, columns, false);
        } else if (m_spreadReads && parts > 1) {
            // The split first, which the tile row's delivery waits for, then
            // the reads as a job of their own that may outlast it.
            split.reads = 0;
            split.parts = parts;
            finish.splitSlot = m_space->nextSlot();
            m_space->start(&split.job, parts, true);
            if (!m_unitReads.empty() && !m_space->sideStarted())
                m_space->startSide(&m_readJob, int(m_unitReads.size()));
        } else {
            split.reads = int(m_unitReads.size());
            split.parts = parts;
            m_space->start(&split.job, split.reads + parts);
        }
        if (!read)
            break;
        y = end;
    }
    if (read && !parallelReads && (t + 1) * th < layout.height()) {
        // While the last splits run, the next tile row's first chunk is read
        // (it starts 2p rows back, so it reaches no further past this one
        // than a chunk of this row). A failure shows when that row reads it.
        readThrough(std::min(lastRow - 2 * p + m_chunkRows, H + 3));
    }
    if (finish.splitSlot >= 0)
        m_space->finish(finish.splitSlot);
    else
        m_space->finishAll();
    if (failure)
        std::rethrow_exception(failure);
    // Every tile is delivered with an image, also where a failed read left
    // its column unsplit.
    for (int i = 0; i < columns; ++i)
        imageOf(i);

    deliverTileRow(tiles, t);
    return read;
}

void RowRingRenderer::abortFrom(int tileRow)
{
    TMWaitList* own = waitList();
    std::lock_guard<std::mutex> locker(own->mutex());
    for (auto position : m_queuedTiles.keys())
        if (position.second >= tileRow)
            abortTile(position.first, position.second);
}

void RowRingRenderer::finishTiles()
{
    if (m_tileStack) {
        PipeSettings const& pipe = m_tileStack->pipeSettings();
        const QSize layout = m_tileStack->steps().stepSizes.value(step());
        const int columns = (layout.width() + pipe.tileSize.width() - 1) / pipe.tileSize.width();
        const int rows = (layout.height() + pipe.tileSize.height() - 1) / pipe.tileSize.height();
        // Only requested tiles are failed for an abandoned pass or a missing
        // reader; for a file error every tile not yet decoded is.
        const bool onlyAborted = m_error == m_abandonCode || m_error == kNoReader;
        const int revision = m_tileStack->revision();
        for (int row = onlyAborted ? 0 : m_tileRow; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                AssetPtr<StackTile> tile = m_tileStack->tileAt(column, row, step());
                tile->waitList()->lock();
                bool mark;
                {
                    std::lock_guard<std::mutex> locker(waitList()->mutex());
                    const QPair<int, int> position(column, row);
                    mark = !m_queuedTiles.contains(position)
                           && (!onlyAborted || m_abortedTiles.contains(position));
                }
                if (mark)
                    tile->setRenderedRevision(revision, m_error);
                else
                    tile->waitList()->unlock();
            }
        }
    }
    std::lock_guard<std::mutex> locker(waitList()->mutex());
    m_abortedTiles.clear();
}

TMReturnStatus RowRingRenderer::close()
{
    finishJobs();
    closePass();
    freeRing();
    // An abandoned pass, or one that found no file or no reader, says
    // nothing of the image.
    if (readsMasterFile() && m_tileStack && (m_error == 0 || m_error == m_readErrorCode)) {
        if (PipeVersion* version = m_tileStack->pipeSettings().version)
            version->imageDecodedHint(m_error == 0 && passFoundWholeData());
    }
    m_state = eStart;
    m_tileStack = AssetPtr<TileStack>();
    m_assetsInUse.clear();
    TMWaitList* own = waitList();
    own->lock();
    if (!m_queuedTiles.isEmpty()) {
        own->unlock();
        return TMReturnStatus(TMReturnStatus::Again);
    }
    own->setError(m_error);
    return TMReturnStatus(TMReturnStatus::Done, own);
}
