// The program's own reader of TIFF structures: the header, the chain of image
// file directories, the entries of one directory and the bytes of one tag on
// request. libtiff refuses directories without an image length (EXIF, GPS,
// thumbnail and maker-note directories), so every metadata reader goes
// through this class instead.
//
// A structure may start anywhere in a larger device (a TIFF inside a RAW
// container or a JPEG segment, a maker note); every offset counts from that
// start. Only what the caller asks for is decoded: a directory's entries
// against a set of wanted tags, and a tag's bytes when read.
//
// Everything read from the device is distrusted: a directory or a value
// that does not lie inside the device gives a BError, a tag's bytes are never
// allocated beyond what the device holds, and a chain of directories that
// points back on itself ends at the first repeated offset.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QVariant>

class QIODevice;

class Tiffer
{
public:
    // The TIFF 6.0 field types by their codes.
    enum eDataType : int {
        eNone = 0,
        eByte = 1,
        eAscii = 2,
        eShort = 3,
        eLong = 4,
        eRational = 5,
        eSByte = 6,
        eUndefined = 7,
        eSShort = 8,
        eSLong = 9,
        eSRational = 10,
        eFloat = 11,
        eDouble = 12,
        eIfd = 13,
        // BigTIFF's 8-byte integers and directory offsets.
        eLong8 = 16,
        eSLong8 = 17,
        eIfd8 = 18,
    };

    // Bytes of one element of a type code: 1 for code 0, 0 for a code
    // outside the table (such a field has no readable bytes).
    static unsigned int typeWidth(unsigned int type);

    // One decoded entry. A small single value is held in `value` (count and
    // offset 0); otherwise `count` elements lie at `offset`, counted from
    // base + valueBase of the directory.
    struct TagData {
        eDataType type = eNone;
        QVariant value;
        unsigned int count = 0;
        unsigned int offset = 0;

        // Re-reads the data as another type: the count becomes the number of
        // whole elements of the new type in the old data (a mini-directory
        // record's byte size becomes an element count).
        void setType(eDataType newType);
    };

    // One directory. The members are public: callers take device, base and
    // byte order from a directory to open the directories it points to.
    class IfdBase
    {
    public:
        // Places the device at base + ifdOffset, opening it read-only when it
        // is not open yet. The subclasses then read the entry count.
        IfdBase(QIODevice& device, unsigned int ifdOffset, unsigned int base, bool littleEndian,
                unsigned int valueBase, bool bigTiff = false);
        virtual ~IfdBase();

        // Rebuilds `tags` from the entries whose tag is in `tags` (every entry
        // when allTags is true). The first entry of a wanted tag wins, except
        // with allTags, where a later entry replaces an earlier one.
        virtual void parse(QSet<unsigned short> tags, bool allTags) = 0;
        // Reads the entry count at the device's position into numEntries.
        virtual void init() = 0;

        // Makes this object describe another directory; parse it afterwards.
        void rebase(unsigned int ifdOffset, unsigned int base, bool littleEndian, unsigned int valueBase);
        void dealloc();

        // The bytes of one decoded tag, converted to host order when
        // fixEndian is true. Returns what was read: count x width bytes, fewer
        // when the data run past the end of the device (a short read is not
        // an error here; callers compare with what they need), 0 for a value
        // held in `value`, -1 when the tag was not decoded (out unchanged) or
        // the device fails. `out` holds exactly the bytes read. Data that
        // begin beyond the end of the device throw. maxBytes, when not
        // negative, reads at most that many bytes (the first values of a
        // tag whose count may be corrupt).
        qint64 read(unsigned short tag, QByteArray& out, bool fixEndian, qint64 maxBytes = -1);

        // Turns data of this directory's byte order into host order in place;
        // a partial word at the end is left as it is.
        void fixEndianness(eDataType type, QByteArray& data) const;

        QIODevice* device;
        unsigned int ifdOffset;
        unsigned int base;
        unsigned int valueBase;
        bool littleEndian;
        unsigned int numEntries;
        QMap<unsigned short, TagData*> tags;
        // A BigTIFF directory: an 8-byte entry count, 20-byte entries with
        // 8-byte counts and value fields, and an 8-byte link. Offsets that
        // do not fit in 32 bits address nothing here (see dataPosition).
        bool bigTiff = false;

        // The layout of this directory's kind.
        unsigned int countBytes() const { return bigTiff ? 8 : 2; }
        unsigned int entryBytes() const { return bigTiff ? 20 : 12; }
        unsigned int linkBytes() const { return bigTiff ? 8 : 4; }
        // Where the link to the next directory lies, from the device's start.
        quint64 linkPosition() const
        {
            return quint64(directoryPosition()) + countBytes() + quint64(entryBytes()) * numEntries;
        }

    protected:
        void setUp(QIODevice& device, unsigned int ifdOffset, unsigned int base, bool littleEndian,
                   unsigned int valueBase);
        // The device position of the directory and of data at an offset;
        // positions wrap at 32 bits, as structures beyond 4 GiB are not
        // addressed.
        unsigned int directoryPosition() const { return base + ifdOffset; }
        unsigned int dataPosition(unsigned int offset) const { return base + valueBase + offset; }
        // Bytes left in the device from its current position.
        qint64 bytesLeft() const;
        // Takes `data` over, replacing an earlier entry of the tag; null
        // stores nothing.
        void storeTag(unsigned short tag, TagData* data);

        Q_DISABLE_COPY(IfdBase)
    };

    // A TIFF image file directory: a 2-byte entry count and 12-byte entries,
    // or in a BigTIFF an 8-byte count and 20-byte entries.
    class Ifd : public IfdBase
    {
    public:
        Ifd(QIODevice& device, unsigned int ifdOffset, unsigned int base, bool littleEndian,
            unsigned int valueBase, bool bigTiff = false);
        void parse(QSet<unsigned short> tags, bool allTags) override;
        void init() override;

    private:
        TagData* decode(unsigned short type, unsigned int count, const uchar* field,
                        unsigned int fieldPosition);
    };

    // A mini directory: a 4-byte record count, then records of a tag, a data
    // size and the data, back to back.
    class MiniIfd : public IfdBase
    {
    public:
        MiniIfd(QIODevice& device, unsigned int ifdOffset, unsigned int base, bool littleEndian,
                unsigned int valueBase);
        void parse(QSet<unsigned short> tags, bool allTags) override;
        void init() override;
    };

    // Reads the header at `base` and the chain of directories it starts.
    // A header of version 43 starts a BigTIFF, whose first directory must lie
    // within 32-bit offsets; every other version is read as a classic TIFF.
    // Throws BError; nothing is kept when building fails.
    Tiffer(QIODevice& device, unsigned int base);
    ~Tiffer();

    // Builds the chain again for a structure at another base of the same
    // device.
    void rebase(unsigned int base);

    // The directory at that place of the chain, with its entry count read
    // and not yet parsed; null outside 0 to count - 1.
    IfdBase* ifd(int index) const;

    QIODevice* device;
    unsigned int base;
    unsigned int firstIfdOffset;
    bool littleEndian;
    bool bigTiff = false;
    QList<Ifd*> ifds;

private:
    void build();
    void freeIfds();

    Q_DISABLE_COPY(Tiffer)
};
