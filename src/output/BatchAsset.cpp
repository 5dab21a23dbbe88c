#include "output/BatchAsset.h"

#include "cameras/base/UnCompressedRawDataAsset.h"
#include "catalog/engine/DbManager.h"
#include "core/base/BError.h"
#include "core/files/ConfinedPath.h"
#include "core/files/FileUtils.h"
#include "core/state/Globals.h"
#include "image/BImage.h"
#include "library/output/BatchQueue.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/output/JpegOutputAsset.h"
#include "library/base/PathAsset.h"
#include "library/base/PresetsHome.h"
#include "library/output/Rename.h"
#include "library/versions/SettingsAsset.h"
#include "library/base/StepWait.h"
#include "library/output/TiffOutputAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "output/BatchControllerAsset.h"
#include "output/Gallery.h"
#include "output/JpegBatchPreflightAsset.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/PipeSettings.h"
#include "settings/LegacySidecar.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/assets/Allocator.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QScopeGuard>

#include <memory>

namespace {

bool endsInSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

QString withSeparator(const QString& path)
{
    return endsInSeparator(path) ? path : path + QLatin1Char('/');
}

// Replaces a final token of `from` by its counterpart in `to`, or appends
// `append` when the template ends in none of `keep`.
QString withExtensionToken(QString name, const char* const* keep, int keepCount, const char* const* from,
                           const char* const* to, int swapCount, const char* append)
{
    for (int i = 0; i < keepCount; ++i) {
        if (name.endsWith(QLatin1String(keep[i])))
            return name;
    }
    for (int i = 0; i < swapCount; ++i) {
        const QLatin1String token(from[i]);
        if (name.endsWith(token)) {
            name.replace(name.size() - token.size(), token.size(), QLatin1String(to[i]));
            return name;
        }
    }
    return name + QLatin1String(append);
}

const char* const kOriginalExtensions[] = {"[oext]", "[>oext]", "[<oext]", "[ofullname]", "[>ofullname]",
                                           "[<ofullname]"};
const char* const kRenderedExtensions[] = {"[ext]", "[>ext]", "[<ext]"};
const char* const kOriginalOnly[] = {"[oext]", "[>oext]", "[<oext]"};

} // namespace

BatchAsset::BatchAsset(BatchItem* item, const BaseAssetPtr& parent) : Asset(parent, Asset::s_allocator), m_item(item)
{
}

BatchAsset::~BatchAsset()
{
    releaseOutput();
    if (m_rawData)
        m_rawData->removeDependent(this);
    if (m_state != eNew && m_item && m_item->queue)
        m_item->queue->removeItem(m_item);
}

std::mutex& BatchAsset::externalAppLock()
{
    static std::mutex lock;
    return lock;
}

bool BatchAsset::valid()
{
    return m_state == eFinished;
}

void BatchAsset::outputComplete()
{
    if (m_lastOutput)
        BatchControllerAsset::instance()->assetAlmostDone(AssetPtr<BatchAsset>(BaseAssetPtr(this)));
}

AssetPtr<ImageMasterAsset> BatchAsset::master()
{
    return m_proxyVersion ? AssetPtr<ImageMasterAsset>(BaseAssetPtr(m_proxyVersion->imageMaster()))
                          : AssetPtr<ImageMasterAsset>();
}

void BatchAsset::waitFor(Asset* asset)
{
    if (!asset)
        THROW_BERROR(QStringLiteral("BatchAsset: a prerequisite is missing"), BError::eGeneric);
    TMReturnStatus status;
    if (!stepWaitValid(asset, *m_user, status))
        throw status;
}

void BatchAsset::completeWith(int error)
{
    throw stepComplete(this, error);
}

void BatchAsset::requeue()
{
    throw TMReturnStatus(TMReturnStatus::Again);
}

void BatchAsset::releaseOutput()
{
    if (m_outputAsset)
        m_outputAsset->removeDependent(this);
    m_outputAsset = AssetPtr<OutputAsset>();
}

void BatchAsset::reportDone(int error)
{
    // The controller reads the code when it collects the item: it is set
    // first, and the own list is not held while the controller's locks are
    // taken (the controller takes them the other way round).
    TMWaitList* list = waitList();
    list->lock();
    list->setError(error);
    list->unlock();
    if (error != 0) {
        releaseOutput();
        m_postTileStack = AssetPtr<TileStack>();
    }
    BatchControllerAsset::instance()->assetDone(AssetPtr<BatchAsset>(BaseAssetPtr(this)));
}

BaseAssetPtr BatchAsset::preflightAsset()
{
    if (!m_item)
        return BaseAssetPtr();
    if (!m_proxyVersion) {
        const AssetRef found = AssetManager::instance()->getAsset(m_item->versionID, "", false);
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset*>(found.get()));
        if (!version)
            return BaseAssetPtr();
        m_proxyVersion = AssetPtr<ProxyVersionAsset>(new ProxyVersionAsset(version));
        m_proxyVersion->copyRowFrom(version);
    }
    bool copiesOnly = !m_item->outputs.isEmpty();
    for (const OutputFormat* output : qAsConst(m_item->outputs))
        copiesOnly = copiesOnly && output->getType() == OutputFormat::eCopy;
    if (copiesOnly)
        return BaseAssetPtr();
    const AssetPtr<ImageMasterAsset> image = master();
    if (!image)
        return BaseAssetPtr();
    {
        AutoUser user;
        if (image->waitBlock(user) != 0)
            return BaseAssetPtr();
    }
    const QString camera = image->getCamera().toQString();
    if (camera.isEmpty())
        return BaseAssetPtr();
    if (camera == QLatin1String("GenericJpeg") || camera == QLatin1String("GenericTiff"))
        return BaseAssetPtr(new JpegBatchPreflightAsset(AssetPtr<VersionAsset>(BaseAssetPtr(m_proxyVersion.get()))));
    return BaseAssetPtr(image->unCompressedRawDataAsset().get());
}

TMReturnStatus BatchAsset::run()
{
    AutoUser user;
    m_user = &user;
    // The waits of this run use `user`, which goes with the run.
    const auto forget = qScopeGuard([this] { m_user = nullptr; });
    if (lastWaitError() != 0) {
        qWarning() << "BatchAsset: a prerequisite failed with" << lastWaitError() << "for version"
                   << (m_item ? m_item->versionID : DbID());
        reportDone(1);
        return stepComplete(this, 1);
    }
    // Settings hand-overs first: both may block, and a blocked clear leaves
    // the push for the resumed run.
    if (m_clearSettings) {
        m_clearSettings = false;
        m_pushSettings = true;
        m_proxyVersion->clearSettingsAsset();
        m_pushSettings = false;
    } else if (m_pushSettings) {
        m_proxyVersion->pushSettings();
        m_pushSettings = false;
    }
    try {
        if (m_state == eNew)
            m_state = eInitialising;
        if (m_state == eInitialising)
            doInit();
        else if (m_state == eProcessing)
            doProcessing();
        allocator()->touchAsset(this);
        completeWith(0);
    } catch (const BError& error) {
        qWarning() << "BatchAsset: version" << (m_item ? m_item->versionID : DbID()) << "failed:" << error.message();
        reportDone(error.type());
        return stepComplete(this, error.type());
    } catch (const TMReturnStatus& status) {
        return status;
    }
}

void BatchAsset::doInit()
{
    m_presetApplied = false;
    m_copyFailed = false;
    if (!m_proxyVersion) {
        qDebug("BatchAsset::doInit() - No version set");
        reportDone(1);
        completeWith(1);
    }
    waitFor(m_proxyVersion.get());
    const AssetPtr<ImageMasterAsset> image = master();
    waitFor(image.get());
    const BaseAssetPtr path = image->pathAsset();
    waitFor(path.get());
    waitFor(image->cameraReaderAsset().get());
    waitFor(m_proxyVersion->settingsAsset().get());
    waitFor(image->exifAsset().get());

    if (!m_rawData) {
        m_rawData = image->rawDataAsset();
        if (m_rawData)
            m_rawData->addDependent(this, -1);
    }

    Rename* renamer = globals ? globals->renamer : nullptr;
    if (!renamer)
        THROW_BERROR(QStringLiteral("BatchAsset: no rename engine"), BError::eGeneric);
    const AssetPtr<VersionAsset> proxy(BaseAssetPtr(m_proxyVersion.get()));
    QSize needed(0, 0);
    renamer->sessionStart(false, false);
    try {
        for (int i = 0; i < m_item->outputs.size(); ++i) {
            OutputFormat* output = m_item->outputs[i];
            if (i == 0 && m_item->relativeDestination) {
                QString folder;
                {
                    QReadLocker locker(&PathAsset::s_rwlock);
                    const AssetPtr<PathAsset> node(path);
                    folder = node ? DbManager::instance()
                                        ->expandFilesystemPath(image->id().catalog(), node->getPath())
                                        .toQString()
                                  : QString();
                }
                folder = withSeparator(folder);
                const BString saved = output->subfolder;
                output->subfolder = m_item->destinationFolder;
                const QString expanded = renamer->generateDirname(image, proxy, m_item, i, nullptr);
                output->subfolder = saved;
                // The template's folders stay below the image's folder.
                const QString joined = tarvel::joinInside(folder, expanded);
                if (joined.isEmpty())
                    THROW_BERROR(QStringLiteral("BatchAsset: destination outside the image's folder"),
                                 BError::eGeneric);
                m_item->destinationFolder = BString(QDir(joined).absolutePath());
            }
            m_item->destinationFolder = BString(withSeparator(m_item->destinationFolder.toQString()));
            QString subfolder;
            if (!output->subfolder.toQString().isEmpty()) {
                subfolder = tarvel::joinInside(m_item->destinationFolder.toQString(),
                                               renamer->generateDirname(image, proxy, m_item, i, nullptr));
                if (subfolder.isEmpty())
                    THROW_BERROR(QStringLiteral("BatchAsset: an output folder outside the destination"),
                                 BError::eGeneric);
            } else {
                subfolder = m_item->destinationFolder.toQString();
            }
            output->subfolder = BString(withSeparator(subfolder));
            output->renameTemplate = BString(completedTemplate(output));
            const QString name = renamer->generateFilename(image, proxy, m_item, i, nullptr);
            output->renameTemplate = BString(name);
            if (i == 0)
                m_item->firstOutputName = BString(name);
            if (output->getType() == OutputFormat::eCopy)
                m_item->jobName = BString(static_cast<CopyOutputFormat*>(output)->importSettings.JobName);
            QSize size(0, 0);
            if (output->getType() != OutputFormat::eCopy && output->getType() != OutputFormat::eExif)
                size = image->mipSize(output->mipQuality == 0 ? 0 : 1);
            if (size.width() > needed.width())
                needed = size;
        }
    } catch (...) {
        renamer->sessionEnd();
        throw;
    }
    renamer->sessionEnd();

    int level = 4;
    while (level > 0) {
        const QSize at = image->mipSize(level);
        if (at.width() >= needed.width() && at.height() >= needed.height())
            break;
        --level;
    }
    m_tileStack = m_proxyVersion->tileStack(level);
    m_cursor = 0;
    m_state = eProcessing;
    TMWaitList* list = waitList();
    list->lock();
    list->setError(0);
    list->unlock();
    requeue();
}

QString BatchAsset::completedTemplate(const OutputFormat* format)
{
    const QString name = format->renameTemplate.toQString();
    if (format->getType() == OutputFormat::eCopy) {
        if (name.isEmpty())
            return QStringLiteral("[ofullname]");
        return withExtensionToken(name, kOriginalExtensions, 6, kRenderedExtensions, kOriginalOnly, 3, "[oext]");
    }
    if ((format->getType() == OutputFormat::eFile || format->getType() == OutputFormat::eGallery)
        && format->fileFormat != OutputFormat::ePreview) {
        if (name.isEmpty())
            return QStringLiteral("[vname][ext]");
        return withExtensionToken(name, kRenderedExtensions, 3, kOriginalOnly, kRenderedExtensions, 3, "[ext]");
    }
    return name;
}

double BatchAsset::scaleFactor(const OutputFormat* format, const QSize& size, int rotation)
{
    double w = size.width();
    double h = size.height();
    if (w <= 0 || h <= 0)
        return 1.0;
    const double limitW = format->size.width();
    const double limitH = format->size.height();
    double factor = 1.0;
    switch (format->resizeMode) {
    case OutputFormat::eFitWidthHeight:
        // Only a quarter turn swaps the sides; a half turn keeps them.
        if (rotation % 2 != 0)
            std::swap(w, h);
        factor = std::min(limitW / w, limitH / h);
        break;
    case OutputFormat::eFitLongShort:
        // "width1" limits the long side and "height1" the short one,
        // whatever the orientation: portraits fit as landscapes do.
        factor = std::min(limitW / std::max(w, h), limitH / std::min(w, h));
        break;
    default:
        return 1.0;
    }
    if (format->dontEnlarge && factor > 1.0)
        factor = 1.0;
    return factor;
}

int BatchAsset::baseRotation()
{
    const AssetPtr<SettingsAsset> settings = m_proxyVersion->settingsAsset();
    SettingsDataLocker locker(settings.get());
    const SettingsLayer* base = settings->settings.layerByID(-1);
    if (!base || !base->options)
        return 0;
    bool ok = false;
    const int value = base->options->getInt(QStringLiteral("autorotate"), 0, ok);
    return ok ? value : 0;
}

void BatchAsset::advance()
{
    ++m_cursor;
    if (m_presetApplied)
        doClearSettings();
}

void BatchAsset::doClearSettings()
{
    if (!m_presetApplied)
        return;
    m_presetApplied = false;
    m_clearSettings = true;
    requeue();
}

void BatchAsset::doPushSettings()
{
    m_pushSettings = true;
    requeue();
}

bool BatchAsset::mergePresets(const QStringList& presets)
{
    const QString home = QDir(PresetsHome::folder()).absolutePath();
    const AssetPtr<SettingsAsset> settings = m_proxyVersion->settingsAsset();
    bool merged = false;
    for (const QString& name : presets) {
        if (name.isEmpty())
            continue;
        // A preset name from a queue file names a file inside the presets
        // folder and nowhere else.
        const QString path = tarvel::joinInside(home, name + QStringLiteral(".xmp"));
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        Settings imported(false);
        if (!tarvel::loadSettings(path, &imported)) {
            qDebug("Can't find preset: %s", qPrintable(path));
            continue;
        }
        SettingsDataLocker locker(settings.get());
        settings->settings.update(&imported, false);
        merged = true;
    }
    return merged;
}

void BatchAsset::doProcessing()
{
    waitFor(m_proxyVersion.get());
    const AssetPtr<ImageMasterAsset> image = master();
    waitFor(image.get());
    waitFor(image->pathAsset().get());
    waitFor(image->cameraReaderAsset().get());
    waitFor(m_proxyVersion->settingsAsset().get());
    const QString masterPath = image->filePathName().toQString();

    if (m_outputAsset) {
        waitFor(m_outputAsset.get());
        OutputFormat* format = m_item->outputs.value(m_cursor);
        const QString written = m_outputAsset->writtenPath.toQString().isEmpty()
                                    ? m_outputAsset->outputPath.toQString()
                                    : m_outputAsset->writtenPath.toQString();
        if (!m_viewerApplication.isEmpty()) {
            // The path is one argument whatever it holds; no shell sees it.
            const QStringList arguments = tarvel::commandArguments(m_viewerArguments, written);
            std::lock_guard<std::mutex> locker(externalAppLock());
            tarvel::launchProcess(m_viewerApplication, arguments, QFileInfo(written).absolutePath());
        }
        if (format) {
            format->lastOutputPath = BString(written);
            if (format->getType() == OutputFormat::eGallery) {
                waitFor(image->exifAsset().get());
                galleryFollowUp(static_cast<GalleryOutputFormat*>(format), written);
            }
        }
        m_postTileStack = AssetPtr<TileStack>();
        releaseOutput();
        advance();
    }
    if (m_versionWriter) {
        waitFor(m_versionWriter.get());
        m_versionWriter->removeDependent(this);
        m_versionWriter = BaseAssetPtr();
        advance();
    }

    const int rotation = baseRotation();
    while (m_cursor < m_item->outputs.size()) {
        OutputFormat* format = m_item->outputs[m_cursor];
        m_lastOutput = m_cursor == m_item->outputs.size() - 1;
        const int type = format->getType();
        if (type != OutputFormat::eCopy && m_item->copyPass) {
            advance();
            continue;
        }
        if (type == OutputFormat::eFile || type == OutputFormat::eGallery || type == OutputFormat::eRendered) {
            renderOutput(format, rotation);
            // Nothing was rendered (a PNG output): on to the next.
            advance();
            continue;
        }
        if (type == OutputFormat::eCopy && !copyOutput(static_cast<CopyOutputFormat*>(format), masterPath))
            m_copyFailed = true;
        advance();
    }

    m_state = eFinished;
    m_postTileStack = AssetPtr<TileStack>();
    releaseOutput();
    // A copy that was not made is the item's failure, counted in the
    // batch's summary, although the outputs after it went on. The step ends
    // with the same code, which would otherwise clear it again.
    if (m_copyFailed) {
        reportDone(1);
        completeWith(1);
    }
    reportDone(0);
}

void BatchAsset::renderOutput(OutputFormat* format, int rotation)
{
    const auto* file = dynamic_cast<const FileOutputFormat*>(format);
    if (file && file->openExternal && !file->externalViewer.toQString().isEmpty()) {
        m_viewerApplication = file->externalViewer.toQString();
        m_viewerArguments = file->externalViewerArgs.toQString();
    } else {
        m_viewerApplication.clear();
        m_viewerArguments.clear();
    }
    if (!m_presetApplied && file && mergePresets(file->presets)) {
        m_presetApplied = true;
        doPushSettings();
    }

    const double scale = m_tileStack ? scaleFactor(format, m_tileStack->size(), rotation) : 1.0;
    QString path = format->subfolder.toQString();
    if (!path.isEmpty())
        path = withSeparator(path);
    path += format->renameTemplate.toQString();
    if (format->fileFormat != OutputFormat::ePreview) {
        checkAndCreate(format->subfolder.toQString());
        CopyState state = CopyYes;
        checkDestination(path, format->allowOverwrite ? CopyOverwrite : CopyRename, state, nullptr);
    }

    const int orientation = baseRotation();
    const QString profile = file ? file->outputProfilePath.toQString() : QString();
    const bool sharpen = file && file->outputSharpOn;
    if (scale != 1.0 || !profile.isEmpty() || sharpen) {
        auto* extra = new PostImageExtraPipeSettings;
        extra->scale = scale;
        extra->outputProfile = BString(profile);
        extra->sharpenOn = sharpen;
        if (file) {
            extra->sharpenRadius = double(file->outputSharpRad);
            extra->sharpenThreshold = file->outputSharpThresh;
            extra->sharpenAmount = file->outputSharpenAmt;
        }
        {
            const AssetPtr<SettingsAsset> settings = m_proxyVersion->settingsAsset();
            SettingsDataLocker locker(settings.get());
            const SettingsLayer* base = settings->settings.layerByID(-1);
            bool ok = false;
            const int mode = base && base->options ? base->options->getInt(QStringLiteral("colormode"), 0, ok) : 0;
            if (!ok || mode != 0)
                extra->sourceProfile = BString(QStringLiteral("Zandrel Linear RGB.icc"));
        }
        extra->version = BaseAssetPtr(m_proxyVersion.get());
        m_postTileStack = AssetPtr<TileStack>(
            new TileStack(*PostPipe::instance(), extra, m_proxyVersion.get(), format->mipQuality, true));
    }

    const AssetPtr<ImageMasterAsset> image = master();
    AssetPtr<OutputAsset> output;
    switch (format->fileFormat) {
    case OutputFormat::eJpeg: {
        auto* jpeg = new JpegOutputAsset(BaseAssetPtr(this));
        jpeg->quality = format->quality;
        output = AssetPtr<OutputAsset>(jpeg);
        break;
    }
    case OutputFormat::eTif8:
    case OutputFormat::eTif16: {
        auto* tiff = new TiffOutputAsset(BaseAssetPtr(this));
        tiff->sixteenBits = format->fileFormat == OutputFormat::eTif16;
        output = AssetPtr<OutputAsset>(tiff);
        break;
    }
    case OutputFormat::ePreview: {
        if (!m_item->versionID.isComplete())
            return;
        const AssetRef found = AssetManager::instance()->getAsset(m_item->versionID, "", false);
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset*>(found.get()));
        if (!version)
            return;
        // Marked changed, so that its writer writes it.
        version->setModified(true);
        m_versionWriter = version->versionWriterAsset();
        if (!m_versionWriter)
            return;
        m_versionWriter->addDependent(this, 0);
        waitFor(m_versionWriter.get());
        m_versionWriter->removeDependent(this);
        m_versionWriter = BaseAssetPtr();
        return;
    }
    default:
        // PNG outputs write nothing.
        return;
    }
    output->setBatchAsset(BaseAssetPtr(this));
    output->overwriteAllowed = format->allowOverwrite;
    output->outputPath = BString(path);
    output->setImage(m_postTileStack ? m_postTileStack : m_tileStack);
    output->orientation = orientation;
    if (file) {
        output->embedProfile = file->embedProfile;
        output->embedExif = file->embedExif;
        output->embedXMP = file->embedXMP;
        output->embedIPTC = file->embedIPTC;
        output->embedCopyright = file->embedCopyright;
        if (!profile.isEmpty())
            output->outputProfilePath = BString(profile);
    }
    output->setExifAsset(BaseAssetPtr(image->exifAsset().get()));
    output->setSettingsAsset(m_proxyVersion->settingsAsset());
    output->dpi = format->dpi;
    // Wanted as much as this item from the start: an encoder that ran
    // before anybody waited for it would find its tiles unwanted.
    output->addDependent(this, 0);
    m_outputAsset = output;
    waitFor(m_outputAsset.get());
    // Done at once (a cached result): the follow-up runs in the next run.
    requeue();
}

void BatchAsset::galleryFollowUp(GalleryOutputFormat* gallery, const QString& written)
{
    std::unique_ptr<BImage> decoded(BImage::loadJpeg(BString(written), 16, 1, 1, true, nullptr));
    if (!decoded || decoded->width <= 0 || decoded->height <= 0)
        return;
    gallery->currentImageFileName = BString(QFileInfo(written).fileName());
    const double aspect = double(decoded->width) / double(decoded->height);
    const QString folder = gallery->subfolder.toQString();
    const struct {
        QSize limits;
        const char* subfolder;
        const char* prefix;
    } pages[] = {{gallery->thumbSize, "/thumbs/", "thumb_"}, {gallery->previewSize, "/previews/", "preview_"}};
    for (const auto& page : pages) {
        int w = page.limits.width();
        int h = page.limits.height();
        if (h * aspect <= w)
            w = int(h * aspect);
        else
            h = int(w / aspect);
        // A panorama must not lose a side altogether.
        w = std::max(1, w);
        h = std::max(1, h);
        BImage scaled(1, w, h, 3, 2, true, 16);
        QRect whole;
        if (!scaled.scale(decoded.get(), whole))
            continue;
        const QString target = folder + QLatin1String(page.subfolder);
        checkAndCreate(target);
        scaled.saveJpeg(BString(target + QLatin1String(page.prefix) + QFileInfo(written).fileName()),
                        gallery->quality, false);
    }
    checkAndCreate(folder + QStringLiteral("/htmls/"));
    createGallery(gallery, AssetPtr<VersionAsset>(BaseAssetPtr(m_proxyVersion.get())));
}
