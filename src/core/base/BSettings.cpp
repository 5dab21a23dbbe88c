#include "core/base/BSettings.h"

#include "core/base/PathLock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <QVector>
#include <QtGlobal>

#include <optional>

// A section of a file: key to value, in ascending key order. A null value is
// distinct from an empty one and survives a write and a read.
using BSettingsGroup = QMap<QString, QString>;

// The content of one file: its sections by name, in ascending order.
class BSettingsHeading
{
public:
    // Parses the file at `path` on top of what the heading holds. A file that
    // is missing or cannot be opened leaves the heading as it is.
    void read(const QString& path);
    // The file text: every section that holds a key, keys escaped.
    QByteArray toText() const;

    bool hasGroup(const QString& name) const { return m_groups.contains(name); }
    BSettingsGroup group(const QString& name) const { return m_groups.value(name); }
    void setValue(const QString& group, const QString& key, const QString& value)
    {
        m_groups[group].insert(key, value);
    }

    // Whether the file at `path` has been read into this heading (or found
    // missing), so that it is read at most once per object.
    bool isLoaded(const QString& path) const { return m_loaded.contains(path); }
    void markLoaded(const QString& path) { m_loaded.insert(path); }

private:
    // Processes one line, and for a continued value the lines after it.
    void parseLine(QTextStream& stream);

    QMap<QString, BSettingsGroup> m_groups;
    QSet<QString> m_loaded;
    // The section that receives key lines while a file is parsed; none
    // before the first section line.
    std::optional<QString> m_cursor;
};

class BSettingsPrivate
{
public:
    // A copy of the current section of the current heading (empty when there
    // is none), reading the heading's file first when needed.
    BSettingsGroup readGroup();
    // Stores `value` under `key` in the current section; marks a change.
    void writeGroup(const QString& key, const QString& value);

    QString prefix();

    QMap<QString, BSettingsHeading> headings;
    QString currentHeading;
    QString currentGroup;
    QString readFolder;
    bool changed = false;
    bool discardStored = false;

    QVector<QString> prefixStack;
    // Entries of the prefix stack that bind the object to its file; groups
    // are closed only above them.
    int boundDepth = 0;
    QString cachedPrefix;
    bool prefixStale = true;

private:
    BSettingsHeading& loadedHeading();
};

namespace {

const QString kGeneralGroup = QStringLiteral("General");

QString escapedValue(const QString& value)
{
    if (value.isNull())
        return QStringLiteral("\\0");
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    return out;
}

QString groupKey(const QString& prefix, const QString& key)
{
    const bool keyRooted = key.startsWith(QLatin1Char('/'));
    if (prefix.isEmpty() || prefix == QLatin1String("/"))
        return keyRooted ? key : QLatin1Char('/') + key;
    if (prefix.endsWith(QLatin1Char('/')) || keyRooted)
        return prefix + key;
    return prefix + QLatin1Char('/') + key;
}

bool isValidFullKey(const QString& key)
{
    return !key.isEmpty() && key.startsWith(QLatin1Char('/'))
        && !key.contains(QLatin1Char('=')) && !key.contains(QLatin1Char('\r'))
        && !key.contains(QLatin1Char('\n'));
}

// A key line that starts with "#" or "[" reads as a comment or a section
// unless white space comes first, and the reader trims a key's white space.
bool startsLikeCommentOrSection(const QString& key)
{
    return key.startsWith(QLatin1Char('#')) || key.startsWith(QLatin1Char('['));
}

// Whether a key inside a section, written to the file, reads back as the
// same key. Such keys can only come from a hand-edited file (" #k=v").
bool readsBackAsItself(const QString& keyInGroup)
{
    return !startsLikeCommentOrSection(keyInGroup)
        && (keyInGroup.isEmpty()
            || (!keyInGroup.at(0).isSpace() && !keyInGroup.at(keyInGroup.size() - 1).isSpace()));
}

} // namespace

void BSettingsHeading::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    m_cursor.reset();
    while (!stream.atEnd())
        parseLine(stream);
    m_cursor.reset();
}

void BSettingsHeading::parseLine(QTextStream& stream)
{
    QString line = stream.readLine();
    if (line.isEmpty() || line.at(0) == QLatin1Char('#'))
        return;
    if (line.at(0) == QLatin1Char('[')) {
        QString name = line.mid(1);
        if (name.endsWith(QLatin1Char(']')))
            name.chop(1);
        m_groups[name];
        m_cursor = name;
        return;
    }
    if (!m_cursor)
        return;
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return;

    const QString key = line.left(equals).trimmed();
    QString value = QStringLiteral(""); // empty, not null
    int i = equals + 1;
    for (;;) {
        if (i >= line.size())
            break;
        const QChar c = line.at(i);
        if (c != QLatin1Char('\\')) {
            value += c;
            ++i;
            continue;
        }
        if (i + 1 < line.size()) {
            const QChar escaped = line.at(i + 1);
            if (escaped == QLatin1Char('n'))
                value += QLatin1Char('\n');
            else if (escaped == QLatin1Char('0'))
                value = QString();
            else
                value += escaped;
            i += 2;
            continue;
        }
        // A backslash ending the line continues the value on the next one.
        if (stream.atEnd())
            break;
        value += QLatin1Char('\n');
        line = stream.readLine();
        i = 0;
    }
    m_groups[*m_cursor].insert(key, value);
}

QByteArray BSettingsHeading::toText() const
{
    QString text;
    for (auto group = m_groups.cbegin(); group != m_groups.cend(); ++group) {
        if (group->isEmpty())
            continue;
        text += QLatin1Char('[') + group.key() + QLatin1String("]\n");
        for (auto entry = group->cbegin(); entry != group->cend(); ++entry) {
            // A key read from a line that began with white space keeps it,
            // so that it reads back as the same key.
            if (startsLikeCommentOrSection(entry.key()))
                text += QLatin1Char(' ');
            text += entry.key() + QLatin1Char('=') + escapedValue(entry.value()) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

BSettingsHeading& BSettingsPrivate::loadedHeading()
{
    BSettingsHeading& heading = headings[currentHeading];
    // An unbound object has no folder to read from.
    if (readFolder.isEmpty() || heading.hasGroup(currentGroup))
        return heading;
    const QString path = readFolder + QLatin1Char('/') + currentHeading;
    if (!heading.isLoaded(path)) {
        if (!discardStored)
            heading.read(path);
        heading.markLoaded(path);
    }
    return heading;
}

BSettingsGroup BSettingsPrivate::readGroup()
{
    return loadedHeading().group(currentGroup);
}

void BSettingsPrivate::writeGroup(const QString& key, const QString& value)
{
    loadedHeading().setValue(currentGroup, key, value);
    changed = true;
}

QString BSettingsPrivate::prefix()
{
    if (prefixStale) {
        cachedPrefix.clear();
        for (const QString& entry : qAsConst(prefixStack)) {
            if (!entry.startsWith(QLatin1Char('/')))
                cachedPrefix += QLatin1Char('/');
            cachedPrefix += entry;
        }
        prefixStale = false;
    }
    return cachedPrefix;
}

BSettings::BSettings()
    : d(std::make_unique<BSettingsPrivate>())
{
}

BSettings::~BSettings()
{
    // sync has named the file and the cause; nothing can retry after this.
    if (!sync())
        qWarning("BSettings::~BSettings: unsaved changes are lost");
}

void BSettings::setFilename(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty()) {
        qWarning("BSettings::setFilename: '%s' does not name a file", qPrintable(path));
        return;
    }
    const QString folder = QDir::cleanPath(info.absolutePath());
    m_writeFolder = folder;
    d->readFolder = folder;
    d->prefixStack.append(name);
    d->boundDepth = d->prefixStack.size();
    d->prefixStale = true;
}

void BSettings::discardStored()
{
    d->discardStored = true;
    // Even when nothing is written afterwards, the file is replaced.
    d->changed = true;
}

bool BSettings::sync()
{
    if (!d->changed)
        return true;

    bool failed = false;
    for (auto heading = d->headings.cbegin(); heading != d->headings.cend(); ++heading) {
        if (m_writeFolder.isEmpty()) {
            qWarning("BSettings::sync: '%s' is not bound to a file", qPrintable(heading.key()));
            failed = true;
            break;
        }
        const QString target = m_writeFolder + QLatin1Char('/') + heading.key();
        // Two writers of one path would each replace the file with their own
        // content: writers in this process take turns per path.
        const PathLock lock(target);
        // The new content goes to a temporary file beside the target, which
        // replaces the target only when complete: a failure at any point
        // leaves the previous file as it was.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) {
            qWarning("BSettings::sync: cannot write %s: %s", qPrintable(target),
                     qPrintable(file.errorString()));
            failed = true;
            break;
        }
        const QByteArray text = heading->toText();
        if (file.write(text) != text.size() || !file.commit()) {
            qWarning("BSettings::sync: cannot write %s: %s", qPrintable(target),
                     qPrintable(file.errorString()));
            failed = true;
            break;
        }
    }
    // On failure the changes stay pending: the caller hears of it, and the
    // next sync (or the destructor) writes them again.
    if (!failed)
        d->changed = false;
    return !failed;
}

void BSettings::beginGroup(const QString& name)
{
    d->prefixStack.append(name);
    d->prefixStale = true;
}

void BSettings::endGroup()
{
    // The entry that binds the object to its file stays, so an unbalanced
    // end cannot send later keys to another file in the same folder.
    if (d->prefixStack.size() <= d->boundDepth)
        return;
    d->prefixStack.removeLast();
    d->prefixStale = true;
}

QString BSettings::group() const
{
    return d->prefix();
}

bool BSettings::resolve(const QString& key, QString* keyInGroup)
{
    const QString full = groupKey(d->prefix(), key);
    if (!isValidFullKey(full))
        return false;
    QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;

    d->currentHeading = parts.at(0);
    if (parts.size() == 2) {
        d->currentGroup = kGeneralGroup;
        *keyInGroup = parts.at(1);
        return true;
    }
    // The section level and the heading are dropped wherever they recur;
    // what remains is the key inside the section.
    const QString section = parts.at(1);
    d->currentGroup = section;
    parts.removeAll(section);
    if (!parts.isEmpty()) {
        const QString first = parts.first();
        parts.removeAll(first);
    }
    *keyInGroup = parts.join(QLatin1Char('/'));
    return true;
}

QString BSettings::readEntry(const QString& key, const QString& def, bool* ok)
{
    bool found = false;
    QString result = def;
    QString keyInGroup;
    if (resolve(key, &keyInGroup)) {
        const BSettingsGroup group = d->readGroup();
        const auto entry = group.constFind(keyInGroup);
        if (entry != group.cend()) {
            result = entry.value();
            found = true;
        }
    }
    if (ok)
        *ok = found;
    return result;
}

bool BSettings::readBoolEntry(const QString& key, bool def, bool* ok)
{
    bool found = false;
    const QString text = readEntry(key, def ? QStringLiteral("true") : QStringLiteral("false"), &found);
    bool result = def;
    const QString lower = text.toLower();
    if (lower == QLatin1String("true") || text == QLatin1String("1")) {
        result = true;
    } else if (lower == QLatin1String("false") || text == QLatin1String("0")) {
        result = false;
    } else {
        if (!text.isEmpty())
            qWarning("BSettings::readBoolEntry: '%s' is not 'true' or 'false'", qPrintable(text));
        found = false;
    }
    if (ok)
        *ok = found;
    return result;
}

int BSettings::readNumEntry(const QString& key, int def, bool* ok)
{
    bool found = false;
    const QString defText = QString::number(def);
    QString text = readEntry(key, defText, &found);
    if (text.trimmed().isEmpty())
        text = defText;
    bool converted = false;
    int result = text.toInt(&converted, 10);
    if (!converted) {
        qWarning("BSettings::readNumEntry: '%s' is not a number", qPrintable(text));
        found = false;
        result = def;
    }
    if (ok)
        *ok = found;
    return result;
}

double BSettings::readDoubleEntry(const QString& key, double def, bool* ok)
{
    bool found = false;
    const QString text = readEntry(key, QString::number(def, 'g', 6), &found);
    bool converted = false;
    double result = text.toDouble(&converted);
    if (!converted) {
        if (!text.isEmpty())
            qWarning("BSettings::readDoubleEntry: '%s' is not a number", qPrintable(text));
        found = false;
        result = def;
    }
    if (ok)
        *ok = found;
    return result;
}

bool BSettings::writeEntry(const QString& key, const QString& value)
{
    QString keyInGroup;
    if (!resolve(key, &keyInGroup))
        return false;
    if (!readsBackAsItself(keyInGroup)) {
        qWarning("BSettings::writeEntry: the key '%s' would not read back as written",
                 qPrintable(keyInGroup));
        return false;
    }
    d->writeGroup(keyInGroup, value);
    return true;
}

bool BSettings::writeEntry(const QString& key, bool value)
{
    return writeEntry(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool BSettings::writeEntry(const QString& key, int value)
{
    return writeEntry(key, QString::number(value));
}

bool BSettings::writeEntry(const QString& key, double value)
{
    return writeEntry(key, QString::number(value, 'g', 6));
}

bool BSettings::writeEntry(const QString& key, const char* value)
{
    return writeEntry(key, QString::fromLatin1(value));
}
