// Both reading routes against an independent reader: every field read from
// the goexif camera files (Nikon, Canon, Fujifilm, Olympus, Pentax, Kodak,
// Sony, Panasonic, Samsung and others, with real maker notes) is compared
// with what exiftool reports for the same TIFF structure, and every field
// exiftool's values call for must be there. A mismatch is ours until shown
// otherwise.
//
// The files hold little more than their EXIF segment, which exiftool refuses
// as a JPEG; so the segment's TIFF structure is saved as a ".exif" file and
// exiftool reads that, with -n (values, not descriptions), -G1 (the
// directory of each tag), -a (duplicates too) and -D (tag numbers). One
// exiftool run serves all files.
//
// Where the stored form differs from exiftool's value, the comparison
// converts (each is the design's form, not a fault):
// - rationals are also kept as exact text "n/d"; the text's quotient is
//   compared with exiftool's value;
// - "TIFFTAG_SHUTTER" and "TIFFTAG_APERTURE" hold APEX values, where
//   exiftool gives seconds and f-numbers for ShutterSpeedValue,
//   ApertureValue and MaxApertureValue: compared as -log2(s) and 2 log2(f);
//   without a recorded value they are derived from ExposureTime and FNumber;
// - a recorded maximum aperture of f/1 takes the shot's aperture;
// - the sub-second tags of the original and the digitized time go to each
//   other's field (the EXIF writer pairs them back);
// - DateTime also fills the original and digitized dates until those tags
//   come;
// - the CFA pattern is kept as the texts "columns rows v v ... " and
//   "v v ... ", with a blank after each number;
// - GPS coordinates are degrees, minutes, seconds where exiftool gives
//   decimal degrees; the GPS time is "hh:mm:ss" with thousandths, where
//   exiftool gives hundredths; the measure mode holds the character codes
//   of its ASCII value;
// - texts end at their first zero byte and keep their blanks, where
//   exiftool drops trailing blanks of some tags (Make, Model, Software...);
// - the file route keeps quotients in single precision, stores an exposure
//   time or f-number only when not 0 and an aperture, maximum aperture or
//   focal length only when neither 0 nor 1, reads each tag only from the
//   directory where it belongs, and also fills "TIFFTAG_CAPT" from
//   SceneCaptureType and the thumbnail fields from IFD1; the parser route
//   reads every tag from IFD0 and the EXIF directory and stores every value.
// Deliberate gaps, where the design reads less than exiftool shows:
// - a GPSVersionID of other than 4 bytes, and GPS coordinates, altitude
//   and time stamps not stored as RATIONAL, are not read;
// - a one-byte ASCII value without its terminating zero is not kept by the
//   directory parser (one-byte ASCII entries are taken for the zero alone).
#include "exif/ExifList.h"
#include "exif/Tiffer.h"

#include "ExifTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace tifftest;

namespace {

enum ExiftoolOracleDirectory { kIfd0 = 1, kExif = 2, kBoth = 3 };

enum class ExiftoolOracleRoute { File, Parser };

// exiftool's values of one file: directory group -> tag -> value.
struct Report {
    QMap<QString, QMap<int, QJsonValue>> groups;

    std::optional<QJsonValue> at(const char* group, int tag) const
    {
        const auto g = groups.constFind(QLatin1String(group));
        if (g == groups.cend() || !g->contains(tag))
            return std::nullopt;
        return g->value(tag);
    }
};

// Every sample's TIFF structure as "<name>.exif" in a temporary folder.
struct Samples {
    QTemporaryDir dir;
    QStringList names; // the sample file names
    QStringList paths; // the .exif files, in the same order

    Samples()
    {
        const QString folder = goexifFolder() + QStringLiteral("/samples");
        for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
            QFile in(folder + QLatin1Char('/') + name);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = in.readAll();
            const ExifBlock block = findExifBlock(bytes);
            if (block.start < 0)
                continue;
            const QString path = dir.filePath(name + QStringLiteral(".exif"));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                continue;
            out.write(bytes.mid(int(block.start), int(block.end - block.start)));
            names << name;
            paths << path;
        }
    }
};

// One exiftool run over all files; the reports by path.
QMap<QString, Report> runExiftool(const QStringList& paths, QString& error)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"),
                  QStringList{QStringLiteral("-n"), QStringLiteral("-j"), QStringLiteral("-G1"),
                              QStringLiteral("-a"), QStringLiteral("-D")}
                      + paths);
    if (!process.waitForFinished(120000)) {
        error = QStringLiteral("exiftool did not finish: ") + process.errorString();
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(process.readAllStandardOutput(), &parseError);
    if (!doc.isArray()) {
        error = QStringLiteral("exiftool output is no JSON array: ") + parseError.errorString();
        return {};
    }
    QMap<QString, Report> reports;
    for (const QJsonValue& item : doc.array()) {
        const QJsonObject object = item.toObject();
        Report report;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const int colon = it.key().indexOf(QLatin1Char(':'));
            const QJsonObject entry = it.value().toObject();
            if (colon < 0 || !entry.value(QLatin1String("id")).isDouble())
                continue;
            report.groups[it.key().left(colon)].insert(entry.value(QLatin1String("id")).toInt(),
                                                       entry.value(QLatin1String("val")));
        }
        reports.insert(object.value(QLatin1String("SourceFile")).toString(), report);
    }
    return reports;
}

QString rightTrimmed(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

double apexOfSeconds(double seconds)
{
    return -std::log2(seconds);
}

double apexOfFNumber(double fNumber)
{
    return 2.0 * std::log2(fNumber);
}

// The numbers of a value: a JSON number, or the blank-separated numbers of
// a text ("8 8 8", "2 2 0 0").
QVector<double> numbersOf(const QJsonValue& value)
{
    if (value.isDouble())
        return {value.toDouble()};
    QVector<double> numbers;
    for (const QString& part : value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        numbers << part.toDouble();
    return numbers;
}

// "hh:mm:ss[.fff]" as seconds of the day.
double secondsOfDay(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1.0;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

bool closeTo(double ours, double theirs, double relative)
{
    return std::fabs(ours - theirs) <= relative * qMax(1.0, std::fabs(theirs));
}

// The quotient of an exact rational text; nothing when it is no "n/d".
std::optional<double> rationalTextValue(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool okN = false;
    bool okD = false;
    if (parts.size() != 2)
        return std::nullopt;
    const double n = parts[0].toLongLong(&okN);
    const double d = parts[1].toLongLong(&okD);
    if (!okN || !okD)
        return std::nullopt;
    return d == 0.0 ? 0.0 : n / d;
}

using Check = std::function<void(const ExifList&, const QString& field)>;

// The fields one file should give on one route, each with its check.
class Expectations
{
public:
    Expectations(const Report& report, ExiftoolOracleRoute route) : m_report(report), m_route(route)
    {
        m_tolerance = route == ExiftoolOracleRoute::File ? 2e-7 : 1e-9;
    }

    // exiftool's value of a tag from the directories the route reads it
    // from; the EXIF directory is read last and wins.
    std::optional<QJsonValue> tag(int tag, int directories) const
    {
        if (m_route == ExiftoolOracleRoute::Parser)
            directories = kBoth;
        if (directories & kExif) {
            if (auto v = m_report.at("ExifIFD", tag))
                return v;
        }
        if (directories & kIfd0)
            return m_report.at("IFD0", tag);
        return std::nullopt;
    }

    void text(const char* field, const QJsonValue& value)
    {
        m_checks[QLatin1String(field)] = [value](const ExifList& list, const QString& f) {
            const QString ours = list.getString(f).toQString();
            if (value.isDouble()) {
                EXPECT_EQ(ours.toDouble(), value.toDouble()) << ours.toStdString();
            } else if (ours != value.toString()) {
                // exiftool drops the blanks some cameras pad texts with.
                EXPECT_EQ(rightTrimmed(ours), value.toString());
            }
        };
    }

    void integer(const char* field, double value)
    {
        m_checks[QLatin1String(field)] = [value](const ExifList& list, const QString& f) {
            EXPECT_EQ(list.getInt(f), qint64(value));
        };
    }

    // A double field and, when textField is given, its exact text.
    void real(const char* field, const char* textField, double value)
    {
        const double tolerance = m_tolerance;
        m_checks[QLatin1String(field)] = [value, tolerance](const ExifList& list, const QString& f) {
            EXPECT_PRED3(closeTo, list.getDouble(f), value, tolerance);
        };
        if (textField)
            rationalText(textField, value);
    }

    void rationalText(const char* field, double value)
    {
        m_checks[QLatin1String(field)] = [value](const ExifList& list, const QString& f) {
            const QString text = list.getString(f).toQString();
            const auto ours = rationalTextValue(text);
            ASSERT_TRUE(ours.has_value()) << text.toStdString();
            EXPECT_PRED3(closeTo, *ours, value, 1e-9) << text.toStdString();
        };
    }

    void intArray(int id, const QVector<int>& values)
    {
        m_checks[fieldName(id)] = [values](const ExifList& list, const QString& f) {
            const int2Array array = list.getVariant(f).value<int2Array>();
            ASSERT_EQ(array.rows, values.size());
            for (int i = 0; i < values.size(); ++i)
                EXPECT_EQ(array.get(0, i), values[i]) << "entry " << i;
        };
    }

    // An empty text may also be absent: the directory parser keeps no
    // one-byte ASCII entry (just the zero).
    void mayBeAbsent(const char* field) { m_optional.insert(QLatin1String(field)); }

    void custom(const QString& field, const Check& check) { m_checks[field] = check; }
    bool has(const char* field) const { return m_checks.contains(QLatin1String(field)); }
    void drop(const char* field) { m_checks.remove(QLatin1String(field)); }

    void verify(const ExifList& list) const
    {
        const OptionTable* table = ExifList::s_table;
        for (int slot = 0; slot < table->count(); ++slot) {
            const QString name = table->node(slot)->name;
            SCOPED_TRACE(name.toStdString());
            const bool expected = m_checks.contains(name);
            if (!(expected && m_optional.contains(name) && !list.contains(name, 0))) {
                EXPECT_EQ(list.contains(name, 0), expected) << (expected ? "missing" : "not reported by exiftool");
            }
            if (expected && list.contains(name, 0))
                m_checks.value(name)(list, name);
        }
    }

    static QString fieldName(int id) { return ExifList::s_table->node(ExifList::s_table->lookUp(id, 0))->name; }

    ExiftoolOracleRoute route() const { return m_route; }
    const Report& report() const { return m_report; }

private:
    const Report& m_report;
    ExiftoolOracleRoute m_route;
    double m_tolerance;
    QMap<QString, Check> m_checks;
    QSet<QString> m_optional;
};

// A rational tag whose value the file route stores only when it is not 0
// (and, with notOne, not 1).
bool kept(const Expectations& e, double value, bool notOne)
{
    if (e.route() == ExiftoolOracleRoute::Parser)
        return true;
    const float f = float(value);
    return f != 0.0f && !(notOne && f == 1.0f);
}

Expectations expectationsFor(const Report& report, ExiftoolOracleRoute route)
{
    Expectations e(report, route);
    const bool file = route == ExiftoolOracleRoute::File;

    struct TextTag {
        int tag;
        int directories;
        const char* field;
    };
    const TextTag texts[] = {
        {270, kIfd0, "TIFFTAG_IMAGEDESCRIPTION"},
        {271, kBoth, "TIFFTAG_MAKE"},
        {272, kBoth, "TIFFTAG_MODEL"},
        {305, kIfd0, "TIFFTAG_SOFTWARE"},
        {33432, kIfd0, "TIFFTAG_COPYRIGHT"},
        {306, kIfd0, "TIFFTAG_DATETIME"},
        {306, kIfd0, "TIFFTAG_ORIGINALDATETIME"},
        {306, kIfd0, "TIFFTAG_DIGITZEDDATETIME"},
        {36867, kBoth, "TIFFTAG_ORIGINALDATETIME"},
        {36868, kBoth, "TIFFTAG_DIGITZEDDATETIME"},
        {37520, kBoth, "TIFFTAG_SUBSECTIME"},
        {37521, kBoth, "TIFFTAG_SUBSECTIMEDIGITIZED"},
        {37522, kBoth, "TIFFTAG_SUBSECTIMEORIGINAL"},
    };
    for (const TextTag& t : texts) {
        if (const auto v = e.tag(t.tag, t.directories)) {
            e.text(t.field, *v);
            if (v->toString().isEmpty())
                e.mayBeAbsent(t.field);
        }
    }

    struct IntegerTag {
        int tag;
        int directories;
        const char* field;
    };
    const IntegerTag integers[] = {
        {256, kIfd0, "TIFFTAG_IMAGEWIDTH"},      {257, kIfd0, "TIFFTAG_IMAGELENGTH"},
        {258, kIfd0, "TIFFTAG_BITSPERSAMPLE"},   {259, kIfd0, "TIFFTAG_COMPRESSION"},
        {274, kIfd0, "TIFFTAG_ORIENTATION"},     {296, kIfd0, "TIFFTAG_RESOLUTIONUNIT"},
        {34850, kBoth, "TIFFTAG_EXPOSUREPROGRAM"}, {34855, kBoth, "TIFFTAG_ISO"},
        {37383, kBoth, "TIFFTAG_METERINGMODE"},  {37385, kBoth, "TIFFTAG_FLASH"},
        {37384, kExif, "TIFFTAG_LIGHT"},         {41495, kExif, "TIFFTAG_SENSEMETHOD"},
        {41729, kExif, "TIFFTAG_SCENETYPE"},     {41986, kExif, "TIFFTAG_EXPMODE"},
        {41987, kExif, "TIFFTAG_WBMODE"},        {41989, kExif, "TIFFTAG_FL35"},
        {41990, kExif, "TIFFTAG_SCENECAPTURETYPE"}, {41992, kExif, "TIFFTAG_CONT"},
        {41993, kExif, "TIFFTAG_SAT"},           {41994, kExif, "TIFFTAG_SHARP"},
        {41996, kExif, "TIFFTAG_DIST"},          {37397, kIfd0, "TIFFTAG_EXPOSUREINDEX"},
    };
    for (const IntegerTag& t : integers) {
        if (const auto v = e.tag(t.tag, t.directories)) {
            const QVector<double> numbers = numbersOf(*v);
            if (!numbers.isEmpty())
                e.integer(t.field, numbers.first());
        }
    }
    if (file) {
        if (const auto v = e.tag(41990, kExif))
            e.integer("TIFFTAG_CAPT", v->toDouble());
    }

    struct RationalTag {
        int tag;
        int directories;
        const char* field;
        const char* textField;
        bool notOne;
    };
    const RationalTag plain[] = {
        {282, kIfd0, "TIFFTAG_XRESOLUTION", "TIFFTAG_XRESOLUTIONRAT", false},
        {283, kIfd0, "TIFFTAG_YRESOLUTION", "TIFFTAG_YRESOLUTIONRAT", false},
        {37379, kExif, "TIFFTAG_BRIGHTNESS", "TIFFTAG_BRIGHTNESSRAT", false},
        {37386, kBoth, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT", true},
    };
    for (const RationalTag& t : plain) {
        if (const auto v = e.tag(t.tag, t.directories)) {
            if (!t.notOne || kept(e, v->toDouble(), true))
                e.real(t.field, t.textField, v->toDouble());
        }
    }
    // ExposureBiasValue: the file route takes 0 from the EXIF directory only.
    if (const auto v = e.tag(37380, kExif))
        e.real("TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", v->toDouble());
    else if (const auto v0 = e.tag(37380, kIfd0); v0 && kept(e, v0->toDouble(), false))
        e.real("TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", v0->toDouble());

    // Exposure time and shutter speed.
    if (const auto v = e.tag(33434, kBoth); v && kept(e, v->toDouble(), false)) {
        e.real("TIFFTAG_EXPOSEURETIME", "TIFFTAG_EXPOSEURETIMERAT", v->toDouble());
        if (v->toDouble() > 0)
            e.real("TIFFTAG_SHUTTER", nullptr, apexOfSeconds(v->toDouble()));
    }
    if (const auto v = e.tag(37377, kExif)) {
        const double apex = apexOfSeconds(v->toDouble());
        if (kept(e, apex, false)) {
            e.real("TIFFTAG_SHUTTER", nullptr, apex);
            e.rationalText("TIFFTAG_SHUTTERRAT", apex);
        }
    }
    // F-number and aperture.
    if (const auto v = e.tag(33437, kBoth); v && kept(e, v->toDouble(), false)) {
        e.real("TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT", v->toDouble());
        if (v->toDouble() > 0)
            e.real("TIFFTAG_APERTURE", nullptr, apexOfFNumber(v->toDouble()));
    }
    if (const auto v = e.tag(37378, kBoth)) {
        const double apex = apexOfFNumber(v->toDouble());
        if (kept(e, apex, true))
            e.real("TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT", apex);
    }
    if (const auto v = e.tag(37381, kBoth)) {
        double apex = apexOfFNumber(v->toDouble());
        if (kept(e, apex, true)) {
            e.rationalText("TIFFTAG_MAXAPERTURERAT", apex);
            // f/1 means "not recorded": the shot's aperture stands in.
            const bool fixUp = !file || e.report().groups.contains(QStringLiteral("ExifIFD"));
            if (fixUp && float(apex) == 1.0f && e.has("TIFFTAG_APERTURE")) {
                if (const auto av = e.tag(37378, kBoth); av && kept(e, apexOfFNumber(av->toDouble()), true))
                    apex = apexOfFNumber(av->toDouble());
                else if (const auto fn = e.tag(33437, kBoth))
                    apex = apexOfFNumber(fn->toDouble());
            }
            e.real("TIFFTAG_MAXAPERTURE", nullptr, apex);
        }
    }

    // CFA pattern: "columns rows v v ...".
    if (const auto v = e.tag(41730, kExif)) {
        const QVector<double> numbers = numbersOf(*v);
        if (numbers.size() >= 2 && numbers.size() == 2 + int(numbers[0] * numbers[1])) {
            QString values;
            for (int i = 2; i < numbers.size(); ++i)
                values += QString::number(numbers[i]) + QLatin1Char(' ');
            e.integer("CFAPatternColumns", numbers[0]);
            e.integer("CFAPatternRows", numbers[1]);
            e.text("CFAPatternValues", values);
            e.text("CFAPattern", QStringLiteral("%1 %2 ").arg(numbers[0]).arg(numbers[1]) + values);
        }
    }

    // The thumbnail: file route only, both tags needed.
    if (file) {
        const auto offset = report.at("IFD1", 513);
        const auto length = report.at("IFD1", 514);
        if (offset && length) {
            e.integer("TIFFTAG_JPEGIFOFFSET", offset->toDouble());
            e.integer("TIFFTAG_JPEGIFBYTECOUNT", length->toDouble());
        }
    }

    // GPS.
    if (const auto v = report.at("GPS", 0)) {
        const QVector<double> numbers = numbersOf(*v);
        if (numbers.size() == 4)
            e.intArray(ExifList::kGPSVersionID, {int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3])});
    }
    const struct {
        int tag;
        int id;
    } gpsTexts[] = {
        {1, ExifList::kGPSLatitudeRef}, {3, ExifList::kGPSLongitudeRef}, {8, ExifList::kGPSSatellites},
        {9, ExifList::kGPSStatus},      {18, ExifList::kGPSMapDatum},    {29, ExifList::kGPSDateStamp},
    };
    for (const auto& t : gpsTexts) {
        if (const auto v = report.at("GPS", t.tag))
            e.text(Expectations::fieldName(t.id).toLatin1().constData(), *v);
    }
    const struct {
        int tag;
        int id;
        int textId;
    } coordinates[] = {
        {2, ExifList::kGPSLatitude, ExifList::kGPSLatitudeRAT},
        {4, ExifList::kGPSLongitude, ExifList::kGPSLongitudeRAT},
    };
    for (const auto& c : coordinates) {
        const auto v = report.at("GPS", c.tag);
        if (!v || !v->isDouble())
            continue;
        const double degrees = v->toDouble();
        e.custom(Expectations::fieldName(c.id), [degrees](const ExifList& list, const QString& f) {
            const float2Array a = list.getVariant(f).value<float2Array>();
            ASSERT_EQ(a.rows, 3);
            EXPECT_NEAR(a.get(0, 0) + a.get(0, 1) / 60 + a.get(0, 2) / 3600, degrees, 1e-6);
        });
        e.custom(Expectations::fieldName(c.textId), [degrees](const ExifList& list, const QString& f) {
            const QStringList parts = list.getString(f).toQString().split(QLatin1Char(','));
            ASSERT_EQ(parts.size(), 3);
            double sum = 0;
            for (int i = 0; i < 3; ++i)
                sum += rationalTextValue(parts[i]).value_or(-1e9) / std::pow(60.0, i);
            EXPECT_NEAR(sum, degrees, 1e-9);
        });
    }
    if (const auto v = report.at("GPS", 5))
        e.integer("GPSAltitudeRef", v->toDouble());
    if (const auto v = report.at("GPS", 6); v && v->isDouble()) {
        const double altitude = v->toDouble();
        e.custom(QStringLiteral("GPSAltitude"), [altitude](const ExifList& list, const QString& f) {
            const float2Array a = list.getVariant(f).value<float2Array>();
            ASSERT_EQ(a.rows, 1);
            EXPECT_NEAR(a.get(0, 0), altitude, 1e-4);
        });
        e.rationalText("GPSAltitudeRAT", altitude);
    }
    if (const auto v = report.at("GPS", 7); v && v->toString().count(QLatin1Char(':')) == 2) {
        const double seconds = secondsOfDay(v->toString());
        e.custom(QStringLiteral("GPSTimeStamp"), [seconds](const ExifList& list, const QString& f) {
            const QString text = list.getString(f).toQString();
            EXPECT_NEAR(secondsOfDay(text), seconds, 0.006) << text.toStdString();
        });
    }
    if (const auto v = report.at("GPS", 10)) {
        const QString mode = v->isDouble() ? QString::number(v->toDouble()) : v->toString();
        if (mode.size() == 1)
            e.intArray(ExifList::kGPSMeasureMode, {mode[0].unicode(), 0});
    }
    return e;
}

// Fields of single files that the design deliberately does not read.
struct KnownGap {
    const char* file;
    QStringList fields;
};
const KnownGap kKnownGaps[] = {
    // Coordinates and time stamp as ASCII text; the references as one
    // character without its terminating zero.
    {"geodegrees_as_string.jpg",
     {"GPSLatitudeRef", "GPSLongitudeRef", "GPSLatitude", "GPSLatitudeRAT", "GPSLongitude",
      "GPSLongitudeRAT", "GPSTimeStamp"}},
};

} // namespace

TEST(ExiftoolOracleTest, BothRoutesMatchExiftoolOnEveryCameraFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed (scripts/setup-deps installs libimage-exiftool-perl)";
    ExifList::buildFactoryDefaults();
    Samples samples;
    ASSERT_GE(samples.paths.size(), 57) << "the goexif samples are missing (scripts/setup-deps installs "
                                           "golang-github-rwcarlsen-goexif-dev)";
    QString error;
    const QMap<QString, Report> reports = runExiftool(samples.paths, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(reports.size(), samples.paths.size());

    for (int i = 0; i < samples.paths.size(); ++i) {
        const QString& path = samples.paths[i];
        ASSERT_TRUE(reports.contains(path)) << path.toStdString();
        for (ExiftoolOracleRoute route : {ExiftoolOracleRoute::File, ExiftoolOracleRoute::Parser}) {
            SCOPED_TRACE(testing::Message() << samples.names[i].toStdString()
                                            << (route == ExiftoolOracleRoute::File ? ", file route" : ", parser route"));
            ExifList list;
            if (route == ExiftoolOracleRoute::File) {
                ASSERT_EQ(list.loadExif(BString(path)), 0);
            } else {
                QFile file(path);
                Tiffer tiffer(file, 0);
                list.loadExif(tiffer);
            }
            Expectations expected = expectationsFor(reports.value(path), route);
            for (const KnownGap& gap : kKnownGaps) {
                if (samples.names[i] == QLatin1String(gap.file)) {
                    for (const QString& field : gap.fields)
                        expected.drop(field.toLatin1().constData());
                }
            }
            expected.verify(list);
        }
    }
}
