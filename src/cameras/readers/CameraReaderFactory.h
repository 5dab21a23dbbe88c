// The registry of camera reader types: it chooses the reader that opens a
// file (by extension, maker and a per-type file test), recreates a reader by
// the name stored with an image master, tells whether a file name has a
// supported extension, and builds the Open dialog's file filters. It never
// opens a file itself; a type's file test may.
//
// Every reader type registers one factory, made by registerCameraReaders()
// at start-up, before any lookup. The list is then read-only and serves any
// thread without locks. Each type has a fixed place in the list (Position),
// so the order of the lookups does not depend on the order of registration:
// walks meet the types from the highest position down, NefReader first and
// GenericDngReader (the DNG files DngReader passes on) last. Within one pass the walk order decides between candidates;
// the passes put the maker types (non-empty maker) before the generic ones,
// so a ".TIF" file is offered to CR2Reader before TiffReader and a ".DNG"
// file to PefReader before DngReader.
#pragma once

#include "core/base/BString.h"

#include <QStringList>

class CameraReader;

class CameraReaderFactory
{
public:
    // The places of the reader types, lowest first.
    enum Position {
        GenericDngReaderPosition,
        DngReaderPosition,
        FujiReaderPosition,
        KodakReaderPosition,
        MinoltaReaderPosition,
        PanasonicReaderPosition,
        RW2ReaderPosition,
        SamsungReaderPosition,
        TiffReaderPosition,
        JpegReaderPosition,
        ARWReaderPosition,
        PefReaderPosition,
        PentaxReaderPosition,
        SonyReaderPosition,
        OrfReaderPosition,
        OlympusReaderPosition,
        CanonReaderPosition,
        CR2ReaderPosition,
        CRWReaderPosition,
        NikonReaderPosition,
        NefReaderPosition,
    };

    // Links the entry into the list at its place, in front of entries of the
    // same place. Entries are never unlinked.
    explicit CameraReaderFactory(Position position);
    virtual ~CameraReaderFactory();
    CameraReaderFactory(const CameraReaderFactory&) = delete;
    CameraReaderFactory& operator=(const CameraReaderFactory&) = delete;

    // A new reader of this type for `path` (owned by the caller), or null
    // when its constructor failed.
    virtual CameraReader* factory(const BString& path) = 0;
    // Registration record: first and second extension with the dot ("NONE"
    // for none), maker as the EXIF Make tag spells it (empty for generic
    // types), translated Open-dialog filter (empty: not offered), stored name
    // (unique among all types).
    virtual const BString& extension() = 0;
    virtual const BString& extension1() = 0;
    virtual const BString& maker() = 0;
    virtual const BString& fileFilter() = 0;
    virtual const BString& qualName() = 0;
    // Whether the type takes an upper-cased extension with its dot, and the
    // file itself; `a` and `b` are passed empty. A type that only serves as
    // a base of others answers false to both.
    virtual bool handlesExtension(const BString& extension) = 0;
    virtual bool handlesFile(const BString& path, const BString& a, const BString& b) = 0;

    Position position() const { return m_position; }
    CameraReaderFactory* next() const { return m_next; }

    // The reader for a file: first the maker types, then the generic ones,
    // each walked in list order; the first type whose tests accept the file
    // and whose constructor succeeds. Null (logged) for a name without a dot
    // or an empty registry; null without a log line when no type takes it.
    static CameraReader* createCameraReader(const BString& path);
    // A reader of the type registered under exactly that name, created with
    // the name in place of the path (the caller sets the path afterwards).
    static CameraReader* createCameraReaderFromQualName(const BString& qualName);
    // Whether some type's record lists the extension of `path`, compared
    // without regard to case.
    static bool supportedExtension(const BString& path);
    // Appends the filters of the maker types, then of the generic types,
    // then one "All supported image types" entry listing every extension
    // once.
    static void buildFileFilterList(QStringList& list);

    // The head of the list: the entry with the highest position.
    static CameraReaderFactory* s_list;

private:
    CameraReaderFactory* m_next = nullptr;
    Position m_position;
};

// The factory of one reader class, built from the class's static record
// (s_extension, s_extension1, s_maker, s_filefilter, s_qualName) and its
// static tests handlesExtension(ext) and handlesFile(path, a, b).
template <class Reader> class CameraReaderFactoryInstance : public CameraReaderFactory
{
public:
    explicit CameraReaderFactoryInstance(Position position)
        : CameraReaderFactory(position)
    {
    }

    CameraReader* factory(const BString& path) override
    {
        try {
            Reader* reader = new Reader(path);
            reader->qualName = Reader::s_qualName;
            return reader;
        } catch (...) {
            return nullptr;
        }
    }
    const BString& extension() override { return Reader::s_extension; }
    const BString& extension1() override { return Reader::s_extension1; }
    const BString& maker() override { return Reader::s_maker; }
    const BString& fileFilter() override { return Reader::s_filefilter; }
    const BString& qualName() override { return Reader::s_qualName; }
    bool handlesExtension(const BString& extension) override { return Reader::handlesExtension(extension); }
    bool handlesFile(const BString& path, const BString& a, const BString& b) override
    {
        return Reader::handlesFile(path, a, b);
    }
};

// Registers every reader type at its place and lets the core's file-name
// helpers ask supportedExtension. Start-up calls it before any lookup; later
// calls do nothing.
void registerCameraReaders();
// Registers the maker RAW readers (MakerReaders.cpp); called by
// registerCameraReaders.
void registerMakerReaders();
