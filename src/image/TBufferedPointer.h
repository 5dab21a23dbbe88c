// One large logical array of bytes or 16-bit samples (the compressed bytes of
// a RAW file, its decoded sensor samples) held as strips of one image-pool
// block each instead of one huge contiguous allocation. A buffer carries a
// read position that walks across strips; copies of a handle share the strips
// (reference counted), each with its own read position. The strips' memory is
// charged to the "StackTile" allocator's tile budget by pinning, so RAW data
// and pipe tiles compete for the same memory.
//
// The read position is an element index into the array. At the end of the
// array it rests on the last element with nothing left (`left` 0); tell()
// then reports the array's size.
//
// Handles sharing strips may live in different threads: the shared record's
// mutex guards the holder count and the decisions of allocate, copy and
// deref. Strip contents are not locked; one handle's read position belongs to
// one thread at a time.
#pragma once

#include "image/BImagePool.h"

#include <QDebug>
#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

// Pins or unpins tiles in the "StackTile" allocator; nothing when it does
// not exist.
void stripBufferPin(int tiles);
void stripBufferUnpin(int tiles);

template <class T> struct TBufferedStrip
{
    T* data = nullptr;
    quint64 size = 0;   // elements in this strip
    quint64 offset = 0; // index of the strip's first element in the array
};

template <class T> class TBufferedPointer
{
    static_assert(std::is_same<T, unsigned char>::value || std::is_same<T, unsigned short>::value,
                  "strip buffers hold bytes or 16-bit samples");

public:
    using Strip = TBufferedStrip<T>;

    TBufferedPointer()
    {
        m_shared = new Shared;
        allocate(0, -1);
    }
    TBufferedPointer(const TBufferedPointer& other)
    {
        if (!other.m_shared) {
            m_shared = new Shared;
            allocate(0, -1);
            return;
        }
        std::lock_guard<std::mutex> locker(other.m_shared->mutex);
        ++other.m_shared->holders;
        adopt(other);
    }
    TBufferedPointer& operator=(const TBufferedPointer& other)
    {
        if (this == &other || m_shared == other.m_shared)
            return *this;
        Shared* shared = other.m_shared;
        if (shared) {
            std::lock_guard<std::mutex> locker(shared->mutex);
            ++shared->holders;
        }
        deref();
        if (shared)
            copy(other);
        return *this;
    }
    ~TBufferedPointer() { deref(); }

    // Gives the buffer n elements in fresh strips (contents not initialised),
    // keeping units of `align` elements inside one strip (-1: no alignment).
    // Acts only when this handle is the only holder of its strips. Throws
    // std::bad_alloc when the pool fails; strips made until then stay and go
    // with the next deref or allocate.
    void allocate(quint64 n, int align)
    {
        if (!m_shared)
            m_shared = new Shared;
        std::lock_guard<std::mutex> locker(m_shared->mutex);
        if (m_shared->holders != 1)
            return;
        doDealloc();
        m_align = align;
        if (n == 0) {
            m_stripSize = 0;
            return;
        }
        const quint64 full = fullStripSize(align);
        if (full == 0) {
            qDebug("TBufferedPointer::allocate(): alignment %d is larger than a strip", align);
            throw std::bad_alloc();
        }
        m_size = n;
        m_position = 0;
        m_stripBase = 0;
        m_stripSize = full;
        const quint64 whole = n / full;
        const quint64 rest = n % full;
        stripBufferPin(int(whole + (rest >= full / 2 ? 1 : 0)));
        // From the end of the array towards its start.
        if (rest > 0)
            makeStrip(whole * full, rest);
        for (quint64 i = whole; i-- > 0;)
            makeStrip(i * full, full);
        placeAt(0);
    }

    // Drops this handle's hold; the last holder frees the strips.
    void deref()
    {
        if (m_shared) {
            bool last = false;
            {
                std::lock_guard<std::mutex> locker(m_shared->mutex);
                last = --m_shared->holders == 0;
                if (last)
                    doDealloc();
            }
            if (last)
                delete m_shared;
        }
        m_shared = nullptr;
        m_strips.clear();
        m_current = nullptr;
        m_position = 0;
        m_stripBase = 0;
        m_left = 0;
        m_size = 0;
        m_stripSize = 0;
    }

    // Adopts the other's strips, with the read position at element 0. The
    // caller has counted the new hold and released this handle's strips.
    void copy(const TBufferedPointer& other)
    {
        std::lock_guard<std::mutex> locker(other.m_shared->mutex);
        adopt(other);
    }

    // Writes n elements from `source` starting at the read position; stops
    // where the strips end. The read position does not move.
    void copy(const T* source, quint64 n) { transfer(const_cast<T*>(source), n, true); }
    // Reads n elements from the read position into `destination`; stops where
    // the strips end. The read position does not move.
    void copyTo(T* destination, quint64 n) const { transfer(destination, n, false); }

    // Copies up to n elements from the read position, then moves it by n;
    // returns how far it moved (less at the end of the array).
    quint64 read(T* destination, quint64 n)
    {
        const quint64 before = tell();
        copyTo(destination, std::min<quint64>(n, m_size - before));
        increment(qint64(std::min<quint64>(n, quint64(std::numeric_limits<qint64>::max()))));
        return tell() - before;
    }

    // Two bytes at the read position as a big-endian value, moving past them;
    // bytes beyond the end read as 0.
    unsigned short read16_Big()
    {
        static_assert(sizeof(T) == 1, "a byte buffer");
        unsigned char bytes[2] = {0, 0};
        read(bytes, 2);
        return (unsigned short)((bytes[0] << 8) | bytes[1]);
    }

    // Moves the read position by n elements either way; it stops on element 0
    // before the start and at the end of the array past it.
    void increment(qint64 n)
    {
        if (m_left > 0 && -m_position <= n && n < m_left) {
            m_position += n;
            m_left -= int(n);
            return;
        }
        if (m_size == 0)
            return;
        const qint64 here = qint64(tell());
        placeAt(n > 0 && here > std::numeric_limits<qint64>::max() - n ? std::numeric_limits<qint64>::max() : here + n);
    }
    TBufferedPointer& operator--()
    {
        increment(-1);
        return *this;
    }

    // Seeks the device to `offset` and reads n elements into the array from
    // the read position, strip after strip; `cancel` is tested after every
    // strip but the first. Returns the bytes the device delivered, or -1 when
    // the device fails (seek or read). The read position does not move.
    qint64 read(QIODevice* device, qint64 offset, quint64 n, bool volatile* cancel)
    {
        if (!device || !device->seek(offset)) {
            qDebug("TBufferedPointer::read(): cannot seek to %lld", offset);
            return -1;
        }
        return fill([device](char* into, qint64 bytes) { return device->read(into, bytes); }, n, cancel);
    }

    // The same through the TIFF handle's own read procedure, from the
    // stream's current position.
    qint64 read(TIFF* tiff, quint64 n, bool volatile* cancel)
    {
        if (!tiff)
            return -1;
        TIFFReadWriteProc readProc = TIFFGetReadProc(tiff);
        thandle_t handle = TIFFClientdata(tiff);
        return fill([readProc, handle](char* into, qint64 bytes) { return qint64(readProc(handle, into, tmsize_t(bytes))); },
                    n, cancel);
    }

    // Reads raw TIFF strip `strip` (at most n bytes, and no more than the
    // array holds from the read position) to the read position. Returns what
    // TIFFReadRawStrip returned, 0 without a handle. The read position does
    // not move.
    tmsize_t readRawStrip(TIFF* tiff, unsigned int strip, quint64 n)
    {
        static_assert(sizeof(T) == 1, "a byte buffer");
        if (!tiff)
            return 0;
        n = std::min<quint64>(n, m_size - tell());
        if (n <= quint64(m_left))
            return TIFFReadRawStrip(tiff, strip, m_current->data + m_position, tmsize_t(n));
        std::vector<T> temporary(n);
        const tmsize_t got = TIFFReadRawStrip(tiff, strip, temporary.data(), tmsize_t(n));
        if (got > 0)
            copy(temporary.data(), quint64(got));
        return got;
    }

    // The read position as an element index; size() at the end.
    quint64 tell() const
    {
        if (!m_current)
            return 0;
        return m_stripBase + quint64(m_position) + (m_left == 0 ? 1 : 0);
    }

    quint64 size() const { return m_size; }
    quint64 stripSize() const { return m_stripSize; }
    qint64 position() const { return m_position; }
    quint64 stripBase() const { return m_stripBase; }
    int left() const { return m_left; }
    int align() const { return m_align; }
    const Strip* current() const { return m_current; }
    const std::map<quint64, Strip*>& strips() const { return m_strips; }
    // Handles sharing this handle's strips, itself included.
    int holders() const
    {
        if (!m_shared)
            return 0;
        std::lock_guard<std::mutex> locker(m_shared->mutex);
        return m_shared->holders;
    }

private:
    struct Shared
    {
        int holders = 1;
        std::mutex mutex;
    };

    static quint64 fullStripSize(int align)
    {
        quint64 full = BImagePool::instance()->blockSize() / sizeof(T);
        if (align > 0)
            full -= full % quint64(align);
        return full;
    }

    void makeStrip(quint64 offset, quint64 elements)
    {
        // Entered in the map first, so a failure leaves nothing untracked.
        auto* strip = new Strip;
        strip->offset = offset;
        strip->size = elements;
        m_strips[offset] = strip;
        strip->data = static_cast<T*>(BImagePool::instance()->allocate_p(size_t(elements * sizeof(T)), nullptr));
        if (!strip->data)
            throw std::bad_alloc();
    }

    // Frees every strip; the caller holds the shared mutex as last holder.
    void doDealloc()
    {
        for (auto& entry : m_strips) {
            BImagePool::instance()->free_p(entry.second->data);
            delete entry.second;
        }
        m_strips.clear();
        if (m_size != 0 && m_stripSize != 0) {
            const quint64 rest = m_size % m_stripSize;
            stripBufferUnpin(int(m_size / m_stripSize + (rest >= m_stripSize / 2 ? 1 : 0)));
        }
        m_size = 0;
        m_position = 0;
        m_stripBase = 0;
        m_left = 0;
        m_current = nullptr;
    }

    void adopt(const TBufferedPointer& other)
    {
        m_shared = other.m_shared;
        m_size = other.m_size;
        m_stripSize = other.m_stripSize;
        m_align = other.m_align;
        m_strips = other.m_strips;
        placeAt(0);
    }

    // Puts the read position on element `target`, clamped to the array:
    // before the start on element 0, past the end at the end.
    void placeAt(qint64 target)
    {
        if (m_size == 0 || m_stripSize == 0) {
            m_current = nullptr;
            m_position = 0;
            m_stripBase = 0;
            m_left = 0;
            return;
        }
        const bool pastEnd = target >= qint64(m_size);
        const quint64 p = target < 0 ? 0 : pastEnd ? m_size - 1 : quint64(target);
        auto it = m_strips.find(p - p % m_stripSize);
        if (it == m_strips.end())
            return;
        m_current = it->second;
        m_stripBase = m_current->offset;
        m_position = qint64(p - m_stripBase);
        m_left = pastEnd ? 0 : int(m_current->size - quint64(m_position));
    }

    // Copies between `elements` and the array from the read position on.
    void transfer(T* elements, quint64 n, bool intoArray) const
    {
        if (!m_current || m_left == 0)
            return;
        auto it = m_strips.find(m_current->offset);
        quint64 within = quint64(m_position);
        while (n > 0 && it != m_strips.end()) {
            Strip* strip = it->second;
            const quint64 count = std::min<quint64>(n, strip->size - within);
            if (intoArray)
                std::memcpy(strip->data + within, elements, count * sizeof(T));
            else
                std::memcpy(elements, strip->data + within, count * sizeof(T));
            elements += count;
            n -= count;
            within = 0;
            ++it;
        }
    }

    // Fills the array from the read position with reads of `source`, which
    // returns the bytes it delivered or -1.
    template <class Source> qint64 fill(Source source, quint64 n, bool volatile* cancel)
    {
        if (!m_current || m_left == 0 || n == 0)
            return 0;
        auto it = m_strips.find(m_current->offset);
        quint64 within = quint64(m_position);
        qint64 total = 0;
        bool first = true;
        while (n > 0 && it != m_strips.end()) {
            if (!first && cancel && *cancel)
                break;
            first = false;
            Strip* strip = it->second;
            const quint64 count = std::min<quint64>(n, strip->size - within);
            const qint64 bytes = qint64(count * sizeof(T));
            const qint64 got = source(reinterpret_cast<char*>(strip->data + within), bytes);
            if (got < 0) {
                qDebug("TBufferedPointer::read(): the device failed after %lld bytes", total);
                return -1;
            }
            total += got;
            if (got < bytes)
                break;
            n -= count;
            within = 0;
            ++it;
        }
        return total;
    }

    quint64 m_size = 0;
    quint64 m_stripSize = 0;
    qint64 m_position = 0;
    quint64 m_stripBase = 0;
    int m_left = 0;
    int m_align = -1;
    Strip* m_current = nullptr;
    std::map<quint64, Strip*> m_strips;
    Shared* m_shared = nullptr;
};
