#include "TiffBuilder.h"

#include <QtEndian>

#include <cstring>
#include <map>

namespace tifftest {

QByteArray DirBuilder::encode16(quint16 v) const
{
    QByteArray b(2, '\0');
    if (m_owner.littleEndian())
        qToLittleEndian(v, b.data());
    else
        qToBigEndian(v, b.data());
    return b;
}

QByteArray DirBuilder::encode32(quint32 v) const
{
    QByteArray b(4, '\0');
    if (m_owner.littleEndian())
        qToLittleEndian(v, b.data());
    else
        qToBigEndian(v, b.data());
    return b;
}

DirBuilder& DirBuilder::raw(quint16 tag, quint16 type, quint32 count, const QByteArray& bytes)
{
    Entry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.bytes = bytes;
    m_entries.push_back(e);
    return *this;
}

DirBuilder& DirBuilder::field(quint16 tag, quint16 type, quint32 count, quint32 valueField)
{
    Entry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.hasField = true;
    e.field = valueField;
    m_entries.push_back(e);
    return *this;
}

DirBuilder& DirBuilder::bytes(quint16 tag, const QByteArray& value, quint16 type)
{
    return raw(tag, type, quint32(value.size()), value);
}

DirBuilder& DirBuilder::ascii(quint16 tag, const QByteArray& text)
{
    QByteArray b = text;
    b.append('\0');
    return raw(tag, 2, quint32(b.size()), b);
}

DirBuilder& DirBuilder::shorts(quint16 tag, const QVector<quint16>& values, quint16 type)
{
    QByteArray b;
    for (quint16 v : values)
        b += encode16(v);
    return raw(tag, type, quint32(values.size()), b);
}

DirBuilder& DirBuilder::longs(quint16 tag, const QVector<quint32>& values, quint16 type)
{
    QByteArray b;
    for (quint32 v : values)
        b += encode32(v);
    return raw(tag, type, quint32(values.size()), b);
}

DirBuilder& DirBuilder::rationals(quint16 tag, const QVector<Rational>& values, quint16 type)
{
    QByteArray b;
    for (const Rational& r : values)
        b += encode32(r.first) + encode32(r.second);
    return raw(tag, type, quint32(values.size()), b);
}

DirBuilder& DirBuilder::floats(quint16 tag, const QVector<float>& values)
{
    QByteArray b;
    for (float f : values) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        b += encode32(bits);
    }
    return raw(tag, 11, quint32(values.size()), b);
}

DirBuilder& DirBuilder::doubles(quint16 tag, const QVector<double>& values)
{
    QByteArray b;
    for (double d : values) {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        const quint32 hi = quint32(bits >> 32), lo = quint32(bits);
        b += m_owner.littleEndian() ? encode32(lo) + encode32(hi) : encode32(hi) + encode32(lo);
    }
    return raw(tag, 12, quint32(values.size()), b);
}

DirBuilder& DirBuilder::link(quint16 tag, const DirBuilder& child, quint16 type)
{
    Entry e;
    e.tag = tag;
    e.type = type;
    e.count = 1;
    e.child = &child;
    m_entries.push_back(e);
    return *this;
}

DirBuilder& DirBuilder::generated(quint16 tag, quint16 type, const Generator& make)
{
    Entry e;
    e.tag = tag;
    e.type = type;
    e.count = quint32(make(0).size());
    e.make = make;
    m_entries.push_back(e);
    return *this;
}

DirBuilder& DirBuilder::next(quint32 rawOffset)
{
    m_hasNext = true;
    m_next = rawOffset;
    return *this;
}

TiffBuilder::TiffBuilder(bool littleEndian, bool withHeader)
    : m_littleEndian(littleEndian), m_withHeader(withHeader), m_mark(littleEndian ? "II" : "MM")
{
}

DirBuilder& TiffBuilder::ifd()
{
    m_chain.push_back(DirBuilder(*this));
    return m_chain.back();
}

DirBuilder& TiffBuilder::subIfd()
{
    m_subs.push_back(DirBuilder(*this));
    return m_subs.back();
}

QByteArray TiffBuilder::build(quint32 origin) const
{
    std::vector<const DirBuilder*> dirs;
    for (const DirBuilder& d : m_chain)
        dirs.push_back(&d);
    for (const DirBuilder& d : m_subs)
        dirs.push_back(&d);

    // Layout: header, every directory, then the data of values over 4 bytes.
    std::map<const DirBuilder*, quint32> dirPos;
    std::map<const DirBuilder::Entry*, quint32> dataPos;
    quint32 pos = m_withHeader ? 8 : 0;
    for (const DirBuilder* d : dirs) {
        dirPos[d] = pos;
        pos += 2 + 12 * quint32(d->m_entries.size()) + 4;
    }
    for (const DirBuilder* d : dirs) {
        for (const DirBuilder::Entry& e : d->m_entries) {
            const int size = e.make ? e.make(0).size() : e.bytes.size();
            if (e.hasField || e.child || size <= 4)
                continue;
            pos += pos & 1;
            dataPos[&e] = pos;
            pos += quint32(size);
        }
    }

    QByteArray out(int(pos), '\0');
    auto put16 = [&](quint32 at, quint16 v) {
        if (m_littleEndian)
            qToLittleEndian(v, out.data() + at);
        else
            qToBigEndian(v, out.data() + at);
    };
    auto put32 = [&](quint32 at, quint32 v) {
        if (m_littleEndian)
            qToLittleEndian(v, out.data() + at);
        else
            qToBigEndian(v, out.data() + at);
    };

    if (m_withHeader) {
        out.replace(0, 2, m_mark.left(2));
        put16(2, m_version);
        put32(4, m_hasFirst ? m_first : (m_chain.empty() ? 0 : origin + dirPos[&m_chain.front()]));
    }
    for (size_t i = 0; i < dirs.size(); ++i) {
        const DirBuilder* d = dirs[i];
        quint32 at = dirPos[d];
        put16(at, quint16(d->m_entries.size()));
        at += 2;
        for (const DirBuilder::Entry& e : d->m_entries) {
            put16(at, e.tag);
            put16(at + 2, e.type);
            put32(at + 4, e.count);
            if (e.hasField) {
                put32(at + 8, e.field);
            } else if (e.child) {
                put32(at + 8, origin + dirPos[e.child]);
            } else if (dataPos.count(&e)) {
                const quint32 offset = origin + dataPos[&e];
                put32(at + 8, offset);
                const QByteArray bytes = e.make ? e.make(offset) : e.bytes;
                out.replace(int(dataPos[&e]), bytes.size(), bytes);
            } else {
                const QByteArray bytes = e.make ? e.make(origin + at + 8) : e.bytes;
                out.replace(int(at + 8), bytes.size(), bytes);
            }
            at += 12;
        }
        quint32 next = 0;
        if (d->m_hasNext)
            next = d->m_next;
        else if (i + 1 < m_chain.size())
            next = origin + dirPos[dirs[i + 1]];
        put32(at, next);
    }
    return out;
}

DirBuilder::Generator makerNote(const QByteArray& prefix, std::shared_ptr<const TiffBuilder> inner,
                                NoteOffsets offsets)
{
    return [prefix, inner, offsets](quint32 noteOffset) {
        const quint32 skip = quint32(prefix.size());
        switch (offsets) {
        case NoteOffsets::OuterBase:
            return prefix + inner->build(noteOffset + skip);
        case NoteOffsets::NoteStart:
            return prefix + inner->build(skip);
        case NoteOffsets::OwnHeader:
            break;
        }
        return prefix + inner->build(0);
    };
}

QByteArray cameraLikeTiff(const CameraLayout& layout)
{
    const bool ownHeader = layout.noteOffsets == NoteOffsets::OwnHeader;
    auto note = std::make_shared<TiffBuilder>(ownHeader ? layout.noteLittleEndian : layout.littleEndian,
                                              ownHeader);
    DirBuilder& noteSub = note->subIfd();
    noteSub.longs(0x201, {13843}).shorts(0x202, {1, 2, 3});
    note->ifd()
        .shorts(1, {7, 9})
        .ascii(2, "NORMAL ")
        .rationals(3, {{449, 256}})
        .longs(4, {70000})
        .link(0x11, noteSub);

    TiffBuilder tiff(layout.littleEndian);
    DirBuilder& exif = tiff.subIfd();
    exif.rationals(33434, {{1, 250}})
        .generated(37500, 7, makerNote(layout.notePrefix, note, layout.noteOffsets));
    DirBuilder& gps = tiff.subIfd();
    gps.bytes(0, QByteArray("\x02\x02\x00\x00", 4), 1)
        .ascii(1, "N")
        .rationals(2, {{51, 1}, {30, 1}, {1234, 100}});
    tiff.ifd()
        .ascii(271, "Maker")
        .ascii(272, "Model X100")
        .link(34665, exif)
        .link(34853, gps);
    tiff.ifd().longs(513, {70000}).longs(514, {1234});
    return tiff.build();
}

} // namespace tifftest
