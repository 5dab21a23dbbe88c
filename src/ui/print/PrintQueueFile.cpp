// The print queues' files: reading, writing and the start-up list.
#include "ui/print/PrintQueue.h"

#include "core/base/BSettings.h"
#include "core/files/FileNameComponent.h"
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QStandardPaths>
#include <QStringList>

namespace {

// A queue file holds a few dozen short lines; anything far beyond that is
// not a queue file and is not read.
constexpr qint64 kMaxQueueFileBytes = 1 << 20;

QString userDataFolder()
{
    return globals ? globals->userHome.toQString() : QString();
}

const char* const kFormatWords[] = {"custom", "fixed", "nxm", "contact"};
const char* const kSettingsWords[] = {"current", "default", "controls", "file"};

int formatOfWord(const QString& word)
{
    if (word == QLatin1String("fixed"))
        return PrintQueue::eFixed;
    if (word == QLatin1String("nxm"))
        return PrintQueue::eNxM;
    if (word == QLatin1String("contact"))
        return PrintQueue::eContact;
    return PrintQueue::eCustom;
}

int settingsModeOfWord(const QString& word)
{
    if (word == QLatin1String("controls"))
        return 2;
    if (word == QLatin1String("file"))
        return 3;
    if (word == QLatin1String("default"))
        return 1;
    return 0;
}

int inRange(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

QString printQueueTr(const char* text)
{
    return QCoreApplication::translate("PrintQueue", text);
}

} // namespace

QString PrintQueue::buildFilename(const QString& name)
{
    const QString folder = userDataFolder() + QStringLiteral("/layouts");
    const QString component = filename::component(name, QStringLiteral(".queue"));
    if (userDataFolder().isEmpty() || component.isEmpty())
        return QString();
    const QString path = folder + QLatin1Char('/') + component + QStringLiteral(".queue");
    // The component holds no separator; the check keeps it so.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return QString();
    return path;
}

QString PrintQueue::queueFilePath()
{
    return buildFilename(name());
}

bool PrintQueue::isOnHeap()
{
    return true;
}

void PrintQueue::loadAllQueues()
{
    QList<PrintQueue*>& list = queues();
    const QDir folder(userDataFolder() + QStringLiteral("/layouts"));
    if (!userDataFolder().isEmpty() && folder.exists()) {
        const QFileInfoList files =
            folder.entryInfoList({QStringLiteral("*.queue")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : files)
            if (!info.isDir())
                list.append(loadQueue(info.absoluteFilePath()));
    }
    list.append(FilePrintBatch::instance());
    qDebug("PrintQueue::loadAllQueues: %d print queues", int(list.size()));
}

PrintQueue* PrintQueue::loadQueue(const QString& path)
{
    auto* queue = new PrintQueue(BString("default"));
    loadQueue(path, queue);
    return queue;
}

bool PrintQueue::loadQueue(const QString& path, PrintQueue* target)
{
    if (!target)
        return true;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return true;
    if (info.size() > kMaxQueueFileBytes) {
        qWarning().noquote() << QStringLiteral("PrintQueue::loadQueue: %1 holds %2 bytes, more than a queue file; not read")
                                    .arg(path)
                                    .arg(info.size());
        return true;
    }
    BSettings store;
    store.setFilename(path);
    target->readFile(store);
    target->setPath(path);
    return true;
}

void PrintQueue::readFile(BSettings& store)
{
    store.beginGroup(QStringLiteral("queue"));
    m_names.clear();
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        m_names.append(store.readEntry(QStringLiteral("name-") + Globals::nameForLanguage(i), QString()));
    Queue::setName(m_names.value(globals ? globals->language : 0));
    setHotkey(QKeySequence(store.readEntry(QStringLiteral("hotkey"), QString()), QKeySequence::NativeText));
    m_formatIndex = formatOfWord(store.readEntry(QStringLiteral("formattype"), QStringLiteral("fixed")));
    settingsMode = settingsModeOfWord(store.readEntry(QStringLiteral("settings"), QString()));
    settingsFile = store.readEntry(QStringLiteral("settingsfile"), QString());
    profileFile = store.readEntry(QStringLiteral("profilefile"), QString()).trimmed();
    ignoreCrop = store.readBoolEntry(QStringLiteral("ignorecrop"), false);
    preserveRotation = store.readBoolEntry(QStringLiteral("preserverotation"), false);
    preserveCrop = store.readBoolEntry(QStringLiteral("preservecrop"), false);
    m_continuous = store.readBoolEntry(QStringLiteral("continuousprinting"), false);
    m_partialPage = !m_continuous;
    dpi = store.readNumEntry(QStringLiteral("dpi"), 0);
    presets = store.readEntry(QStringLiteral("presets"), QString());

    const QString srgb = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/Profiles/srgb.icm");
    if (profileFile.isEmpty() || profileFile == printQueueTr("sRGB")) {
        profileFile = srgb;
    } else if (!QFileInfo::exists(profileFile)) {
        qDebug().noquote() << QStringLiteral("Output profile file not found : \"%1\"").arg(profileFile);
        qDebug().noquote() << QStringLiteral("Setting output to srgb for print queue \"%1\"").arg(name());
        profileFile = srgb;
    }
    if (dpi <= 71)
        dpi = 300;
    store.endGroup();

    store.beginGroup(QStringLiteral("printer"));
    printerName = store.readEntry(QStringLiteral("name"), QString());
    copies = store.readNumEntry(QStringLiteral("copies"), 0);
    if (copies <= 0)
        copies = 1;
    colorMode = inRange(store.readNumEntry(QStringLiteral("colormode"), 0), 0, 1, 1);
    paperSource = inRange(store.readNumEntry(QStringLiteral("papersource"), 0), 0, 12, 6);
    orientation = inRange(store.readNumEntry(QStringLiteral("orientation"), 0), 0, 1, 0);
    pageSize = inRange(store.readNumEntry(QStringLiteral("pagesize"), 0), 0, 29, 30);
    const QStringList paper = store.readEntry(QStringLiteral("papersize"), QString()).split(QLatin1Char(','));
    if (paper.size() == 2) {
        paperWidth = paper.at(0).toDouble();
        paperHeight = paper.at(1).toDouble();
    }
    const QStringList margins = store.readEntry(QStringLiteral("margins"), QString()).split(QLatin1Char(','));
    if (margins.size() == 4) {
        marginLeft = margins.at(0).toDouble();
        marginTop = margins.at(1).toDouble();
        marginRight = margins.at(2).toDouble();
        marginBottom = margins.at(3).toDouble();
    }
    fileOutput = store.readBoolEntry(QStringLiteral("fileoutput"), false);
    fileName = store.readEntry(QStringLiteral("filename"), QString());
    if (fileOutput && (fileName.isEmpty() || !QFileInfo(fileName).absoluteDir().exists())) {
        const QString candidate = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                  + QLatin1Char('/') + printQueueTr("PrintOutput") + QStringLiteral(".pdf");
        if (!QFileInfo::exists(candidate))
            fileName = QFileInfo(candidate).absoluteFilePath();
    }
    store.endGroup();

    for (auto& format : m_formats)
        format->readConfig(store);
}

void PrintQueue::writeFile(BSettings& store)
{
    store.beginGroup(QStringLiteral("queue"));
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        store.writeEntry(QStringLiteral("name-") + Globals::nameForLanguage(i), m_names.value(i));
    store.writeEntry(QStringLiteral("hotkey"), hotkey().toString(QKeySequence::NativeText));
    const bool knownFormat = m_formatIndex >= eCustom && m_formatIndex <= eContact;
    store.writeEntry(QStringLiteral("formattype"), kFormatWords[knownFormat ? m_formatIndex : 0]);
    const bool knownMode = settingsMode >= 0 && settingsMode <= 3;
    store.writeEntry(QStringLiteral("settings"), kSettingsWords[knownMode ? settingsMode : 0]);
    store.writeEntry(QStringLiteral("settingsfile"), settingsFile);
    store.writeEntry(QStringLiteral("profilefile"), profileFile);
    store.writeEntry(QStringLiteral("ignorecrop"), ignoreCrop);
    store.writeEntry(QStringLiteral("preserverotation"), preserveRotation);
    store.writeEntry(QStringLiteral("preservecrop"), preserveCrop);
    store.writeEntry(QStringLiteral("continuousprinting"), m_continuous);
    store.writeEntry(QStringLiteral("dpi"), int(dpi));
    store.writeEntry(QStringLiteral("presets"), presets);
    store.endGroup();

    store.beginGroup(QStringLiteral("printer"));
    store.writeEntry(QStringLiteral("name"), printerName);
    store.writeEntry(QStringLiteral("copies"), int(copies));
    store.writeEntry(QStringLiteral("colormode"), int(colorMode));
    store.writeEntry(QStringLiteral("papersource"), int(paperSource));
    store.writeEntry(QStringLiteral("orientation"), int(orientation));
    store.writeEntry(QStringLiteral("pagesize"), int(pageSize));
    store.writeEntry(QStringLiteral("papersize"), QStringLiteral("%1, %2").arg(paperWidth).arg(paperHeight));
    store.writeEntry(QStringLiteral("margins"), QStringLiteral("%1, %2, %3, %4")
                                                    .arg(marginLeft)
                                                    .arg(marginTop)
                                                    .arg(marginRight)
                                                    .arg(marginBottom));
    store.writeEntry(QStringLiteral("fileoutput"), fileOutput);
    store.writeEntry(QStringLiteral("filename"), fileName);
    store.endGroup();

    for (auto& format : m_formats)
        format->writeConfig(store);
}

bool PrintQueue::saveQueue()
{
    const QString path = queueFilePath();
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("PrintQueue::saveQueue: '%1' cannot name a file").arg(name());
        return false;
    }
    bool written = false;
    {
        BSettings store;
        store.setFilename(path);
        // Exactly the keys written now: the old file's other keys go.
        store.discardStored();
        writeFile(store);
        QDir().mkpath(QFileInfo(path).absolutePath());
        written = store.sync();
    }
    if (!written) {
        qWarning().noquote() << QStringLiteral("PrintQueue::saveQueue: '%1' could not be written to %2").arg(name(), path);
        return false;
    }
    // The file of a former name goes once the new one is complete.
    if (!Queue::path().isEmpty() && Queue::path() != path && QFileInfo::exists(Queue::path())
        && !QFile::remove(Queue::path()))
        qWarning().noquote() << QStringLiteral("PrintQueue::saveQueue: cannot remove the former file %1")
                                    .arg(Queue::path());
    setPath(path);
    return true;
}

void PrintQueue::deleteQueue()
{
    const QString path = queueFilePath();
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        qWarning().noquote() << QStringLiteral("PrintQueue::deleteQueue: cannot remove %1").arg(path);
}

// ---- the built-in queue ----

FilePrintBatch::FilePrintBatch() : PrintQueue(BString("Print")) {}

FilePrintBatch* FilePrintBatch::instance()
{
    static FilePrintBatch* queue = [] {
        // The list is made first, so it outlives the static queue.
        queues();
        static FilePrintBatch builtin;
        loadQueue(builtin.buildFilename(), &builtin);
        builtin.setName(QStringLiteral("Print"));
        builtin.setHotkey(QKeySequence());
        return &builtin;
    }();
    return queue;
}

void FilePrintBatch::shutDown()
{
    instance()->release();
}

QString FilePrintBatch::buildFilename() const
{
    return userDataFolder() + QStringLiteral("/Print.queue");
}
