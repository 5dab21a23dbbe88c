#include "settings/LegacySidecar.h"

#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "options/XmpNamespaces.h"
#include "settings/Settings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

namespace {

// A sidecar holds a handful of short lines; anything larger is not one.
constexpr qint64 kMaxSidecarBytes = 1 << 20;

using Sections = QMap<QString, QMap<QString, QString>>;

Sections parseSidecar(const QByteArray& bytes)
{
    QTextStream stream(bytes);
    // The systems that wrote these files used UTF-8; a byte-order mark
    // selects its own Unicode encoding instead.
    stream.setCodec("UTF-8");
    stream.setAutoDetectUnicode(true);
    Sections sections;
    QString current;
    bool inSection = false;
    QString line;
    while (stream.readLineInto(&line)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            if (close < 0)
                continue;
            current = line.mid(1, close - 1).trimmed();
            sections[current];
            inSection = true;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1);
        if (key.isEmpty() || value.isEmpty() || !inSection)
            continue;
        sections[current].insert(key, value);
    }
    return sections;
}

struct IptcKey
{
    const char* key;
    const char* option;
    bool languageAlternative;
};

// In the order the keys are applied (alphabetical).
const IptcKey kIptcKeys[] = {
    {"BYLINE", "creator", false},
    {"BYLINETITLE", "AuthorsPosition", false},
    {"CAPTION", "description", true},
    {"CAPTIONWRIT", "CaptionWriter", false},
    {"CATAGORY", "Category", false},
    {"CITY", "City", false},
    {"COPYRIGHT", "rights", true},
    {"COUNTRY", "Country", false},
    {"COUNTRYCODE", "CountryCode", false},
    {"CREDIT", "Credit", false},
    {"HEADLINE", "Headline", false},
    {"IMAGENAME", "title", true},
    {"INSTRUCTIONS", "Instructions", false},
    {"KEYWORDS", "keywordlist", false},
    {"PRIORITY", "Priority", false},
    {"REFERENCE", "TransmissionReference", false},
    {"SOURCE", "Source", false},
    {"STATE", "State", false},
    {"SUPCAT", "SupplementalCategory", false},
};

void applyNoGroup(const QMap<QString, QString>& entries, OptionList* list)
{
    if (entries.contains(QStringLiteral("Rating"))) {
        bool ok = false;
        const int rating = entries.value(QStringLiteral("Rating")).toInt(&ok);
        if (ok && rating >= 0 && rating <= 5)
            list->setInt(QStringLiteral("rating"), 0, rating);
    }
    if (entries.contains(QStringLiteral("tag"))) {
        const QString tag = entries.value(QStringLiteral("tag"));
        if (tag.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            list->setInt(QStringLiteral("tag"), 0, 0);
        else if (tag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            list->setInt(QStringLiteral("tag"), 0, 1);
    }
}

void applyIptc(const QMap<QString, QString>& entries, OptionList* list)
{
    for (const IptcKey& key : kIptcKeys) {
        const auto it = entries.constFind(QLatin1String(key.key));
        if (it == entries.constEnd() || it.value() == QLatin1String("\\0"))
            continue;
        QString value = it.value();
        if (key.languageAlternative)
            value.prepend(QLatin1String("x-default|"));
        else if (qstrcmp(key.key, "KEYWORDS") == 0)
            value = trimKeywordList(value.replace(QLatin1Char(';'), QLatin1Char(',')));
        list->setString(QLatin1String(key.option), 0, value);
    }
}

} // namespace

namespace tarvel {

bool loadTqxFile(QString path, OptionList* list)
{
    if (!list) {
        qDebug("No optionlist passed into loadTqxFile");
        return false;
    }
    // Only a plain file: a device or a pipe could feed lines for ever.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxSidecarBytes + 1);
    file.close();
    if (bytes.size() > kMaxSidecarBytes) {
        qDebug().noquote() << QStringLiteral("loadTqxFile: \"%1\" is too large for a sidecar, ignored").arg(path);
        return false;
    }
    const Sections sections = parseSidecar(bytes);
    if (sections.contains(QStringLiteral("nogroup")))
        applyNoGroup(sections.value(QStringLiteral("nogroup")), list);
    if (sections.contains(QStringLiteral("iptc")))
        applyIptc(sections.value(QStringLiteral("iptc")), list);
    return true;
}

bool loadSettings(QString path, Settings* settings)
{
    if (!settings) {
        qDebug("No settings passed into loadSettings");
        return false;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("File does not exist or could not be opened: ") + path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error reading Settings file: ") + path;
        return false;
    }
    try {
        TXMPMeta<XQString> meta;
        registerXMP(meta);
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString prefix;
        if (!TXMPMeta<XQString>::GetNamespacePrefix(kXmpNsTqx, &prefix))
            return false;
        const QByteArray property = (prefix + QStringLiteral("settings")).toUtf8();
        if (!meta.DoesPropertyExist(kXmpNsTqx, property.constData()))
            return false;
        return settings->importXMP(meta, prefix + QStringLiteral("settings/"), QString::fromLatin1(kXmpNsTqx));
    } catch (const XMP_Error& error) {
        qDebug().noquote() << QStringLiteral("XMP Error: %1, %2 \"%3\"")
                                  .arg(error.GetID())
                                  .arg(QString::fromUtf8(error.GetErrMsg()), path);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Unknown XMP Error. \"%1\"").arg(path);
    }
    return false;
}

} // namespace tarvel
