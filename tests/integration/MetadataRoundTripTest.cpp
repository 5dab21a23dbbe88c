// Words other programs wrote into a photo, through the program and back:
// JPEG masters whose EXIF and IPTC texts exiftool wrote (UTF-8, Latin-1
// bytes, CJK, emoji), catalogued and taken into their version as an import
// takes them, written as JPEG and TIFF with their metadata, read back by
// exiftool, and written again from a re-import of the first output.
#include "CameraTestSupport.h"
#include "ChartFixture.h"
#include "FolderImportRun.h"

#include "catalog/engine/DbManager.h"
#include "catalog/tables/AssetDB.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

using namespace charttest;

namespace {

struct Words {
    const char* name;
    QString caption, copyright, artist, city;
    QStringList keywords;
    bool latin1; // exiftool writes the EXIF and IPTC bytes as Latin-1
};

// exiftool writes the texts, and the GPS fields given as its own
// arguments, into the file; false when it fails.
bool writeWords(const QString& path, const Words& w, const QStringList& gps = {})
{
    QStringList args = {QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    if (w.latin1)
        args << QStringLiteral("-charset") << QStringLiteral("exif=Latin") << QStringLiteral("-charset")
             << QStringLiteral("iptc=Latin");
    else
        args << QStringLiteral("-IPTC:CodedCharacterSet=UTF8");
    args << QStringLiteral("-EXIF:ImageDescription=") + w.caption << QStringLiteral("-EXIF:Copyright=") + w.copyright
         << QStringLiteral("-EXIF:Artist=") + w.artist << QStringLiteral("-IPTC:Caption-Abstract=") + w.caption
         << QStringLiteral("-IPTC:By-line=") + w.artist << QStringLiteral("-IPTC:City=") + w.city;
    for (const QString& keyword : w.keywords)
        args << QStringLiteral("-IPTC:Keywords=") + keyword;
    args << gps << path;
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), args);
    return exiftool.waitForFinished(60000) && exiftool.exitCode() == 0;
}

QString text(const QJsonObject& report, const char* key)
{
    return report.value(QLatin1String(key)).toVariant().toString();
}

QStringList list(const QJsonObject& report, const char* key)
{
    const QJsonValue value = report.value(QLatin1String(key));
    if (!value.isArray())
        return value.isUndefined() ? QStringList() : QStringList{value.toVariant().toString()};
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        out << item.toVariant().toString();
    return out;
}

class MetadataRoundTrip : public ChartFixture
{
protected:
    // A catalogued version of the file with the file's metadata taken into
    // its settings, as an import hands it over.
    Version imported(const QString& name, const QByteArray& bytes)
    {
        const Version v = catalogued(name, bytes);
        if (!v)
            return v;
        const Master m(v->imageMaster());
        ExifList* exif = m->exifAsset()->exifList;
        EXPECT_NE(exif, nullptr);
        if (!exif)
            return Version();
        Settings change(true);
        change.layerByID(0)->options->copyMetaData(exif);
        v->settingsAsset()->settings.update(&change, false);
        return v;
    }

    QString exported(const Version& v, const QString& name, bool jpeg, double scale = 1.0)
    {
        Job job;
        job.jpeg = jpeg;
        job.path = QDir(outputFolder()).filePath(name);
        job.profile = profile(QStringLiteral("srgb.icm"));
        job.scale = scale;
        EXPECT_EQ(render(v, job), 0) << name.toStdString();
        return job.path;
    }

    // The words exiftool reads in an output, in every place they are written.
    static void expectWords(const QString& path, const Words& w)
    {
        SCOPED_TRACE(path.toStdString());
        const QJsonObject r = exiftoolReport(path, false);
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(validationWarnings(exiftoolReport(path, true)), QStringList());
        EXPECT_EQ(text(r, "IFD0:ImageDescription"), w.caption);
        EXPECT_EQ(text(r, "IFD0:Copyright"), w.copyright);
        EXPECT_EQ(text(r, "IFD0:Artist"), w.artist);
        EXPECT_EQ(text(r, "IPTC:Caption-Abstract"), w.caption);
        EXPECT_EQ(text(r, "IPTC:By-line"), w.artist);
        EXPECT_EQ(text(r, "IPTC:City"), w.city);
        EXPECT_EQ(text(r, "IPTC:CodedCharacterSet"), QStringLiteral("\x1b%G"));
        QStringList sorted = w.keywords;
        sorted.sort();
        QStringList keywords = list(r, "IPTC:Keywords");
        keywords.sort();
        EXPECT_EQ(keywords, sorted);
        EXPECT_EQ(text(r, "XMP-dc:Description"), w.caption);
        EXPECT_EQ(text(r, "XMP-dc:Rights"), w.copyright);
        EXPECT_EQ(list(r, "XMP-dc:Creator"), QStringList{w.artist});
        EXPECT_EQ(text(r, "XMP-photoshop:City"), w.city);
        QStringList subjects = list(r, "XMP-dc:Subject");
        subjects.sort();
        EXPECT_EQ(subjects, sorted);
    }
};

} // namespace

// Each text survives import, a JPEG and a TIFF output and, from a re-import
// of the JPEG, a second output unchanged: no double encoding anywhere.
TEST_F(MetadataRoundTrip, TextsKeepTheirCharactersThroughImportExportAndReimport)
{
    const Words cases[] = {
        {"UTF-8", QStringLiteral("Chart n\u00ba 5 \u2014 caf\u00e9"), QStringLiteral("\u00a9 2026 Zo\u00eb M\u00fcller"),
         QStringLiteral("Zo\u00eb M\u00fcller"), QStringLiteral("Z\u00fcrich"),
         {QStringLiteral("harbour"), QStringLiteral("s\u00e3o jo\u00e3o")}, false},
        {"Latin-1 bytes", QStringLiteral("Chart n\u00ba 5, caf\u00e9"), QStringLiteral("\u00a9 Jos\u00e9 N\u00fa\u00f1ez"),
         QStringLiteral("Jos\u00e9 N\u00fa\u00f1ez"), QStringLiteral("S\u00e3o Paulo"),
         {QStringLiteral("caf\u00e9"), QStringLiteral("\u00e9t\u00e9")}, true},
        {"CJK", QStringLiteral("\u6e2f\u306e\u5915\u713c\u3051"), QStringLiteral("\u00a9 \u5c71\u7530\u592a\u90ce"),
         QStringLiteral("\u5c71\u7530\u592a\u90ce"), QStringLiteral("\u6a2a\u6d5c"),
         {QStringLiteral("\u6e2f"), QStringLiteral("\u5915\u713c\u3051")}, false},
        {"emoji", QStringLiteral("Sunset \U0001F305 over the pier"), QStringLiteral("\u00a9 Ana \U0001F4F7"),
         QStringLiteral("Ana \U0001F4F7"), QStringLiteral("Porto \U0001F30A"),
         {QStringLiteral("sunset \U0001F305"), QStringLiteral("pier")}, false},
    };
    for (const Words& w : cases) {
        SCOPED_TRACE(w.name);
        const QString name = QStringLiteral("words-%1").arg(&w - cases);
        const QString source = writeFile(name + QStringLiteral(".jpg"), cameratest::makeJpeg(320, 240));
        ASSERT_TRUE(writeWords(source, w));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(QFile::remove(source));
        const Version v = imported(name + QStringLiteral(".jpg"), bytes);
        ASSERT_TRUE(v);
        const QString jpeg = exported(v, name + QStringLiteral("-out.jpg"), true);
        expectWords(jpeg, w);
        expectWords(exported(v, name + QStringLiteral("-out.tif"), false), w);

        QFile first(jpeg);
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        const Version again = imported(name + QStringLiteral("-again.jpg"), first.readAll());
        ASSERT_TRUE(again);
        expectWords(exported(again, name + QStringLiteral("-again-out.jpg"), true), w);
    }
}

// The XMP of an output describes the written image: GPS properties only
// where the master has a position, and of those only what a source said (no
// status or altitude reference of the stored defaults), the output's own
// pixel size, and the photographer's name beside the copyright.
TEST_F(MetadataRoundTrip, OutputXmpDescribesTheWrittenImage)
{
    const Words w = {"plain", QStringLiteral("Pier"), QStringLiteral("\u00a9 Ana"), QStringLiteral("Ana Lima"),
                     QStringLiteral("Porto"), {QStringLiteral("pier")}, false};
    struct Case {
        const char* name;
        bool gps;
        double scale;
        int width;
        // The version's GPS processing method (a sidecar's, as the standard
        // XMP reader takes it; the EXIF reader leaves the field out).
        const char* method;
        const char* jpegMethod; // the one a JPEG names (it may name none)
        const char* tiffMethod; // the one a TIFF names (it must name one)
        // The source's GPS status and altitude as exiftool writes them ("":
        // none), and what the output's GPS directory then says of them.
        const char* status;
        const char* altitude;
        const char* altitudeRef;
    };
    const Case cases[] = {{"no position", false, 1.0, 1600, "", "", "", "", "", ""},
                          {"a position", true, 1.0, 1600, "", "", "GPS", "", "", ""},
                          {"no position, resized", false, 0.75, 1200, "", "", "", "", "", ""},
                          {"a position, resized", true, 0.75, 1200, "", "", "GPS", "", "", ""},
                          {"a position found by WLAN", true, 1.0, 1600, "wlan", "WLAN", "WLAN", "", "", ""},
                          {"a method the standard does not know", true, 1.0, 1600, "fused", "", "GPS", "", "", ""},
                          {"a void fix below the sea", true, 1.0, 1600, "", "", "GPS", "V", "12.5", "1"},
                          {"an active fix above the sea", true, 1.0, 1600, "", "", "GPS", "A", "310", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("placed-%1").arg(&c - cases);
        const QString source = writeFile(name + QStringLiteral(".jpg"), cameratest::makeJpeg(1600, 1200));
        QStringList gps;
        if (c.gps)
            gps << QStringLiteral("-GPSLatitude=49.49") << QStringLiteral("-GPSLatitudeRef=N")
                << QStringLiteral("-GPSLongitude=0.107") << QStringLiteral("-GPSLongitudeRef=E");
        if (*c.status)
            gps << QStringLiteral("-GPSStatus#=") + QLatin1String(c.status);
        if (*c.altitude)
            gps << QStringLiteral("-GPSAltitude=") + QLatin1String(c.altitude)
                << QStringLiteral("-GPSAltitudeRef#=") + QLatin1String(c.altitudeRef);
        ASSERT_TRUE(writeWords(source, w, gps));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(QFile::remove(source));
        const Version v = imported(name + QStringLiteral(".jpg"), bytes);
        ASSERT_TRUE(v);
        if (*c.method)
            v->settingsAsset()->settings.layerByID(0)->options->setString(QStringLiteral("GPSProcessingMethod"), 0,
                                                                           QString::fromLatin1(c.method));
        for (const bool jpeg : {true, false}) {
            const QString path = exported(v, name + (jpeg ? QStringLiteral(".out.jpg") : QStringLiteral(".out.tif")), jpeg, c.scale);
            SCOPED_TRACE(path.toStdString());
            const QJsonObject r = exiftoolReport(path, false);
            ASSERT_FALSE(r.isEmpty());
            EXPECT_EQ(validationWarnings(exiftoolReport(path, true)), QStringList());
            // The GPS directory names a method the standard knows, a TIFF's
            // always; the XMP packet keeps the version's text.
            EXPECT_EQ(text(r, "GPS:GPSProcessingMethod"), QString::fromLatin1(jpeg ? c.jpegMethod : c.tiffMethod));
            EXPECT_EQ(text(r, "XMP-exif:GPSProcessingMethod"), QString::fromLatin1(c.method));
            QStringList gpsKeys;
            for (auto it = r.constBegin(); it != r.constEnd(); ++it)
                if (it.key().startsWith(QLatin1String("XMP-exif:GPS")))
                    gpsKeys << it.key();
            if (c.gps) {
                EXPECT_NEAR(r.value(QStringLiteral("XMP-exif:GPSLatitude")).toDouble(), 49.49, 1e-4);
                EXPECT_NEAR(r.value(QStringLiteral("XMP-exif:GPSLongitude")).toDouble(), 0.107, 1e-4);
                EXPECT_NEAR(r.value(QStringLiteral("GPS:GPSLatitude")).toDouble(), 49.49, 1e-4);
                // Read as numbers: a status letter, a reference 0 or 1, an
                // altitude in metres.
                const QJsonObject& n = r;
                EXPECT_EQ(text(n, "GPS:GPSStatus"), QString::fromLatin1(c.status));
                EXPECT_EQ(text(n, "XMP-exif:GPSStatus"), QString::fromLatin1(c.status));
                EXPECT_EQ(text(n, "GPS:GPSAltitudeRef"), QString::fromLatin1(c.altitudeRef));
                EXPECT_EQ(text(n, "XMP-exif:GPSAltitudeRef"), QString::fromLatin1(c.altitudeRef));
                EXPECT_EQ(text(n, "GPS:GPSAltitude"), QString::fromLatin1(c.altitude));
            } else {
                EXPECT_TRUE(gpsKeys.isEmpty()) << gpsKeys.join(QLatin1Char(' ')).toStdString();
            }
            EXPECT_EQ(r.value(QStringLiteral("XMP-tiff:ImageWidth")).toInt(), c.width);
            EXPECT_EQ(r.value(QStringLiteral("XMP-tiff:ImageHeight")).toInt(), c.width * 3 / 4);
            // The EXIF pixel dimensions belong to compressed data only.
            if (jpeg) {
                EXPECT_EQ(r.value(QStringLiteral("ExifIFD:ExifImageWidth")).toInt(), c.width);
            } else {
                EXPECT_FALSE(r.contains(QStringLiteral("ExifIFD:ExifImageWidth")));
            }
            EXPECT_EQ(text(r, "IFD0:Artist"), w.artist);
            EXPECT_EQ(list(r, "XMP-dc:Creator"), QStringList{w.artist});
            EXPECT_EQ(text(r, "IFD0:Copyright"), w.copyright);
            EXPECT_EQ(text(r, "XMP-dc:Rights"), w.copyright);
        }
    }
}

// The words and the fix through the program's own folder import, which
// hands the file's metadata to the first version itself: a card of
// exiftool-written JPEGs imported by the import job, each version written as
// a JPEG and a TIFF and read back by exiftool. The version keeps the
// source's GPS status, and an output claims none the source did not record.
TEST_F(MetadataRoundTrip, AFolderImportCarriesTheWordsAndTheFixIntoOutputs)
{
    openRootDatabase();
    ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
    DbManager::instance()->mount(m_catalog);
    const Words w = {"UTF-8", QStringLiteral("Chart n\u00ba 5 \u2014 caf\u00e9"), QStringLiteral("\u00a9 Zo\u00eb"),
                     QStringLiteral("Zo\u00eb M\u00fcller"), QStringLiteral("Z\u00fcrich"),
                     {QStringLiteral("harbour"), QStringLiteral("s\u00e3o jo\u00e3o")}, false};
    const QStringList position = {QStringLiteral("-GPSLatitude=49.49"), QStringLiteral("-GPSLatitudeRef=N"),
                                  QStringLiteral("-GPSLongitude=0.107"), QStringLiteral("-GPSLongitudeRef=E")};
    const struct
    {
        const char* name;
        QStringList gps;
        bool placed;
        const char* status; // in the version and the outputs ("": none)
        const char* altitudeRef;
    } cases[] = {
        {"no-position.jpg", {}, false, "", ""},
        {"placed.jpg", position, true, "", ""},
        {"void-fix.jpg",
         position + QStringList{QStringLiteral("-GPSStatus#=V"), QStringLiteral("-GPSAltitude=12.5"),
                                QStringLiteral("-GPSAltitudeRef#=1")},
         true, "V", "1"},
    };
    const QString card = m_dir.filePath(QStringLiteral("DCIM"));
    ASSERT_TRUE(QDir().mkpath(card));
    for (const auto& c : cases) {
        const QString path = QDir(card).filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cameratest::makeJpeg(640, 480));
        file.close();
        ASSERT_TRUE(writeWords(path, w, c.gps)) << c.name;
    }
    ASSERT_EQ(importtest::importFolder(m_catalog, card), 0);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = scalar(QStringLiteral("select v.id from Version v join MasterFile f on f.id = v.masterID "
                                                "where f.filename = '%1' and v.remove = 0")
                                     .arg(QLatin1String(c.name)));
        ASSERT_GT(id, 0);
        const Version v = ready(find(DbID(m_catalog, quint64(id))));
        ASSERT_TRUE(v);
        if (*c.status) {
            SettingsDataLocker locker(v->settingsAsset().get());
            const OptionList* options = v->settingsAsset()->settings.layerByID(0)->options;
            bool ok = false;
            EXPECT_EQ(options->getString(QStringLiteral("GPSStatus"), 0, ok).toQString(), QLatin1String(c.status));
        }
        for (const bool jpeg : {true, false}) {
            const QString out = exported(v, QString::fromLatin1(c.name) + (jpeg ? QStringLiteral(".out.jpg")
                                                                               : QStringLiteral(".out.tif")),
                                         jpeg);
            expectWords(out, w);
            const QJsonObject r = exiftoolReport(out, false);
            EXPECT_EQ(r.contains(QStringLiteral("GPS:GPSLatitude")), c.placed);
            EXPECT_EQ(r.contains(QStringLiteral("XMP-exif:GPSLatitude")), c.placed);
            for (const char* key : {"GPS:GPSStatus", "XMP-exif:GPSStatus"})
                EXPECT_EQ(text(r, key), QLatin1String(c.status)) << key;
            for (const char* key : {"GPS:GPSAltitudeRef", "XMP-exif:GPSAltitudeRef"})
                EXPECT_EQ(text(r, key), QLatin1String(c.altitudeRef)) << key;
        }
    }
    DbManager::instance()->unmount(m_catalog);
}
