// Capture facts from TIFF structures, JPEG Exif blocks and the decoder, the
// exposure arithmetic and the wide-string utilities.
#include "RawTestFiles.h"

#include "app/images/IULibRawObj.h"
#include "engine/base/StringUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <thread>
#include <memory>

using namespace hdrtest;

TEST(StringUtils, ConversionsAndLimits)
{
    EXPECT_EQ(StringUtils::uni2utf(L"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(StringUtils::uni2utf(L"\u20ac"), "\xE2\x82\xAC");
    EXPECT_EQ(StringUtils::uni2utf(L"a"), "a");
    EXPECT_EQ(StringUtils::uni2utf(std::wstring(1, wchar_t(0x1F600))), "\xF0\x9F\x98\x80");
    EXPECT_EQ(StringUtils::uni2utf(std::wstring(1, wchar_t(0x7FFFFFFF))), "\xFD\xBF\xBF\xBF\xBF\xBF");
    EXPECT_EQ(StringUtils::ltow(2147483647L), L"2147483647");
    EXPECT_EQ(StringUtils::ltow(-123456789L), L"-123456789");
    EXPECT_NE(StringUtils::ltow(-1234567890L), L"-1234567890");  // 11 characters do not fit
    EXPECT_EQ(StringUtils::c2w(StringUtils::w2c(L"plain ascii")), L"plain ascii");
    EXPECT_EQ(StringUtils::w2c(L"abc"), "abc");
}

// The conversions use a locale of their own for the calling thread: the
// process-wide locale other threads format numbers with never changes.
TEST(StringUtils, ConversionsLeaveTheProcessLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::atomic<bool> changed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                StringUtils::c2w(StringUtils::w2c(L"photo_0001.raw"));
                if (before != std::setlocale(LC_ALL, nullptr))
                    changed = true;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(changed);
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

TEST(FileUtils, WidePathsReachTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("caf\u00e9.raw"));
    ASSERT_TRUE(writeFile(path, "x"));
    const std::wstring wide = path.toStdWString();
    FILE* file = FileUtils::wfopen(wide, L"rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(FileUtils::waccess(wide, 0), 0);
    EXPECT_EQ(FileUtils::wfopen(wide + L"x", L"rb"), nullptr);
    EXPECT_EQ(FileUtils::waccess(wide + L"x", 0), -1);
}

TEST(ExposureArithmetic, PublishedExamples)
{
    EXPECT_NEAR(IULibRawObj::AdjustISOValue(100), 100, 1e-9);
    EXPECT_NEAR(IULibRawObj::AdjustISOValue(200), 199.526, 1e-3);
    EXPECT_NEAR(IULibRawObj::AdjustISOValue(160), 158.489, 1e-3);
    EXPECT_NEAR(IULibRawObj::AdjustISOValue(3200), 3162.28, 1e-2);
    EXPECT_NEAR(IULibRawObj::CalculateEV(100, 0.01, 1), 6.6438, 1e-4);
    EXPECT_NEAR(IULibRawObj::GetTranslatedExposureTime(100, 0.01, 1), 0.0100004, 1e-7);
    EXPECT_NEAR(IULibRawObj::CalculateEV(200, 1 / 125.0, 8), 11.9691, 1e-4);
    EXPECT_NEAR(IULibRawObj::GetTranslatedExposureTime(200, 1 / 125.0, 8), 0.000249425, 1e-9);
}

namespace {
QString jpegFile(QTemporaryDir& dir, QString const& name, ShotFacts const* facts, QByteArray const& label = "Exif")
{
    QImage image(32, 24, QImage::Format_RGB888);
    image.fill(Qt::gray);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeFile(path, jpegWithExif(image, facts, label)));
    return path;
}
} // namespace

TEST(RawEXIFData, JpegExifAfterApp0InAnyLetterCase)
{
    QTemporaryDir dir;
    ShotFacts facts;
    facts.orientation = 6;
    facts.dateTime = "2021:03:04 05:06:07 and more";  // cut to 19 characters
    for (QByteArray label : {QByteArray("Exif"), QByteArray("eXiF")}) {
        const QString path = jpegFile(dir, QStringLiteral("shot.jpg"), &facts, label);
        std::unique_ptr<QFile> handle(openHandleTiff(path));
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->read(2), QByteArray("II"));
        MetaData m;
        ASSERT_EQ(IULibRawObj::GetRawEXIFData(path, nullptr, &m), 1);
        EXPECT_EQ(m.dateTime, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
        EXPECT_EQ(m.make, "Leica Camera AG");
        EXPECT_EQ(m.orientation, 6);
        EXPECT_DOUBLE_EQ(m.exposureTime, 1 / 125.0);
        EXPECT_DOUBLE_EQ(m.fNumber, 8);
        EXPECT_EQ(m.isoSpeed, 200);
        EXPECT_DOUBLE_EQ(m.exposureBias, -4 / 3.0);
        EXPECT_EQ(m.exposureBiasNumerator, -4);
        EXPECT_EQ(m.exposureBiasDenominator, 3);
        EXPECT_NEAR(m.translatedExposureTime, 0.000249425, 1e-9);
    }
}

TEST(RawEXIFData, MissingFactsKeepTheCallersValues)
{
    QTemporaryDir dir;
    // No Exif block and no decode object: -205, record as the caller set it.
    const QString plain = jpegFile(dir, QStringLiteral("plain.jpg"), nullptr);
    EXPECT_EQ(openHandleTiff(plain), nullptr);
    MetaData m;
    m.isoSpeed = 77;
    m.make = "caller";
    m.translatedExposureTime = 5;
    EXPECT_EQ(IULibRawObj::GetRawEXIFData(plain, nullptr, &m), -205);
    EXPECT_EQ(m.isoSpeed, 77);
    EXPECT_EQ(m.make, "caller");
    EXPECT_EQ(m.translatedExposureTime, 5);

    // Exposure time or f-number 0 in the file: the caller's values stay and
    // no figure is computed from a zero (no inf or NaN).
    ShotFacts zero;
    zero.exposureTime[0] = 0;
    zero.fNumber[0] = 0;
    const QString path = jpegFile(dir, QStringLiteral("zero.jpg"), &zero);
    MetaData z;
    ASSERT_EQ(IULibRawObj::GetRawEXIFData(path, nullptr, &z), 1);
    EXPECT_EQ(z.exposureTime, 0);
    EXPECT_EQ(z.fNumber, 0);
    EXPECT_EQ(z.translatedExposureTime, 0);
    EXPECT_TRUE(std::isfinite(z.translatedExposureTime));

    // ISO 0 leaves the figure untouched.
    ShotFacts noIso;
    noIso.iso = 0;
    MetaData n;
    n.translatedExposureTime = 3;
    ASSERT_EQ(IULibRawObj::GetRawEXIFData(jpegFile(dir, QStringLiteral("noiso.jpg"), &noIso), nullptr, &n), 1);
    EXPECT_EQ(n.translatedExposureTime, 3);
}

TEST(RawEXIFData, TiffStructuresAndNonAsciiNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("\u00e9t\u00e9.dng"));
    ASSERT_TRUE(writeFile(path, dngBytes(TestDng())));
    MetaData m;
    ASSERT_EQ(IULibRawObj::GetRawEXIFData(path, nullptr, &m), 1);
    EXPECT_EQ(m.isoSpeed, 200);
    EXPECT_EQ(m.make, "Leica Camera AG");
    EXPECT_DOUBLE_EQ(m.fNumber, 8);
}

TEST(RawEXIFData, DecoderFallbackForFilesWithoutTiffStructure)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.CR2"));
    ASSERT_TRUE(writeFile(text, "no image here"));
    IULibRawObj* raw = IULibRawObj::Create(text.toStdWString());
    MetaData m;
    m.isoSpeed = 9;
    EXPECT_EQ(IULibRawObj::GetRawEXIFData(text, raw, &m), 0);
    EXPECT_EQ(m.isoSpeed, 9);
    IULibRawObj::Release(&raw);
}

// The camera JPEGs of the goexif package against exiftool's reading.
TEST(RawEXIFData, CameraJpegsAgreeWithExiftool)
{
    const QString samples = QStringLiteral("/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/samples");
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (!QDir(samples).exists() || exiftool.isEmpty())
        GTEST_SKIP() << "goexif samples or exiftool not installed";
    const QStringList files = QDir(samples).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QStringList arguments = {QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-Orientation"),
                             QStringLiteral("-ISO"), QStringLiteral("-ExposureTime"), QStringLiteral("-FNumber"),
                             QStringLiteral("-Make")};
    for (QString const& name : files)
        arguments << QDir(samples).filePath(name);
    QProcess tool;
    tool.start(exiftool, arguments);
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QJsonArray all = QJsonDocument::fromJson(tool.readAllStandardOutput()).array();
    ASSERT_EQ(all.size(), files.size());
    int compared = 0;
    for (QJsonValue const& entry : all) {
        const QJsonObject facts = entry.toObject();
        const QString path = facts.value(QStringLiteral("SourceFile")).toString();
        const std::string name = path.toStdString();
        MetaData m;
        const int result = IULibRawObj::GetRawEXIFData(path, nullptr, &m);
        if (!facts.contains(QStringLiteral("Make")))
            continue;  // exiftool found no facts in this (truncated) sample either
        ASSERT_EQ(result, 1) << name;
        EXPECT_EQ(QString::fromStdString(m.make).trimmed(), facts.value(QStringLiteral("Make")).toString().trimmed())
            << name;
        if (facts.contains(QStringLiteral("Orientation"))) {
            EXPECT_EQ(m.orientation, facts.value(QStringLiteral("Orientation")).toInt()) << name;
        }
        if (facts.contains(QStringLiteral("ISO"))) {
            EXPECT_EQ(m.isoSpeed, facts.value(QStringLiteral("ISO")).toInt()) << name;
        }
        if (facts.contains(QStringLiteral("ExposureTime"))) {
            EXPECT_NEAR(m.exposureTime, facts.value(QStringLiteral("ExposureTime")).toDouble(), 1e-6) << name;
        }
        if (facts.contains(QStringLiteral("FNumber"))) {
            EXPECT_NEAR(m.fNumber, facts.value(QStringLiteral("FNumber")).toDouble(), 1e-3) << name;
        }
        ++compared;
    }
    EXPECT_GE(compared, 2);
}

// Truncated and corrupted inputs give codes, never a crash.
TEST(RawEXIFData, FuzzedJpegBlocksAndDngs)
{
    QTemporaryDir dir;
    QImage image(16, 16, QImage::Format_RGB888);
    image.fill(Qt::red);
    ShotFacts facts;
    const QByteArray jpeg = jpegWithExif(image, &facts);
    TestDng small;
    small.width = 32;
    small.height = 24;
    const QByteArray dng = dngBytes(small);
    QRandomGenerator random(20261217);
    const QString path = dir.filePath(QStringLiteral("fuzz.jpg"));
    const QString rawPath = dir.filePath(QStringLiteral("fuzz.dng"));
    for (int round = 0; round < 150; ++round) {
        QByteArray bytes = round % 2 ? jpeg : dng;
        if (round % 3 == 0) {
            bytes.truncate(int(random.bounded(quint32(bytes.size()))));
        } else {
            for (int flips = 0; flips < 1 + int(random.bounded(6)); ++flips)
                bytes[int(random.bounded(quint32(std::min(bytes.size(), 700))))] = char(random.bounded(256));
        }
        const QString target = round % 2 ? path : rawPath;
        ASSERT_TRUE(writeFile(target, bytes));
        MetaData m;
        const int result = IULibRawObj::GetRawEXIFData(target, nullptr, &m);
        EXPECT_TRUE(result == 1 || result == -205) << result;
        IULibRawObj* raw = IULibRawObj::Create(target.toStdWString());
        RawDecodeParam p;
        p.size = sizeof p;
        raw->InitDecodeParam(p);
        raw->SetDecodeParam(p);
        const int unpacked = raw->UnpackFile();
        EXPECT_TRUE(unpacked == 1 || unpacked == -205 || unpacked == -201 || unpacked == -100) << unpacked;
        if (unpacked == 1) {
            raw->SetDecodeParam_Exposure(p);
            raw->ConvertRawToRGB();
        }
        unsigned char* buffer = nullptr;
        int length = 0;
        raw->GetThumbnail(&buffer, &length, nullptr);
        IULibRawObj::Release(&raw);
    }
}
