// Writing the IPTC fields as an IIM block inside a Photoshop image resource,
// the form JPEG (APP13) and TIFF (IPTC-NAA tag) output embed.
#include "exif/ExifList.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kResourceHeader = 26;

struct SingleDataset {
    unsigned char dataset;
    const char* field;
    int limit;
};
// In the order they are written (never sorted by number).
const SingleDataset kSingles[] = {
    {55, "Date", 10},        {60, "Time", 11},
    {62, "DigitizedDate", 10}, {63, "DigitizedTime", 11},
    {4, "IntellectualGenre", 68}, {5, "title", 64},
    {15, "Category", 3},     {80, "creator", 32},
    {85, "AuthorsPosition", 32}, {116, "rights", 128},
    {110, "Credit", 32},     {120, "description", 2000},
    {122, "CaptionWriter", 32}, {90, "City", 32},
    {95, "State", 32},       {101, "Country", 64},
    {100, "CountryCode", 3}, {92, "Location", 32},
    {105, "Headline", 256},  {40, "Instructions", 256},
    {103, "TransmissionReference", 32}, {115, "Source", 32},
};

// Every level of every comma-separated keyword path ("a;b|c"), distinct
// and sorted.
QStringList keywordPieces(const QString& text)
{
    QSet<QString> pieces;
    for (QString part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part.replace(QLatin1Char(';'), QLatin1Char('|'));
        for (const QString& piece : part.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            pieces.insert(piece);
    }
    QStringList sorted = pieces.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

bool ExifList::iptcAddString(unsigned char dataset, const char* fieldName, int limit, QByteArray& block,
                             QString* text) const
{
    QString value;
    if (text) {
        value = *text;
    } else {
        if (!fieldName || !contains(QString::fromLatin1(fieldName), 0))
            return false;
        bool ok = false;
        value = getString(QString::fromLatin1(fieldName), 0, ok).toQString();
    }
    QByteArray utf8 = value.toUtf8();
    if (utf8.size() > limit) {
        // The longest run of whole characters that fits.
        int cut = limit;
        while (cut > 0 && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    if (utf8.isEmpty())
        return false;
    block.append(char(0x1C));
    block.append(char(2));
    block.append(char(dataset));
    block.append(char((utf8.size() >> 8) & 0xff));
    block.append(char(utf8.size() & 0xff));
    block.append(utf8);
    return true;
}

QByteArray ExifList::encodeIPTC() const
{
    QByteArray block("Photoshop 3.0", 14);
    block.append("8BIM", 4);
    block.append(char(0x04));
    block.append(char(0x04));
    block.append(QByteArray(2 + 4, '\0'));

    bool any = false;
    const struct {
        int id;
        unsigned char dataset;
    } lists[] = {{kSubject, 25}, {kSupplementalCategory, 20}};
    for (const auto& list : lists) {
        bool ok = false;
        const QString text = getString(list.id, 0, ok).toQString();
        for (QString piece : keywordPieces(text)) {
            any = true;
            iptcAddString(list.dataset, nullptr, 64, block, &piece);
        }
    }
    for (const SingleDataset& single : kSingles)
        any = iptcAddString(single.dataset, single.field, single.limit, block, nullptr) || any;
    if (!any)
        return QByteArray();
    block.insert(kResourceHeader, QByteArray("\x1C\x01\x5A\x00\x03\x1B\x25\x47"
                                             "\x1C\x02\x00\x00\x02\x00\x04",
                                             15));
    if (block.size() & 1)
        block.append('\0');
    const quint32 size = quint32(block.size() - kResourceHeader);
    for (int i = 0; i < 4; ++i)
        block[22 + i] = char((size >> (24 - 8 * i)) & 0xff);
    return block;
}
