#include "MakerTestFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include <jpeglib.h>

namespace makerfiles {
namespace {

// ---------------------------------------------------------------------------
// Bytes in a chosen byte order.

class ByteWriter
{
public:
    explicit ByteWriter(bool bigEndian)
        : m_big(bigEndian)
    {
    }
    void u8(unsigned value) { m_data.append(char(value & 0xff)); }
    void u16(unsigned value)
    {
        if (m_big) {
            u8(value >> 8);
            u8(value);
        } else {
            u8(value);
            u8(value >> 8);
        }
    }
    void u32(quint32 value)
    {
        if (m_big) {
            u16(value >> 16);
            u16(value & 0xffff);
        } else {
            u16(value & 0xffff);
            u16(value >> 16);
        }
    }
    void bytes(const QByteArray& data) { m_data.append(data); }
    void zeros(int count) { m_data.append(QByteArray(count, '\0')); }
    void padTo(int size)
    {
        if (m_data.size() < size)
            zeros(size - m_data.size());
    }
    void setU32(int at, quint32 value)
    {
        ByteWriter word(m_big);
        word.u32(value);
        m_data.replace(at, 4, word.data());
    }
    int size() const { return m_data.size(); }
    const QByteArray& data() const { return m_data; }

private:
    bool m_big;
    QByteArray m_data;
};

// ---------------------------------------------------------------------------
// A TIFF structure: directories whose entries may point at other directories
// or at data blocks, laid out when built. Maker notes whose offsets depend on
// where they end up are data blocks made from their final position.

enum TiffType : quint16 {
    TByte = 1,
    TAscii = 2,
    TShort = 3,
    TLong = 4,
    TRational = 5,
    TUndefined = 7,
    TSRational = 10,
};

class TiffBuilder
{
public:
    using Maker = std::function<QByteArray(qint64 position)>;

    explicit TiffBuilder(bool bigEndian)
        : m_big(bigEndian)
    {
    }

    bool bigEndian() const { return m_big; }

    int addIfd()
    {
        m_ifds.emplace_back();
        return int(m_ifds.size()) - 1;
    }
    void chain(int ifd, int next) { m_ifds[size_t(ifd)].next = next; }

    void shorts(int ifd, quint16 tag, const std::vector<unsigned>& values)
    {
        ByteWriter w(m_big);
        for (unsigned v : values)
            w.u16(v);
        add(ifd, tag, TShort, quint32(values.size()), w.data());
    }
    void longs(int ifd, quint16 tag, const std::vector<quint32>& values)
    {
        ByteWriter w(m_big);
        for (quint32 v : values)
            w.u32(v);
        add(ifd, tag, TLong, quint32(values.size()), w.data());
    }
    void ascii(int ifd, quint16 tag, const QByteArray& text)
    {
        QByteArray data = text;
        data.append('\0');
        add(ifd, tag, TAscii, quint32(data.size()), data);
    }
    void rationals(int ifd, quint16 tag, const std::vector<double>& values, bool isSigned = false)
    {
        ByteWriter w(m_big);
        for (double v : values) {
            w.u32(quint32(qint32(std::lround(v * 10000.0))));
            w.u32(10000);
        }
        add(ifd, tag, isSigned ? TSRational : TRational, quint32(values.size()), w.data());
    }
    void undefined(int ifd, quint16 tag, const QByteArray& data, quint16 type = TUndefined)
    {
        add(ifd, tag, type, quint32(data.size()), data);
    }
    // A LONG entry holding the offset of another directory.
    void link(int ifd, quint16 tag, int child)
    {
        Entry e{tag, TLong, 1, {}, RefIfd, child};
        m_ifds[size_t(ifd)].entries.push_back(e);
    }
    // A data block: its offset under offsetTag and, when countTag is not 0,
    // its size under countTag.
    // The size written may be less than the block (data padded to whole
    // words beyond what it claims).
    void data(int ifd, quint16 offsetTag, quint16 countTag, const QByteArray& bytes, int size = -1)
    {
        const int block = addBlock(bytes, {});
        m_ifds[size_t(ifd)].entries.push_back(Entry{offsetTag, TLong, 1, {}, RefBlock, block});
        if (countTag)
            longs(ifd, countTag, {quint32(size < 0 ? bytes.size() : size)});
    }
    // An entry whose value is a block made once its position is known.
    void embedded(int ifd, quint16 tag, quint16 type, int size, Maker maker)
    {
        const int block = addBlock(QByteArray(size, '\0'), std::move(maker));
        m_ifds[size_t(ifd)].entries.push_back(Entry{tag, type, quint32(size), {}, RefInline, block});
    }

    // The structure as bytes. `prefix` precedes everything (maker note
    // headers); `header` writes the byte order mark, `magic` and the first
    // directory's offset; every offset written is the position in the output
    // plus `origin`.
    QByteArray build(const QByteArray& prefix = {}, bool header = true, quint16 magic = 42,
                     qint64 origin = 0, int extraHeader = 0)
    {
        // Layout: header, directories each followed by their long values,
        // then the data blocks.
        qint64 pos = prefix.size() + (header ? 8 + extraHeader : 0);
        std::vector<qint64> ifdPos(m_ifds.size());
        std::vector<std::vector<qint64>> valuePos(m_ifds.size());
        for (size_t i = 0; i < m_ifds.size(); ++i) {
            Ifd& ifd = m_ifds[i];
            std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                             [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
            ifdPos[i] = pos;
            pos += 2 + 12 * qint64(ifd.entries.size()) + 4;
            for (const Entry& e : ifd.entries) {
                if (e.ref == RefNone && e.value.size() > 4) {
                    valuePos[i].push_back(pos);
                    pos += e.value.size() + (e.value.size() & 1);
                } else {
                    valuePos[i].push_back(-1);
                }
            }
        }
        std::vector<qint64> blockPos(m_blocks.size());
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            pos += pos & 1;
            blockPos[b] = pos;
            pos += m_blocks[b].bytes.size();
        }
        m_ifdOffsets.clear();
        for (qint64 p : ifdPos)
            m_ifdOffsets.push_back(p + origin);

        ByteWriter out(m_big);
        out.bytes(prefix);
        if (header) {
            out.bytes(m_big ? "MM" : "II");
            out.u16(magic);
            out.u32(m_ifds.empty() ? 0 : quint32(ifdPos[0] + origin));
            out.zeros(extraHeader);
        }
        for (size_t i = 0; i < m_ifds.size(); ++i) {
            const Ifd& ifd = m_ifds[i];
            out.padTo(int(ifdPos[i]));
            out.u16(unsigned(ifd.entries.size()));
            for (size_t k = 0; k < ifd.entries.size(); ++k) {
                const Entry& e = ifd.entries[k];
                out.u16(e.tag);
                out.u16(e.type);
                out.u32(e.count);
                switch (e.ref) {
                case RefIfd:
                    out.u32(quint32(ifdPos[size_t(e.target)] + origin));
                    break;
                case RefBlock:
                case RefInline:
                    out.u32(quint32(blockPos[size_t(e.target)] + origin));
                    break;
                case RefNone:
                    if (valuePos[i][k] >= 0) {
                        out.u32(quint32(valuePos[i][k] + origin));
                    } else {
                        QByteArray v = e.value;
                        v.append(QByteArray(4 - v.size(), '\0'));
                        out.bytes(v);
                    }
                    break;
                }
            }
            out.u32(ifd.next >= 0 ? quint32(ifdPos[size_t(ifd.next)] + origin) : 0);
            for (size_t k = 0; k < ifd.entries.size(); ++k) {
                if (valuePos[i][k] >= 0) {
                    out.padTo(int(valuePos[i][k]));
                    out.bytes(ifd.entries[k].value);
                }
            }
        }
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            out.padTo(int(blockPos[b]));
            const Block& block = m_blocks[b];
            if (block.maker) {
                const QByteArray made = block.maker(blockPos[b] + origin);
                Q_ASSERT(made.size() == block.bytes.size());
                out.bytes(made);
            } else {
                out.bytes(block.bytes);
            }
        }
        return out.data();
    }

    // The offsets the last build gave each directory.
    qint64 ifdOffset(int ifd) const { return m_ifdOffsets[size_t(ifd)]; }

private:
    enum Ref { RefNone, RefIfd, RefBlock, RefInline };
    struct Entry
    {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray value;
        Ref ref;
        int target;
    };
    struct Ifd
    {
        std::vector<Entry> entries;
        int next = -1;
    };
    struct Block
    {
        QByteArray bytes;
        Maker maker;
    };

    void add(int ifd, quint16 tag, quint16 type, quint32 count, const QByteArray& value)
    {
        m_ifds[size_t(ifd)].entries.push_back(Entry{tag, type, count, value, RefNone, -1});
    }
    int addBlock(const QByteArray& bytes, Maker maker)
    {
        m_blocks.push_back(Block{bytes, std::move(maker)});
        return int(m_blocks.size()) - 1;
    }

    bool m_big;
    std::vector<Ifd> m_ifds;
    std::vector<Block> m_blocks;
    std::vector<qint64> m_ifdOffsets;
};

// TIFF and EXIF tags used below.
enum : quint16 {
    TagNewSubFileType = 0x00fe,
    TagImageWidth = 0x0100,
    TagImageLength = 0x0101,
    TagBitsPerSample = 0x0102,
    TagCompression = 0x0103,
    TagPhotometric = 0x0106,
    TagMake = 0x010f,
    TagModel = 0x0110,
    TagStripOffsets = 0x0111,
    TagSamplesPerPixel = 0x0115,
    TagRowsPerStrip = 0x0116,
    TagStripByteCounts = 0x0117,
    TagPlanarConfig = 0x011c,
    TagSubIfds = 0x014a,
    TagJpegOffset = 0x0201,
    TagJpegLength = 0x0202,
    TagCfaRepeatDim = 0x828d,
    TagCfaPattern = 0x828e,
    TagExifIfd = 0x8769,
    TagIso = 0x8827,
    TagMakerNote = 0x927c,
    TagDngVersion = 0xc612,
    TagDngBackward = 0xc613,
    TagUniqueModel = 0xc614,
    TagCfaPlaneColor = 0xc616,
    TagCfaLayout = 0xc617,
    TagBlackLevel = 0xc61a,
    TagWhiteLevel = 0xc61d,
    TagColorMatrix1 = 0xc621,
    TagAsShotNeutral = 0xc628,
    TagIlluminant1 = 0xc65a,
};

// ---------------------------------------------------------------------------
// Samples, packing, preview.

std::vector<unsigned short> makeSamples(int width, int height, int bits, unsigned seed)
{
    // A gradient with per-sample noise. Never 0, which some makers mark as a
    // defect, and below the top eighth, where LibRaw's camera tables put the
    // white level of some models.
    const unsigned top = (1u << bits) - 1;
    const unsigned span = top - top / 8 - 16;
    std::vector<unsigned short> samples(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            quint32 h = quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u ^ (seed + 1) * 0xC2B2AE3Du;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            const unsigned gradient = unsigned(quint64(x + y) * span / unsigned(width + height));
            const unsigned value = (gradient + (h % (span / 4))) % span;
            samples[size_t(y) * size_t(width) + size_t(x)] = (unsigned short)(16 + value);
        }
    }
    return samples;
}

// Samples as 16-bit words, each shifted left by `shift`.
QByteArray words16(const std::vector<unsigned short>& samples, bool bigEndian, int shift = 0)
{
    ByteWriter w(bigEndian);
    for (unsigned short s : samples)
        w.u16(unsigned(s) << shift);
    return w.data();
}

// Samples of `bits` each as one bit stream, most significant bit first. With
// `chunkBytes` above 1 the stream is cut into words of that many bytes, each
// stored little-endian (the layout of some makers' 12-bit data).
QByteArray packBits(const std::vector<unsigned short>& samples, int bits, int chunkBytes = 1)
{
    QByteArray out;
    quint64 buffer = 0;
    int count = 0;
    for (unsigned short s : samples) {
        buffer = (buffer << bits) | (s & ((1u << bits) - 1));
        count += bits;
        while (count >= 8) {
            count -= 8;
            out.append(char((buffer >> count) & 0xff));
        }
    }
    if (count > 0)
        out.append(char((buffer << (8 - count)) & 0xff));
    if (chunkBytes > 1) {
        while (out.size() % chunkBytes)
            out.append('\0');
        for (int i = 0; i < out.size(); i += chunkBytes)
            std::reverse(out.begin() + i, out.begin() + i + chunkBytes);
    }
    return out;
}

// A small baseline JPEG: a colour gradient drawn from the samples. With
// `exif`, the JPEG starts with that EXIF block in place of the JFIF header.
QByteArray previewJpeg(const std::vector<unsigned short>& samples, int width, int height, int bits,
                       const QByteArray& exif = {})
{
    const int pw = std::max(8, width / 2);
    const int ph = std::max(8, height / 2);
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(pw);
    c.image_height = JDIMENSION(ph);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (!exif.isEmpty())
        c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    if (!exif.isEmpty()) {
        const QByteArray app1 = QByteArray("Exif\0\0", 6) + exif;
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.constData()),
                          unsigned(app1.size()));
    }
    std::vector<JSAMPLE> row(size_t(pw) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < pw; ++x) {
            const int sx = std::min(width - 1, x * width / pw);
            const int sy = std::min(height - 1, y * height / ph);
            const unsigned v = samples[size_t(sy) * size_t(width) + size_t(sx)] >> (bits - 8);
            row[size_t(x) * 3 + 0] = JSAMPLE(v);
            row[size_t(x) * 3 + 1] = JSAMPLE(x * 255 / pw);
            row[size_t(x) * 3 + 2] = JSAMPLE(y * 255 / ph);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&c, &pointer, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray jpeg(reinterpret_cast<const char*>(buffer), int(size));
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return jpeg;
}

// ---------------------------------------------------------------------------
// Per-kind descriptions.

struct KindInfo
{
    Kind kind;
    const char* extension;
    const char* makeTag;  // written into the file
    const char* reported; // LibRaw's name for that maker
    const char* model;
};

const KindInfo kKinds[] = {
    {Kind::FujiRaf, ".RAF", "FUJIFILM", "Fujifilm", "FinePix X100"},
    {Kind::KodakDcr, ".DCR", "EASTMAN KODAK COMPANY", "Kodak", "KODAK DCS Pro 14N"},
    {Kind::MinoltaMrw, ".MRW", "MINOLTA", "Minolta", "DYNAX 7D"},
    {Kind::PanasonicRaw, ".RAW", "Panasonic", "Panasonic", "DMC-FZ8"},
    {Kind::PanasonicRw2, ".RW2", "Panasonic", "Panasonic", "DMC-GH1"},
    {Kind::SamsungSrw, ".SRW", "SAMSUNG", "Samsung", "NX100"},
    {Kind::SonyArw, ".ARW", "SONY", "Sony", "DSLR-A700"},
    {Kind::SonySr2, ".SR2", "SONY", "Sony", "DSC-R1"},
    {Kind::PentaxPef, ".PEF", "PENTAX Corporation", "Pentax", "PENTAX K10D"},
    {Kind::PentaxDng, ".DNG", "PENTAX", "Pentax", "PENTAX K-5"},
    {Kind::OlympusOrf, ".ORF", "OLYMPUS IMAGING CORP.", "Olympus", "E-M5"},
    {Kind::CanonCr2, ".CR2", "Canon", "Canon", "Canon EOS 40D"},
    {Kind::CanonTif, ".TIF", "Canon", "Canon", "Canon EOS-1Ds"},
    {Kind::CanonCrw, ".CRW", "Canon", "Canon", "Canon EOS D60"},
    {Kind::NikonNef, ".NEF", "NIKON CORPORATION", "Nikon", "NIKON D810"},
    {Kind::NikonNrw, ".NRW", "NIKON", "Nikon", "COOLPIX P7000"},
};

const KindInfo& infoOf(Kind kind)
{
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return info;
    return kKinds[0];
}

// What every builder works from.
struct Plan
{
    Options options;
    QByteArray make;
    QByteArray model;
    std::vector<unsigned short> samples;
    int bits = 16;
    QByteArray jpeg; // empty: no preview
    // The size the headers give.
    unsigned claimedWidth() const { return unsigned(options.claimedWidth > 0 ? options.claimedWidth : options.width); }
    unsigned claimedHeight() const
    {
        return unsigned(options.claimedHeight > 0 ? options.claimedHeight : options.height);
    }
};

// TIFF tags of an uncompressed colour-filter image in one strip.
void addCfaImage(TiffBuilder& t, int ifd, const Plan& p, int bitsTag, const QByteArray& data)
{
    t.longs(ifd, TagNewSubFileType, {0});
    t.longs(ifd, TagImageWidth, {p.claimedWidth()});
    t.longs(ifd, TagImageLength, {p.claimedHeight()});
    t.shorts(ifd, TagBitsPerSample, {unsigned(bitsTag)});
    t.shorts(ifd, TagCompression, {1});
    t.shorts(ifd, TagPhotometric, {32803});
    t.shorts(ifd, TagSamplesPerPixel, {1});
    t.longs(ifd, TagRowsPerStrip, {p.claimedHeight()});
    t.shorts(ifd, TagPlanarConfig, {1});
    t.shorts(ifd, TagCfaRepeatDim, {2, 2});
    t.undefined(ifd, TagCfaPattern, QByteArray("\0\1\1\2", 4), TByte); // red, green / green, blue
    // Samples of up to 12 bits are packed, padded to whole words; deeper ones
    // take 16-bit words. The strip claims the exact size.
    const qint64 bitsUsed = qint64(p.options.width) * p.options.height * (bitsTag <= 12 ? bitsTag : 16);
    t.data(ifd, TagStripOffsets, TagStripByteCounts, data, int(std::min<qint64>(data.size(), (bitsUsed + 7) / 8)));
}

void addMakeModel(TiffBuilder& t, int ifd, const Plan& p)
{
    t.ascii(ifd, TagMake, p.make);
    t.ascii(ifd, TagModel, p.model);
}

// IFD1 of a TIFF-based file: the preview as a JPEG interchange block.
void addJpegIfd(TiffBuilder& t, int after, const Plan& p)
{
    if (p.jpeg.isEmpty())
        return;
    const int ifd = t.addIfd();
    t.chain(after, ifd);
    t.longs(ifd, TagNewSubFileType, {1});
    t.shorts(ifd, TagCompression, {6});
    t.data(ifd, TagJpegOffset, TagJpegLength, p.jpeg);
}

// An EXIF directory with ISO and, when `makerNote` is given, a maker note
// built at its final position.
int addExif(TiffBuilder& t, int parent, const Plan& p, int makerNoteSize = 0,
            TiffBuilder::Maker makerNote = {})
{
    const int exif = t.addIfd();
    t.link(parent, TagExifIfd, exif);
    t.shorts(exif, TagIso, {unsigned(p.options.iso)});
    if (makerNoteSize > 0)
        t.embedded(exif, TagMakerNote, TUndefined, makerNoteSize, std::move(makerNote));
    return exif;
}

// A maker note: `prefix`, a TIFF header when `header`, and a directory that
// `fill` fills. Makers differ in what its offsets count from: the note's own
// start moved by `shift`, or, with `fromFile`, the enclosing TIFF's header.
TiffBuilder::Maker makerNote(bool big, const QByteArray& prefix, bool header, qint64 shift, bool fromFile,
                             std::function<void(TiffBuilder&, int)> fill)
{
    return [=](qint64 position) {
        TiffBuilder note(big);
        fill(note, note.addIfd());
        return note.build(prefix, header, 42, fromFile ? position + shift : shift);
    };
}

int makerNoteSize(const TiffBuilder::Maker& maker) { return maker(0).size(); }

bool wantsCamMul(const Options& o) { return o.camMul[0] > 0 && o.camMul[1] > 0 && o.camMul[2] > 0; }

// ---------------------------------------------------------------------------
// Containers.

File plainTiffFile(const Plan& p, bool big, const QByteArray& raw, int bitsTag,
                   const std::function<void(TiffBuilder&, int rawIfd)>& extra = {})
{
    TiffBuilder t(big);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    addCfaImage(t, ifd0, p, bitsTag, raw);
    if (extra)
        extra(t, ifd0);
    addJpegIfd(t, ifd0, p);
    File f;
    f.bytes = t.build();
    f.container = "TIFF";
    return f;
}

File buildDng(const Plan& p, bool big)
{
    TiffBuilder t(big);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    t.undefined(ifd0, TagDngVersion, QByteArray("\1\4\0\0", 4), TByte);
    t.undefined(ifd0, TagDngBackward, QByteArray("\1\1\0\0", 4), TByte);
    t.ascii(ifd0, TagUniqueModel, p.make + " " + p.model);
    addCfaImage(t, ifd0, p, 16, words16(p.samples, big));
    t.undefined(ifd0, TagCfaPlaneColor, QByteArray("\0\1\2", 3), TByte);
    t.shorts(ifd0, TagCfaLayout, {1});
    t.shorts(ifd0, TagBlackLevel, {0});
    t.longs(ifd0, TagWhiteLevel, {quint32((1u << p.bits) - 1)});
    t.rationals(ifd0, TagColorMatrix1, {0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6}, true);
    t.shorts(ifd0, TagIlluminant1, {21});
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        t.rationals(ifd0, TagAsShotNeutral, {m[1] / m[0], 1.0, m[1] / m[2]});
    }
    if (!p.jpeg.isEmpty()) {
        const int preview = t.addIfd();
        t.link(ifd0, TagSubIfds, preview);
        t.longs(preview, TagNewSubFileType, {1});
        t.longs(preview, TagImageWidth, {quint32(std::max(8, p.options.width / 2))});
        t.longs(preview, TagImageLength, {quint32(std::max(8, p.options.height / 2))});
        t.shorts(preview, TagBitsPerSample, {8, 8, 8});
        t.shorts(preview, TagCompression, {7});
        t.shorts(preview, TagPhotometric, {6});
        t.shorts(preview, TagSamplesPerPixel, {3});
        t.longs(preview, TagRowsPerStrip, {quint32(std::max(8, p.options.height / 2))});
        t.data(preview, TagStripOffsets, TagStripByteCounts, p.jpeg);
    }
    File f;
    f.bytes = t.build();
    f.container = "DNG";
    return f;
}

// Nikon: big-endian TIFF, the raw data in a sub-IFD, white balance in the
// maker note (its own TIFF header after "Nikon").
File buildNef(const Plan& p, bool big, const QByteArray& raw, int bitsTag)
{
    TiffBuilder t(big);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    t.longs(ifd0, TagNewSubFileType, {1});
    const int rawIfd = t.addIfd();
    t.link(ifd0, TagSubIfds, rawIfd);
    addCfaImage(t, rawIfd, p, bitsTag, raw);
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        auto note = makerNote(big, QByteArray("Nikon\0\2\x10\0\0", 10), true, -10, false,
                              [=](TiffBuilder& n, int ifd) {
                                  n.undefined(ifd, 0x0001, QByteArray("0210", 4));
                                  n.rationals(ifd, 0x000c, {m[0] / m[1], m[2] / m[1], 1.0, 1.0});
                              });
        addExif(t, ifd0, p, makerNoteSize(note), note);
    } else {
        addExif(t, ifd0, p);
    }
    addJpegIfd(t, ifd0, p);
    File f;
    f.bytes = t.build();
    f.container = "TIFF";
    return f;
}

// Olympus: "IIRO" TIFF, 12-bit samples packed in little-endian 32-bit words,
// white balance in the maker note.
File buildOrf(const Plan& p, const QByteArray& raw)
{
    TiffBuilder t(false);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    addCfaImage(t, ifd0, p, p.bits, raw);
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        auto note = makerNote(false, QByteArray("OLYMPUS\0II\3\0", 12), false, 0, false,
                              [=](TiffBuilder& n, int ifd) {
                                  n.shorts(ifd, 0x1017, {unsigned(std::lround(m[0] / m[1] * 256))});
                                  n.shorts(ifd, 0x1018, {unsigned(std::lround(m[2] / m[1] * 256))});
                              });
        addExif(t, ifd0, p, makerNoteSize(note), note);
    } else {
        addExif(t, ifd0, p);
    }
    addJpegIfd(t, ifd0, p);
    File f;
    f.bytes = t.build({}, true, 0x4f52);
    f.container = "maker container";
    return f;
}

// Panasonic: TIFF with magic 0x55 and the maker's own tags for sensor size,
// colour filter and white balance; the preview is the embedded JPEG.
File buildPanasonic(const Plan& p, const QByteArray& version)
{
    TiffBuilder t(false);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    const unsigned w = p.claimedWidth();
    const unsigned h = p.claimedHeight();
    t.undefined(ifd0, 0x0001, version);
    t.shorts(ifd0, 0x0002, {w});
    t.shorts(ifd0, 0x0003, {h});
    t.shorts(ifd0, 0x0004, {0});
    t.shorts(ifd0, 0x0005, {0});
    t.shorts(ifd0, 0x0006, {h});
    t.shorts(ifd0, 0x0007, {w});
    t.shorts(ifd0, 0x0009, {1}); // red first
    t.shorts(ifd0, 0x000a, {unsigned(p.bits)});
    t.shorts(ifd0, 0x0017, {unsigned(p.options.iso)});
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        t.shorts(ifd0, 0x0024, {unsigned(std::lround(m[0] * 256))});
        t.shorts(ifd0, 0x0025, {unsigned(std::lround(m[1] * 256))});
        t.shorts(ifd0, 0x0026, {unsigned(std::lround(m[2] * 256))});
    }
    if (!p.jpeg.isEmpty())
        t.undefined(ifd0, 0x002e, p.jpeg);
    t.longs(ifd0, TagRowsPerStrip, {h});
    // 12-bit samples in the upper bits of 16-bit words.
    t.data(ifd0, TagStripOffsets, TagStripByteCounts, words16(p.samples, false, 16 - p.bits));
    File f;
    f.bytes = t.build({}, true, 0x55);
    f.container = "maker container";
    return f;
}

// Pentax: big-endian TIFF, 12-bit samples packed most significant bit first,
// white balance in the "AOC" maker note whose offsets count from the file.
File buildPef(const Plan& p, const QByteArray& raw)
{
    TiffBuilder t(true);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    addCfaImage(t, ifd0, p, p.bits, raw);
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        auto note = makerNote(true, QByteArray("AOC\0MM", 6), false, 0, true, [=](TiffBuilder& n, int ifd) {
            const unsigned g = 0x2000;
            n.shorts(ifd, 0x0201, {unsigned(std::lround(m[0] / m[1] * g)), g, g,
                                    unsigned(std::lround(m[2] / m[1] * g))});
        });
        addExif(t, ifd0, p, makerNoteSize(note), note);
    } else {
        addExif(t, ifd0, p);
    }
    addJpegIfd(t, ifd0, p);
    File f;
    f.bytes = t.build();
    f.container = "TIFF";
    return f;
}

// Canon: little-endian TIFF; a CR2 carries "CR" and the raw directory's
// offset after the TIFF header. White balance in the colour data of the
// maker note, whose offsets count from the file.
File buildCanonTiff(const Plan& p, bool cr2)
{
    TiffBuilder t(false);
    const int ifd0 = t.addIfd();
    addMakeModel(t, ifd0, p);
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        auto note = makerNote(false, {}, false, 0, true, [=](TiffBuilder& n, int ifd) {
            // The first colour data layout (582 words); red, green, green,
            // blue as shot from word 0x19.
            std::vector<unsigned> colour(582, 0);
            const unsigned g = 1024;
            colour[0x19] = unsigned(std::lround(m[0] / m[1] * g));
            colour[0x1a] = g;
            colour[0x1b] = g;
            colour[0x1c] = unsigned(std::lround(m[2] / m[1] * g));
            n.shorts(ifd, 0x4001, colour);
        });
        addExif(t, ifd0, p, makerNoteSize(note), note);
    } else {
        addExif(t, ifd0, p);
    }
    int last = ifd0;
    if (!p.jpeg.isEmpty()) {
        const int thumb = t.addIfd();
        t.chain(ifd0, thumb);
        t.longs(thumb, TagNewSubFileType, {1});
        t.shorts(thumb, TagCompression, {6});
        t.data(thumb, TagJpegOffset, TagJpegLength, p.jpeg);
        last = thumb;
    }
    const int rawIfd = t.addIfd();
    t.chain(last, rawIfd);
    addCfaImage(t, rawIfd, p, 16, words16(p.samples, false));
    File f;
    f.bytes = t.build({}, true, 42, 0, cr2 ? 8 : 0);
    if (cr2) {
        ByteWriter marker(false);
        marker.bytes("CR");
        marker.u8(2);
        marker.u8(0);
        marker.u32(quint32(t.ifdOffset(rawIfd)));
        f.bytes.replace(8, 8, marker.data());
    }
    f.container = cr2 ? "maker container" : "TIFF";
    return f;
}

// Samsung: little-endian TIFF, white balance in a header-less maker note.
File buildSrw(const Plan& p)
{
    return plainTiffFile(p, false, packBits(p.samples, p.bits), p.bits, [&](TiffBuilder& t, int ifd0) {
        if (!wantsCamMul(p.options)) {
            addExif(t, ifd0, p);
            return;
        }
        const float* m = p.options.camMul;
        auto note = makerNote(false, {}, false, 0, false, [=](TiffBuilder& n, int ifd) {
            const quint32 g = 1024;
            n.longs(ifd, 0xa021, {quint32(std::lround(m[0] / m[1] * g)), g, g,
                                  quint32(std::lround(m[2] / m[1] * g))});
        });
        addExif(t, ifd0, p, makerNoteSize(note), note);
    });
}

// Sony: TIFF with the white balance levels as Sony stores them unencrypted.
File buildSony(const Plan& p, bool big)
{
    return plainTiffFile(p, big, words16(p.samples, big), p.bits, [&](TiffBuilder& t, int ifd0) {
        addExif(t, ifd0, p);
        if (wantsCamMul(p.options)) {
            const float* m = p.options.camMul;
            const unsigned g = 1024;
            t.shorts(ifd0, 0x7313, {unsigned(std::lround(m[0] / m[1] * g)), g, g,
                                    unsigned(std::lround(m[2] / m[1] * g))});
        }
    });
}

// Kodak: TIFF with the white balance in Kodak's private directory.
File buildDcr(const Plan& p)
{
    return plainTiffFile(p, false, packBits(p.samples, p.bits), p.bits, [&](TiffBuilder& t, int ifd0) {
        addExif(t, ifd0, p);
        if (wantsCamMul(p.options)) {
            const float* m = p.options.camMul;
            const int kodak = t.addIfd();
            t.link(ifd0, 0x8290, kodak);
            ByteWriter w(t.bigEndian());
            w.zeros(40);
            for (int c = 0; c < 3; ++c)
                w.u16(unsigned(std::lround(2048.0 / (m[c] / m[1]))));
            w.zeros(72 - w.size());
            t.undefined(kodak, 1021, w.data());
        }
    });
}

// The X-Trans colour layout: six by six, each row and column holding all
// three colours (0 red, 1 green, 2 blue).
const char kXTrans[6][7] = {"GGRGGB", "GGBGGR", "BRGRBG", "GGBGGR", "GGRGGB", "RBGBRG"};

int xTransColour(int row, int col)
{
    const char c = kXTrans[row % 6][col % 6];
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// Fuji: a big-endian header naming the model and pointing at the preview
// JPEG, a tag directory (sizes, colour layout, white balance) and the sensor
// data as 16-bit words.
File buildRaf(const Plan& p)
{
    const int w = int(p.claimedWidth());
    const int h = int(p.claimedHeight());
    ByteWriter meta(true);
    int entries = 0;
    auto entry = [&](unsigned tag, const QByteArray& data) {
        meta.u16(tag);
        meta.u16(unsigned(data.size()));
        meta.bytes(data);
        ++entries;
    };
    {
        ByteWriter v(true);
        v.u16(unsigned(h));
        v.u16(unsigned(w));
        entry(0x0100, v.data());
        entry(0x0121, v.data());
    }
    if (p.options.xTrans) {
        // Stored last position first.
        QByteArray layout(36, '\0');
        for (int i = 0; i < 36; ++i)
            layout[35 - i] = char(xTransColour(i / 6, i % 6));
        entry(0x0131, layout);
    }
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        const unsigned g = 302;
        ByteWriter v(true); // green, red, green, blue
        v.u16(g);
        v.u16(unsigned(std::lround(m[0] / m[1] * g)));
        v.u16(g);
        v.u16(unsigned(std::lround(m[2] / m[1] * g)));
        entry(0x2ff0, v.data());
    }
    ByteWriter directory(true);
    directory.u32(quint32(entries));
    directory.bytes(meta.data());

    // LibRaw, like most readers, takes the maker from the EXIF block of the
    // embedded JPEG; without a preview the JPEG is that block alone.
    TiffBuilder exif(true);
    const int ifd0 = exif.addIfd();
    addMakeModel(exif, ifd0, p);
    addExif(exif, ifd0, p);
    QByteArray jpeg;
    if (p.jpeg.isEmpty()) {
        const QByteArray app1 = QByteArray("Exif\0\0", 6) + exif.build();
        ByteWriter stub(true);
        stub.u16(0xffd8);
        stub.u16(0xffe1);
        stub.u16(unsigned(app1.size() + 2));
        stub.bytes(app1);
        stub.u16(0xffd9);
        jpeg = stub.data();
    } else {
        jpeg = previewJpeg(p.samples, p.options.width, p.options.height, p.bits, exif.build());
    }

    const QByteArray cfa = words16(p.samples, true);
    const int headerSize = 160;
    const int jpegAt = headerSize;
    const int metaAt = jpegAt + ((jpeg.size() + 3) & ~3);
    const int cfaAt = metaAt + ((directory.size() + 3) & ~3);

    ByteWriter out(true);
    out.bytes("FUJIFILMCCD-RAW ");
    out.bytes("0201");
    out.bytes("FF129502");
    QByteArray model = p.model.left(31);
    model.append(QByteArray(32 - model.size(), '\0'));
    out.bytes(model);
    out.bytes("0100");
    out.zeros(20);
    out.u32(quint32(jpegAt));
    out.u32(p.jpeg.isEmpty() ? 0 : quint32(jpeg.size())); // a bare EXIF block is no preview
    out.u32(quint32(metaAt));
    out.u32(quint32(directory.size()));
    out.u32(quint32(cfaAt));
    out.u32(quint32(cfa.size()));
    out.padTo(jpegAt);
    out.bytes(jpeg);
    out.padTo(metaAt);
    out.bytes(directory.data());
    out.padTo(cfaAt);
    out.bytes(cfa);
    File f;
    f.bytes = out.data();
    f.container = "maker container";
    if (!p.jpeg.isEmpty())
        f.preview = jpeg;
    return f;
}

// Minolta: big-endian blocks after "\0MRM": sensor size and data layout
// (PRD), white balance (WBG) and a TIFF with make, model and preview (TTW),
// then the sensor data as 12-bit samples packed most significant bit first.
File buildMrw(const Plan& p)
{
    const int w = int(p.claimedWidth());
    const int h = int(p.claimedHeight());
    auto block = [](ByteWriter& out, const char* name, const QByteArray& data) {
        out.u8(0);
        out.bytes(QByteArray(name, 3));
        out.u32(quint32(data.size()));
        out.bytes(data);
    };
    const QByteArray raw = packBits(p.samples, p.bits);
    ByteWriter blocks(true);
    {
        ByteWriter prd(true);
        prd.bytes("21810002");
        prd.u16(unsigned(h)); // sensor
        prd.u16(unsigned(w));
        prd.u16(unsigned(h)); // image
        prd.u16(unsigned(w));
        prd.u8(12);   // bits stored per sample
        prd.u8(12);   // significant bits
        prd.u8(0x59); // packed
        prd.zeros(4);
        prd.u16(1); // red first
        prd.zeros(2);
        block(blocks, "PRD", prd.data());
    }
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        const unsigned g = 256;
        ByteWriter wbg(true); // scales, then red, green, green, blue
        wbg.zeros(4);
        wbg.u16(unsigned(std::lround(m[0] / m[1] * g)));
        wbg.u16(g);
        wbg.u16(g);
        wbg.u16(unsigned(std::lround(m[2] / m[1] * g)));
        block(blocks, "WBG", wbg.data());
    }
    {
        // IFD0 describes the sensor data, which follows this block; its
        // offset, counted from the block's TIFF header, is the block's size.
        auto ttw = [&](quint32 rawOffset) {
            TiffBuilder t(true);
            const int ifd0 = t.addIfd();
            addMakeModel(t, ifd0, p);
            t.longs(ifd0, TagImageWidth, {quint32(w)});
            t.longs(ifd0, TagImageLength, {quint32(h)});
            t.shorts(ifd0, TagBitsPerSample, {unsigned(p.bits)});
            t.shorts(ifd0, TagCompression, {1});
            t.shorts(ifd0, TagPhotometric, {32803});
            t.shorts(ifd0, TagSamplesPerPixel, {1});
            t.longs(ifd0, TagRowsPerStrip, {quint32(h)});
            t.longs(ifd0, TagStripOffsets, {rawOffset});
            t.longs(ifd0, TagStripByteCounts, {quint32(raw.size())});
            if (p.jpeg.isEmpty()) {
                addExif(t, ifd0, p);
            } else {
                // The preview lies in the maker note, inline.
                const QByteArray jpeg = p.jpeg;
                auto note = makerNote(true, {}, false, 0, true, [=](TiffBuilder& n, int ifd) {
                    n.undefined(ifd, 0x0081, jpeg);
                });
                addExif(t, ifd0, p, makerNoteSize(note), note);
            }
            return t.build();
        };
        const int size = ttw(0).size();
        QByteArray tiff = ttw(quint32(size + (size & 1)));
        if (tiff.size() & 1)
            tiff.append('\0');
        block(blocks, "TTW", tiff);
    }
    ByteWriter out(true);
    out.u8(0);
    out.bytes("MRM");
    out.u32(quint32(blocks.size()));
    out.bytes(blocks.data());
    out.bytes(raw);
    File f;
    f.bytes = out.data();
    f.container = "maker container";
    return f;
}

// Canon CRW: a CIFF heap file. The sensor data is Canon's block-wise
// Huffman coding of the upper ten bits of each sample, its two low bits
// stored apart, at the fixed file positions the decoder reads them from.

struct HuffCode
{
    quint16 bits;
    int length;
};

// Codes of the decoder's first table set, as LibRaw reads them: the first
// difference of a block by its bit length 0..11, and the other differences
// of run 0 by bit length 1..10.
const HuffCode kCrwDcCodes[12] = {{0x1e, 5}, {0xd, 4},  {0x5, 3},  {0x2, 3},  {0x0, 2},  {0x3, 3},
                                  {0x4, 3},  {0xc, 4},  {0x1c, 5}, {0x1d, 5}, {0x3e, 6}, {0x7e, 7}};
const HuffCode kCrwAcCodes[11] = {{0, 0},   {0xc, 4},  {0x4, 3},  {0x0, 2},  {0x1, 2},  {0x5, 3},
                                  {0xd, 4}, {0x1c, 5}, {0x3a, 6}, {0x7d, 7}, {0x3fa, 10}};

// Bits most significant first, a zero byte stuffed after each 0xFF.
class StuffedBitWriter
{
public:
    void put(quint32 bits, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            m_byte = (m_byte << 1) | ((bits >> i) & 1);
            if (++m_count == 8) {
                m_out.append(char(m_byte));
                if (m_byte == 0xff)
                    m_out.append('\0');
                m_byte = 0;
                m_count = 0;
            }
        }
    }
    QByteArray finish()
    {
        while (m_count)
            put(0, 1);
        return m_out;
    }

private:
    QByteArray m_out;
    unsigned m_byte = 0;
    int m_count = 0;
};

int bitLength(int value)
{
    int length = 0;
    for (unsigned v = unsigned(std::abs(value)); v; v >>= 1)
        ++length;
    return length;
}

// A difference as its length code and bits: negative values are stored as
// value + 2^length - 1, which leaves the top bit clear.
void putDifference(StuffedBitWriter& out, const HuffCode& code, int value, int length)
{
    out.put(code.bits, code.length);
    if (length)
        out.put(quint32(value < 0 ? value + (1 << length) - 1 : value), length);
}

// Codes the upper ten bits of the samples. Within a block of 64 samples in
// file order each sample is the difference to the last one of its column
// parity, restarting from 512 at every row; the first difference of a block
// is taken relative to the previous block's first. Every other difference
// is coded with run 0, so none may be zero: samples that would give one are
// nudged by one step of the upper bits (the samples returned are the ones
// coded).
QByteArray encodeCrwBlocks(std::vector<unsigned short>& samples, int width, int height)
{
    StuffedBitWriter out;
    int carry = 0;
    int base[2] = {512, 512};
    long pixel = 0;
    for (int row = 0; row < height; row += 8) {
        const long blocks = long(std::min(8, height - row)) * width / 64;
        for (long block = 0; block < blocks; ++block) {
            int diffs[64];
            for (int i = 0; i < 64; ++i, ++pixel) {
                if (pixel % width == 0)
                    base[0] = base[1] = 512;
                unsigned short& sample = samples[size_t(pixel)];
                int high = sample >> 2;
                if (i > 0 && high == base[i & 1]) {
                    high += high < 900 ? 1 : -1;
                    sample = (unsigned short)((high << 2) | (sample & 3));
                }
                diffs[i] = high - base[i & 1];
                base[i & 1] = high;
            }
            const int first = diffs[0] - carry;
            carry = diffs[0];
            putDifference(out, kCrwDcCodes[bitLength(first)], first, bitLength(first));
            for (int i = 1; i < 64; ++i)
                putDifference(out, kCrwAcCodes[bitLength(diffs[i])], diffs[i], bitLength(diffs[i]));
        }
    }
    QByteArray coded = out.finish();
    coded.append(QByteArray(8, '\0')); // the decoder reads ahead
    return coded;
}

struct CiffRecord
{
    quint16 type;
    QByteArray data;
};

// A heap: the records' data one after another, then the directory (count,
// then type, size and offset of each) and, last, the directory's offset.
QByteArray ciffHeap(const std::vector<CiffRecord>& records)
{
    ByteWriter heap(false);
    std::vector<quint32> offsets;
    for (const CiffRecord& r : records) {
        offsets.push_back(quint32(heap.size()));
        heap.bytes(r.data);
        heap.padTo(heap.size() + (heap.size() & 1));
    }
    const quint32 directory = quint32(heap.size());
    heap.u16(unsigned(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        heap.u16(records[i].type);
        heap.u32(quint32(records[i].data.size()));
        heap.u32(offsets[i]);
    }
    heap.u32(directory);
    return heap.data();
}

File buildCrw(Plan& p)
{
    const int w = p.options.width;
    const int h = p.options.height;
    const int headerSize = 26;
    const int lowBytes = w * h / 4;

    // Low bits first, four samples a byte from the least significant pair.
    // The decoder expects them when the first 0xFF from byte 540 on is
    // followed by a non-zero byte, so one such pair is put there.
    QByteArray rawRecord(lowBytes + 514, '\0');
    for (int k = 0; k < lowBytes; ++k) {
        unsigned byte = 0;
        for (int r = 0; r < 4; ++r)
            byte |= unsigned(p.samples[size_t(4 * k + r)] & 3) << (2 * r);
        rawRecord[k] = char(byte);
    }
    const int marker = 540 - headerSize;
    rawRecord[marker] = char(0xff);
    rawRecord[marker + 1] = char(0x01);
    for (int k = marker; k < std::min(lowBytes, marker + 2); ++k)
        for (int r = 0; r < 4; ++r) {
            unsigned short& sample = p.samples[size_t(4 * k + r)];
            sample = (unsigned short)((sample & ~3u) | ((uchar(rawRecord[k]) >> (2 * r)) & 3));
        }
    rawRecord.append(encodeCrwBlocks(p.samples, w, h));

    ByteWriter sensor(false);
    for (int i = 0; i < 17; ++i)
        sensor.u16(i == 1 ? p.claimedWidth() : i == 2 ? p.claimedHeight() : 0);
    ByteWriter imageInfo(false);
    imageInfo.u32(p.claimedWidth());
    imageInfo.u32(p.claimedHeight());
    imageInfo.u32(0x3f800000); // pixel aspect 1.0f
    imageInfo.u32(0);          // rotation
    const QByteArray imageProps = ciffHeap({{0x1031, sensor.data()}, {0x1810, imageInfo.data()}});

    ByteWriter shot(false); // ISO as 32 * (log2(ISO / 50) + 4); white balance auto
    for (int i = 0; i < 22; ++i)
        shot.u16(i == 2 ? unsigned(std::lround(32 * (std::log2(p.options.iso / 50.0) + 4))) : 0);
    std::vector<CiffRecord> exifRecords = {{0x080a, p.make + '\0' + p.model + '\0'}, {0x102a, shot.data()}};
    if (wantsCamMul(p.options)) {
        const float* m = p.options.camMul;
        const unsigned g = 1024;
        ByteWriter balance(false); // red, green, green, blue per preset, auto first
        balance.u16(0);
        balance.u16(unsigned(std::lround(m[0] / m[1] * g)));
        balance.u16(g);
        balance.u16(g);
        balance.u16(unsigned(std::lround(m[2] / m[1] * g)));
        balance.padTo(82);
        exifRecords.push_back({0x10a9, balance.data()});
    }
    const QByteArray exif = ciffHeap(exifRecords);

    std::vector<CiffRecord> root = {{0x2005, rawRecord}};
    if (!p.jpeg.isEmpty())
        root.push_back({0x2007, p.jpeg});
    root.push_back({0x300a, imageProps});
    root.push_back({0x300b, exif});

    ByteWriter out(false);
    out.bytes("II");
    out.u32(quint32(headerSize));
    out.bytes("HEAPCCDR");
    out.u32(0x00010002);
    out.zeros(8);
    out.bytes(ciffHeap(root));
    File f;
    f.bytes = out.data();
    f.container = "maker container";
    return f;
}
} // namespace

QString extensionOf(Kind kind) { return QString::fromLatin1(infoOf(kind).extension); }

QString defaultMakeOf(Kind kind) { return QString::fromLatin1(infoOf(kind).makeTag); }

File build(Kind kind, const Options& options, unsigned seed)
{
    const KindInfo& info = infoOf(kind);
    Plan p;
    p.options = options;
    // The CRW decoder works in blocks of 64 samples over bands of 8 rows.
    const int step = kind == Kind::CanonCrw ? 8 : 2;
    p.options.width = std::max(32, options.width / step * step);
    p.options.height = std::max(32, options.height / step * step);
    p.make = options.make.isEmpty() ? QByteArray(info.makeTag) : options.make.toLatin1();
    p.model = options.model.isEmpty() ? QByteArray(info.model) : options.model.toLatin1();
    const bool xTrans = kind == Kind::FujiRaf && options.xTrans;
    if (xTrans && options.model.isEmpty())
        p.model = "X-E1";

    // The sample depth each camera writes (LibRaw caps some by model).
    switch (kind) {
    case Kind::FujiRaf:
        p.bits = xTrans ? 12 : 14;
        break;
    case Kind::SonyArw:
    case Kind::SonySr2:
    case Kind::CanonCr2:
    case Kind::NikonNef:
        p.bits = 14;
        break;
    default:
        p.bits = 12;
        break;
    }
    const int w = p.options.width;
    const int h = p.options.height;
    p.samples = makeSamples(w, h, p.bits, seed);
    if (options.jpegPreview)
        p.jpeg = previewJpeg(p.samples, w, h, p.bits);

    File f;
    switch (kind) {
    case Kind::FujiRaf:
        f = buildRaf(p);
        break;
    case Kind::CanonCrw:
        f = buildCrw(p);
        break;
    case Kind::MinoltaMrw:
        f = buildMrw(p);
        break;
    case Kind::KodakDcr:
        f = buildDcr(p);
        break;
    case Kind::PanasonicRaw:
        f = buildPanasonic(p, QByteArray("0100", 4));
        break;
    case Kind::PanasonicRw2:
        f = buildPanasonic(p, QByteArray("0200", 4));
        break;
    case Kind::SamsungSrw:
        f = buildSrw(p);
        break;
    case Kind::SonyArw:
        f = buildSony(p, false);
        break;
    case Kind::SonySr2:
        f = buildSony(p, true);
        break;
    case Kind::PentaxPef:
        f = buildPef(p, packBits(p.samples, p.bits));
        break;
    case Kind::OlympusOrf:
        f = buildOrf(p, packBits(p.samples, p.bits, 4));
        break;
    case Kind::CanonCr2:
        f = buildCanonTiff(p, true);
        break;
    case Kind::CanonTif:
        f = buildCanonTiff(p, false);
        break;
    case Kind::NikonNef:
        f = buildNef(p, true, words16(p.samples, true), p.bits);
        break;
    case Kind::NikonNrw:
        f = buildNef(p, false, packBits(p.samples, p.bits, 4), p.bits);
        break;
    case Kind::PentaxDng:
        f = buildDng(p, true);
        break;
    }
    f.extension = QString::fromLatin1(info.extension);
    f.make = options.make.isEmpty() ? QString::fromLatin1(info.reported) : options.make;
    f.makeTag = QString::fromLatin1(p.make);
    f.model = QString::fromLatin1(p.model);
    f.width = w;
    f.height = h;
    f.samples = p.samples;
    f.bits = p.bits;
    f.white = int((1u << p.bits) - 1);
    f.hasCamMul = wantsCamMul(options);
    if (xTrans) {
        for (int i = 0; i < 36; ++i)
            f.cfa.append(QLatin1Char(kXTrans[i / 6][i % 6]));
    } else {
        f.cfa = QStringLiteral("RGGB");
    }
    f.hasPreview = !p.jpeg.isEmpty();
    if (f.hasPreview && f.preview.isEmpty())
        f.preview = p.jpeg;
    return f;
}

} // namespace makerfiles
