// Crop presets: their one-line text form, the preset file read within
// bounds whatever it holds, written whole or not at all, and the line type
// the crop tools measure with.
#include "library/base/CropSettings.h"
#include "common/TestSupport.h"
#include "library/base/Line.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/mount.h>

namespace {

void writePresetBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readPresetBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList presetTexts(const QList<CropSettings>& presets)
{
    QStringList out;
    for (const CropSettings& p : presets)
        out << p.toString();
    return out;
}

} // namespace

TEST(CropSettings, TextFormParsesFiveFieldsOnly)
{
    const struct
    {
        const char* text;
        bool accepted;
        const char* name;
        double width, height;
        float pixelsPerUnit;
        bool aspect;
    } cases[] = {
        {"Custom;0;0;1;Size", true, "Custom", 0, 0, 1, false},
        {"2x3;2;3;300;Aspect", true, "2x3", 2, 3, 300, true},
        // The empty name is dropped, leaving four fields.
        {";2;3;300;Aspect", false, "", 0, 0, 300, true},
        {"a;2;3;300;Aspect;x", false, "", 0, 0, 300, true},
        {"a;;2;;3;;300;;Aspect", true, "a", 2, 3, 300, true},
        // The kind word is compared case-sensitively.
        {"lower;2;3;300;aspect", true, "lower", 2, 3, 300, false},
        {"nan;wide;3;300;Aspect", true, "nan", 0, 3, 300, true},
        // Single precision.
        {"third;0.1;3;300;Aspect", true, "third", double(0.1f), 3, 300, true},
    };
    for (const auto& c : cases) {
        CropSettings preset;
        EXPECT_EQ(preset.fromString(QString::fromLatin1(c.text)), c.accepted) << c.text;
        EXPECT_EQ(preset.name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(preset.width, c.width) << c.text;
        EXPECT_EQ(preset.height, c.height) << c.text;
        EXPECT_EQ(preset.pixelsPerUnit, c.pixelsPerUnit) << c.text;
        EXPECT_EQ(preset.aspect, c.aspect) << c.text;
        EXPECT_EQ(preset.pixels, c.aspect ? 0 : 1) << c.text;
    }

    CropSettings twoThirds;
    twoThirds.name = QStringLiteral("x");
    twoThirds.width = 2.0 / 3.0;
    twoThirds.height = 1e7;
    twoThirds.aspect = false;
    EXPECT_EQ(twoThirds.toString(), QStringLiteral("x;0.666667;1e+07;300;Size"));

    for (const char* name : {"", "  ", "a;b", "two\nlines", "cr\r"})
        EXPECT_FALSE(CropSettings::nameAllowed(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(CropSettings::nameAllowed(QStringLiteral("16:9 wide")));
}

TEST(CropSettings, PresetFileReadsItsGoodLinesAndNormalisesNumbers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(CropPresetFile::path(dir.path(), 2), dir.path() + QStringLiteral("/locale/fr/cropsize.txt"));
    const QString path = CropPresetFile::path(dir.path(), 0);

    EXPECT_TRUE(CropPresetFile::read(path).isEmpty()) << "a missing file is no error";
    writePresetBytes(path, "\n   \n\t\n");
    EXPECT_TRUE(CropPresetFile::read(path).isEmpty());

    writePresetBytes(path, "4x6;4;6;300.0;Aspect\r\n;bad;line;Aspect\nbroken\n\n1920x1080;1920;1080;1;Size");
    const QList<CropSettings> presets = CropPresetFile::read(path);
    EXPECT_EQ(presetTexts(presets), (QStringList{QStringLiteral("4x6;4;6;300;Aspect"), QStringLiteral("1920x1080;1920;1080;1;Size")}));

    // Written back, the numbers come in their general form.
    ASSERT_TRUE(CropPresetFile::write(path, presets));
    EXPECT_EQ(readPresetBytes(path), QByteArray("4x6;4;6;300;Aspect\n1920x1080;1920;1080;1;Size\n"));
}

TEST(CropSettings, HugeAndHostileFilesAreReadWithinBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = CropPresetFile::path(dir.path(), 0);
    const QByteArray good("ok;3;2;300;Aspect\n");

    // One line of 8 MiB without a line end, then a good line: the long
    // line is skipped unread.
    writePresetBytes(path, QByteArray(8 << 20, 'x'));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n" + good);
    }
    const testsupport::CpuClock timer;
    EXPECT_TRUE(CropPresetFile::read(path).isEmpty()) << "the good line lies past the read limit";
    EXPECT_LT(timer.elapsedMs(), 2000);

    // A long line inside the limit is skipped, the next one still loads.
    writePresetBytes(path, QByteArray(CropPresetFile::kMaxLineLength * 3, ';') + "\n" + good);
    EXPECT_EQ(CropPresetFile::read(path).size(), 1);

    // Many presets: at most the limit, the first ones in order.
    QByteArray many;
    for (int i = 0; i < CropPresetFile::kMaxPresets + 500; ++i)
        many += QStringLiteral("p%1;%1;1;1;Size\n").arg(i + 1).toLatin1();
    writePresetBytes(path, many);
    const QList<CropSettings> presets = CropPresetFile::read(path);
    ASSERT_EQ(presets.size(), CropPresetFile::kMaxPresets);
    EXPECT_EQ(presets.first().name, QStringLiteral("p1"));
    EXPECT_EQ(presets.last().width, double(CropPresetFile::kMaxPresets));

    // Bytes that are not text and NUL bytes parse or are skipped, never
    // more than five fields.
    writePresetBytes(path, QByteArray("\xff\xfe;\x00;2;3;Size\n\x01\x02\x03\n", 22) + good);
    for (const CropSettings& p : CropPresetFile::read(path))
        EXPECT_FALSE(p.name.isEmpty());
}

TEST(CropSettings, WritingMakesTheLanguageFolderAndFailsWithoutLosingTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CropSettings preset;
    preset.fromString(QStringLiteral("2x3;2;3;300;Aspect"));
    const QString path = CropPresetFile::path(dir.path(), 5);
    ASSERT_TRUE(CropPresetFile::write(path, {preset}));
    EXPECT_EQ(readPresetBytes(path), QByteArray("2x3;2;3;300;Aspect\n"));

    // A folder that cannot be made (its parent is a file).
    writePresetBytes(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_FALSE(CropPresetFile::write(dir.filePath(QStringLiteral("file/locale/en/cropsize.txt")), {preset}));

    // A full disk: the write fails and the old presets stay.
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    struct Unmount
    {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{disk};
    const QString full = CropPresetFile::path(disk, 0);
    ASSERT_TRUE(CropPresetFile::write(full, {preset}));
    QList<CropSettings> large;
    for (int i = 0; i < 8000; ++i) {
        CropSettings p = preset;
        p.name = QStringLiteral("preset number %1").arg(i);
        large.append(p);
    }
    EXPECT_FALSE(CropPresetFile::write(full, large));
    EXPECT_EQ(readPresetBytes(full), QByteArray("2x3;2;3;300;Aspect\n"));
}

TEST(CropSettings, LinesThroughPointsAndTheirIntersection)
{
    const Line sloped(QPointF(0, 1), 2.0);
    EXPECT_EQ(sloped.a, 2.0);
    EXPECT_EQ(sloped.b, -1.0);
    EXPECT_EQ(sloped.c, -1.0);
    const Line diagonal(QPointF(0, 0), QPointF(1, 1));
    EXPECT_EQ(diagonal.a, 1.0);
    EXPECT_EQ(diagonal.b, -1.0);
    EXPECT_EQ(diagonal.c, 0.0);
    EXPECT_EQ(sloped.intersection(diagonal), QPointF(-1, -1));
    EXPECT_EQ(Line(1, 0, 3).intersection(Line(0, 1, 4)), QPointF(3, 4));
    // Vertical and parallel lines are left to the caller.
    EXPECT_TRUE(std::isinf(Line(QPointF(2, 0), QPointF(2, 5)).a));
    const QPointF nowhere = diagonal.intersection(Line(QPointF(0, 1), 1.0));
    EXPECT_FALSE(std::isfinite(nowhere.x()));

    QString text;
    QDebug(&text) << sloped;
    EXPECT_EQ(text, QStringLiteral("Line( 2 x  +   -1 y  =   -1 ) "));
}

TEST(CropSettings, ShippedPresetFilesParseWholeInEveryLanguage)
{
    const QString shipped = qEnvironmentVariable("ZANDREL_SOURCE_DIR") + QStringLiteral("/resources/defaults");
    for (int language = 0; language < 6; ++language) {
        const QString path = CropPresetFile::path(shipped, language);
        const QByteArray bytes = readPresetBytes(path);
        ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
        const QList<CropSettings> presets = CropPresetFile::read(path);
        EXPECT_EQ(presets.size(), bytes.count('\n')) << path.toStdString();
        for (const CropSettings& p : presets)
            EXPECT_TRUE(p.width > 0 && p.height > 0 && CropSettings::nameAllowed(p.name)) << p.toString().toStdString();
    }
}
