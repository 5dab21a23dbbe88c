#include "cameras/readers/CameraReaderFactory.h"

#include "CameraTestSupport.h"
#include "cameras/readers/JpegReader.h"
#include "cameras/readers/TiffReader.h"
#include "core/files/CameraExtensionHook.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using cameratest::DebugLines;
using cameratest::writeTempFile;

namespace {

// What a fake reader type answers. Maker types look for their maker in the
// file, as the real ones look at the maker written in it.
struct FakeRecord
{
    CameraReaderFactory::Position position;
    const char* extension;
    const char* extension1;
    const char* maker;
    const char* filter;
    const char* qualName;
    QStringList extensions; // what handlesExtension accepts
    bool throwsOnThrowInName;
};

bool s_failEveryConstruction = false;

class FakeReaderBase : public CameraReader
{
public:
    using CameraReader::CameraReader;
    const CameraEntry* cameras() override { return nullptr; }
};

bool fileMentions(const BString& path, const char* maker)
{
    QFile file(path.toQString());
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(maker);
}

template <int N> class FakeReader : public FakeReaderBase
{
public:
    explicit FakeReader(const BString& path)
        : FakeReaderBase(path)
    {
        if (s_failEveryConstruction || (s_record.throwsOnThrowInName && path.toQString().contains("throw")))
            throw 1;
    }
    static bool handlesExtension(const BString& extension)
    {
        return s_record.extensions.contains(extension.toQString());
    }
    static bool handlesFile(const BString& path, const BString&, const BString&)
    {
        const QString maker = s_maker.toQString();
        if (maker.isEmpty() && s_qualName.toQString() == "GenericTiff")
            return path.upper().toQString().endsWith(".TIF") || path.upper().toQString().endsWith(".TIFF");
        if (s_qualName.toQString() == "NikonBase")
            return false;
        if (maker.isEmpty() || maker == "NIKON CORPORATION" || maker == "OLYMPUS")
            return true;
        return fileMentions(path, maker.toLatin1().constData());
    }

    static FakeRecord s_record;
    static BString s_extension;
    static BString s_extension1;
    static BString s_maker;
    static BString s_filefilter;
    static BString s_qualName;
};

template <int N> FakeRecord FakeReader<N>::s_record;
template <int N> BString FakeReader<N>::s_extension;
template <int N> BString FakeReader<N>::s_extension1;
template <int N> BString FakeReader<N>::s_maker;
template <int N> BString FakeReader<N>::s_filefilter;
template <int N> BString FakeReader<N>::s_qualName;

template <int N> void registerFake(const FakeRecord& record)
{
    FakeReader<N>::s_record = record;
    FakeReader<N>::s_extension = record.extension;
    FakeReader<N>::s_extension1 = record.extension1;
    FakeReader<N>::s_maker = record.maker;
    FakeReader<N>::s_filefilter = record.filter;
    FakeReader<N>::s_qualName = record.qualName;
    new CameraReaderFactoryInstance<FakeReader<N>>(record.position);
}

using P = CameraReaderFactory;

CameraReaderFactory* s_realList = nullptr;
CameraReaderFactory* s_fakeList = nullptr;

// Stand-ins for the reader types at their places, registered in a mixed-up
// order into a list of their own: the list order must come from the places
// alone. The generic TIFF and JPEG readers are the real ones. The program's
// own registry (registerCameraReaders) is kept aside and put back after each
// test, so the core's extension hook keeps asking whichever list is current.
void registerFakes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerCameraReaders();
        s_realList = CameraReaderFactory::s_list;
        CameraReaderFactory::s_list = nullptr;
        registerFake<1>({P::NefReaderPosition, ".NEF", "NONE", "NIKON CORPORATION", "Nikon NEF files ( *.nef *.NEF )",
                         "NefReader", {".NEF"}, false});
        registerFake<2>({P::DngReaderPosition, ".DNG", "NONE", "", "DNG RAW files ( *.dng *.DNG )", "DngReader",
                         {".DNG"}, false});
        registerFake<3>({P::CR2ReaderPosition, ".CR2", ".TIF", "Canon", "Canon CR2 files ( *.cr2 *.CR2 )",
                         "CR2Reader", {".CR2", ".TIF"}, true});
        registerFake<5>({P::PefReaderPosition, ".PEF", "NONE", "PENTAX", "Pentax PEF files ( *.pef *.PEF )",
                         "PefReader", {".PEF", ".DNG"}, false});
        registerFake<6>({P::NikonReaderPosition, "NONE", "NONE", "NIKON CORPORATION", "", "NikonBase", {}, false});
        registerFake<7>({P::OrfReaderPosition, ".ORF", ".ORI", "OLYMPUS", "Olympus ORF files ( *.orf *.ORF )",
                         "OrfReader", {".ORF"}, false});
        registerFake<8>({P::OlympusReaderPosition, ".ORF", "NONE", "OLYMPUS", "Olympus files ( *.orf *.ORF )",
                         "OlympusReader", {".ORF"}, true});
        new CameraReaderFactoryInstance<TiffReader>(P::TiffReaderPosition);
        new CameraReaderFactoryInstance<JpegReader>(P::JpegReaderPosition);
        s_fakeList = CameraReaderFactory::s_list;
        CameraReaderFactory::s_list = s_realList;
    });
}

class CameraReaderFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerFakes();
        CameraReaderFactory::s_list = s_fakeList;
        s_failEveryConstruction = false;
    }
    void TearDown() override
    {
        CameraReaderFactory::s_list = s_realList;
        s_failEveryConstruction = false;
    }

    // The stored name of the reader chosen for the file, or "none".
    static QString chosen(const QString& path)
    {
        std::unique_ptr<CameraReader> reader(CameraReaderFactory::createCameraReader(BString(path)));
        if (!reader)
            return "none";
        EXPECT_EQ(reader->path.toQString(), path);
        return reader->qualName.toQString();
    }
};

TEST_F(CameraReaderFactoryTest, WalkMeetsTheTypesFromTheHighestPlaceDown)
{
    QStringList names;
    for (CameraReaderFactory* entry = CameraReaderFactory::s_list; entry; entry = entry->next())
        names << entry->qualName().toQString();
    EXPECT_EQ(names, QStringList({"NefReader", "NikonBase", "CR2Reader", "OlympusReader", "OrfReader", "PefReader",
                                  "GenericJpeg", "GenericTiff", "DngReader"}));
}

TEST_F(CameraReaderFactoryTest, ChoosesByExtensionAndMaker)
{
    const QString canonTif = writeTempFile("canon.TIF", "....Canon EOS....");
    const QString otherTif = writeTempFile("scan.TIF", "....Epson....");
    const QString canonTiff = writeTempFile("canon.tiff", "....Canon....");
    const QString pentaxDng = writeTempFile("pentax.DNG", "....PENTAX K-3....");
    const QString leicaDng = writeTempFile("leica.dng", "....LEICA M9....");
    const QString canonThrows = writeTempFile("throw.TIF", "....Canon....");

    struct Case
    {
        QString path;
        QString reader;
    };
    const Case cases[] = {
        {"/photos/photo.nef", "NefReader"},
        {"/photos/photo.NEF", "NefReader"},
        {"/photos/archive.tar.NEF", "NefReader"},
        {canonTif, "CR2Reader"},      // the maker type before the generic TIFF reader
        {otherTif, "GenericTiff"},    // refused by the maker type's file test
        {canonTiff, "GenericTiff"},   // the maker type does not take ".TIFF"
        {pentaxDng, "PefReader"},     // a maker type that also takes ".DNG"
        {leicaDng, "DngReader"},      // not from Pentax: the generic DNG reader
        {canonThrows, "GenericTiff"}, // the maker type's constructor fails: second pass
        {"/photos/pic.Jpeg", "GenericJpeg"},
        {"/photos/shot.ORF", "OlympusReader"},
        {"/photos/throw.ORF", "OrfReader"}, // next candidate of the same pass
        {"/photos/photo.xyz", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chosen(c.path), c.reader) << c.path.toStdString();
}

TEST_F(CameraReaderFactoryTest, NameWithoutExtensionOrEmptyRegistryGivesNoReaderAndOneLogLine)
{
    {
        DebugLines log;
        EXPECT_EQ(chosen("/photos/README"), "none");
        EXPECT_EQ(log.count("CameraReaderFactory: name has no extension"), 1);
    }
    CameraReaderFactory* const registered = CameraReaderFactory::s_list;
    CameraReaderFactory::s_list = nullptr;
    DebugLines log;
    EXPECT_EQ(chosen("/photos/photo.nef"), "none");
    EXPECT_EQ(CameraReaderFactory::createCameraReaderFromQualName(BString("NefReader")), nullptr);
    EXPECT_FALSE(CameraReaderFactory::supportedExtension(BString("photo.nef")));
    CameraReaderFactory::s_list = registered;
    EXPECT_EQ(log.count("CameraReaderFactory: No registered document types."), 1);
    EXPECT_EQ(log.count("CameraReaderFactory: No registered reader types."), 1);
}

TEST_F(CameraReaderFactoryTest, RecreatesByStoredName)
{
    std::unique_ptr<CameraReader> tiff(CameraReaderFactory::createCameraReaderFromQualName(BString("GenericTiff")));
    ASSERT_TRUE(tiff);
    EXPECT_EQ(tiff->qualName.toQString(), "GenericTiff");
    EXPECT_EQ(tiff->path.toQString(), "GenericTiff"); // the caller sets the path afterwards

    // A base type is never chosen for a file but can be recreated by name.
    std::unique_ptr<CameraReader> base(CameraReaderFactory::createCameraReaderFromQualName(BString("NikonBase")));
    ASSERT_TRUE(base);
    EXPECT_EQ(base->qualName.toQString(), "NikonBase");

    for (const char* name : {"", "Unknown", "generictiff"})
        EXPECT_EQ(CameraReaderFactory::createCameraReaderFromQualName(BString(name)), nullptr) << name;

    s_failEveryConstruction = true;
    EXPECT_EQ(CameraReaderFactory::createCameraReaderFromQualName(BString("NefReader")), nullptr);
}

TEST_F(CameraReaderFactoryTest, SupportedExtensionComparesRecordsWithoutCase)
{
    struct Case
    {
        const char* path;
        bool supported;
    };
    const Case cases[] = {
        {"/a/photo.nef", true},   {"/a/photo.Jpeg", true}, {"/a/photo.TIFF", true}, {"/a/photo.ori", true},
        {"/a/photo.dng", true},   {"/a/photo.", false},    {"/a/README", false},    {"/a/photo.NONE", false},
        {"/a/photo.xyz", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraReaderFactory::supportedExtension(BString(c.path)), c.supported) << c.path;

    // The core's file-name helpers ask the registry once it is set up.
    EXPECT_TRUE(CameraExtensionHook::supportedExtension("/a/photo.NEF"));
    EXPECT_FALSE(CameraExtensionHook::supportedExtension("/a/photo.txt"));
}

TEST_F(CameraReaderFactoryTest, FileFiltersListMakerTypesThenGenericThenEveryExtensionOnce)
{
    QStringList filters("earlier entry");
    CameraReaderFactory::buildFileFilterList(filters);
    EXPECT_EQ(filters, QStringList({
                           "earlier entry",
                           "Nikon NEF files ( *.nef *.NEF )",
                           "Canon CR2 files ( *.cr2 *.CR2 )",
                           "Olympus files ( *.orf *.ORF )",
                           "Olympus ORF files ( *.orf *.ORF )",
                           "Pentax PEF files ( *.pef *.PEF )",
                           "Generic JPEG Files( *.jpg *.JPG *.jpeg *.JPEG)",
                           "Generic TIFF Files( *.tif *.TIF *.tiff *.TIFF)",
                           "DNG RAW files ( *.dng *.DNG )",
                           "All supported image types ( *.NEF *.nef *.CR2 *.cr2 *.TIF *.tif *.ORF *.orf *.ORI *.ori "
                           "*.PEF *.pef *.JPG *.jpg *.JPEG *.jpeg *.TIFF *.tiff *.DNG *.dng )",
                       }));
}

} // namespace
