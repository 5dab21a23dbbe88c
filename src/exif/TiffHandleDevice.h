// A read-only QIODevice over the stream of an open libtiff handle: it reads
// through the handle's own client procedures, so position 0 is where the
// handle's TIFF structure begins, whatever device or memory file lies below.
// The metadata readers hand it to Tiffer, because libtiff itself refuses
// directories without an image length (EXIF, GPS, thumbnail).
//
// The handle stays the caller's and must outlive the device; reading moves
// the stream's position, which libtiff sets again before each of its reads.
#pragma once

#include <QIODevice>

#include <tiffio.h>

class TiffHandleDevice : public QIODevice
{
public:
    // Opened read-only and unbuffered.
    explicit TiffHandleDevice(TIFF* handle);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    thandle_t m_client;
    TIFFReadWriteProc m_read;
    TIFFSeekProc m_seek;
    TIFFSizeProc m_size;

    Q_DISABLE_COPY(TiffHandleDevice)
};
