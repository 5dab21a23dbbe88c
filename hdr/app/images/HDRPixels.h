// A shared block of pixel bytes kept in memory, in a temporary swap file, or
// both: the undo records of retouch and geometry edits. Copies share the
// block; the swap file lives exactly as long as the block.
#pragma once

#include "app/base/ConversionManipulater.h"
#include "app/images/ImageData.h"

#include <QRect>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <memory>

class HDRImage;
class QFile;
class QTemporaryFile;
class StoreLoadPolicy;

class PixelsData
{
public:
    PixelsData();
    ~PixelsData();

    ImageData m_pixels;
    quint32 m_storedRowBytes = 0;
    // Row count in the low 31 bits, the modified flag in the top bit.
    quint32 m_storedRowsAndFlag = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    StoreLoadPolicy* m_policy = nullptr;

    static constexpr quint32 ModifiedBit = 0x80000000u;
    quint32 storedRows() const { return m_storedRowsAndFlag & ~ModifiedBit; }
    bool isModified() const { return (m_storedRowsAndFlag & ModifiedBit) != 0; }
    void setModified(bool on);
    void setStoredSize(QSize const& size);
};

class HDRPixels
{
public:
    HDRPixels();
    explicit HDRPixels(QSize const& rawSize);

    // True without in-memory pixels: a block that lives only in its swap file
    // is null until it is reloaded.
    bool isNull() const;
    // Row length in bytes (not pixels) and row count of the in-memory pixels.
    int width() const;
    int height() const;
    QSize size() const;
    unsigned char const* bits() const;
    unsigned char* bits();
    unsigned char const* scanLine(int row) const;
    unsigned char* scanLine(int row);

    bool hasStoredToFileSystem() const;
    QString storedFilePath() const;

    void beginStore(QSize const& rawSize);
    void directlyStore(unsigned char const* bytes, long long const& count);
    void endStore();
    void commitStoreEnd();
    void store();
    void reload();
    // Reads a rectangle of the swap file into a new in-memory block. The
    // rectangle counts rows and 3-byte units; storedRowBytes is the stored
    // image's row length.
    HDRPixels reload(QRect const& rect, int storedRowBytes) const;

    // A block that lives only on disk, holding the whole image's rows unpadded.
    static HDRPixels fromStoredHDRImage(HDRImage const& image);

    QSharedPointer<PixelsData> const& data() const { return d; }

private:
    friend class HDRImage;
    QSharedPointer<PixelsData> d;
};

// Opens a block's swap file for writing and closes it when the guard goes.
class StoreGuard
{
public:
    StoreGuard(HDRPixels* pixels, QSize const& rawSize);
    ~StoreGuard();

private:
    HDRPixels* m_pixels;
};

template <>
class ConversionManipulater<HDRPixels>
{
public:
    ConversionManipulater(QRect const& region, HDRPixels* target) : m_region(region), m_target(target) {}

    QRect const& region() const { return m_region; }
    HDRPixels* target() const { return m_target; }

private:
    QRect m_region;
    HDRPixels* m_target;
};

// Cuts the manipulator's rectangle (clipped to the image) out of the image into
// a new swap-file block and assigns it to the target.
ConversionManipulater<HDRPixels> const& operator<<(ConversionManipulater<HDRPixels> const& target,
                                                   HDRImage const& image);

namespace Private {

struct FileWriterHelper
{
    static void write(QFile* file, unsigned char const* bytes, unsigned long long const& count);
};

struct FileReaderHelper
{
    static void read(QFile* file, unsigned char* bytes, unsigned long long const& count);
};

} // namespace Private
