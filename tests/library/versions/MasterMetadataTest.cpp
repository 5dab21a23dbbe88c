// The metadata load of a master: sidecars and embedded packets made by
// exiftool, the camera JPEG's EXIF, and the failures that keep the stored
// EXIF row.

#include "OwnSidecarSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ExifTable.h"
#include "catalog/joined/MasterTable.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"

#include <QFile>

#include <mutex>

using namespace sidecartest;

namespace {

constexpr const char* kCameraSample = "geodegrees_as_string.jpg";

class MasterMetadataTest : public SidecarFixture
{
protected:
    // The loaded metadata of a master: its options as text by name.
    QString loaded(const Master& m, const QString& option, int* code = nullptr)
    {
        Settings target(false);
        const int result = m->loadMetaData(&target);
        if (code)
            *code = result;
        SettingsLayer* base = target.layerByID(Settings::kBaseLayerId);
        if (!base || !base->options || !base->options->contains(option, 0))
            return QString();
        bool ok = false;
        const int number = base->options->getInt(option, 0, ok);
        const QString text = base->options->getString(option).toQString();
        return text.isEmpty() && ok ? QString::number(number) : text;
    }
    void runTool(const QStringList& arguments)
    {
        const ToolRun run = runExiftool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
};

TEST_F(MasterMetadataTest, SidecarEmbeddedPacketAndExifFillOneList)
{
    const QString image = copySample(QLatin1String(kCameraSample), QStringLiteral("IMG_0001.jpg"));
    // The standard sidecar of another program, made from the camera JPEG's
    // tags, with a headline, a title in two languages and a city; the
    // embedded packet has a city and a credit of its own.
    runTool({QStringLiteral("-o"), imagePath(QStringLiteral("IMG_0001.xmp")), QStringLiteral("-tagsFromFile"), image,
             QStringLiteral("-XMP-photoshop:Headline=Harbour at dawn"), QStringLiteral("-XMP-dc:Title=Harbour"),
             QStringLiteral("-XMP-dc:Title-de=Hafen"), QStringLiteral("-XMP-photoshop:City=Lyon")});
    runTool({QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-photoshop:City=Paris"),
             QStringLiteral("-XMP-photoshop:Credit=Agency"), image});
    const Master m = master(QStringLiteral("IMG_0001.jpg"));
    ASSERT_TRUE(m);
    int code = -1;
    EXPECT_EQ(loaded(m, QStringLiteral("Headline"), &code), QStringLiteral("Harbour at dawn"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(loaded(m, QStringLiteral("title")), QStringLiteral("x-default|Harbour"));
    // The sidecar wins over the embedded packet; the packet fills the rest.
    EXPECT_EQ(loaded(m, QStringLiteral("City")), QStringLiteral("Lyon"));
    EXPECT_EQ(loaded(m, QStringLiteral("Credit")), QStringLiteral("Agency"));
    // The capture date comes from the EXIF; the marks are always there.
    EXPECT_TRUE(loaded(m, QStringLiteral("Date")).startsWith(QStringLiteral("2014"))) << loaded(m, "Date").toStdString();
    EXPECT_EQ(loaded(m, QStringLiteral("rating")), QStringLiteral("0"));
    EXPECT_EQ(loaded(m, QStringLiteral("label")), QStringLiteral("0"));

    // A broken sidecar is skipped; the other sources still count.
    writeFile(QStringLiteral("IMG_0001.xmp"), QByteArray("<x:xmpmeta><rdf:RDF"));
    EXPECT_EQ(loaded(m, QStringLiteral("City"), &code), QStringLiteral("Paris"));
    EXPECT_EQ(code, 0);
}

TEST_F(MasterMetadataTest, TheUpperCaseSidecarIsRead)
{
    const QString image = copySample(QLatin1String(kCameraSample), QStringLiteral("IMG_0002.jpg"));
    runTool({QStringLiteral("-o"), imagePath(QStringLiteral("IMG_0002.XMP")), QStringLiteral("-XMP-photoshop:City=Oslo"),
             image});
    const Master m = master(QStringLiteral("IMG_0002.jpg"));
    EXPECT_EQ(loaded(m, QStringLiteral("City")), QStringLiteral("Oslo"));
}

TEST_F(MasterMetadataTest, FailuresKeepTheStoredExifRow)
{
    struct Case
    {
        const char* label;
        const char* name;
        bool offline;
        int load;
        int sync;
    };
    // An offline camera JPEG still has its reader (made from the stored
    // name) but no EXIF to read; so has a file that is no image.
    for (const Case& c :
         {Case{"offline", "offline.jpg", true, 417, 1024}, Case{"garbage", "garbage.jpg", false, 417, 1024}}) {
        if (c.offline)
            copySample(QLatin1String(kCameraSample), QLatin1String(c.name));
        else
            writeFile(QLatin1String(c.name), QByteArray("not an image at all"));
        const Master m = master(QLatin1String(c.name));
        ASSERT_TRUE(m) << c.label;
        if (c.offline) {
            // The master knew its file; now the disk is gone.
            ASSERT_EQ(wait(m->cameraReaderAsset()), 0) << c.label;
            ASSERT_TRUE(QFile::remove(imagePath(QLatin1String(c.name))));
        }
        const DbID row = CatalogTables::instance().exifTable().addExif(XQString(QStringLiteral("<stored/>")), m_catalog);
        {
            // As the catalog knows it: the master may read its row again.
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            m->masterItem.exifID = row;
            ASSERT_TRUE(CatalogTables::instance().masterTable().updateItem(m->masterItem));
        }
        Settings target(false);
        EXPECT_EQ(m->loadMetaData(&target), c.load) << c.label;
        EXPECT_EQ(m->syncMetaData(false), c.sync) << c.label;
        XQString text;
        EXPECT_TRUE(CatalogTables::instance().exifTable().getExif(row, text)) << c.label;
        EXPECT_EQ(text, QStringLiteral("<stored/>")) << c.label;
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        EXPECT_EQ(m->masterItem.exifID, row) << c.label;
    }
}

TEST_F(MasterMetadataTest, AReloadWithoutTheCommandLayerFails)
{
    const Master m = master(jpeg(QStringLiteral("plain.jpg")));
    addNamedVersion(m, QStringLiteral("one"), 0.0);
    ImageMasterAsset::installMetadataReload({});
    EXPECT_EQ(m->syncMetaData(false), 400);
}

// A reload whose standard sidecar lies past the XMP ceilings skips that
// sidecar and keeps what the version holds; a sidecar within them replaces
// the keywords as a reload does.
TEST_F(MasterMetadataTest, AReloadKeepsTheVersionsValuesWhenItsSidecarIsRefused)
{
    const Master m = master(jpeg(QStringLiteral("kept.jpg")));
    const Version v = addNamedVersion(m, QStringLiteral("kept"), 0.0);
    {
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        SettingsDataLocker locker(settings.get());
        OptionList* base = settings->settings.layerByID(Settings::kBaseLayerId)->options;
        base->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("beach,sun"));
        base->setInt(QStringLiteral("rating"), 0, 3);
    }
    QString keywords;
    int rating = -1;
    ImageMasterAsset::installMetadataReload([&](QList<DbID>&, Settings* change, QString, QString) {
        OptionList* options = change->layerByID(Settings::kBaseLayerId)->options;
        keywords = options->getString(QStringLiteral("keywordlist")).toQString();
        bool ok = false;
        rating = options->getInt(QStringLiteral("rating"), 0, ok);
        return true;
    });
    const auto sidecarOf = [](int keywordCount) {
        QByteArray items;
        for (int i = 0; i < keywordCount; ++i)
            items += "<rdf:li>tag" + QByteArray::number(i) + "</rdf:li>";
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
               "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>"
            + items + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    writeFile(QStringLiteral("kept.xmp"), sidecarOf(20000));
    ASSERT_EQ(m->syncMetaData(false), 0);
    EXPECT_EQ(keywords, QStringLiteral("beach,sun"));
    EXPECT_EQ(rating, 3);

    writeFile(QStringLiteral("kept.xmp"), sidecarOf(1));
    ASSERT_EQ(m->syncMetaData(false), 0);
    EXPECT_EQ(keywords, QStringLiteral("tag0"));
    EXPECT_EQ(rating, 3);
    ImageMasterAsset::installMetadataReload({});
}

} // namespace
