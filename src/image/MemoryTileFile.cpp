#include "image/MemoryTileFile.h"

#include <QDebug>

#include <memory>
#include <mutex>

namespace {

enum SlotState { Free = -1, Open = 0, Closed = -2 };

struct Slot
{
    int state = Free;
    ByteStripBuffer* buffer = nullptr;
};

Slot s_slots[kTileFileSlots];
std::mutex s_lock;

Slot* slotAt(int fd)
{
    return (fd >= 0 && fd < kTileFileSlots) ? &s_slots[fd] : nullptr;
}

Slot* openSlot(int fd)
{
    Slot* slot = slotAt(fd);
    return (slot && slot->state == Open) ? slot : nullptr;
}

} // namespace

int mfstile_open(ByteStripBuffer& buffer, const char* mode)
{
    if (!mode)
        return -1;
    const char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a')
        return -1;
    if (kind == 'r' && buffer.size() == 0)
        return -1;
    std::lock_guard<std::mutex> locker(s_lock);
    for (int fd = 0; fd < kTileFileSlots; ++fd) {
        Slot& slot = s_slots[fd];
        if (slot.state != Free)
            continue;
        if (kind == 'w' && buffer.size() == 0) {
            auto own = std::make_unique<ByteStripBuffer>();
            own->allocate(32769, -1);
            slot.buffer = own.release();
        } else {
            slot.buffer = &buffer;
        }
        slot.state = Open;
        return fd;
    }
    return -1;
}

qint64 mfstile_read(int fd, void* dst, qint64 len)
{
    Slot* slot = openSlot(fd);
    if (!slot || len < 0)
        return -1;
    ByteStripBuffer* buffer = slot->buffer;
    if (quint64(len) > buffer->size() - buffer->tell())
        return 0;
    if (dst)
        buffer->copyTo(static_cast<unsigned char*>(dst), quint64(len));
    buffer->increment(len);
    return len;
}

qint64 mfstile_lseek(int fd, qint64 offset, int whence)
{
    Slot* slot = openSlot(fd);
    if (!slot || whence != 1)
        return -1;
    ByteStripBuffer* buffer = slot->buffer;
    const qint64 here = qint64(buffer->tell());
    if (offset < -here)
        return -1;
    buffer->increment(offset);
    return qint64(buffer->tell());
}

int mfstile_map(int fd, ByteStripBuffer** buffer)
{
    Slot* slot = slotAt(fd);
    if (!slot || slot->state == Free || !buffer)
        return -1;
    *buffer = slot->buffer;
    return 0;
}

bool mfstile_readWordB(int fd, unsigned short& value)
{
    unsigned char bytes[2];
    if (mfstile_read(fd, bytes, 2) != 2)
        return false;
    value = static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
    return true;
}

int mfstile_close(int fd)
{
    std::lock_guard<std::mutex> locker(s_lock);
    Slot* slot = openSlot(fd);
    if (!slot)
        return -1;
    slot->state = Closed;
    return 0;
}

int mfstile_destroy(int fd, bool freeBuffer)
{
    std::lock_guard<std::mutex> locker(s_lock);
    Slot* slot = slotAt(fd);
    if (!slot || slot->state != Closed) {
        qDebug() << "Mfs bad destroy";
        return -1;
    }
    if (freeBuffer)
        delete slot->buffer;
    *slot = Slot();
    return 0;
}
