#include "options/BModulator.h"

#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QLocale>
#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <vector>

namespace {

// Label indices 1 to 5; index 0 (no label) is the empty text.
const char* const kLabelNames[] = {"", "Red", "Yellow", "Green", "Blue", "Purple"};
constexpr int kLabelCount = 6;
// Pick flags 0 to 2.
const char* const kPickNames[] = {"Untagged", "Tagged as Pick", "Tagged as Reject"};
constexpr int kPickCount = 3;

// Texts that may carry a language alternative prefix.
bool hasLanguagePrefix(const QString& name)
{
    return name == QLatin1String("title") || name == QLatin1String("description")
        || name == QLatin1String("UsageTerms") || name == QLatin1String("rights");
}

bool isApertureField(const QString& name)
{
    return name == QLatin1String("TIFFTAG_FNUMBER") || name == QLatin1String("TIFFTAG_MAXAPERTURE");
}

bool isDateId(int id)
{
    return id == 4 || id == 5 || id == 6 || id == 126;
}

bool isSubsecId(int id)
{
    return id == 98 || id == 99 || id == 131;
}

bool isRationalId(int id)
{
    switch (id) {
    case 138:
    case 140:
    case 141:
    case 143:
    case 144:
    case 145:
    case 146:
    case 147:
        return true;
    default:
        return false;
    }
}

constexpr int kLabelId = 226;

// Built in UTC: a clock time that falls into a daylight-saving gap of the
// local zone is still a valid EXIF time.
QDateTime parseExifDate(const QString& date)
{
    const QString text = date.trimmed();
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime clock = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (text.size() != 19 || text.at(10) != QLatin1Char(' ') || !day.isValid() || !clock.isValid())
        return QDateTime();
    return QDateTime(day, clock, Qt::UTC);
}

// ---- display wording of EXIF, GPS and develop values ----

QString trDisplay(const char* text)
{
    return QCoreApplication::translate("BModulator", text);
}

struct NamedValue
{
    int value;
    const char* name;
};

// The field's enumeration, in the names the EXIF standard gives its values;
// null when the field has none.
const std::vector<NamedValue>* exifEnumeration(const QString& field)
{
    static const std::vector<NamedValue> metering = {
        {0, "Unknown"}, {1, "Average"}, {2, "Center-weighted average"}, {3, "Spot"}, {4, "Multi-spot"},
        {5, "Pattern"}, {6, "Partial"}, {255, "Other"}};
    static const std::vector<NamedValue> program = {
        {0, "Not defined"},       {1, "Manual"},         {2, "Normal program"},
        {3, "Aperture priority"}, {4, "Shutter priority"}, {5, "Creative program"},
        {6, "Action program"},    {7, "Portrait mode"},  {8, "Landscape mode"}};
    static const std::vector<NamedValue> exposureMode = {
        {0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
    static const std::vector<NamedValue> whiteBalance = {{0, "Auto white balance"}, {1, "Manual white balance"}};
    static const std::vector<NamedValue> light = {
        {0, "Unknown"},
        {1, "Daylight"},
        {2, "Fluorescent"},
        {3, "Tungsten (incandescent light)"},
        {4, "Flash"},
        {9, "Fine weather"},
        {10, "Cloudy weather"},
        {11, "Shade"},
        {12, "Daylight fluorescent (D 5700 - 7100K)"},
        {13, "Day white fluorescent (N 4600 - 5500K)"},
        {14, "Cool white fluorescent (W 3800 - 4500K)"},
        {15, "White fluorescent (WW 3250 - 3800K)"},
        {16, "Warm white fluorescent (L 2600 - 3250K)"},
        {17, "Standard light A"},
        {18, "Standard light B"},
        {19, "Standard light C"},
        {20, "D55"},
        {21, "D65"},
        {22, "D75"},
        {23, "D50"},
        {24, "ISO studio tungsten"},
        {255, "Other light source"}};
    static const std::vector<NamedValue> orientation = {
        {1, "Top-left"},  {2, "Top-right"}, {3, "Bottom-right"}, {4, "Bottom-left"},
        {5, "Left-top"},  {6, "Right-top"}, {7, "Right-bottom"}, {8, "Left-bottom"}};
    static const std::vector<NamedValue> unit = {{1, "No absolute unit"}, {2, "Inch"}, {3, "Centimeter"}};
    static const std::vector<NamedValue> scene = {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
    static const std::vector<NamedValue> contrast = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
    static const std::vector<NamedValue> saturation = {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}};
    static const std::vector<NamedValue> distance = {{0, "Unknown"}, {1, "Macro"}, {2, "Close view"}, {3, "Distant view"}};
    static const std::vector<NamedValue> altitude = {{0, "Above sea level"}, {1, "Below sea level"}};
    static const QHash<QString, const std::vector<NamedValue>*> fields = {
        {QStringLiteral("TIFFTAG_METERINGMODE"), &metering},
        {QStringLiteral("TIFFTAG_EXPOSUREPROGRAM"), &program},
        {QStringLiteral("TIFFTAG_EXPMODE"), &exposureMode},
        {QStringLiteral("TIFFTAG_WBMODE"), &whiteBalance},
        {QStringLiteral("TIFFTAG_LIGHT"), &light},
        {QStringLiteral("TIFFTAG_ORIENTATION"), &orientation},
        {QStringLiteral("TIFFTAG_RESOLUTIONUNIT"), &unit},
        {QStringLiteral("TIFFTAG_FOCALUNIT"), &unit},
        {QStringLiteral("TIFFTAG_CAPT"), &scene},
        {QStringLiteral("TIFFTAG_CONT"), &contrast},
        {QStringLiteral("TIFFTAG_SAT"), &saturation},
        {QStringLiteral("TIFFTAG_SHARP"), &contrast},
        {QStringLiteral("TIFFTAG_DIST"), &distance},
        {QStringLiteral("GPSAltitudeRef"), &altitude},
    };
    return fields.value(field, nullptr);
}

// The flash word of the EXIF standard: whether it fired, then the mode, the
// return light and red-eye reduction that the bits report.
QString flashWording(int bits)
{
    if (bits & 0x20)
        return trDisplay("No flash function");
    QStringList parts;
    parts << trDisplay((bits & 0x1) ? "Flash fired" : "Flash did not fire");
    const int mode = (bits >> 3) & 0x3;
    if (mode == 1 || mode == 2)
        parts << trDisplay("compulsory flash mode");
    else if (mode == 3)
        parts << trDisplay("auto mode");
    const int strobe = (bits >> 1) & 0x3;
    if (strobe == 2)
        parts << trDisplay("return light not detected");
    else if (strobe == 3)
        parts << trDisplay("return light detected");
    if (bits & 0x40)
        parts << trDisplay("red-eye reduction mode");
    return parts.join(QStringLiteral(", "));
}

// "p/q", or a plain number; ok false for anything else or a zero q.
double rationalValue(const QString& text, bool& ok)
{
    const QString trimmed = text.trimmed();
    const int slash = trimmed.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return trimmed.toDouble(&ok);
    bool okNumerator = false;
    bool okDenominator = false;
    const double numerator = trimmed.left(slash).trimmed().toDouble(&okNumerator);
    const double denominator = trimmed.mid(slash + 1).trimmed().toDouble(&okDenominator);
    ok = okNumerator && okDenominator && denominator != 0.0;
    return ok ? numerator / denominator : 0.0;
}

// One decimal at most, without a trailing ".0".
QString oneDecimal(double value)
{
    const double rounded = std::round(value * 10.0) / 10.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', std::fmod(std::fabs(rounded), 1.0) < 0.05 ? 0 : 1);
}

// An XMP coordinate "D,M,Sr" or "D,M.mr" (r one of N, S, E, W), or a signed
// decimal degree, as degrees, minutes and seconds with the reference; null
// when it is neither.
QString coordinateWording(const QString& text, bool latitude)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return QString();
    double degrees = 0.0;
    QChar reference;
    const QChar last = value.at(value.size() - 1).toUpper();
    if (last == QLatin1Char('N') || last == QLatin1Char('S') || last == QLatin1Char('E') || last == QLatin1Char('W')) {
        reference = last;
        const QStringList parts = value.left(value.size() - 1).split(QLatin1Char(','));
        if (parts.isEmpty() || parts.size() > 3)
            return QString();
        double scale = 1.0;
        for (const QString& part : parts) {
            bool ok = false;
            const double number = part.trimmed().toDouble(&ok);
            if (!ok || number < 0)
                return QString();
            degrees += number / scale;
            scale *= 60.0;
        }
    } else {
        bool ok = false;
        const double signedDegrees = value.toDouble(&ok);
        if (!ok)
            return QString();
        degrees = std::fabs(signedDegrees);
        reference = QLatin1Char(latitude ? (signedDegrees < 0 ? 'S' : 'N') : (signedDegrees < 0 ? 'W' : 'E'));
    }
    // Hundredths of a second, carried upwards so that 59.999" never shows.
    const qint64 hundredths = qint64(std::llround(degrees * 360000.0));
    const qint64 wholeDegrees = hundredths / 360000;
    const qint64 minutes = (hundredths / 6000) % 60;
    const double seconds = double(hundredths % 6000) / 100.0;
    return QStringLiteral("%1\u00B0 %2' %3\" %4")
        .arg(wholeDegrees)
        .arg(minutes)
        .arg(QString::number(seconds, 'f', 2))
        .arg(reference);
}

bool isDisplayDateField(const QString& name)
{
    return name == QLatin1String("Date") || name == QLatin1String("DigitizedDateTime")
        || name == QLatin1String("GPSTimeStamp");
}

const char* const kWhiteTypeNames[] = {"Incandescent", "Fluorescent", "Sunny", "Cloudy", "Shady",
                                       "Flash", "Click White", "Custom Kelvin"};
constexpr int kWhiteTypeCount = 8;

// The wording of the value for the fields that have one of their own;
// null for every other field or a value the wording does not cover.
QString fieldWording(const QVariant& value, const QString& name)
{
    if (const std::vector<NamedValue>* names = exifEnumeration(name)) {
        bool ok = false;
        const int number = value.toInt(&ok);
        if (!ok)
            return QString();
        for (const NamedValue& named : *names) {
            if (named.value == number)
                return trDisplay(named.name);
        }
        return QString();
    }
    if (name == QLatin1String("TIFFTAG_FLASH")) {
        bool ok = false;
        const int bits = value.toInt(&ok);
        return ok ? flashWording(bits) : QString();
    }
    if (name == QLatin1String("TIFFTAG_FOCALLENGTH") || name == QLatin1String("TIFFTAG_FL35")) {
        bool ok = false;
        const double millimetres = value.toDouble(&ok);
        return ok && millimetres > 0 ? trDisplay("%1 mm").arg(oneDecimal(millimetres)) : QString();
    }
    if (name == QLatin1String("TIFFTAG_EXPOSUREBIASRAT") || name == QLatin1String("TIFFTAG_EXPOSUREBIAS")) {
        bool ok = false;
        const double ev = rationalValue(value.toString(), ok);
        if (!ok)
            return QString();
        const QString number = oneDecimal(ev);
        return trDisplay("%1 EV").arg(number.startsWith(QLatin1Char('-')) || number == QLatin1String("0")
                                          ? number
                                          : QLatin1Char('+') + number);
    }
    if (name == QLatin1String("GPSAltitude")) {
        bool ok = false;
        const double metres = rationalValue(value.toString(), ok);
        return ok ? trDisplay("%1 m").arg(oneDecimal(metres)) : QString();
    }
    if (name == QLatin1String("GPSLatitude") || name == QLatin1String("GPSLongitude"))
        return coordinateWording(value.toString(), name == QLatin1String("GPSLatitude"));
    if (name == QLatin1String("whitetype")) {
        bool ok = false;
        const int type = value.toInt(&ok);
        return ok && type >= 0 && type < kWhiteTypeCount ? trDisplay(kWhiteTypeNames[type]) : QString();
    }
    if (isDisplayDateField(name)) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QString();
        const QDateTime time = BModulator::toQDateTime(BString(text));
        if (!time.isValid())
            return QString();
        const QString format = globals && !globals->dateFormat.isEmpty() ? globals->dateFormat.toQString()
                                                                          : QStringLiteral("yyyy-MM-dd h:mm:ss a");
        return QLocale::c().toString(time, format);
    }
    return QString();
}

// Whether displayString words the field's value beyond its trimmed text:
// a panel formats every field on each move, and most are plain texts.
bool isWordedField(const QString& name)
{
    static const QSet<QString> worded{
        QStringLiteral("label"),        QStringLiteral("tag"),
        QStringLiteral("TIFFTAG_FLASH"), QStringLiteral("TIFFTAG_FOCALLENGTH"),
        QStringLiteral("TIFFTAG_FL35"), QStringLiteral("TIFFTAG_EXPOSUREBIASRAT"),
        QStringLiteral("TIFFTAG_EXPOSUREBIAS"), QStringLiteral("GPSAltitude"),
        QStringLiteral("GPSLatitude"),  QStringLiteral("GPSLongitude"),
        QStringLiteral("whitetype"),    QStringLiteral("Date"),
        QStringLiteral("DigitizedDateTime"), QStringLiteral("GPSTimeStamp"),
        QStringLiteral("title"),        QStringLiteral("description"),
        QStringLiteral("UsageTerms"),   QStringLiteral("rights"),
        QStringLiteral("TIFFTAG_FNUMBER"), QStringLiteral("TIFFTAG_MAXAPERTURE"),
        QStringLiteral("TIFFTAG_EXPOSEURETIME"),
    };
    return worded.contains(name) || exifEnumeration(name);
}

} // namespace

BModulator::BModulator()
{
    initIPTCCodes();
}

void BModulator::initIPTCCodes()
{
    // ESC % G: ISO 2022 designation of UTF-8.
    m_iptcCodes.insert(QByteArray("\x1b\x25\x47", 3), QStringLiteral("UTF-8"));
}

BString BModulator::IPTCCodeToCodecName(const char* bytes, unsigned short length) const
{
    if (!bytes)
        return BString();
    return BString(m_iptcCodes.value(QByteArray(bytes, length)));
}

QString BModulator::labelName(int index)
{
    return index >= 0 && index < kLabelCount ? QString::fromLatin1(kLabelNames[index]) : QString();
}

int BModulator::labelIndex(const QString& name)
{
    for (int index = 0; index < kLabelCount; ++index) {
        if (name.compare(QLatin1String(kLabelNames[index]), Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

QVariant BModulator::fromXmpString(const BString& text, int id, OptionTable::optionType type)
{
    const QString value = text.toQString();
    if (isDateId(id))
        return QVariant(fromISODateToSQLDate(text).toQString());
    if (isSubsecId(id)) {
        const int dot = value.indexOf(QLatin1Char('.'));
        QString digits;
        for (int i = dot < 0 ? value.size() : dot + 1; i < value.size() && value.at(i).isDigit(); ++i)
            digits.append(value.at(i));
        const QString millis = subsecToMillisec(BString(digits)).toQString();
        if (millis.toInt() == 0)
            return QVariant();
        return QVariant(millis);
    }
    if (id == kLabelId) {
        const int index = labelIndex(value);
        return index < 0 ? QVariant() : QVariant(index);
    }
    switch (type) {
    case OptionTable::eInt:
        return QVariant(value.toInt());
    case OptionTable::eDouble:
        return QVariant(value.toDouble());
    case OptionTable::eBool:
        return QVariant(value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
    case OptionTable::eString:
        return QVariant(value.trimmed());
    default:
        qDebug() << "fromXmpString - invalid option type";
        return QVariant(false);
    }
}

BString BModulator::xmpString(const QVariant& value, int id)
{
    const QString text = value.toString();
    if (isRationalId(id)) {
        const int slash = text.indexOf(QLatin1Char('/'));
        const int numerator = (slash < 0 ? text : text.left(slash)).trimmed().toInt();
        const int denominator = slash < 0 ? 0 : text.mid(slash + 1).trimmed().toInt();
        if (denominator == 0)
            return BString("0/1");
        return BString(QStringLiteral("%1/%2").arg(numerator).arg(denominator));
    }
    if (id == kLabelId)
        return BString(labelName(value.toInt()));
    return BString(text.simplified());
}

QString BModulator::displayText(const QVariant& value, const QString& name)
{
    if (!isWordedField(name))
        return value.toString().trimmed();
    if (name == QLatin1String("label")) {
        const int index = value.toInt();
        if (index <= 0 || index >= kLabelCount)
            return QString();
        return QCoreApplication::translate("QObject", kLabelNames[index]);
    }
    if (name == QLatin1String("tag")) {
        const int index = value.toInt();
        if (index < 0 || index >= kPickCount)
            return value.toString().trimmed();
        return QCoreApplication::translate("QObject", kPickNames[index]);
    }
    const QString wording = fieldWording(value, name);
    if (!wording.isNull())
        return wording.trimmed();
    QString text = value.toString();
    if (hasLanguagePrefix(name)) {
        // Language alternatives are stored as "x-default|text"; only the text
        // is shown.
        static const QRegularExpression language(QStringLiteral("^[A-Za-z]{1,8}-[0-9A-Za-z]{1,8}$"));
        const int bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0 && language.match(text.left(bar)).hasMatch())
            text = text.mid(bar + 1);
    } else if (isApertureField(name)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && number > 0)
            text = QCoreApplication::translate("QObject", "f/%1").arg(number);
    } else if (name == QLatin1String("TIFFTAG_EXPOSEURETIME")) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (ok && seconds > 0 && seconds < 1)
            text = QCoreApplication::translate("QObject", "1/%1 sec").arg(qRound(1.0 / seconds));
        else if (ok && seconds > 0)
            text = QCoreApplication::translate("QObject", "%1 sec").arg(seconds);
    }
    return text.trimmed();
}

bool BModulator::wordsValue(const QString& name)
{
    return isWordedField(name);
}

BString BModulator::displayString(const QVariant& value, const QString& name)
{
    return BString(displayText(value, name));
}

namespace {

// The characters a file or folder name must not hold on any of the file
// systems the program writes to; `keepSlashes` leaves the folder separators.
QString replaceReserved(const QString& text, bool keepSlashes)
{
    QString result = text.simplified();
    for (QChar& c : result) {
        switch (c.unicode()) {
        case '*':
        case '?':
        case '<':
        case '>':
        case '|':
        case '"':
        case ':':
            c = QLatin1Char('_');
            break;
        case '/':
        case '\\':
            if (!keepSlashes)
                c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace

BString BModulator::quoteForFileName(const BString& text)
{
    return BString(replaceReserved(text.toQString(), false));
}

BString BModulator::quoteForDirectoryName(const BString& text)
{
    return BString(replaceReserved(text.toQString(), true));
}

BString BModulator::exifToISODate(const BString& date, const BString& subsec)
{
    QDateTime time = parseExifDate(date.toQString());
    if (!time.isValid())
        return BString();
    time = time.addMSecs(subsecToMillisec(subsec).toQString().toInt());
    return BString(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

BString BModulator::fromISODateToSQLDate(const BString& date)
{
    QString text = date.toQString();
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    return BString(text);
}

bool BModulator::dateHasOffset(const BString& date)
{
    static const QRegularExpression offsetAfterTime(
        QStringLiteral("[T ]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d*)?)?\\s*[+-]\\d"));
    return offsetAfterTime.match(date.toQString()).hasMatch();
}

BString BModulator::subsecToMillisec(const BString& digits)
{
    const QString text = digits.toQString().simplified();
    if (text.size() > 2)
        return BString(text.left(3));
    return BString(text.leftJustified(3, QLatin1Char('0')));
}

BString BModulator::exifToSQLDate(const BString& date, const BString& subsec)
{
    QDateTime time = parseExifDate(date.toQString());
    if (!time.isValid())
        return BString();
    time = time.addMSecs(subsecToMillisec(subsec).toQString().toInt());
    return BString(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

QDateTime BModulator::toQDateTime(const BString& date)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?"
        "(?:([+-])(\\d{2})(?::?(\\d{2}))?)?(Z)?$"));
    const QString text = date.toQString().trimmed();
    const QRegularExpressionMatch match = form.match(text);
    if (match.hasMatch()) {
        const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        const int millis = match.captured(7).isEmpty()
            ? 0
            : subsecToMillisec(BString(match.captured(7))).toQString().toInt();
        const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(),
                          match.captured(6).toInt(), millis);
        const int offsetHours = match.captured(9).toInt();
        const int offsetMinutes = match.captured(10).toInt();
        if (day.isValid() && clock.isValid() && offsetHours <= 23 && offsetMinutes <= 59) {
            if (match.captured(8).isEmpty())
                return QDateTime(day, clock, Qt::UTC);
            const int sign = match.captured(8) == QLatin1String("-") ? -1 : 1;
            return QDateTime(day, clock, Qt::OffsetFromUTC,
                             sign * (offsetHours * 3600 + offsetMinutes * 60));
        }
    }
    qDebug() << "Bad date format" << text;
    return QDateTime();
}

BString BModulator::toSQLDate(const QDateTime& time)
{
    if (time.isNull())
        return BString();
    return BString(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}
