// The batch queue files: one BSettings file per user queue in the user data
// folder's "batches", a section "batch" for the queue and one section
// "output<N>" per output, N counting from 1. Enumerations are stored as
// words; a key that is missing reads as the reader's default, which is not
// always the constructor's.
#include "library/output/BatchQueue.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/tables/ImportJobTable.h"
#include "color/OutputColorSpaces.h"
#include "core/files/FileNameComponent.h"
#include "core/base/BSettings.h"
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMutex>

namespace {

QMutex s_builtinLock;
QList<BatchQueue*> s_builtins;

QString folderOfUserData()
{
    return globals ? globals->userHome.toQString() : QString();
}

// ---- words of the enumerations ----

QString destinationWord(quint32 mode)
{
    switch (mode) {
    case BatchQueue::eRelative: return QStringLiteral("relative");
    case BatchQueue::eFixed: return QStringLiteral("fixed");
    case BatchQueue::eAskOnce: return QStringLiteral("askonce");
    default: return QStringLiteral("ask");
    }
}

quint32 destinationOf(const QString& word)
{
    if (word == QLatin1String("fixed"))
        return BatchQueue::eFixed;
    if (word == QLatin1String("relative"))
        return BatchQueue::eRelative;
    if (word == QLatin1String("askonce"))
        return BatchQueue::eAskOnce;
    return BatchQueue::eAsk;
}

QString settingsModeWord(quint32 mode)
{
    switch (mode) {
    case 1: return QStringLiteral("default");
    case 2: return QStringLiteral("controls");
    case 3: return QStringLiteral("file");
    default: return QStringLiteral("current");
    }
}

quint32 settingsModeOf(const QString& word)
{
    if (word == QLatin1String("controls"))
        return 2;
    if (word == QLatin1String("file"))
        return 3;
    if (word == QLatin1String("default"))
        return 1;
    return 0;
}

QString typeWord(int type)
{
    switch (type) {
    case OutputFormat::eFile: return QStringLiteral("file");
    case OutputFormat::eGallery: return QStringLiteral("gallery");
    case OutputFormat::eCopy: return QStringLiteral("copy");
    case OutputFormat::eExif: return QStringLiteral("exif");
    default: return QStringLiteral("null");
    }
}

OutputFormat* outputOfWord(const QString& word)
{
    if (word == QLatin1String("file"))
        return new FileOutputFormat;
    if (word == QLatin1String("gallery"))
        return new GalleryOutputFormat;
    if (word == QLatin1String("copy"))
        return new CopyOutputFormat;
    if (word == QLatin1String("exif"))
        return new ExifOutputFormat;
    return nullptr;
}

const char* const kFileFormatWords[] = {"jpeg", "tif8", "tif16", "png8", "png16"};

QString fileFormatWord(int format)
{
    return format >= 0 && format < 5 ? QLatin1String(kFileFormatWords[format]) : QStringLiteral("jpeg");
}

int fileFormatOf(const QString& word)
{
    for (int i = 0; i < 5; ++i) {
        if (word == QLatin1String(kFileFormatWords[i]))
            return i;
    }
    return OutputFormat::eJpeg;
}

QString galleryStyleWord(int style)
{
    switch (style) {
    case GalleryOutputFormat::eGrid: return QStringLiteral("grid");
    case GalleryOutputFormat::eRow: return QStringLiteral("row");
    default: return QStringLiteral("columns");
    }
}

int galleryStyleOf(const QString& word)
{
    if (word == QLatin1String("row"))
        return GalleryOutputFormat::eRow;
    if (word == QLatin1String("grid"))
        return GalleryOutputFormat::eGrid;
    return GalleryOutputFormat::eColumns;
}

// Booleans read only as "true", "false", "1" or "0"; anything else is the
// default.
bool readFlag(BSettings& store, const QString& key, bool fallback)
{
    const QString text = store.readEntry(key, QString());
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

BString readText(BSettings& store, const QString& key, const QString& fallback = QString(""))
{
    return BString(store.readEntry(key, fallback));
}

// ---- one output ----

void writeFileKeys(BSettings& store, const FileOutputFormat* file)
{
    store.writeEntry(QStringLiteral("openexternal"), file->openExternal);
    store.writeEntry(QStringLiteral("externalviewer"), file->externalViewer.toQString());
    store.writeEntry(QStringLiteral("externalviewerArgs"), file->externalViewerArgs.toQString());
    store.writeEntry(QStringLiteral("presets"), file->presets.join(QLatin1Char(',')));
    store.writeEntry(QStringLiteral("outputProfileName"), file->outputProfileName.toQString());
    store.writeEntry(QStringLiteral("outputProfilePath"), file->outputProfilePath.toQString());
    store.writeEntry(QStringLiteral("outputSharpenAmt"), file->outputSharpenAmt);
    store.writeEntry(QStringLiteral("outputSharpThresh"), file->outputSharpThresh);
    store.writeEntry(QStringLiteral("outputSharpRad"), double(file->outputSharpRad));
    store.writeEntry(QStringLiteral("m_outputSharpOn"), file->outputSharpOn);
    store.writeEntry(QStringLiteral("m_embedExif"), file->embedExif);
    store.writeEntry(QStringLiteral("m_embedIPTC"), file->embedIPTC);
    store.writeEntry(QStringLiteral("m_embedProfile"), file->embedProfile);
    store.writeEntry(QStringLiteral("m_embedXMP"), file->embedXMP);
    store.writeEntry(QStringLiteral("m_embedCopyright"), file->embedCopyright);
}

void readFileKeys(BSettings& store, FileOutputFormat* file, const QString& queueName)
{
    file->openExternal = readFlag(store, QStringLiteral("openexternal"), false);
    file->externalViewer = readText(store, QStringLiteral("externalviewer"));
    file->externalViewerArgs = readText(store, QStringLiteral("externalviewerArgs"), QStringLiteral("%1"));
    file->presets = store.readEntry(QStringLiteral("presets"), QString("")).split(QLatin1Char(','));
    file->outputProfileName = readText(store, QStringLiteral("outputProfileName"), QStringLiteral("sRGB"));
    file->outputProfilePath = readText(store, QStringLiteral("outputProfilePath"), QStringLiteral("srgb.icm"));
    file->outputSharpenAmt = store.readNumEntry(QStringLiteral("outputSharpenAmt"), 100);
    file->outputSharpThresh = store.readNumEntry(QStringLiteral("outputSharpThresh"), 0);
    file->outputSharpRad = float(store.readDoubleEntry(QStringLiteral("outputSharpRad"), 0.8));
    file->outputSharpOn = readFlag(store, QStringLiteral("m_outputSharpOn"), false);
    file->embedExif = readFlag(store, QStringLiteral("m_embedExif"), true);
    file->embedIPTC = readFlag(store, QStringLiteral("m_embedIPTC"), true);
    file->embedProfile = readFlag(store, QStringLiteral("m_embedProfile"), true);
    file->embedXMP = readFlag(store, QStringLiteral("m_embedXMP"), true);
    file->embedCopyright = readFlag(store, QStringLiteral("m_embedCopyright"), true);

    // A profile named by the built-in table is kept (an empty one is sRGB);
    // a path of a file that is gone falls back to sRGB.
    const QString path = file->outputProfilePath.toQString();
    const bool builtin = OutputColorSpaces::isBuiltinProfile(path);
    if ((builtin && path.isEmpty()) || (!builtin && !QFileInfo::exists(path))) {
        if (!builtin) {
            qDebug().noquote() << "Output profile file not found : " << path;
            qDebug().noquote() << "Setting output to srgb for queue " << queueName;
        }
        file->outputProfileName = BString(QStringLiteral("sRGB"));
        file->outputProfilePath = BString(QStringLiteral("srgb.icm"));
    }
}

void writeGalleryKeys(BSettings& store, const GalleryOutputFormat* gallery)
{
    store.writeEntry(QStringLiteral("thumbWidth"), gallery->thumbSize.width());
    store.writeEntry(QStringLiteral("thumbHeight"), gallery->thumbSize.height());
    store.writeEntry(QStringLiteral("previewWidth"), gallery->previewSize.width());
    store.writeEntry(QStringLiteral("previewHeight"), gallery->previewSize.height());
    store.writeEntry(QStringLiteral("gallerystyle"), galleryStyleWord(gallery->galleryStyle));
    store.writeEntry(QStringLiteral("galleryOutputMetaData"), gallery->galleryOutputMetaData);
    store.writeEntry(QStringLiteral("galleryMetaDataSet"), gallery->galleryMetaDataSet.toQString());
    store.writeEntry(QStringLiteral("galleryTitle"), gallery->galleryTitle.toQString());
    store.writeEntry(QStringLiteral("galleryHeading"), gallery->galleryHeading.toQString());
}

void readGalleryKeys(BSettings& store, GalleryOutputFormat* gallery)
{
    gallery->thumbSize = QSize(store.readNumEntry(QStringLiteral("thumbWidth"), 64),
                               store.readNumEntry(QStringLiteral("thumbHeight"), 64));
    gallery->previewSize = QSize(store.readNumEntry(QStringLiteral("previewWidth"), 320),
                                 store.readNumEntry(QStringLiteral("previewHeight"), 240));
    gallery->galleryStyle = galleryStyleOf(store.readEntry(QStringLiteral("gallerystyle"), QString()));
    gallery->galleryOutputMetaData = readFlag(store, QStringLiteral("galleryOutputMetaData"), true);
    gallery->galleryMetaDataSet = readText(store, QStringLiteral("galleryMetaDataSet"), QStringLiteral("Default"));
    gallery->galleryTitle = readText(store, QStringLiteral("galleryTitle"),
                                     QCoreApplication::translate("BatchQueue", "Zandrel Web Gallery"));
    gallery->galleryHeading = readText(store, QStringLiteral("galleryHeading"),
                                       QCoreApplication::translate("BatchQueue", "Gallery of Photographs"));
    // A gallery's pages always show JPEG images.
    gallery->fileFormat = OutputFormat::eJpeg;
}

void writeCommonKeys(BSettings& store, const OutputFormat* output)
{
    store.writeEntry(QStringLiteral("type"), typeWord(output->getType()));
    store.writeEntry(QStringLiteral("enabled"), output->enabled);
    store.writeEntry(QStringLiteral("rename"), output->renameTemplate.toQString());
    store.writeEntry(QStringLiteral("subdir"), output->subfolder.toQString());
    store.writeEntry(QStringLiteral("width1"), output->size.width());
    store.writeEntry(QStringLiteral("height1"), output->size.height());
    store.writeEntry(QStringLiteral("mipQuality"), output->mipQuality);
    store.writeEntry(QStringLiteral("dontenlarge"), output->dontEnlarge);
    store.writeEntry(QStringLiteral("newscalemode"), output->resizeMode);
    store.writeEntry(QStringLiteral("scalemode"),
                     output->scaleMode == 0 ? QStringLiteral("crop") : QStringLiteral("reduce"));
    store.writeEntry(QStringLiteral("fileformat"), fileFormatWord(output->fileFormat));
    store.writeEntry(QStringLiteral("quality"), output->quality);
    store.writeEntry(QStringLiteral("dpi"), output->dpi);
    store.writeEntry(QStringLiteral("saveprofile"), output->saveProfile);
    store.writeEntry(QStringLiteral("allowoverwrite"), output->allowOverwrite);
    store.writeEntry(QStringLiteral("askForJob"), output->askForJob);
}

void readCommonKeys(BSettings& store, OutputFormat* output)
{
    output->enabled = readFlag(store, QStringLiteral("enabled"), false);
    output->renameTemplate = readText(store, QStringLiteral("rename"));
    output->subfolder = readText(store, QStringLiteral("subdir"));
    output->size = QSize(store.readNumEntry(QStringLiteral("width1"), 0), store.readNumEntry(QStringLiteral("height1"), 0));
    output->mipQuality = store.readNumEntry(QStringLiteral("mipQuality"), 0);
    output->dontEnlarge = readFlag(store, QStringLiteral("dontenlarge"), false);
    const int resize = store.readNumEntry(QStringLiteral("newscalemode"), 0);
    output->resizeMode = resize == 1 || resize == 2 ? resize : OutputFormat::eFullSize;
    output->scaleMode = store.readEntry(QStringLiteral("scalemode"), QString()) == QLatin1String("crop") ? 0 : 1;
    output->fileFormat = fileFormatOf(store.readEntry(QStringLiteral("fileformat"), QString()));
    output->quality = store.readNumEntry(QStringLiteral("quality"), 100);
    output->dpi = store.readNumEntry(QStringLiteral("dpi"), 150);
    output->saveProfile = readFlag(store, QStringLiteral("saveprofile"), true);
    output->allowOverwrite = readFlag(store, QStringLiteral("allowoverwrite"), false);
    const int type = output->getType();
    if (type == OutputFormat::eFile || type == OutputFormat::eGallery || type == OutputFormat::eCopy)
        output->askForJob = readFlag(store, QStringLiteral("askForJob"), false);
}

void writeOutput(BSettings& store, OutputFormat* output)
{
    writeCommonKeys(store, output);
    switch (output->getType()) {
    case OutputFormat::eFile:
        writeFileKeys(store, static_cast<FileOutputFormat*>(output));
        break;
    case OutputFormat::eGallery:
        writeFileKeys(store, static_cast<FileOutputFormat*>(output));
        writeGalleryKeys(store, static_cast<GalleryOutputFormat*>(output));
        break;
    case OutputFormat::eCopy: {
        auto* copy = static_cast<CopyOutputFormat*>(output);
        store.writeEntry(QStringLiteral("removeoriginal"), copy->removeOriginal);
        store.writeEntry(QStringLiteral("importaftercopy"), copy->importAfterCopy);
        store.writeEntry(QStringLiteral("promptforlibrary"), copy->promptForLibrary);
        // The catalog is asked for at each send, never remembered.
        if (copy->promptForLibrary) {
            copy->importSettings.LibraryLoc = QString();
            copy->importSettings.LibraryUuid = QString();
            copy->importSettings.LibraryID = 0;
        }
        store.writeEntry(QStringLiteral("importSettings"), copy->importSettings.toString());
        store.writeEntry(QStringLiteral("presets"), copy->presets.join(QLatin1Char(',')));
        break;
    }
    case OutputFormat::eExif: {
        auto* exif = static_cast<ExifOutputFormat*>(output);
        store.writeEntry(QStringLiteral("exifformat"), exif->exifFormat);
        store.writeEntry(QStringLiteral("headers"), exif->headers);
        break;
    }
    default:
        break;
    }
}

void readOutputKeys(BSettings& store, OutputFormat* output, const QString& queueName)
{
    readCommonKeys(store, output);
    switch (output->getType()) {
    case OutputFormat::eFile:
        readFileKeys(store, static_cast<FileOutputFormat*>(output), queueName);
        break;
    case OutputFormat::eGallery:
        readFileKeys(store, static_cast<FileOutputFormat*>(output), queueName);
        readGalleryKeys(store, static_cast<GalleryOutputFormat*>(output));
        break;
    case OutputFormat::eCopy: {
        auto* copy = static_cast<CopyOutputFormat*>(output);
        copy->removeOriginal = readFlag(store, QStringLiteral("removeoriginal"), false);
        copy->importAfterCopy = readFlag(store, QStringLiteral("importaftercopy"), false);
        copy->promptForLibrary = readFlag(store, QStringLiteral("promptforlibrary"), false);
        copy->importSettings.fromString(store.readEntry(QStringLiteral("importSettings"), QString()));
        copy->presets = store.readEntry(QStringLiteral("presets"), QString("")).split(QLatin1Char(','));
        break;
    }
    case OutputFormat::eExif: {
        auto* exif = static_cast<ExifOutputFormat*>(output);
        exif->exifFormat = store.readNumEntry(QStringLiteral("exifformat"), 0);
        exif->headers = readFlag(store, QStringLiteral("headers"), false);
        break;
    }
    default:
        break;
    }
}

bool anyAsksForJob(const OutputList& outputs)
{
    for (const OutputFormat* output : outputs) {
        if (output->askForJob)
            return true;
    }
    return false;
}

} // namespace

QString BatchQueue::buildFilename(const QString& name)
{
    // A name from the user or from another queue file is one file name in
    // the queue folder, whatever it holds; a name that cannot be one names
    // no file.
    const QString component = filename::component(name, QStringLiteral(".batch"));
    if (component.isEmpty())
        return QString();
    return folderOfUserData() + QStringLiteral("/batches/") + component + QStringLiteral(".batch");
}

QString BatchQueue::queueFilePath()
{
    return buildFilename(firstName());
}

void BatchQueue::deleteQueue()
{
    const QString path = queueFilePath();
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        qWarning().noquote() << QStringLiteral("BatchQueue::deleteQueue: cannot remove %1").arg(path);
}

bool BatchQueue::saveQueue()
{
    const QString path = queueFilePath();
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("BatchQueue::saveQueue: '%1' cannot name a file").arg(firstName());
        return false;
    }
    bool written = false;
    {
        BSettings store;
        store.setFilename(path);
        store.discardStored();
        store.beginGroup(QStringLiteral("batch"));
        // The names come first: a file that took none of them stores nothing.
        bool named = true;
        for (int i = 0; i < Globals::kLanguageCount; ++i)
            named = store.writeEntry(QStringLiteral("name-") + QLatin1String(Globals::s_langs[i]), names.value(i)) && named;
        store.writeEntry(QStringLiteral("hotkey"), hotkey().toString(QKeySequence::NativeText));
        store.writeEntry(QStringLiteral("srcdir"), srcDir.toQString());
        store.writeEntry(QStringLiteral("srcdirmode"),
                         srcDirMode == eSourceFixed ? QStringLiteral("fixed") : QStringLiteral("ask"));
        store.writeEntry(QStringLiteral("dstdir"), dstDir.toQString());
        store.writeEntry(QStringLiteral("dstdirmode"), destinationWord(dstDirMode));
        store.writeEntry(QStringLiteral("srcdirrecursive"), recursive);
        store.writeEntry(QStringLiteral("dstdirflatten"), flatten);
        store.writeEntry(QStringLiteral("filterstring"), filterString);
        store.writeEntry(QStringLiteral("settingsfile"), settingsFile.toQString());
        store.writeEntry(QStringLiteral("settingsmode"), settingsModeWord(settingsMode));
        store.writeEntry(QStringLiteral("ignorecrop"), ignoreCrop);
        store.writeEntry(QStringLiteral("preservecrop"), preserveCrop);
        store.writeEntry(QStringLiteral("preserverotation"), preserveRotation);
        store.writeEntry(QStringLiteral("promptonce"), promptOnce);
        store.writeEntry(QStringLiteral("forcemip"), int(forcedMipLevel));
        store.endGroup();
        for (int n = 0; n < outputs.size(); ++n) {
            store.beginGroup(QStringLiteral("output%1").arg(n + 1));
            writeOutput(store, outputs.at(n));
            store.endGroup();
        }
        askForJob = anyAsksForJob(outputs);
        QDir().mkpath(QFileInfo(path).absolutePath());
        written = named && store.sync();
    }
    if (!written) {
        qWarning().noquote() << QStringLiteral("BatchQueue::saveQueue: '%1' could not be written to %2")
                                    .arg(Queue::name(), path);
        return false;
    }
    // A file left under the current name by a rename goes once the new one
    // is complete.
    const QString current = buildFilename(Queue::name());
    if (queueFilePath() == buildFilename(firstName()) && !current.isEmpty() && current != path
        && QFileInfo::exists(current))
        QFile::remove(current);
    return true;
}

bool BatchQueue::loadQueue(const QString& path, BatchQueue* target)
{
    if (!target)
        return true;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return true;
    BSettings store;
    store.setFilename(path);
    store.beginGroup(QStringLiteral("batch"));
    target->names.clear();
    for (int i = 0; i < Globals::kLanguageCount; ++i)
        target->names.append(store.readEntry(QStringLiteral("name-") + QLatin1String(Globals::s_langs[i]), QString("")));
    const int language = globals ? globals->language : 0;
    target->Queue::setName(target->names.value(language));
    target->setHotkey(QKeySequence(store.readEntry(QStringLiteral("hotkey"), QString())));
    target->srcDir = readText(store, QStringLiteral("srcdir"));
    target->srcDirMode =
        store.readEntry(QStringLiteral("srcdirmode"), QString()) == QLatin1String("fixed") ? eSourceFixed : eSourceAsk;
    target->dstDir = readText(store, QStringLiteral("dstdir"));
    target->dstDirMode = destinationOf(store.readEntry(QStringLiteral("dstdirmode"), QString()));
    target->recursive = readFlag(store, QStringLiteral("srcdirrecursive"), false);
    target->flatten = readFlag(store, QStringLiteral("dstdirflatten"), false);
    target->filterString = store.readEntry(QStringLiteral("filterstring"), QString(""));
    target->settingsFile = readText(store, QStringLiteral("settingsfile"));
    target->settingsMode = settingsModeOf(store.readEntry(QStringLiteral("settingsmode"), QString()));
    target->ignoreCrop = readFlag(store, QStringLiteral("ignorecrop"), false);
    target->preserveCrop = readFlag(store, QStringLiteral("preservecrop"), false);
    target->preserveRotation = readFlag(store, QStringLiteral("preserverotation"), false);
    target->promptOnce = readFlag(store, QStringLiteral("promptonce"), false);
    target->forcedMipLevel = quint32(store.readNumEntry(QStringLiteral("forcemip"), 2));
    store.endGroup();

    // The outputs end at the first number without a section.
    for (int n = 1;; ++n) {
        store.beginGroup(QStringLiteral("output%1").arg(n));
        bool present = false;
        const QString word = store.readEntry(QStringLiteral("type"), QString(), &present);
        if (!present) {
            store.endGroup();
            break;
        }
        OutputFormat* output = outputOfWord(word);
        if (!output) {
            qDebug("Invalid output format in loadQueue");
            store.endGroup();
            continue;
        }
        readOutputKeys(store, output, target->Queue::name());
        target->outputs.append(output);
        store.endGroup();
    }
    target->askForJob = anyAsksForJob(target->outputs);
    return true;
}

BatchQueue* BatchQueue::loadQueue(const QString& path)
{
    auto* queue = new BatchQueue(BString(QStringLiteral("default")));
    loadQueue(path, queue);
    return queue;
}

void BatchQueue::loadAllQueues()
{
    if (!globals)
        return;
    const QDir folder(folderOfUserData() + QStringLiteral("/batches"));
    if (folder.exists()) {
        const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.batch")}, QDir::Files,
                                                         QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files) {
            BatchQueue* queue = loadQueue(file.absoluteFilePath());
            DbManager::showStatusMessage(QCoreApplication::translate("BatchQueue", "added batch: ") + queue->Queue::name(),
                                         4000);
            // A queue without a name in this language cannot be shown.
            if (queue->Queue::name().isEmpty())
                delete queue;
            else
                globals->addBatchQueue(queue);
        }
    }
    for (BatchQueue* builtin : builtinQueues())
        globals->addBatchQueue(builtin);
}

void BatchQueue::setBuiltinQueues(const QList<BatchQueue*>& queues)
{
    QMutexLocker locker(&s_builtinLock);
    s_builtins = queues;
}

QList<BatchQueue*> BatchQueue::builtinQueues()
{
    QMutexLocker locker(&s_builtinLock);
    return s_builtins;
}

bool BatchQueue::isExcluded(BatchQueue* queue)
{
    return queue && builtinQueues().contains(queue);
}

void BatchQueue::installRegistryRules()
{
    Globals::BatchQueueRules rules;
    rules.expired = [](BatchQueue* queue) {
        if (queue->importJobId.isNull() || !queue->deletableWhenTemporary || !queue->isIdle())
            return false;
        return CatalogTables::instance().importJobTable().job(queue->importJobId).uid.isNull();
    };
    rules.dispose = [](BatchQueue* queue) {
        if (queue->isOnHeap())
            delete queue;
    };
    Globals::installBatchQueueRules(rules);
}
