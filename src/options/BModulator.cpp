#include "options/BModulator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>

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

BString BModulator::displayString(const QVariant& value, const QString& name)
{
    if (name == QLatin1String("label")) {
        const int index = value.toInt();
        if (index <= 0 || index >= kLabelCount)
            return BString();
        return BString(QCoreApplication::translate("QObject", kLabelNames[index]));
    }
    if (name == QLatin1String("tag")) {
        const int index = value.toInt();
        if (index < 0 || index >= kPickCount)
            return BString(value.toString().trimmed());
        return BString(QCoreApplication::translate("QObject", kPickNames[index]));
    }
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
    return BString(text.trimmed());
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
