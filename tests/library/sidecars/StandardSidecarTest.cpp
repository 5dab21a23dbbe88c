// The sidecar writer task: the standard sidecar other programs read,
// checked with exiftool, and the own-sidecar mode.

#include "OwnSidecarSupport.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "core/base/ContainerChildItem.h"
#include "library/versions/ExifAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/versions/SettingsAsset.h"
#include "library/sidecars/XmpWriterAsset.h"
#include "options/OptionList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <QRegularExpression>

using namespace sidecartest;

namespace {

constexpr const char* kStandardSample = "geodegrees_as_string.jpg";

class StandardSidecarTest : public SidecarFixture
{
protected:
    // A master over a camera JPEG with one version read from an own
    // sidecar (so it has its top version), its metadata set.
    Master taggedMaster(const QString& name)
    {
        copySample(QLatin1String(kStandardSample), name);
        writeMeta(imagePath(name + QStringLiteral(".xmp")),
                  buildSidecar({SidecarItem{QStringLiteral("a"), exposureSettings(0.0)}}));
        const Master m = master(name);
        EXPECT_EQ(wait(m->exifAsset()), 0);
        QFileInfo image(m->filePathName().toQString());
        EXPECT_TRUE(m->read(image, folderContainer(), QString()).isComplete());
        const Version v = findVersion(m->versions.value(0));
        EXPECT_TRUE(v);
        if (!v)
            return m;
        EXPECT_EQ(wait(v), 0);
        const AssetPtr<SettingsAsset> settings = v->settingsAsset();
        EXPECT_EQ(wait(settings), 0);
        SettingsDataLocker locker(settings.get());
        OptionList* base = settings->settings.layerByID(0)->options;
        base->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("sun,Places|Europe|France"));
        base->setInt(QStringLiteral("rating"), 0, 4);
        base->setString(QStringLiteral("City"), 0, QStringLiteral("Lyon"));
        base->setString(QStringLiteral("title"), 0, QStringLiteral("Harbour"));
        return m;
    }
    int runWriter(const Master& m, bool own)
    {
        AssetPtr<XmpWriterAsset> writer(new XmpWriterAsset(m->id(), own));
        return wait(writer);
    }
};

TEST_F(StandardSidecarTest, PathsFollowTheBaseName)
{
    const struct
    {
        const char* image;
        const char* sidecar;
    } cases[] = {{"/p/IMG_0001.CR2", "/p/IMG_0001.xmp"},
                 {"/p/pano.final.tif", "/p/pano.final.xmp"},
                 {"/p/noextension", "/p/noextension.xmp"},
                 {"/a.b/c", "/a.b/c.xmp"}};
    for (const auto& c : cases)
        EXPECT_EQ(XmpWriterAsset::standardSidecarPath(QLatin1String(c.image)), QLatin1String(c.sidecar)) << c.image;
}

TEST_F(StandardSidecarTest, WritesExifAndMetadataAndKeepsOtherPrograms)
{
    const Master m = taggedMaster(QStringLiteral("IMG_0001.jpg"));
    const QString sidecar = imagePath(QStringLiteral("IMG_0001.xmp"));
    // Another program's sidecar, with a title in two languages and a label
    // of its own.
    const ToolRun made = runExiftool({QStringLiteral("-o"), sidecar, QStringLiteral("-XMP-dc:Title=Old"),
                                      QStringLiteral("-XMP-dc:Title-de=Hafen"),
                                      QStringLiteral("-XMP-xmp:Label=Blue"), QStringLiteral("-XMP-photoshop:City=Rome"),
                                      imagePath(QStringLiteral("IMG_0001.jpg"))});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QByteArray own = [&] {
        QFile f(imagePath(QStringLiteral("IMG_0001.jpg.xmp")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    EXPECT_EQ(runWriter(m, false), 0);

    QFile written(sidecar);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_EQ(text.size() % 2, 0);
    // The own sidecar is another file and stays as it was.
    QFile ownFile(imagePath(QStringLiteral("IMG_0001.jpg.xmp")));
    ASSERT_TRUE(ownFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(ownFile.readAll(), own);

    const ToolRun check = runExiftool({QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"),
                                       QStringLiteral("-G1"), QStringLiteral("-s"),
                                       QStringLiteral("-XMP-dc:Subject"), QStringLiteral("-XMP-lr:HierarchicalSubject"),
                                       QStringLiteral("-XMP-xmp:Rating"), QStringLiteral("-XMP-xmp:Label"),
                                       QStringLiteral("-XMP-photoshop:City"), QStringLiteral("-XMP-dc:Title"),
                                       QStringLiteral("-XMP-dc:Title-de"), QStringLiteral("-XMP-exif:DateTimeOriginal"),
                                       sidecar});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("Warning"))) << check.output.toStdString();
    const QString out = check.output;
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Subject\\s*: .*sun")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("HierarchicalSubject\\s*: .*Places\\|Europe\\|France"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Rating\\s*: 4")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("City\\s*: Lyon")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Title\\s*: Harbour")))) << out.toStdString();
    // The toolkit gives the new default title to the other languages too.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Title-de\\s*: Harbour")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("DateTimeOriginal\\s*: 2014")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Blue"))) << out.toStdString();
}

TEST_F(StandardSidecarTest, AMissingTopVersionWritesNothing)
{
    const Master m = taggedMaster(QStringLiteral("gone.jpg"));
    ContainerChildItem top;
    {
        std::lock_guard<std::recursive_mutex> locker(m->dataLock);
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            top.hid = m->masterItem.masterVersionHID;
        }
    }
    ASSERT_TRUE(CatalogTables::instance().containerTable().getItemByHid(top));
    exec(QStringLiteral("delete from Container where hid = %1").arg(top.hid.handle()));
    // The writer completes without error, but has written nothing.
    AssetPtr<XmpWriterAsset> writer(new XmpWriterAsset(m->id(), false));
    wait(writer);
    EXPECT_FALSE(writer->valid());
    EXPECT_EQ(writer->waitList()->wakeError(), 0);
    EXPECT_FALSE(QFileInfo::exists(imagePath(QStringLiteral("gone.xmp"))));
}

TEST_F(StandardSidecarTest, OwnModeReportsAFolderItCannotWriteAndCompletes)
{
    const Master m = master(jpeg(QStringLiteral("IMG_0003.jpg")));
    addNamedVersion(m, QStringLiteral("one"), 0.5);
    QStringList shown;
    OwnSidecar::installMessage([&shown](const QString& text, double seconds) {
        shown.append(text + QStringLiteral(" @") + QString::number(seconds));
    });
    EXPECT_EQ(runWriter(m, true), 0);
    EXPECT_TRUE(QFileInfo::exists(imagePath(QStringLiteral("IMG_0003.jpg.xmp"))));
    EXPECT_TRUE(shown.isEmpty());

    // The folder is replaced by a file: nothing can be created in it.
    const QString moved = m_images + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(m_images, moved));
    writeFileAt(m_images, QByteArray("a file where the folder was"));
    EXPECT_EQ(runWriter(m, true), 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Unable to write XMP IMG_0003.jpg.xmp: "))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral(" @5"))) << shown.first().toStdString();
    EXPECT_FALSE(m->justWrite());
    EXPECT_EQ(shown.size(), 2);
    QFile::remove(m_images);
    ASSERT_TRUE(QDir().rename(moved, m_images));
}

} // namespace
