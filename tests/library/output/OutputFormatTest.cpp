// Output formats: their defaults, member-wise copies and the owning list.
#include "library/output/OutputFormat.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(OutputFormat, DefaultsOfEachKind)
{
    FileOutputFormat file;
    GalleryOutputFormat gallery;
    CopyOutputFormat copy;
    ExifOutputFormat exif;
    EXPECT_TRUE(file.enabled);
    EXPECT_EQ(file.quality, 85);
    EXPECT_EQ(file.dpi, 150);
    EXPECT_EQ(file.scaleMode, 1);
    EXPECT_EQ(file.resizeMode, OutputFormat::eFullSize);
    EXPECT_FALSE(file.size.isValid());
    EXPECT_EQ(file.size, QSize(-1, -1));
    EXPECT_TRUE(file.embedProfile && file.embedExif && file.embedXMP && file.embedIPTC && file.embedCopyright);
    EXPECT_FLOAT_EQ(file.outputSharpRad, 0.8f);
    EXPECT_EQ(gallery.resizeMode, OutputFormat::eFitWidthHeight);
    EXPECT_EQ(gallery.outputProfileName.toQString(), QStringLiteral("sRGB"));
    EXPECT_EQ(gallery.outputProfilePath.toQString(), QStringLiteral("srgb.icm"));
    EXPECT_TRUE(file.outputProfilePath.toQString().isEmpty());
    EXPECT_FALSE(copy.removeOriginal || copy.importAfterCopy || copy.promptForLibrary);
    EXPECT_EQ(copy.importSettings.MoveCopy, 1);
    EXPECT_FALSE(exif.headers);
    EXPECT_EQ(exif.exifFormat, 0);

    // The kind answered by the class made, not by what it derives from.
    const OutputFormat* objects[] = {&file, &gallery, &copy, &exif};
    const int codes[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(objects[i]->getType(), codes[i]);
    EXPECT_EQ(OutputFormat().getType(), 0);
}

TEST(OutputFormat, CopiesKeepRunTimeFieldsAndShareNothing)
{
    GalleryOutputFormat gallery;
    gallery.showThumbnailName = true;
    gallery.currentImageFileName = BString(QStringLiteral("a.jpg"));
    gallery.lastOutputPath = BString(QStringLiteral("/out/a.jpg"));
    gallery.presets = QStringList{QStringLiteral("Warm")};
    GalleryOutputFormat galleryCopy(gallery);
    EXPECT_TRUE(galleryCopy.showThumbnailName);
    EXPECT_EQ(galleryCopy.currentImageFileName.toQString(), QStringLiteral("a.jpg"));
    EXPECT_EQ(galleryCopy.lastOutputPath.toQString(), QStringLiteral("/out/a.jpg"));
    galleryCopy.presets.append(QStringLiteral("Cold"));
    EXPECT_EQ(gallery.presets.size(), 1);

    CopyOutputFormat copy;
    copy.importSettings.LibraryLoc = QStringLiteral("/photos");
    CopyOutputFormat copied(copy);
    copied.importSettings.LibraryLoc = QStringLiteral("/elsewhere");
    EXPECT_EQ(copy.importSettings.LibraryLoc, QStringLiteral("/photos"));

    FileOutputFormat target;
    FileOutputFormat source;
    source.quality = 60;
    source.lastOutputPath = BString(QStringLiteral("/x.tif"));
    source.embedIPTC = false;
    target = source;
    EXPECT_EQ(target.quality, 60);
    EXPECT_EQ(target.lastOutputPath.toQString(), QStringLiteral("/x.tif"));
    EXPECT_FALSE(target.embedIPTC);
}

namespace {
std::vector<int> g_deleted;
class Counted : public FileOutputFormat
{
public:
    explicit Counted(int n) : m_n(n) {}
    ~Counted() override { g_deleted.push_back(m_n); }

private:
    int m_n;
};
} // namespace

TEST(OutputFormat, ListDeletesEachOutputOnceInOrder)
{
    g_deleted.clear();
    {
        OutputList list;
        list << new Counted(1) << new Counted(2) << new Counted(3);
    }
    EXPECT_EQ(g_deleted, (std::vector<int>{1, 2, 3}));
}
