#include "exif/TiffHandleDevice.h"

#include <limits>

TiffHandleDevice::TiffHandleDevice(TIFF* handle)
    : m_client(TIFFClientdata(handle)), m_read(TIFFGetReadProc(handle)),
      m_seek(TIFFGetSeekProc(handle)), m_size(TIFFGetSizeProc(handle))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TiffHandleDevice::size() const
{
    const toff_t bytes = m_size(m_client);
    return bytes > toff_t(std::numeric_limits<qint64>::max()) ? 0 : qint64(bytes);
}

qint64 TiffHandleDevice::readData(char* data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    if (m_seek(m_client, toff_t(pos()), SEEK_SET) != toff_t(pos()))
        return -1;
    const tmsize_t got = m_read(m_client, data, tmsize_t(maxSize));
    return got < 0 ? -1 : qint64(got);
}

qint64 TiffHandleDevice::writeData(const char*, qint64)
{
    return -1;
}
