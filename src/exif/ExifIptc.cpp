// Reading IPTC-NAA Information Interchange Model blocks: the editorial
// datasets of the application record into the IPTC fields.
#include "exif/ExifList.h"

#include "options/BModulator.h"

#include <QDebug>
#include <QTextCodec>

#include <iterator>

namespace {

// Data beyond this length never become a field: the fields are short
// texts, and the decoding buffer has this size.
constexpr quint32 kMaxFieldBytes = 32768;

// Record 2 datasets and their fields. 2:20 and 2:25 repeat and are joined.
struct DatasetField {
    unsigned char dataset;
    const char* field;
};
const DatasetField kFields[] = {
    {4, "IntellectualGenre"},
    {5, "title"},
    {10, "Priority"},
    {15, "Category"},
    {40, "Instructions"},
    {55, "Date"},
    {60, "Time"},
    {62, "DigitizedDate"},
    {63, "DigitizedTime"},
    {80, "creator"},
    {85, "AuthorsPosition"},
    {90, "City"},
    {92, "Location"},
    {95, "State"},
    {100, "CountryCode"},
    {101, "Country"},
    {103, "TransmissionReference"},
    {105, "Headline"},
    {110, "Credit"},
    {115, "Source"},
    {116, "rights"},
    {120, "description"},
    {122, "CaptionWriter"},
};
constexpr unsigned char kSupplementalCategoryDataset = 20;
constexpr unsigned char kKeywordsDataset = 25;
constexpr unsigned char kCodedCharacterSetDataset = 90;
constexpr int kHeadSize = 5;

const char* fieldOf(unsigned char dataset)
{
    for (const DatasetField& f : kFields) {
        if (f.dataset == dataset)
            return f.field;
    }
    return nullptr;
}

// The character-set names of the escape sequences. The table never
// changes, so one object serves every thread.
const BModulator& modulator()
{
    static const BModulator instance;
    return instance;
}

quint32 headLength(const unsigned char length[2])
{
    return quint32(length[0]) << 8 | length[1];
}

// The dataset's text, up to its first zero byte; nothing when it is too long.
bool decodeDataset(const unsigned char length[2], const char* data, QTextCodec* codec, QString& text)
{
    const quint32 count = headLength(length);
    if (count == 0)
        return false;
    if (count >= kMaxFieldBytes) {
        qDebug() << "trying to load too large an IPTC field";
        return false;
    }
    const char* bytes = data + kHeadSize;
    const int used = int(qstrnlen(bytes, count));
    // Without a declaration, and under the UTF-8 one, the one rule of the
    // metadata readers; a block that declares another set is read in it.
    text = codec ? codec->toUnicode(bytes, used) : ExifList::textFromBytes(bytes, used);
    return true;
}

} // namespace

void ExifList::addIPTCString(const idataset* head, const char* data, const char* name, QTextCodec* codec)
{
    QString text;
    if (!decodeDataset(head->length, data, codec, text) || text.isEmpty())
        return;
    const QString field = QLatin1String(name);
    if (field == QLatin1String("Priority"))
        setInt(field, 0, text.toInt());
    else
        setString(field, 0, text);
}

void ExifList::addIPTCStringList(const idataset* head, const char* data, int id, QTextCodec* codec)
{
    QString text;
    if (!decodeDataset(head->length, data, codec, text) || text.isEmpty())
        return;
    bool present = false;
    QString joined = getString(id, 0, present).toQString();
    if (!joined.isEmpty())
        joined += QLatin1Char(',');
    setString(id, 0, joined + text, false);
}

bool ExifList::parseIPTC(const char* block, int length)
{
    if (!block || length <= 0)
        return false;
    // Null: UTF-8 when the bytes are valid UTF-8, else Latin-1.
    QTextCodec* codec = nullptr;
    const char* const end = block + length;
    const char* p = block;
    while (end - p >= kHeadSize && uchar(*p) == 0x1C) {
        const auto* head = reinterpret_cast<const idataset*>(p);
        quint64 dataLength = headLength(head->length);
        qint64 headSize = kHeadSize;
        bool extended = false;
        if (dataLength & 0x8000) {
            // An extended dataset: the low bits count the bytes of the real
            // length, which follow the head.
            const int lengthBytes = int(dataLength & 0x7FFF);
            if (lengthBytes == 0 || lengthBytes > 8 || end - p < headSize + lengthBytes)
                break;
            dataLength = 0;
            for (int i = 0; i < lengthBytes; ++i)
                dataLength = dataLength << 8 | uchar(p[headSize + i]);
            headSize += lengthBytes;
            extended = true;
        }
        // A dataset cut off by the end of the block is dropped; nothing
        // after it lies inside the block.
        if (quint64(end - p - headSize) < dataLength)
            break;

        if (head->record == 2) {
            // An extended dataset reaches the field functions with its
            // length flag set, so they refuse it as too large.
            if (head->dataset == kSupplementalCategoryDataset)
                addIPTCStringList(head, p, kSupplementalCategory, codec);
            else if (head->dataset == kKeywordsDataset)
                addIPTCStringList(head, p, kSubject, codec);
            else if (const char* field = fieldOf(head->dataset))
                addIPTCString(head, p, field, codec);
        } else if (head->record == 1 && head->dataset == kCodedCharacterSetDataset && !extended
                   && dataLength <= 31) {
            const char* data = p + headSize;
            const BString name = modulator().IPTCCodeToCodecName(data, quint16(dataLength));
            QTextCodec* declared = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.latin1());
            if (declared) {
                codec = declared->mibEnum() == 106 ? nullptr : declared; // 106: UTF-8
            } else {
                qDebug().noquote() << QStringLiteral("Codec escape code not recognized \"%1\" defaulting to \"%2\"")
                                          .arg(QString::fromLatin1(data, int(dataLength)),
                                               codec ? QString::fromLatin1(codec->name())
                                                     : QStringLiteral("UTF-8 or Latin-1"));
            }
        }
        p += headSize + qint64(dataLength);
    }
    return false;
}
