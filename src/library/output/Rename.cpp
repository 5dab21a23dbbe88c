#include "library/output/Rename.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "core/base/ContainerChildItem.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/output/LineEscape.h"
#include "library/versions/VersionAsset.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "settings/SettingsLayer.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>

namespace {

std::atomic<Rename::ItemReader> s_itemReader{nullptr};

const QString kRenameCounterSeparator = QStringLiteral("|||");
const QString kJobPrefix = QStringLiteral("job:");
const QString kQueuePrefix = QStringLiteral("queue:");

// A counter's key holds a job or queue name as the user typed it, kept on
// its line (lineescape). A separator inside the key needs nothing: the
// value, a number, follows the line's last one.

constexpr int kSubsecField = 98;
constexpr int kDateOption = 126;

struct TokenId
{
    const char* name;
    qint32 id;
};

const TokenId kExifTokens[] = {
    {"make", 0},        {"model", 1},           {"width", 2},          {"length", 3},
    {"software", 9},    {"exposure", 15},       {"fnumber", 17},       {"maxaperture", 19},
    {"exposurebias", 20}, {"focallength", 21},  {"exposureprogram", 35}, {"meteringmode", 38},
    {"iso", 48},        {"lens", 49},           {"subsec", kSubsecField},
};

const TokenId kMetadataTokens[] = {
    {"tag", 2},               {"flag", 2},               {"date", kDateOption},     {"imagename", 128},
    {"title", 128},           {"priority", 129},         {"category", 130},         {"byline", 132},
    {"bylinetitle", 133},     {"copyright", 134},        {"caption", 136},          {"captionwriter", 137},
    {"city", 138},            {"state", 139},            {"country", 140},          {"headline", 142},
    {"jobid", 144},           {"source", 145},           {"keywords", 170},         {"rating", 171},
    {"label", 226},           {"creatorcity", 229},      {"creatorcountry", 230},   {"creatoraddress", 231},
    {"creatorpostalcode", 232}, {"creatorregion", 233}, {"creatoremail", 334},     {"creatorphone", 335},
    {"creatorwww", 336},      {"usageterms", 337},       {"location", 338},
};

// Metadata can hold anything; a name holds no control characters.
QString withoutControls(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return text;
}

// A folder name stays relative: no leading "/", no empty components, and no
// "." or ".." component that could climb out of the destination. Each
// component fits a folder entry.
QString confineFolder(const QString& name)
{
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << (part == QLatin1String(".") || part == QLatin1String("..") ? QStringLiteral("_")
                                                                            : fitNameComponent(part));
    return parts.join(QLatin1Char('/'));
}

// A file name template that names folders ("../../x", "a/./b") still names
// one file of the destination: its climbing and empty components are
// dropped and the others joined by "_".
QString withoutClimbing(const QString& name)
{
    QStringList parts;
    const QString slashed = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts << part;
    }
    // A template of nothing but climbing still names a file.
    return parts.isEmpty() && !slashed.trimmed().isEmpty() ? QStringLiteral("_") : parts.join(QLatin1Char('_'));
}

// A name starting with "." would be a hidden file the user never sees.
QString confineFile(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("_");
    return fitNameComponent(name.startsWith(QLatin1Char('.')) ? QLatin1Char('_') + name : name);
}

QString formatDate(const QDateTime& date, const QString& pattern)
{
    return QLocale::system().toString(date, pattern);
}

} // namespace

struct Rename::Expansion
{
    const Subject* subject = nullptr;
    bool hasItem = false;
    ItemFields item;
    const char* ext = nullptr;
    const QString* versionName = nullptr;
    QDateTime date;
    const BaseOptionList* baseOptions = nullptr;
};

void Rename::installItemReader(ItemReader reader)
{
    s_itemReader.store(reader);
}

QString Rename::defaultCounterFile()
{
    // No user folder, no counter file: nothing is read or written.
    const QString folder = globals ? globals->userHome.toQString() : QString();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/sequences.txt");
}

Rename::Rename() : Rename(defaultCounterFile()) {}

Rename::Rename(const QString& counterFile) : m_counterFile(counterFile)
{
    loadHash();
    fillTokenMaps();
}

Rename::~Rename()
{
    saveHash();
}

void Rename::fillTokenMaps()
{
    if (exifTokens.isEmpty()) {
        for (const TokenId& token : kExifTokens)
            exifTokens.insert(QLatin1String(token.name), token.id);
    }
    if (metadataTokens.isEmpty()) {
        for (const TokenId& token : kMetadataTokens)
            metadataTokens.insert(QLatin1String(token.name), token.id);
    }
}

bool Rename::sessionStart(bool created, bool previewOnly)
{
    void* self = QThread::currentThreadId();
    if (m_holder.load() == self) {
        qDebug() << "Rename::sessionStart() refused: this thread holds the rename session already";
        return false;
    }
    sessionLock.lock();
    m_holder.store(self);
    counterCreated = created;
    preview = previewOnly;
    lastJobKey.clear();
    lastQueueKey.clear();
    seqUsed = cseqUsed = rseqUsed = false;
    return true;
}

void Rename::sessionEnd()
{
    if (m_holder.load() != QThread::currentThreadId()) {
        qDebug() << "Rename::sessionEnd() ignored: this thread holds no rename session";
        return;
    }
    if (!preview) {
        if (!lastJobKey.isEmpty())
            counters[lastJobKey] += 1;
        if (!lastQueueKey.isEmpty())
            counters[lastQueueKey] += 1;
        if (seqUsed)
            counters[QStringLiteral("seq")] += 1;
        if (cseqUsed)
            counters[QStringLiteral("cseq")] += 1;
        if (rseqUsed)
            counters[QStringLiteral("rseq")] += 1;
    }
    m_holder.store(nullptr);
    sessionLock.unlock();
}

// ---- counters ----

QHash<QString, int> Rename::readCounters(const QString& path, bool* opened)
{
    QHash<QString, int> table;
    QFile file(path);
    *opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*opened)
        return table;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        const int at = line.lastIndexOf(kRenameCounterSeparator);
        if (at < 0)
            continue;
        table.insert(lineescape::unescaped(line.left(at)), line.mid(at + kRenameCounterSeparator.size()).toInt());
    }
    return table;
}

bool Rename::writeCounters(const QString& path, const QMap<QString, int>& table)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        out << lineescape::escaped(it.key()) << kRenameCounterSeparator << it.value() << '\n';
    out.flush();
    return file.commit();
}

void Rename::loadHash()
{
    bool opened = false;
    const QHash<QString, int> read = readCounters(m_counterFile, &opened);
    if (opened)
        counters = read;
    for (const char* key : {"seq", "cseq", "rseq"}) {
        if (!counters.contains(QLatin1String(key)))
            counters.insert(QLatin1String(key), 1);
    }
}

void Rename::saveHash()
{
    QMap<QString, int> positive;
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it) {
        if (it.value() > 0)
            positive.insert(it.key(), it.value());
    }
    writeCounters(m_counterFile, positive);
}

void Rename::initSequence(QString key)
{
    if (counters.contains(key))
        return;
    counterCreated = true;
    counters.insert(key, 1);
}

int Rename::decreaseSequence(QString key)
{
    const int value = --counters[key];
    if (value < 1 && key.startsWith(kJobPrefix))
        counters.remove(key);
    return value;
}

// ---- expansion ----

QString Rename::tokenize(const AssetPtr<ImageMasterAsset>& master, ProcessingSettings* settings, bool folder,
                         BatchItem* item, int outputIndex, char* ext, QString* format, QString* versionName)
{
    Subject subject;
    subject.settings = settings;
    if (master) {
        subject.filePath = QFileInfo(master->filePathName().toQString()).absoluteFilePath();
        // The list is used as it stands: callers load the EXIF data first.
        AssetPtr<ExifAsset> exif = master->exifAsset();
        subject.exif = exif ? exif->exifList : nullptr;
    }
    return expand(subject, folder, item, outputIndex, ext, format, versionName);
}

QString Rename::expand(const Subject& subject, bool folder, const BatchItem* item, int outputIndex, const char* ext,
                       const QString* format, const QString* versionName)
{
    Expansion expansion;
    expansion.subject = &subject;
    expansion.ext = ext;
    expansion.versionName = versionName;

    QString pattern;
    if (item) {
        const ItemReader reader = s_itemReader.load();
        expansion.hasItem = reader && reader(item, outputIndex, expansion.item);
    }
    if (format || !item)
        pattern = format ? *format : QString();
    else if (expansion.hasItem)
        pattern = folder ? expansion.item.folderTemplate : expansion.item.nameTemplate;
    if (pattern.simplified().isEmpty()) {
        qDebug("Empty rename format in the renamer");
        return QString();
    }

    pattern.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (pattern.contains(QLatin1String("vname")) && (!versionName || versionName->simplified().isEmpty()))
        pattern.replace(QLatin1String("vname"), QLatin1String("oname"));

    if (subject.settings) {
        const SettingsLayer* base = subject.settings->layerByID(0);
        expansion.baseOptions = base ? base->options : nullptr;
        if (expansion.baseOptions) {
            bool ok = false;
            const BString date = expansion.baseOptions->getString(kDateOption, 0, ok);
            if (!date.isEmpty())
                expansion.date = BModulator::toQDateTime(date);
        }
    }

    QString result;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('[')) {
            int close = pattern.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                close = pattern.size();
            result += expandToken(expansion, pattern.mid(i + 1, close - i - 1));
            i = close;
        } else if (c != QLatin1Char(']')) {
            result += c;
        }
    }
    return result;
}

QString Rename::expandToken(Expansion& expansion, QString text)
{
    const auto isWidthDigit = [](QChar c) { return c.isDigit() && c.unicode() < 128; };
    QString prefix;
    bool lower = false;
    bool upper = false;
    int start = 0;
    for (; start < text.size(); ++start) {
        const QChar c = text.at(start);
        if (isWidthDigit(c))
            prefix += c;
        else if (c == QLatin1Char('<'))
            lower = true;
        else if (c == QLatin1Char('>'))
            upper = true;
        else
            break;
    }
    text.remove(0, start);
    if (text.isEmpty())
        return QString();

    QString suffix;
    if (!text.contains(QLatin1String("path"))) {
        int end = text.size();
        while (end > 0 && isWidthDigit(text.at(end - 1)))
            --end;
        suffix = text.mid(end);
        text.truncate(end);
    }
    uint prefixWidth = 0;
    uint suffixWidth = 0;
    bool ok = true;
    if (!prefix.isEmpty() && ((prefixWidth = prefix.toUInt(&ok)) == 0 || !ok))
        return QString();
    if (!suffix.isEmpty() && ((suffixWidth = suffix.toUInt(&ok)) == 0 || !ok))
        return QString();
    // Padding is built in full, and no name component holds more than
    // kMaxNameBytes: a wider width is refused as an invalid one is.
    if (prefixWidth > uint(kMaxNameBytes) || suffixWidth > uint(kMaxNameBytes)) {
        qDebug().noquote() << QStringLiteral("Rename: the width of the token [%1] exceeds %2; the token yields nothing")
                                  .arg(text)
                                  .arg(kMaxNameBytes);
        return QString();
    }

    const bool zeroFill = text.endsWith(QLatin1String("seq")) || text.endsWith(QLatin1String("onum"))
        || text.startsWith(QLatin1String("SUBSEC"));

    QString value;
    if (!resolve(expansion, text, value))
        return withoutControls(text).replace(QLatin1Char('/'), QLatin1Char('-'));

    const uint length = uint(value.size());
    QString out;
    bool placed = false;
    int insertAt = -1; // where the value goes among zeros made for it
    if (length < prefixWidth && zeroFill) {
        out = QString(int(prefixWidth - length), QLatin1Char('0'));
        insertAt = out.size();
    } else if (prefixWidth > 0 && prefixWidth < length) {
        out = value.left(int(prefixWidth));
        placed = true;
    }
    if (length < suffixWidth && zeroFill) {
        if (insertAt < 0 && !placed)
            insertAt = out.size();
        out += QString(int(suffixWidth - length), QLatin1Char('0'));
    } else if (suffixWidth > 0 && suffixWidth < length) {
        out += value.right(int(suffixWidth));
        placed = true;
    }
    if (!placed) {
        if (insertAt >= 0)
            out.insert(insertAt, value);
        else
            out += value;
    }
    if (upper)
        out = out.toUpper();
    if (lower)
        out = out.toLower();
    return out;
}

bool Rename::resolve(Expansion& expansion, const QString& text, QString& value)
{
    const QString name = text.toLower();
    if (name.contains(QLatin1String("opath"))) {
        const int dash = name.lastIndexOf(QLatin1Char('-'));
        const int depth = dash < 0 ? 0 : name.mid(dash + 1).toInt();
        const QString folder = QFileInfo(expansion.subject->filePath).absolutePath();
        if (depth < 1) {
            value = folder;
        } else {
            const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            value = depth <= parts.size() ? parts.at(parts.size() - depth) : QString();
        }
        value = withoutControls(value.remove(QLatin1Char(':')));
        return true;
    }

    bool resolved = replaceWithSetting(expansion, name, value) || resolveItemToken(expansion, name, value)
        || resolveFileToken(expansion, name, value);
    const QDateTime& date = expansion.date;
    if (!resolved && date.isValid()) {
        resolved = true;
        if (name == QLatin1String("datetime"))
            value = formatDate(date, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).replace(QLatin1Char(':'), QLatin1Char('-'));
        else if (name == QLatin1String("date"))
            value = formatDate(date, QStringLiteral("yyyy-MM-dd"));
        else if (name == QLatin1String("time"))
            value = formatDate(date, QStringLiteral("HH-mm-ss"));
        else if (name == QLatin1String("hour"))
            value = formatDate(date, QStringLiteral("HH"));
        else if (name == QLatin1String("minute"))
            value = formatDate(date, QStringLiteral("mm"));
        else if (name == QLatin1String("second"))
            value = formatDate(date, QStringLiteral("ss"));
        else if (name == QLatin1String("subsec"))
            value = formatDate(date, QStringLiteral("zzz"));
        else if (name == QLatin1String("year"))
            value = formatDate(date, QStringLiteral("yyyy"));
        else if (name == QLatin1String("month"))
            value = formatDate(date, QStringLiteral("MM"));
        else if (name == QLatin1String("day"))
            value = formatDate(date, QStringLiteral("dd"));
        else if (name == QLatin1String("dayname"))
            value = formatDate(date, QStringLiteral("dddd"));
        else if (name == QLatin1String("dayshort"))
            value = formatDate(date, QStringLiteral("ddd"));
        else if (name == QLatin1String("monthname"))
            value = formatDate(date, QStringLiteral("MMMM"));
        else if (name == QLatin1String("monthshort"))
            value = formatDate(date, QStringLiteral("MMM"));
        else if (name == QLatin1String("datetext"))
            value = date.toString(Qt::TextDate);
        else if (name == QLatin1String("dateiso"))
            value = date.toString(Qt::ISODate);
        else if (name == QLatin1String("timeap"))
            value = formatDate(date, QStringLiteral("ap"));
        else
            resolved = false;
    } else if (!resolved) {
        value = QLatin1Char('[') + text + QLatin1Char(']');
        resolved = true;
    }
    if (resolved)
        value = withoutControls(value).replace(QLatin1Char('/'), QLatin1Char('-'));
    return resolved;
}

bool Rename::replaceWithSetting(Expansion& expansion, const QString& name, QString& value)
{
    const BaseOptionList* list = nullptr;
    int id = -1;
    bool exif = false;
    if (exifTokens.contains(name) && expansion.subject->exif) {
        id = exifTokens.value(name);
        if (id == kSubsecField)
            return false;
        list = expansion.subject->exif;
        exif = true;
    } else if (metadataTokens.contains(name) && expansion.subject->settings) {
        id = metadataTokens.value(name);
        if (id == kDateOption)
            return false;
        list = expansion.baseOptions;
        if (!list) {
            if (!expansion.subject->settings->layerByID(0))
                qDebug("Rename::replaceWithSetting() - no layer 0 in the settings");
            else
                qDebug("Rename::replaceWithSetting() - no option list for layer 0 in the settings");
            return false;
        }
    } else {
        return false;
    }

    bool ok = false;
    const int type = list->getType(id, 0, ok);
    if (!ok) {
        qDebug().noquote() << "Rename::replaceWithSetting() couldn't get type for tag" << ('"' + name + '"');
        return false;
    }
    const QString option = list->getName(id, 0);
    if (option.isEmpty()) {
        qDebug().noquote() << "Rename::replaceWithSetting() couldn't get name of option for tag"
                           << ('"' + name + '"');
        return false;
    }
    QVariant raw;
    switch (type) {
    case OptionTable::eInt:
        raw = list->getInt(id, 0, ok);
        break;
    case OptionTable::eDouble:
        raw = list->getDouble(id, 0, ok);
        break;
    case OptionTable::eBool:
        raw = list->getBool(id, 0, ok);
        break;
    case OptionTable::eString:
        raw = list->getString(id, 0, ok).toQString();
        break;
    default:
        qDebug().noquote() << "Unknown option type for tag" << ('"' + option + '"');
        return false;
    }
    const BString text = BModulator::displayString(raw, option);
    value = exif ? BModulator::quoteForFileName(text).toQString() : text.toQString();
    return true;
}

bool Rename::useCounter(const QString& key, bool* used, QString& value)
{
    initSequence(key);
    value = QString::number(counters.value(key));
    if (used && !preview)
        *used = true;
    return true;
}

bool Rename::resolveItemToken(Expansion& expansion, const QString& name, QString& value)
{
    const bool hasItem = expansion.hasItem;
    const ItemFields& item = expansion.item;
    if (name == QLatin1String("jobname")) {
        value = hasItem ? item.jobName : jobName;
        return true;
    }
    if (name == QLatin1String("queuename")) {
        if (!hasItem)
            return false;
        value = item.queueName;
        return true;
    }
    if (name == QLatin1String("jobseq")) {
        const QString key = kJobPrefix + (hasItem ? item.jobName : jobName);
        const bool existed = counters.contains(key);
        useCounter(key, nullptr, value);
        lastJobKey = key;
        // A preview leaves no trace: a job counter it had to create goes
        // again at once, and an existing one is never touched.
        if (preview && !existed)
            decreaseSequence(key);
        return true;
    }
    if (name == QLatin1String("queseq") || name == QLatin1String("queueseq")) {
        if (!hasItem)
            return false;
        const QString key = kQueuePrefix + item.queueName;
        useCounter(key, nullptr, value);
        lastQueueKey = key;
        return true;
    }
    if (name == QLatin1String("ext")) {
        if (hasItem) {
            switch (item.fileFormat) {
            case 0:
                value = QStringLiteral(".jpg");
                return true;
            case 1:
            case 2:
                value = QStringLiteral(".tif");
                return true;
            case 3:
            case 4:
                value = QStringLiteral(".png");
                return true;
            default:
                value = expansion.ext ? QString::fromUtf8(expansion.ext) : QString();
                return true;
            }
        }
        if (!expansion.ext)
            return false;
        value = QString::fromUtf8(expansion.ext);
        return true;
    }
    return false;
}

bool Rename::resolveFileToken(Expansion& expansion, const QString& name, QString& value)
{
    const QString fileName = QFileInfo(expansion.subject->filePath).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString baseName = dot < 0 ? fileName : fileName.left(dot);
    if (name == QLatin1String("ofullname")) {
        value = fileName;
    } else if (name == QLatin1String("oname")) {
        value = baseName;
    } else if (name == QLatin1String("vname")) {
        if (!expansion.versionName)
            return false;
        const QString& version = *expansion.versionName;
        value = version.mid(version.lastIndexOf(QLatin1Char('/')) + 1);
    } else if (name == QLatin1String("onum")) {
        int start = baseName.size();
        while (start > 0 && baseName.at(start - 1).isDigit())
            --start;
        value = start == baseName.size() ? baseName : baseName.mid(start);
    } else if (name == QLatin1String("oext")) {
        value = QLatin1Char('.') + (dot < 0 ? QString() : fileName.mid(dot + 1));
    } else if (name == QLatin1String("cseq")) {
        return useCounter(QStringLiteral("cseq"), &cseqUsed, value);
    } else if (name == QLatin1String("seq")) {
        return useCounter(QStringLiteral("seq"), &seqUsed, value);
    } else if (name == QLatin1String("rseq")) {
        return useCounter(QStringLiteral("rseq"), &rseqUsed, value);
    } else {
        return false;
    }
    return true;
}

// ---- the asset forms ----

QString Rename::versionNameOf(const AssetPtr<ImageMasterAsset>& master, const AssetPtr<VersionAsset>& version)
{
    if (!version)
        return QString();
    QString name = version->versionItem.name.toQString();
    if (master) {
        ContainerChildItem entry;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            entry.hid = master->masterItem.masterVersionHID;
        }
        // The lookup answers true without a row too: the child tells.
        if (CatalogTables::instance().containerTable().getItemByHid(entry) && entry.childID.isComplete()
            && entry.childID == version->versionItem.id) {
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0)
                name.truncate(dot);
        }
    }
    return name;
}

QString Rename::nameFor(const AssetPtr<ImageMasterAsset>& master, const AssetPtr<VersionAsset>& version,
                        bool folder, const BatchItem* item, int outputIndex, const char* ext, const QString* format,
                        bool withVersionName)
{
    ProcessingSettings* settings = version ? version->processingSettingsAcquire() : nullptr;
    QString versionName = withVersionName ? versionNameOf(master, version) : QString();
    QString pattern = format ? *format : QString();
    const QString name = tokenize(master, settings, folder, const_cast<BatchItem*>(item), outputIndex,
                                  const_cast<char*>(ext), format ? &pattern : nullptr,
                                  withVersionName ? &versionName : nullptr);
    if (settings)
        version->processingSettingsRelease(settings);
    return name;
}

QString Rename::asFileName(const QString& name)
{
    return confineFile(BModulator::quoteForFileName(BString(withoutClimbing(name))).toQString());
}

QString Rename::asFolderName(const QString& name)
{
    return confineFolder(BModulator::quoteForDirectoryName(BString(name)).toQString());
}

QString Rename::generateFilename(AssetPtr<ImageMasterAsset> master, AssetPtr<VersionAsset> version, BatchItem* item,
                                 int outputIndex, char* ext)
{
    return asFileName(nameFor(master, version, false, item, outputIndex, ext, nullptr, true));
}

QString Rename::generateFilename(AssetPtr<ImageMasterAsset> master, AssetPtr<VersionAsset> version, QString* format,
                                 char* ext, bool quote)
{
    const QString name = nameFor(master, version, false, nullptr, 0, ext, format, true);
    return quote ? asFileName(name) : name;
}

QString Rename::generateDirname(AssetPtr<ImageMasterAsset> master, AssetPtr<VersionAsset> version, BatchItem* item,
                                int outputIndex, char* ext)
{
    return asFolderName(nameFor(master, version, true, item, outputIndex, ext, nullptr, false));
}
