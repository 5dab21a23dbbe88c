#include "core/files/MemoryFile.h"

#include <QDebug>

#include <cstring>
#include <limits>
#include <mutex>
#include <new>

namespace {

enum SlotState : qint64 { Free = -1, Open = 0, Closed = -2 };

constexpr qint64 kGrowStep = 32768;

struct Slot
{
    qint64 state = Free;
    unsigned char* buffer = nullptr;
    qint64 capacity = 0;
    qint64 position = 0;
    qint64 length = 0; // highest position reached, or the length given at open
    char mode = 0;
    bool ownsBuffer = false;
};

// Constant-initialised, so the tables and the lock exist before any code runs.
Slot s_slots[kMemoryFileSlots];
std::mutex s_mfsLock;

Slot* slotAt(qint64 fd)
{
    return (fd >= 0 && fd < kMemoryFileSlots) ? &s_slots[fd] : nullptr;
}

Slot* openSlot(qint64 fd)
{
    Slot* slot = slotAt(fd);
    return (slot && slot->state == Open) ? slot : nullptr;
}

// Makes the capacity reach `end`. A caller's buffer never moves; a buffer the
// slot allocated grows in one step to `end` plus a margin.
bool makeRoom(Slot& slot, qint64 end)
{
    if (end <= slot.capacity)
        return true;
    if (!slot.ownsBuffer || end > std::numeric_limits<qint64>::max() - kGrowStep)
        return false;
    const qint64 capacity = end + kGrowStep;
    auto* grown = new (std::nothrow) unsigned char[size_t(capacity)];
    if (!grown) {
        qDebug() << "MemoryFile makeRoom: cannot allocate" << capacity << "bytes";
        return false;
    }
    if (slot.length > 0)
        std::memcpy(grown, slot.buffer, size_t(slot.length));
    delete[] slot.buffer;
    slot.buffer = grown;
    slot.capacity = capacity;
    return true;
}

} // namespace

qint64 mfs_open(void* buffer, qint64 size, qint64 max, const char* mode)
{
    if (!mode)
        return -1;
    auto* bytes = static_cast<unsigned char*>(buffer);
    qint64 capacity = 0;
    qint64 length = 0;
    bool ownsBuffer = false;
    switch (mode[0]) {
    case 'r':
    case 'w':
        if (!bytes && mode[0] == 'r')
            return -1;
        if (bytes) {
            if (size < 0 || max < 0 || max > size)
                return -1;
            capacity = size;
            length = max;
        } else {
            ownsBuffer = true;
        }
        break;
    case 'a':
        if (bytes) {
            if (size < 0)
                return -1;
            capacity = size;
        } else {
            ownsBuffer = true;
        }
        break;
    default:
        return -1;
    }

    const std::lock_guard<std::mutex> locker(s_mfsLock);
    for (qint64 fd = 0; fd < kMemoryFileSlots; ++fd) {
        Slot& slot = s_slots[fd];
        if (slot.state != Free)
            continue;
        if (ownsBuffer) {
            bytes = new (std::nothrow) unsigned char[kGrowStep];
            if (!bytes)
                return -1;
            capacity = kGrowStep;
        }
        slot.buffer = bytes;
        slot.capacity = capacity;
        slot.length = length;
        slot.position = 0;
        slot.mode = mode[0];
        slot.ownsBuffer = ownsBuffer;
        slot.state = Open;
        return fd;
    }
    return -1;
}

qint64 mfs_read(qint64 fd, void* dst, qint64 len)
{
    Slot* slot = openSlot(fd);
    if (!slot || len < 0)
        return -1;
    if (len > slot->length - slot->position)
        return 0;
    if (len > 0)
        std::memcpy(dst, slot->buffer + slot->position, size_t(len));
    slot->position += len;
    return len;
}

qint64 mfs_write(qint64 fd, const void* src, qint64 len)
{
    Slot* slot = openSlot(fd);
    if (!slot || slot->mode == 'r' || len < 0
        || len > std::numeric_limits<qint64>::max() - slot->position)
        return -1;
    const qint64 end = slot->position + len;
    if (!makeRoom(*slot, end))
        return -1;
    if (len > 0)
        std::memcpy(slot->buffer + slot->position, src, size_t(len));
    slot->position = end;
    slot->length = qMax(slot->length, end);
    return len;
}

qint64 mfs_lseek(qint64 fd, qint64 offset, int whence)
{
    Slot* slot = openSlot(fd);
    if (!slot)
        return -1;
    qint64 target = 0;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        if (__builtin_add_overflow(slot->position, offset, &target))
            return -1;
        break;
    case 2:
        if (__builtin_sub_overflow(slot->length, offset, &target))
            return -1;
        break;
    default:
        return 0;
    }
    if (target < 0 || !makeRoom(*slot, target))
        return -1;
    slot->position = target;
    slot->length = qMax(slot->length, target);
    return target;
}

qint64 mfs_tell(qint64 fd)
{
    Slot* slot = openSlot(fd);
    return slot ? slot->position : -1;
}

qint64 mfs_size(qint64 fd)
{
    Slot* slot = slotAt(fd);
    return (slot && slot->state != Free) ? slot->length : -1;
}

int mfs_map(qint64 fd, char** data, unsigned long* length)
{
    Slot* slot = openSlot(fd);
    if (!slot)
        return -1;
    *data = reinterpret_cast<char*>(slot->buffer);
    *length = static_cast<unsigned long>(slot->length);
    return 0;
}

int mfs_unmap(qint64)
{
    return 0;
}

int mfs_close(qint64 fd)
{
    const std::lock_guard<std::mutex> locker(s_mfsLock);
    Slot* slot = openSlot(fd);
    if (!slot)
        return -1;
    slot->state = Closed;
    return 0;
}

int mfs_destroy(qint64 fd, bool freeBuffer)
{
    const std::lock_guard<std::mutex> locker(s_mfsLock);
    Slot* slot = slotAt(fd);
    if (!slot || slot->state != Closed) {
        qDebug() << "Mfs bad destroy";
        return -1;
    }
    if (freeBuffer)
        delete[] slot->buffer;
    *slot = Slot();
    return 0;
}

bool mfs_readWordB(qint64 fd, unsigned short& value)
{
    Slot* slot = openSlot(fd);
    if (!slot || slot->length - slot->position < 2)
        return false;
    const unsigned char* p = slot->buffer + slot->position;
    value = static_cast<unsigned short>((p[0] << 8) | p[1]);
    slot->position += 2;
    return true;
}
