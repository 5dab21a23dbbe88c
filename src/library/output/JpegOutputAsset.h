// The JPEG encoder of the output asset: luma and chroma rows (or, where
// lines do not pair up for halved chroma, 8-bit RGB scanlines) encoded with
// libjpeg into the chunked in-memory destination, with the metadata segments
// at the head of the stream (Exif, XMP, ICC profile, IPTC) as the output's
// embed flags ask. The stream is left to the output writer or, without an
// output path, to a caller that reads it from memory.
//
// Every libjpeg call has its own recovery point: an error raised by libjpeg
// (or by the destination when a chunk cannot be had) fails the call that
// raised it, and the output fails with it instead of returning into a frame
// that no longer exists.
#pragma once

#include "cameras/jpeg/CBufferedJpegCompressor.h"
#include "library/output/OutputAsset.h"

#include <csetjmp>
#include <memory>

class QDataStream;

class JpegOutputAsset : public OutputAsset
{
public:
    explicit JpegOutputAsset(const BaseAssetPtr& parent);
    ~JpegOutputAsset() override;

    void queued() override;
    QByteArray data() override;
    qint64 size() override;
    bool setupOutput() override;
    bool doesRows() override;
    bool outputTileRow(int row) override;
    bool outputScanline(int line) override;
    bool outputScanlines(int line, int count, const quint8* lines, qint64 stride) override;
    bool cleanupOutput() override;
    YccLayout yccLayout() override;
    bool outputYccGroup(int begin, int end, quint8* rows) override;
    qint64 writeOutput(QFile& file) override;
    virtual qint64 writeOutput(QDataStream& stream);

    // 0..100; 85 and above keep full colour resolution (4:4:4).
    int quality = 85;
    // MCU rows between restart markers (0: none). Markers at every few rows
    // let a reader decode the rows of each stretch on its own thread.
    int restartRows = 0;

    // The product name the Software tag starts with.
    static const char* const kSoftwareName;

private:
    struct ErrorManager {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    // Runs one libjpeg call; false when libjpeg raised an error meanwhile.
    template <typename Call>
    bool guarded(Call call);
    void destroyCompressor();
    // The Exif segment's TIFF, or empty.
    QByteArray exifSegment(ExifList* list, bool hasSettings);

    ErrorManager m_errors;
    jpeg_compress_struct m_compressor;
    bool m_created = false;
    bool m_failed = false;
    CBufferedJpegCompressor m_destination;
    QByteArray m_block;
    bool m_blockMade = false;
    // With luma and chroma taken directly: how chroma is halved (1 or 2;
    // 0 for RGB lines), rows as wide as libjpeg reads them.
    YccLayout m_layout;
    // The lines of a group a band ended in, until the next band's group
    // brings the rest.
    std::unique_ptr<quint8[]> m_carry;
};
