#include "RawTestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <cmath>

namespace hdrtest {

namespace {

// One directory entry: inline/out-of-line data, or an offset resolved when
// the file is laid out (of another directory or of a data blob).
struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray data;
    int ifdRef = -1;
    int blobRef = -1;
};

struct Layout
{
    std::vector<std::vector<Entry>> ifds;
    std::vector<QByteArray> blobs;
};

QByteArray le16(std::initializer_list<quint16> values)
{
    QByteArray out;
    for (quint16 v : values) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    return out;
}

QByteArray le32(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (quint32 v : values) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

Entry shortEntry(quint16 tag, std::initializer_list<quint16> v)
{
    return {tag, 3, quint32(v.size()), le16(v)};
}
Entry longEntry(quint16 tag, quint32 v)
{
    return {tag, 4, 1, le32({v})};
}
Entry asciiEntry(quint16 tag, QByteArray text)
{
    text.append('\0');
    return {tag, 2, quint32(text.size()), text};
}
Entry rationalEntry(quint16 tag, quint16 type, quint32 n, quint32 d)
{
    return {tag, type, 1, le32({n, d})};
}

QByteArray build(Layout const& layout)
{
    // Header, directories one after another, then out-of-line values and
    // blobs.
    std::vector<quint32> ifdOffsets;
    quint32 at = 8;
    for (auto const& ifd : layout.ifds) {
        ifdOffsets.push_back(at);
        at += 2 + 12 * quint32(ifd.size()) + 4;
    }
    QByteArray values;
    const quint32 valuesStart = at;
    std::vector<std::vector<quint32>> valueOffsets(layout.ifds.size());
    for (size_t i = 0; i < layout.ifds.size(); ++i)
        for (Entry const& e : layout.ifds[i]) {
            if (e.data.size() > 4) {
                valueOffsets[i].push_back(valuesStart + quint32(values.size()));
                values.append(e.data);
                if (values.size() % 2)
                    values.append('\0');
            } else {
                valueOffsets[i].push_back(0);
            }
        }
    std::vector<quint32> blobOffsets;
    quint32 blobAt = valuesStart + quint32(values.size());
    for (QByteArray const& blob : layout.blobs) {
        blobOffsets.push_back(blobAt);
        blobAt += quint32(blob.size());
    }
    QByteArray out = "II";
    out += le16({42});
    out += le32({8});
    for (size_t i = 0; i < layout.ifds.size(); ++i) {
        auto entries = layout.ifds[i];
        out += le16({quint16(entries.size())});
        for (size_t k = 0; k < entries.size(); ++k) {
            Entry const& e = entries[k];
            out += le16({e.tag, e.type});
            out += le32({e.count});
            if (e.ifdRef >= 0)
                out += le32({ifdOffsets[size_t(e.ifdRef)]});
            else if (e.blobRef >= 0)
                out += le32({blobOffsets[size_t(e.blobRef)]});
            else if (e.data.size() > 4)
                out += le32({valueOffsets[i][k]});
            else
                out += e.data + QByteArray(4 - e.data.size(), '\0');
        }
        // The main directories chain only to themselves: no next directory.
        out += le32({0});
    }
    out += values;
    for (QByteArray const& blob : layout.blobs)
        out += blob;
    return out;
}

std::vector<Entry> exifEntries(ShotFacts const& f)
{
    return {
        rationalEntry(33434, 5, f.exposureTime[0], f.exposureTime[1]),
        rationalEntry(33437, 5, f.fNumber[0], f.fNumber[1]),
        shortEntry(34855, {quint16(f.iso)}),
        rationalEntry(37380, 10, quint32(f.exposureBias[0]), quint32(f.exposureBias[1])),
    };
}

QByteArray jpegBytes(QImage const& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

QByteArray exifBlock(ShotFacts const& f)
{
    Layout layout;
    std::vector<Entry> first = {asciiEntry(271, f.make), shortEntry(274, {quint16(f.orientation)}),
                                asciiEntry(306, f.dateTime)};
    if (f.withExif) {
        Entry exif{34665, 4, 1, QByteArray(4, '\0'), 1};
        first.push_back(exif);
    }
    layout.ifds.push_back(first);
    if (f.withExif)
        layout.ifds.push_back(exifEntries(f));
    return build(layout);
}

QByteArray jpegWithExif(QImage const& image, ShotFacts const* facts, QByteArray const& label)
{
    QByteArray jpeg = jpegBytes(image);
    // Qt writes SOI then a JFIF APP0 segment: the Exif segment goes after it.
    int afterApp0 = 2;
    if (quint8(jpeg[2]) == 0xFF && quint8(jpeg[3]) == 0xE0)
        afterApp0 = 4 + (quint8(jpeg[4]) << 8 | quint8(jpeg[5]));
    if (!facts)
        return jpeg;
    QByteArray payload = label.left(4) + QByteArray(2, '\0') + exifBlock(*facts);
    QByteArray segment("\xFF\xE1", 2);
    const int length = payload.size() + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment += payload;
    return jpeg.left(afterApp0) + segment + jpeg.mid(afterApp0);
}

QByteArray dngBytes(TestDng const& d)
{
    Layout layout;
    QByteArray raw;
    raw.reserve(d.width * d.height * 2);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Smooth, colourful data within a 12-bit white level.
            const int channel = (y % 2) * 2 + (x % 2);  // R G / G B
            const double base = 600 + 2500 * (0.5 + 0.5 * std::sin(x * 0.15 + channel))
                * (0.5 + 0.5 * std::cos(y * 0.11));
            raw += le16({quint16(base)});
        }
    layout.blobs.push_back(raw);
    std::vector<Entry> main = {
        longEntry(254, 0),
        longEntry(256, quint32(d.claimedWidth > 0 ? d.claimedWidth : d.width)),
        longEntry(257, quint32(d.claimedHeight > 0 ? d.claimedHeight : d.height)),
        shortEntry(258, {16}),
        shortEntry(259, {quint16(d.compression)}),
        shortEntry(262, {32803}),
        asciiEntry(271, d.facts.make),
        asciiEntry(272, "M9 Digital Camera"),
        Entry{273, 4, 1, QByteArray(4, '\0'), -1, 0},
        shortEntry(274, {quint16(d.orientation)}),
        shortEntry(277, {1}),
        longEntry(278, quint32(d.claimedHeight > 0 ? d.claimedHeight : d.height)),
        longEntry(279, quint32(raw.size())),
        asciiEntry(306, d.facts.dateTime),
        shortEntry(33421, {2, 2}),
        Entry{33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)},
        Entry{50706, 1, 4, QByteArray("\x01\x03\x00\x00", 4)},
        shortEntry(50717, {4095}),
    };
    if (d.previewWidth > 0) {
        QImage preview(d.previewWidth, d.previewHeight, QImage::Format_RGB888);
        preview.fill(QColor(200, 120, 40));
        layout.blobs.push_back(jpegBytes(preview));
        main.insert(main.begin() + 14, Entry{330, 4, 1, QByteArray(4, '\0'), 2});
    }
    if (d.facts.withExif)
        main.insert(main.end() - 2, Entry{34665, 4, 1, QByteArray(4, '\0'), 1});
    // ColorMatrix1 (XYZ to camera, SRATIONAL) and its illuminant.
    QByteArray matrix;
    const int m[9] = {11000, -4000, -1000, -3000, 11500, 1500, -500, 1500, 6000};
    for (int v : m)
        matrix += le32({quint32(v), 10000});
    main.push_back(Entry{50721, 10, 9, matrix});
    main.push_back(shortEntry(50778, {21}));
    layout.ifds.push_back(main);
    layout.ifds.push_back(exifEntries(d.facts));
    if (d.previewWidth > 0) {
        layout.ifds.push_back({
            longEntry(254, 1),
            longEntry(256, quint32(d.previewWidth)),
            longEntry(257, quint32(d.previewHeight)),
            shortEntry(258, {8, 8, 8}),
            shortEntry(259, {7}),
            shortEntry(262, {6}),
            Entry{273, 4, 1, QByteArray(4, '\0'), -1, 1},
            shortEntry(277, {3}),
            longEntry(278, quint32(d.previewHeight)),
            longEntry(279, d.claimedPreviewBytes > 0 ? d.claimedPreviewBytes : quint32(layout.blobs[1].size())),
        });
    }
    return build(layout);
}

bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace hdrtest
