// Test-side maker of TIFF structures byte by byte: both byte orders, every
// entry type, rationals, sub-directories, maker notes with and without their
// own header, and deliberately broken links and value fields.
#pragma once

#include <QByteArray>
#include <QPair>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tifftest {

class TiffBuilder;

// One directory under construction. Entries stay in the order added
// (duplicates and unsorted tags included).
class DirBuilder
{
public:
    using Rational = QPair<quint32, quint32>;
    // Makes a value's bytes once it knows the offset that points at them.
    using Generator = std::function<QByteArray(quint32 offset)>;

    // Value bytes already in the structure's byte order.
    DirBuilder& raw(quint16 tag, quint16 type, quint32 count, const QByteArray& bytes);
    // An entry whose 4-byte value field is given as it stands (corrupt offsets).
    DirBuilder& field(quint16 tag, quint16 type, quint32 count, quint32 valueField);
    DirBuilder& bytes(quint16 tag, const QByteArray& value, quint16 type = 7);
    // The text and its terminating zero.
    DirBuilder& ascii(quint16 tag, const QByteArray& text);
    DirBuilder& shorts(quint16 tag, const QVector<quint16>& values, quint16 type = 3);
    DirBuilder& longs(quint16 tag, const QVector<quint32>& values, quint16 type = 4);
    DirBuilder& rationals(quint16 tag, const QVector<Rational>& values, quint16 type = 5);
    DirBuilder& floats(quint16 tag, const QVector<float>& values);
    DirBuilder& doubles(quint16 tag, const QVector<double>& values);
    // An entry holding the offset of another directory of the same builder.
    DirBuilder& link(quint16 tag, const DirBuilder& child, quint16 type = 4);
    // Data made by `make`, whose size must not depend on the offset.
    DirBuilder& generated(quint16 tag, quint16 type, const Generator& make);
    // Forces the next-directory link to a raw value.
    DirBuilder& next(quint32 rawOffset);

private:
    friend class TiffBuilder;
    struct Entry {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        QByteArray bytes;
        bool hasField = false;
        quint32 field = 0;
        const DirBuilder* child = nullptr;
        Generator make;
    };

    explicit DirBuilder(const TiffBuilder& owner) : m_owner(owner) {}
    QByteArray encode16(quint16 v) const;
    QByteArray encode32(quint32 v) const;

    const TiffBuilder& m_owner;
    std::vector<Entry> m_entries;
    bool m_hasNext = false;
    quint32 m_next = 0;
};

class TiffBuilder
{
public:
    // withHeader false makes a bare directory set (a maker note without its
    // own header): the first directory starts at the first byte.
    explicit TiffBuilder(bool littleEndian, bool withHeader = true);
    TiffBuilder(const TiffBuilder&) = delete;
    TiffBuilder& operator=(const TiffBuilder&) = delete;

    // The next directory of the main chain.
    DirBuilder& ifd();
    // A directory reached only through a link entry.
    DirBuilder& subIfd();

    void setByteOrderMark(const QByteArray& twoBytes) { m_mark = twoBytes; }
    void setVersion(quint16 version) { m_version = version; }
    void setFirstIfdOffset(quint32 offset) { m_hasFirst = true; m_first = offset; }

    bool littleEndian() const { return m_littleEndian; }

    // The structure, with every offset written as origin + the position in
    // the result (origin is where the result sits relative to the point
    // that its offsets count from).
    QByteArray build(quint32 origin = 0) const;

private:
    bool m_littleEndian;
    bool m_withHeader;
    QByteArray m_mark;
    quint16 m_version = 42;
    bool m_hasFirst = false;
    quint32 m_first = 0;
    std::deque<DirBuilder> m_chain;
    std::deque<DirBuilder> m_subs;
};

// Where the data offsets of a maker note count from.
enum class NoteOffsets {
    OuterBase, // the enclosing TIFF header (valueBase 0)
    NoteStart, // the note's first byte (valueBase = the note's offset)
    OwnHeader, // a TIFF header of its own right after the prefix
};

// A maker note value for DirBuilder::generated: `prefix`, then `inner`'s
// directories. For OwnHeader, `inner` must have its header.
DirBuilder::Generator makerNote(const QByteArray& prefix, std::shared_ptr<const TiffBuilder> inner,
                                NoteOffsets offsets);

// A structure shaped like a camera's EXIF block: IFD0 with make, model and
// links to an EXIF and a GPS directory, then IFD1 in the chain. The EXIF
// directory holds ExposureTime 1/250 and a maker note (tag 37500) made of
// `notePrefix` and a directory with:
//   1: SHORT x2 {7, 9} (inside the entry)      2: ASCII "NORMAL "
//   3: RATIONAL 449/256                         4: LONG 70000
//   0x11: LONG link to a sub-directory with 0x201: LONG 13843 and
//         0x202: SHORT x3 {1, 2, 3}.
// The maker note's byte order is the structure's, except with an own header,
// which has `noteLittleEndian`.
struct CameraLayout {
    bool littleEndian = true;
    QByteArray notePrefix;
    NoteOffsets noteOffsets = NoteOffsets::OuterBase;
    bool noteLittleEndian = true;
};
QByteArray cameraLikeTiff(const CameraLayout& layout);

} // namespace tifftest
