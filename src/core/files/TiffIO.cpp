#include "core/files/TiffIO.h"

#include "core/files/MemoryFile.h"

#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

constexpr toff_t kSeekError = static_cast<toff_t>(-1);

// Client data of a handle over a device; `base` is where the TIFF starts.
struct DeviceStream
{
    QIODevice* device;
    qint64 base;
};

tmsize_t deviceRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* stream = static_cast<DeviceStream*>(handle);
    return stream->device->read(static_cast<char*>(buffer), size);
}

tmsize_t deviceWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* stream = static_cast<DeviceStream*>(handle);
    return stream->device->write(static_cast<const char*>(buffer), size);
}

// libtiff passes (toff_t)-1 around as its error value: hand it back untouched.
// Targets before the start of the TIFF are clamped to its start.
toff_t deviceSeek(thandle_t handle, toff_t offset, int whence)
{
    if (offset == kSeekError)
        return offset;
    auto* stream = static_cast<DeviceStream*>(handle);
    QIODevice* device = stream->device;
    const qint64 signedOffset = static_cast<qint64>(offset);
    qint64 target = stream->base;
    bool overflow = false;
    switch (whence) {
    case SEEK_SET:
        overflow = __builtin_add_overflow(stream->base, signedOffset, &target);
        break;
    case SEEK_CUR:
        overflow = __builtin_add_overflow(device->pos(), signedOffset, &target);
        break;
    case SEEK_END:
        // Counted backwards from the end; libtiff only ever passes 0 here.
        overflow = __builtin_sub_overflow(device->size(), signedOffset, &target);
        break;
    default:
        break;
    }
    if (overflow)
        return kSeekError;
    device->seek(qMax(target, stream->base));
    return static_cast<toff_t>(device->pos() - stream->base);
}

int deviceClose(thandle_t handle)
{
    auto* stream = static_cast<DeviceStream*>(handle);
    stream->device->close();
    delete stream->device;
    delete stream;
    return 0;
}

toff_t deviceSize(thandle_t handle)
{
    auto* stream = static_cast<DeviceStream*>(handle);
    return static_cast<toff_t>(qMax<qint64>(0, stream->device->size() - stream->base));
}

// Files are never mapped: libtiff falls back to reading.
int noMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void noUnmap(thandle_t, void*, toff_t) {}

struct MemoryStream
{
    qint64 fd;
    qint64 base;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    return mfs_read(static_cast<MemoryStream*>(handle)->fd, buffer, size);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    return mfs_write(static_cast<MemoryStream*>(handle)->fd, buffer, size);
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    if (offset == kSeekError)
        return offset;
    auto* stream = static_cast<MemoryStream*>(handle);
    const qint64 signedOffset = static_cast<qint64>(offset);
    qint64 target = 0;
    bool overflow = false;
    switch (whence) {
    case SEEK_SET:
        overflow = __builtin_add_overflow(stream->base, signedOffset, &target);
        break;
    case SEEK_CUR:
        overflow = __builtin_add_overflow(mfs_tell(stream->fd), signedOffset, &target);
        break;
    case SEEK_END:
        overflow = __builtin_sub_overflow(mfs_size(stream->fd), signedOffset, &target);
        break;
    default:
        return kSeekError;
    }
    if (overflow || target < stream->base)
        return kSeekError;
    const qint64 position = mfs_lseek(stream->fd, target, 0);
    if (position < 0)
        return kSeekError;
    return static_cast<toff_t>(position - stream->base);
}

int memoryClose(thandle_t handle)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    mfs_close(stream->fd);
    delete stream;
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    return static_cast<toff_t>(qMax<qint64>(0, mfs_size(stream->fd) - stream->base));
}

void logTiffMessage(const char* kind, const char* module, const char* format, va_list arguments)
{
    qDebug().nospace() << kind << " " << (module ? module : "") << " "
                       << QString::vasprintf(format, arguments);
}

[[maybe_unused]] const bool s_handlersInstalled = [] {
    TIFFSetWarningHandler(tiffLogWarning);
    TIFFSetErrorHandler(tiffLogError);
    return true;
}();

} // namespace

TIFF* tiffDeviceOpen(QIODevice* device, const char* name, const char* mode)
{
    if (!device || !device->isOpen()) {
        qDebug() << "TiffIO tiffDeviceOpen: device not open for" << name;
        return nullptr;
    }
    auto* stream = new DeviceStream{device, device->pos()};
    TIFF* tiff = TIFFClientOpen(name, mode, stream, deviceRead, deviceWrite, deviceSeek,
                                deviceClose, deviceSize, noMap, noUnmap);
    // A failed open never calls the close procedure: the device stays the caller's.
    if (!tiff)
        delete stream;
    return tiff;
}

TIFF* tiffMemOpen(qint64 fd, const char* name, const char* mode)
{
    const qint64 base = mfs_tell(fd);
    if (base < 0) {
        qDebug() << "TiffIO tiffMemOpen: memory file" << fd << "is not open";
        return nullptr;
    }
    auto* stream = new MemoryStream{fd, base};
    TIFF* tiff = TIFFClientOpen(name, mode, stream, memoryRead, memoryWrite, memorySeek,
                                memoryClose, memorySize, noMap, noUnmap);
    if (!tiff) {
        delete stream;
        return nullptr;
    }
    TIFFSetFileno(tiff, static_cast<int>(fd));
    return tiff;
}

void tiffLogWarning(const char* module, const char* format, va_list arguments)
{
    logTiffMessage("TIFF warning:", module, format, arguments);
}

void tiffLogError(const char* module, const char* format, va_list arguments)
{
    logTiffMessage("TIFF error:", module, format, arguments);
}

bool validateTIFFDirectory(const unsigned char* buffer, int length, const unsigned char* directory,
                           bool swap)
{
    if (!buffer || !directory || directory < buffer || length <= 0)
        return false;
    // Positions as 64-bit offsets, so a huge entry count cannot wrap.
    const qint64 start = directory - buffer;
    if (start + 2 >= length)
        return false;
    auto word = [&](qint64 at) {
        quint16 value;
        std::memcpy(&value, buffer + at, sizeof value);
        return swap ? qbswap(value) : value;
    };
    const qint64 count = word(start);
    if (start + 12 * count + 6 >= length)
        return false;
    for (qint64 entry = 0; entry < count; ++entry) {
        const quint16 type = word(start + 2 + 12 * entry + 2);
        if (type < 1 || type > 12)
            return false;
    }
    return true;
}
