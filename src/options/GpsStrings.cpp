// GPS latitude and longitude between the EXIF form (three rationals for
// degrees, minutes and seconds plus a reference letter held apart) and the
// XMP form (degrees and minutes, with seconds or decimal minutes, followed
// by the reference letter).
#include "options/BaseOptionList.h"

#include <cmath>

namespace {

// "p/q" gives p and q (0 for a part that is no integer); anything else 1 and 1.
void rationalParts(const QString& piece, QList<int>& numbers)
{
    const QStringList parts = piece.split(QLatin1Char('/'));
    if (parts.size() == 2) {
        numbers << parts.at(0).toInt() << parts.at(1).toInt();
    } else {
        numbers << 1 << 1;
    }
}

double quotient(int numerator, int denominator)
{
    return denominator == 0 ? double(numerator) : double(numerator) / denominator;
}

} // namespace

QString BaseOptionList::makeXMPLongLatString(const QString& valueName, const QString& refName) const
{
    if (!contains(valueName, 0) || !contains(refName, 0))
        return QString();
    const QString value = getString(valueName).toQString();
    QList<int> numbers;
    if (!value.isEmpty()) {
        for (const QString& piece : value.split(QLatin1Char(',')))
            rationalParts(piece, numbers);
    }
    if (numbers.size() != 6)
        return QString();

    const int d = numbers[0], dd = numbers[1], m = numbers[2], md = numbers[3], s = numbers[4],
              sd = numbers[5];
    QString coordinate;
    if (dd == 1 && md == 1 && sd == 1) {
        coordinate = QStringLiteral("%1,%2,%3").arg(d).arg(m).arg(s);
    } else {
        const double degrees = quotient(d, dd);
        const double whole = std::floor(degrees);
        const double minutes = quotient(m, md) + (degrees - whole) * 60.0;
        const double seconds = quotient(s, sd);
        coordinate = QStringLiteral("%1,%2")
                         .arg(QString::number(whole, 'f', 0))
                         .arg(QString::number(minutes + seconds / 60.0, 'g', 6));
    }
    return coordinate + getString(refName).toQString();
}

bool BaseOptionList::makeEXIFLongLatStrings(const QString& xmpText, QString& exifText, QString& ref)
{
    const QStringList pieces = xmpText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!xmpText.contains(QLatin1Char('.'))) {
        // Whole degrees, minutes and seconds.
        if (pieces.size() != 3)
            return false;
        QString seconds = pieces.at(2);
        ref = seconds.right(1);
        seconds.chop(1);
        bool okD = false, okM = false, okS = false;
        const int d = pieces.at(0).toInt(&okD);
        const int m = pieces.at(1).toInt(&okM);
        const int s = seconds.toInt(&okS);
        if (!okD || !okM || !okS)
            return false;
        exifText = QStringLiteral("%1/1,%2/1,%3/1").arg(d, 2).arg(m, 2).arg(s, 2);
        return true;
    }
    // Whole degrees and decimal minutes; the seconds in 1/6000 s.
    if (pieces.size() != 2)
        return false;
    QString minutesText = pieces.at(1);
    ref = minutesText.right(1);
    minutesText.chop(1);
    bool okD = false, okM = false;
    const int d = pieces.at(0).toInt(&okD);
    const double minutes = minutesText.toDouble(&okM);
    if (!okD || !okM)
        return false;
    const double whole = std::floor(minutes);
    const qint64 sixths = qint64(std::trunc((minutes - whole) * 60.0 * 6000.0));
    exifText = QStringLiteral("%1/1,%2/1,%3/6000").arg(d).arg(qint64(whole)).arg(sixths);
    return true;
}

bool BaseOptionList::writeXmpLongLatTag(TXMPMeta<XQString>& meta, const char* valueName,
                                        const char* refName, const char* path, bool force)
{
    const QString valueOption = QString::fromUtf8(valueName);
    const QString coordinate = makeXMPLongLatString(valueOption, QString::fromUtf8(refName));
    if (coordinate.isEmpty() && !force)
        return false;
    writeXmpTag(meta, path ? QString::fromUtf8(path) : getDescription(valueOption), coordinate);
    return true;
}
