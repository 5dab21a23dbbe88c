#include "library/TiffOutputAsset.h"

#include "core/files/TiffIO.h"
#include "exif/ExifList.h"
#include "exif/XTiffFieldInfo.h"
#include "library/OutputWriterAsset.h"
#include "options/OptionList.h"
#include "tasks/ResourceManager.h"

#include <QDebug>
#include <QFile>

#include <cstring>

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
                // libtiff defines the tag as bytes: the units' byte count.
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
    const QString temporary = m_temporary;
    m_temporary.clear();
    const QString name = OutputWriterAsset::claim(temporary, outputPath.toQString(), overwriteAllowed);
    if (name.isEmpty())
        return false;
    outputPath = BString(name);
    writtenPath = BString(name);
    return true;
}
