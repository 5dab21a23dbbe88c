#include "library/output/TiffOutputAsset.h"

#include "core/files/TiffIO.h"
#include "exif/ExifList.h"
#include "exif/XTiffFieldInfo.h"
#include "library/output/OutputWriterAsset.h"
#include "options/OptionList.h"
#include "tasks/threads/ResourceManager.h"

#include <QDebug>
#include <QFile>

#include <cstring>

namespace {

// libtiff defines the IPTC-NAA entry (33723) as UNDEFINED bytes, while the
// TIFF convention readers check against is LONG. The block is padded to
// whole 4-byte units, so the same bytes make a LONG entry of a quarter of
// the count: the first directory's entry is retyped in place once the file
// is written. False when the file cannot be read or rewritten; a file
// without the entry is left alone.
bool retypeTiffIptcEntryAsLongs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = file.read(8);
    if (header.size() != 8)
        return false;
    const bool little = header.startsWith("II");
    if (!little && !header.startsWith("MM"))
        return false;
    const auto number = [little](const QByteArray& bytes, int at, int size) {
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = uchar(bytes.at(at + (little ? size - 1 - i : i)));
            value = value << 8 | byte;
        }
        return value;
    };
    const auto put = [little](QByteArray& bytes, int at, int size, quint32 value) {
        for (int i = 0; i < size; ++i)
            bytes[at + (little ? i : size - 1 - i)] = char((value >> (8 * i)) & 0xff);
    };
    const quint32 ifd = number(header, 4, 4);
    if (!file.seek(ifd))
        return false;
    const QByteArray countBytes = file.read(2);
    if (countBytes.size() != 2)
        return false;
    const int entries = int(number(countBytes, 0, 2));
    QByteArray table = file.read(qint64(entries) * 12);
    if (table.size() != entries * 12)
        return false;
    for (int e = 0; e < entries; ++e) {
        const int at = e * 12;
        if (number(table, at, 2) != 33723)
            continue;
        const quint32 type = number(table, at + 2, 2);
        const quint32 count = number(table, at + 4, 4);
        if (type != 7 || count % 4 != 0)
            return true;
        put(table, at + 2, 2, 4);
        put(table, at + 4, 4, count / 4);
        return file.seek(ifd + 2 + quint32(at) + 2) && file.write(table.mid(at + 2, 6)) == 6 && file.flush();
    }
    return true;
}

} // namespace

TiffOutputAsset::TiffOutputAsset(const BaseAssetPtr& parent) : OutputAsset(parent) {}

TiffOutputAsset::~TiffOutputAsset()
{
    discard();
}

TMResource* TiffOutputAsset::resource() const
{
    return ResourceManager::io();
}

bool TiffOutputAsset::doesOwnOutput()
{
    return true;
}

bool TiffOutputAsset::doesRows()
{
    return false;
}

bool TiffOutputAsset::outputTileRow(int)
{
    return false;
}

void TiffOutputAsset::discard()
{
    if (m_tiff) {
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
    if (!m_temporary.isEmpty()) {
        QFile::remove(m_temporary);
        m_temporary.clear();
    }
}

bool TiffOutputAsset::setupOutput()
{
    discard();
    m_failed = false;
    m_rows = 0;
    const QString target = outputPath.toQString();
    QFile* file = target.isEmpty() ? nullptr : OutputWriterAsset::createTemporary(target);
    if (!file) {
        qDebug().noquote() << "Couldn't open file for writing" + target;
        return false;
    }
    m_temporary = file->fileName();
    m_tiff = tiffDeviceOpen(file, QFile::encodeName(target).constData(), "w+l");
    if (!m_tiff) {
        delete file;
        discard();
        return false;
    }
    TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    registerExtraTiffFields(m_tiff);
    const int width = outputWidth();
    m_height = outputHeight();
    scanline = QByteArray(6 * width + kScanlineSlack, '\0');
    setTags(width, m_height);
    return true;
}

void TiffOutputAsset::setTags(int width, int height)
{
    TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, sixteenBits ? 16 : 8);
    TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, 1);

    OptionList* options = baseOptions();
    ExifList* list = exifList();
    if (dpi != 0) {
        applyDpi(list);
        TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (options && list)
        list->copyMetaData(options);
    const QByteArray profile = chosenProfile();
    if (!profile.isEmpty())
        TIFFSetField(m_tiff, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.constData());
    if (list) {
        if (embedExif) {
            bool ok = false;
            const QByteArray make = ExifList::asciiText(list->getString(ExifList::kTIFFTAG_MAKE, 0, ok).toQString());
            const QByteArray model = ExifList::asciiText(list->getString(ExifList::kTIFFTAG_MODEL, 0, ok).toQString());
            if (!make.isEmpty())
                TIFFSetField(m_tiff, TIFFTAG_MAKE, make.constData());
            if (!model.isEmpty())
                TIFFSetField(m_tiff, TIFFTAG_MODEL, model.constData());
            if (options)
                list->outputExifIFD(m_tiff, imageFacts(false));
        }
        if (options && embedIPTC && list->groupPresent(QStringLiteral("IPTC"), 0)) {
            const QByteArray block = list->encodeIPTC();
            if (!block.isEmpty()) {
                const int n = block.size();
                const uint32_t count = uint32_t((n + 3) / 4 + 3);
                QByteArray units(int(count) * 4, '\0');
                std::memcpy(units.data(), block.constData() + 26, size_t(n - 26));
                // libtiff defines the tag as bytes: the units' byte count
                // (the entry is made LONG once the file is written).
                TIFFSetField(m_tiff, TIFFTAG_RICHTIFFIPTC, uint32_t(units.size()), units.constData());
            }
        }
    }
    if (embedCopyright && options) {
        const QString copyright = copyrightText();
        if (!copyright.isNull())
            TIFFSetField(m_tiff, TIFFTAG_COPYRIGHT, ExifList::asciiText(copyright).constData());
    }
    if (list && options && embedXMP) {
        QString text = QString::fromUtf8(xmpPacket());
        if (!text.isEmpty()) {
            if (text.size() & 1)
                text.append(QLatin1Char(' '));
            QByteArray bytes = text.toUtf8();
            if (bytes.size() & 1)
                bytes.append('\0');
            TIFFSetField(m_tiff, TIFFTAG_XMLPACKET, uint32_t(bytes.size()), bytes.constData());
        }
    }
}

bool TiffOutputAsset::outputScanline(int line)
{
    return writeRow(scanline.data(), line);
}

bool TiffOutputAsset::outputScanlines(int line, int count, const quint8* lines, qint64 stride)
{
    for (int i = 0; i < count; ++i)
        if (!writeRow(const_cast<quint8*>(lines + qint64(i) * stride), line + i))
            return false;
    return true;
}

bool TiffOutputAsset::writeRow(void* row, int line)
{
    if (!m_tiff || m_failed)
        return false;
    if (TIFFWriteScanline(m_tiff, row, uint32_t(line), 0) != 1) {
        m_failed = true;
        return false;
    }
    ++m_rows;
    return true;
}

bool TiffOutputAsset::cleanupOutput()
{
    if (!m_tiff) {
        discard();
        return false;
    }
    // The directory is written here; a stream that refuses it fails the file.
    const bool complete = !m_failed && m_rows == m_height && TIFFFlush(m_tiff) == 1;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    if (!complete) {
        discard();
        return false;
    }
    if (!retypeTiffIptcEntryAsLongs(m_temporary)) {
        qDebug().noquote() << "TiffOutputAsset::cleanupOutput: cannot finish the IPTC entry of" << m_temporary;
        discard();
        return false;
    }
    const QString temporary = m_temporary;
    m_temporary.clear();
    const QString name = OutputWriterAsset::claim(temporary, outputPath.toQString(), overwriteAllowed);
    if (name.isEmpty())
        return false;
    outputPath = BString(name);
    writtenPath = BString(name);
    return true;
}
