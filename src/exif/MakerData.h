// Decodes the wanted entries of one TIFF-style directory held in a memory
// buffer, typically a camera maker note fetched as the bytes of the EXIF
// MakerNote tag. Unlike Tiffer's directories it decodes every wanted value at
// once: small single values into a QVariant, arrays, strings and rationals
// into bytes in host order. Values whose offsets point outside the buffer
// are read from the image file at those offsets.
//
// The buffer and the file are distrusted: an entry that does not lie inside
// the buffer ends the parse, and data that lie neither in the buffer nor in
// the file are skipped (with a debug line) before anything is allocated.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

class MakerData
{
public:
    struct TagData {
        // The TIFF type code, with the widths of Tiffer::eDataType.
        int type = 0;
        // The value of a single small entry; invalid otherwise.
        QVariant value;
        // The bytes of an array, a string or a single rational.
        QByteArray data;

        // With swap true, turns `data` from the other byte order into host
        // order, word by word for the type.
        void fixEndianness(bool swap);
    };

    explicit MakerData(const QSet<unsigned short>& tags);
    ~MakerData();

    // Rebuilds `tags` from the directory at buffer + ifdPos. `size` is the
    // buffer's length; `bufferPos` the file position of its first byte, or
    // 0xFFFFFFFF when the buffer has no known place in the file; swap true
    // when the directory's byte order is not the host's; `fileName` the file
    // that the data offsets point into. Throws nothing.
    void parse(const unsigned char* buffer, unsigned int size, unsigned int bufferPos, bool swap,
               QString fileName, unsigned int ifdPos);

    QSet<unsigned short> filter;
    QMap<unsigned short, TagData*> tags;

private:
    void clear();

    Q_DISABLE_COPY(MakerData)
};
