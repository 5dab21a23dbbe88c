#include "library/output/JpegOutputAsset.h"

#include "cameras/jpeg/JpegMarkers.h"
#include "exif/ExifList.h"
#include "exif/TiffDirectoryBuilder.h"
#include "options/OptionList.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <optional>

const char* const JpegOutputAsset::kSoftwareName = "ZandrelPro";

namespace {

// An APP1 segment holds at most this much after its length field.
constexpr int kMaxSegmentData = 65533;

[[noreturn]] void errorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    qDebug() << "JpegOutputAsset: libjpeg error:" << message;
    // The error manager is the first member of the record holding the jump.
    std::longjmp(*reinterpret_cast<std::jmp_buf*>(reinterpret_cast<char*>(info->err) + sizeof(jpeg_error_mgr)), 1);
}

} // namespace

JpegOutputAsset::JpegOutputAsset(const BaseAssetPtr& parent) : OutputAsset(parent)
{
    std::memset(&m_compressor, 0, sizeof(m_compressor));
    std::memset(&m_errors.manager, 0, sizeof(m_errors.manager));
    static_assert(offsetof(ErrorManager, jump) == sizeof(jpeg_error_mgr), "jump buffer follows the manager");
}

JpegOutputAsset::~JpegOutputAsset()
{
    destroyCompressor();
}

void JpegOutputAsset::queued()
{
    Asset::queued();
}

template <typename Call>
bool JpegOutputAsset::guarded(Call call)
{
    if (m_failed || !m_created)
        return false;
    if (setjmp(m_errors.jump) != 0) {
        m_failed = true;
        return false;
    }
    call();
    return true;
}

void JpegOutputAsset::destroyCompressor()
{
    if (m_created) {
        jpeg_destroy_compress(&m_compressor);
        m_created = false;
    }
}

QByteArray JpegOutputAsset::exifSegment(ExifList* list, bool hasSettings)
{
    // With "Embed copyright" off no copyright reaches the file: the EXIF
    // block would otherwise write the one the list holds (the camera's, or
    // the version's rights) into its first directory.
    std::optional<ExifList> withoutCopyright;
    bool ok = false;
    if (!embedCopyright && embedExif && !list->getString(ExifList::kTIFFTAG_COPYRIGHT, 0, ok).isEmpty()) {
        withoutCopyright.emplace(*list);
        withoutCopyright->setString(ExifList::kTIFFTAG_COPYRIGHT, 0, QString(), false);
        list = &*withoutCopyright;
    }
    TiffDirectoryBuilder ifd0(true);
    // A JPEG's first directory names where its chroma samples sit: the
    // encoder's are centred (1).
    ifd0.setShort(531, 1);
    if (dpi != 0) {
        ifd0.setRationals(282, {{quint32(dpi), 1}});
        ifd0.setRationals(283, {{quint32(dpi), 1}});
        ifd0.setShort(296, 2);
    }
    if (embedExif) {
        const QString software =
            QString::fromLatin1(kSoftwareName) + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        ifd0.setAscii(305, software.toLatin1());
        bool ok = false;
        const QString make = list->getString(ExifList::kTIFFTAG_MAKE, 0, ok).toQString();
        const QString model = list->getString(ExifList::kTIFFTAG_MODEL, 0, ok).toQString();
        if (!make.isEmpty())
            ifd0.setAscii(271, ExifList::asciiText(make));
        if (!model.isEmpty())
            ifd0.setAscii(272, ExifList::asciiText(model));
    }
    if (embedCopyright && hasSettings) {
        const QString copyright = copyrightText();
        if (!copyright.isNull())
            ifd0.setAscii(33432, ExifList::asciiText(copyright));
    }
    return QByteArray("Exif\0\0", 6) + list->exifTiff(ifd0, embedExif, imageFacts(true));
}

bool JpegOutputAsset::setupOutput()
{
    const int width = outputWidth();
    const int height = outputHeight();
    destroyCompressor();
    m_failed = false;
    m_compressor.err = jpeg_std_error(&m_errors.manager);
    m_errors.manager.error_exit = errorExit;
    if (setjmp(m_errors.jump) != 0)
        return false;
    jpeg_create_compress(&m_compressor);
    m_created = true;

    OptionList* options = baseOptions();
    ExifList* list = exifList();
    const QByteArray profile = chosenProfile();
    QByteArray xmp;
    QByteArray iptc;
    if (list) {
        applyDpi(list);
        if (options)
            list->copyMetaData(options);
        if (embedXMP) {
            xmp = xmpPacket();
            if (xmp.size() > int(kJpegMaxXmpPacket)) {
                qDebug() << "JpegOutputAsset: an XMP packet of" << xmp.size() << "bytes does not fit; left out";
                xmp.clear();
            }
        }
        if (options && embedIPTC)
            iptc = list->encodeIPTC();
    }

    m_destination.init(&m_compressor);
    scanline = QByteArray(3 * width + kScanlineSlack, '\0');
    m_compressor.image_width = JDIMENSION(width);
    m_compressor.image_height = JDIMENSION(height);
    m_compressor.input_components = 3;
    m_compressor.in_color_space = JCS_RGB;
    const bool configured = guarded([&] {
        jpeg_set_defaults(&m_compressor);
        jpeg_set_quality(&m_compressor, quality, TRUE);
        // libjpeg-turbo's own compressor takes the fast integer transform
        // below quality 96 and the accurate one from there on; so do we,
        // giving its bytes at its speed for every quality.
        m_compressor.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_IFAST;
        m_compressor.restart_in_rows = std::max(restartRows, 0);
        if (quality >= 85) {
            m_compressor.comp_info[0].h_samp_factor = 1;
            m_compressor.comp_info[0].v_samp_factor = 1;
        }
        // With an EXIF list the Exif segment takes the JFIF segment's place.
        m_compressor.write_JFIF_header = list ? FALSE : TRUE;
        // Luma and chroma made from the tiles in one pass spare libjpeg its
        // colour conversion and chroma halving, where the lines pair up.
        m_layout = YccLayout();
        m_layout.halving = quality >= 85 ? 1 : linesPairUp() ? 2 : 0;
        m_compressor.raw_data_in = m_layout.halving != 0 ? TRUE : FALSE;
        jpeg_start_compress(&m_compressor, TRUE);
    });
    if (!configured) {
        destroyCompressor();
        return false;
    }
    if (m_layout.halving != 0) {
        // libjpeg reads whole blocks: rows as wide as a component's blocks.
        m_layout.lumaWidth = int(m_compressor.comp_info[0].width_in_blocks) * DCTSIZE;
        m_layout.chromaWidth = int(m_compressor.comp_info[1].width_in_blocks) * DCTSIZE;
    }
    if (list) {
        const QByteArray segment = exifSegment(list, options != nullptr);
        if (segment.size() <= kMaxSegmentData) {
            guarded([&] {
                jpeg_write_marker(&m_compressor, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(segment.constData()),
                                  unsigned(segment.size()));
            });
        } else {
            qDebug() << "JpegOutputAsset: an Exif segment of" << segment.size() << "bytes does not fit; left out";
        }
    }
    if (!xmp.isEmpty())
        guarded([&] {
            write_xmp_profile(&m_compressor, reinterpret_cast<const unsigned char*>(xmp.constData()),
                              unsigned(xmp.size()));
        });
    if (!profile.isEmpty())
        guarded([&] {
            write_icc_profile(&m_compressor, reinterpret_cast<const unsigned char*>(profile.constData()),
                              unsigned(profile.size()));
        });
    if (iptc.size() > 14)
        guarded([&] {
            write_iptc_profile(&m_compressor, reinterpret_cast<const unsigned char*>(iptc.constData()) + 14,
                               unsigned(iptc.size() - 14));
        });
    if (m_failed) {
        destroyCompressor();
        m_destination.destroy();
        return false;
    }
    return true;
}

bool JpegOutputAsset::doesRows()
{
    return false;
}

bool JpegOutputAsset::outputTileRow(int)
{
    return false;
}

bool JpegOutputAsset::outputScanline(int)
{
    JDIMENSION written = 0;
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(scanline.data())};
    return guarded([&] { written = jpeg_write_scanlines(&m_compressor, rows, 1); }) && written == 1;
}

bool JpegOutputAsset::outputScanlines(int, int count, const quint8* lines, qint64 stride)
{
    QVarLengthArray<JSAMPROW, 32> rows(count);
    for (int i = 0; i < count; ++i)
        rows[i] = const_cast<JSAMPROW>(lines + qint64(i) * stride);
    for (int done = 0; done < count;) {
        JDIMENSION written = 0;
        const bool accepted = guarded(
            [&] { written = jpeg_write_scanlines(&m_compressor, rows.data() + done, JDIMENSION(count - done)); });
        if (!accepted || written == 0)
            return false;
        done += int(written);
    }
    return true;
}

OutputAsset::YccLayout JpegOutputAsset::yccLayout()
{
    return m_layout;
}

bool JpegOutputAsset::outputYccGroup(int begin, int end, quint8* group)
{
    if (m_failed || !m_created)
        return false;
    const int width = outputWidth();
    const int halving = m_layout.halving;
    const int lumaWidth = m_layout.lumaWidth;
    const int chromaWidth = m_layout.chromaWidth;
    const int base = begin - begin % kYccGroupLines;
    const int lines = end - base;
    const int chromaRows = kYccGroupLines / halving;
    const int chromaLines = (lines + halving - 1) / halving;
    const int chromaUsed = (width + halving - 1) / halving;
    quint8* chroma = group + size_t(kYccGroupLines) * size_t(lumaWidth);
    // Moves the first `count` lines' rows (chroma: by pairs when halved).
    auto copyLines = [&](quint8* to, const quint8* from, int count) {
        std::memcpy(to, from, size_t(count) * size_t(lumaWidth));
        const size_t chromaBytes = size_t((count + halving - 1) / halving) * size_t(chromaWidth);
        const size_t lumaBytes = size_t(kYccGroupLines) * size_t(lumaWidth);
        for (int c = 0; c < 2; ++c) {
            const size_t at = lumaBytes + size_t(c * chromaRows) * size_t(chromaWidth);
            std::memcpy(to + at, from + at, chromaBytes);
        }
    };
    if (begin != base)
        copyLines(group, m_carry.get(), begin - base);
    if (end % kYccGroupLines != 0 && end != outputHeight()) {
        if (!m_carry)
            m_carry.reset(new quint8[size_t(kYccGroupLines) * size_t(lumaWidth)
                                     + size_t(2 * chromaRows) * size_t(chromaWidth)]);
        copyLines(m_carry.get(), group, lines);
        return true;
    }
    // The image's right and bottom edges repeat into whole blocks, as
    // libjpeg's own edge expansion does.
    auto pad = [](quint8* rows, int stride, int filled, int count, int used) {
        for (int r = 0; r < filled; ++r) {
            quint8* row = rows + qint64(r) * stride;
            std::memset(row + used, row[used - 1], size_t(stride - used));
        }
        for (int r = filled; r < count; ++r)
            std::memcpy(rows + qint64(r) * stride, rows + qint64(filled - 1) * stride, size_t(stride));
    };
    pad(group, lumaWidth, lines, kYccGroupLines, width);
    for (int c = 0; c < 2; ++c)
        pad(chroma + size_t(c * chromaRows) * size_t(chromaWidth), chromaWidth, chromaLines, chromaRows, chromaUsed);

    JSAMPROW rows[3][kYccGroupLines];
    for (int r = 0; r < kYccGroupLines; ++r)
        rows[0][r] = group + size_t(r) * size_t(lumaWidth);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < chromaRows; ++r)
            rows[1 + c][r] = chroma + size_t(c * chromaRows + r) * size_t(chromaWidth);
    // One call per MCU row: 16 lines at 4:2:0, 8 at 4:4:4.
    const int perCall = DCTSIZE * halving;
    for (int from = 0; from < kYccGroupLines && m_compressor.next_scanline < m_compressor.image_height;
         from += perCall) {
        JSAMPARRAY planes[3] = {rows[0] + from, rows[1] + from / halving, rows[2] + from / halving};
        JDIMENSION written = 0;
        const bool accepted =
            guarded([&] { written = jpeg_write_raw_data(&m_compressor, planes, JDIMENSION(perCall)); });
        if (!accepted || written != JDIMENSION(perCall))
            return false;
    }
    return true;
}

bool JpegOutputAsset::cleanupOutput()
{
    // Luma and chroma go in whole MCU rows, which may count past the last
    // line.
    bool complete = m_created && !m_failed && m_compressor.next_scanline >= m_compressor.image_height;
    if (complete)
        complete = guarded([&] { jpeg_finish_compress(&m_compressor); });
    destroyCompressor();
    if (!complete)
        m_destination.destroy();
    return complete;
}

QByteArray JpegOutputAsset::data()
{
    if (!m_blockMade) {
        m_block = QByteArray(int(m_destination.size()), '\0');
        m_destination.serializeData(reinterpret_cast<unsigned char*>(m_block.data()));
        m_destination.destroy();
        m_blockMade = true;
    }
    return m_block;
}

qint64 JpegOutputAsset::size()
{
    return m_blockMade ? m_block.size() : qint64(m_destination.size());
}

qint64 JpegOutputAsset::writeOutput(QFile& file)
{
    if (m_blockMade)
        return file.write(m_block);
    return m_destination.writeOutput(file);
}

qint64 JpegOutputAsset::writeOutput(QDataStream& stream)
{
    if (m_blockMade)
        return stream.writeRawData(m_block.constData(), m_block.size());
    return m_destination.writeOutput(stream);
}
