// The metadata load and reload of an image master (members of
// ImageMasterAsset): the standard sidecar, the embedded XMP packet, the
// image's EXIF and, on a reload, the version's current values and the old
// ".tqx" sidecar, gathered into one option list per version.

#include "library/versions/ImageMasterAsset.h"

#include "cameras/base/CameraReader.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ExifTable.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "exif/ExifList.h"
#include "core/files/BoundedXmp.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/LegacySidecar.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QStringList>

#include <memory>
#include <mutex>

namespace {

std::mutex s_metadataReloadLock;
ImageMasterAsset::MetadataReloadHook s_metadataReload;

constexpr int kMetaRatingOption = 171;
constexpr int kMetaLabelOption = 226;
constexpr int kMetaTagOption = 2;

// The codes of the two operations for the same failures.
struct MetaCodes
{
    const char* name; // "syncMetaData" or "loadMetaData"
    int noAsset;
    int noReader;
    int inlineFailed;
};

constexpr MetaCodes kSyncCodes{"syncMetaData", 1023, 1004, 1024};
constexpr MetaCodes kLoadCodes{"loadMetaData", 404, 404, 417};

void logMeta(const MetaCodes& codes, const char* what)
{
    qDebug("ImageMasterAsset::%s() - %s", codes.name, what);
}

// The standard sidecar: the image's folder, its base name and ".xmp", or
// ".XMP" when only that exists.
QString standardSidecarOf(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    const QString lower = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".xmp");
    if (QFileInfo::exists(lower))
        return lower;
    return lower.left(lower.size() - 3) + QStringLiteral("XMP");
}

// Reads one XMP source into the list; a packet that does not parse is
// logged and skipped.
void importMetaPacket(OptionList& list, const QByteArray& bytes, const char* errorText, const QString& source)
{
    try {
        TXMPMeta<XQString> meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        list.importExternalMeta(meta, false, false);
    } catch (const XMP_Error& error) {
        qDebug().noquote() << QLatin1String(errorText) + QString::fromUtf8(error.GetErrMsg());
        qDebug().noquote() << "\tMeta data not loaded from: \"" + source + "\"";
    }
}

// The quoted, comma-joined option names a reload clears first: the metadata
// options the list does not hold, and the list-valued ones always.
QString metaNamesToClear(const OptionList& list)
{
    QStringList names;
    for (const char* const* name = OptionList::metadataNames; *name; ++name) {
        const QString text = QLatin1String(*name);
        const bool listValued = text == QLatin1String("keywordlist") || text == QLatin1String("SupplementalCategory")
                                || text == QLatin1String("Category");
        if (listValued || !list.contains(text, 0))
            names.append(QLatin1Char('"') + text + QLatin1Char('"'));
    }
    return names.join(QLatin1Char(','));
}

// A layer holding the list (taken over): id 0, position 0, no regions.
SettingsLayer* metaOptionsLayer(OptionList* list)
{
    QMap<int, SettingsRegion*> regions;
    auto* layer = new SettingsLayer(list, regions);
    layer->layerId = Settings::kBaseLayerId;
    layer->layerPos = 0;
    return layer;
}

} // namespace

void ImageMasterAsset::installMetadataReload(MetadataReloadHook hook)
{
    std::lock_guard<std::mutex> locker(s_metadataReloadLock);
    s_metadataReload = std::move(hook);
}

namespace {

// The first steps of both operations: the camera reader and the EXIF read
// from the file again. 0, or the code to return.
int prepareMetadataSources(ImageMasterAsset& master, const MetaCodes& codes, AssetPtr<CameraReaderAsset>& readerAsset,
                           AssetPtr<ExifAsset>& exif)
{
    AutoUser user;
    readerAsset = master.cameraReaderAsset();
    if (!readerAsset) {
        logMeta(codes, "no camera reader asset");
        return codes.noAsset;
    }
    if (const int error = readerAsset->waitBlock(user)) {
        logMeta(codes, "couldn't validate camera reader asset");
        return error;
    }
    if (!readerAsset->cameraReader()) {
        logMeta(codes, "no camera reader");
        return codes.noReader;
    }
    exif = master.exifAsset();
    if (!exif) {
        logMeta(codes, "no EXIF asset");
        return codes.noAsset;
    }
    // The stored EXIF row goes only once a new one replaces it: a file that
    // is offline, or a list loaded already (which is never replaced), keeps
    // the row it has.
    DbID old;
    {
        std::lock_guard<std::recursive_mutex> locker(master.dataLock);
        old = master.masterItem.exifID;
        master.masterItem.exifID = DbID();
    }
    const bool loaded = exif->runInline();
    DbID now;
    {
        std::lock_guard<std::recursive_mutex> locker(master.dataLock);
        now = master.masterItem.exifID;
        if (!now.isComplete())
            master.masterItem.exifID = old;
        master.setModified(true);
    }
    if (now.isComplete() && old.isComplete() && now != old)
        CatalogTables::instance().exifTable().removeExif(old);
    if (!loaded) {
        logMeta(codes, "exif asset run inline failed");
        return codes.inlineFailed;
    }
    return 0;
}

// Steps shared by both operations: the standard sidecar, the embedded
// packet and the EXIF, into the list.
void readMetaFileSources(OptionList& list, const MetaCodes& codes, CameraReaderAsset& readerAsset, ExifAsset& exif,
                     const QString& imagePath)
{
    // A source past the ceilings is skipped as a whole: on a reload the
    // version's current values then fill what it would have given.
    const QString operation = QStringLiteral("ImageMasterAsset::") + QLatin1String(codes.name);
    const QString sidecar = standardSidecarOf(imagePath);
    if (QFileInfo::exists(sidecar)) {
        QByteArray bytes;
        QString reason;
        bool refused = false;
        if (boundedxmp::readSidecar(sidecar, boundedxmp::defaultLimits(), &bytes, &reason, &refused)) {
            qDebug().noquote() << QLatin1String(codes.name) + "() - Parsing external XMP file \"" + sidecar + "\"";
            importMetaPacket(list, bytes, "\tError parsing external XMP file: ", sidecar);
        } else if (refused) {
            boundedxmp::noteRefused(operation.toUtf8().constData(), sidecar, reason);
        } else {
            qDebug().noquote() << operation + "() - cannot read \"" + sidecar + "\": " + reason;
        }
    }
    QByteArray embedded;
    {
        std::lock_guard<std::recursive_mutex> locker(readerAsset.readerLock);
        embedded = readerAsset.cameraReader()->embeddedXmp;
    }
    if (!embedded.isEmpty()) {
        QString reason;
        if (boundedxmp::check(embedded, boundedxmp::defaultLimits(), &reason))
            importMetaPacket(list, embedded, "\tError parsing embedded XMP: ", imagePath);
        else
            boundedxmp::noteRefused(operation.toUtf8().constData(), imagePath, reason);
    }
    list.copyMetaData(exif.exifList);
}

// The folder's path is known before the image and its sidecars are read.
void waitMetaFolder(ImageMasterAsset& master)
{
    AutoUser user;
    if (const BaseAssetPtr folder = master.pathAsset())
        folder->waitBlock(user);
}

// Label, rating and tag are always applied: 0 where no source had one.
void defaultMetaMarks(OptionList& list)
{
    for (int id : {kMetaLabelOption, kMetaRatingOption, kMetaTagOption})
        if (!list.contains(id, 0))
            list.setInt(id, 0, 0, false);
}

} // namespace

int ImageMasterAsset::loadMetaData(Settings* target)
{
    AssetPtr<CameraReaderAsset> readerAsset;
    AssetPtr<ExifAsset> exif;
    if (const int code = prepareMetadataSources(*this, kLoadCodes, readerAsset, exif))
        return code;

    auto list = std::make_unique<OptionList>(true);
    waitMetaFolder(*this);
    {
        QReadLocker paths(&PathAsset::s_rwlock);
        readMetaFileSources(*list, kLoadCodes, *readerAsset, *exif, filePathName().toQString());
        defaultMetaMarks(*list);
    }
    if (SettingsLayer* old = target->takeLayerByID(Settings::kBaseLayerId))
        delete old;
    target->addLayer(metaOptionsLayer(list.release()));
    target->curLayer = Settings::kBaseLayerId;
    return 0;
}

int ImageMasterAsset::syncMetaData(bool)
{
    AssetPtr<CameraReaderAsset> readerAsset;
    AssetPtr<ExifAsset> exif;
    if (const int code = prepareMetadataSources(*this, kSyncCodes, readerAsset, exif))
        return code;

    QList<DbID> passes;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        passes = versions;
    }
    MetadataReloadHook push;
    {
        std::lock_guard<std::mutex> locker(s_metadataReloadLock);
        push = s_metadataReload;
    }
    for (const DbID& versionId : qAsConst(passes)) {
        auto list = std::make_unique<OptionList>(true);
        waitMetaFolder(*this);
        AutoUser user;
        {
            // No folder path changes while the image and its sidecars are
            // read; released before the push, whose event loop may rename one.
            QReadLocker paths(&PathAsset::s_rwlock);
            const QString imagePath = filePathName().toQString();
            readMetaFileSources(*list, kSyncCodes, *readerAsset, *exif, imagePath);

            const AssetRef found = AssetManager::instance()->getAsset(versionId, "", false);
            AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset*>(found.get()));
            if (!version || version->waitBlock(user) != 0) {
                qDebug("syncMetaData - Couldn't validate version asset");
            } else {
                const AssetPtr<SettingsAsset> settings = version->settingsAsset();
                bool merged = false;
                if (settings && settings->waitBlock(user) == 0) {
                    SettingsDataLocker locker(settings.get());
                    SettingsLayer* base = settings->settings.layerByID(Settings::kBaseLayerId);
                    if (base && base->options) {
                        list->mergeMetaData(base->options);
                        merged = true;
                    }
                }
                if (!merged)
                    qDebug("Couldn't merge main layer meta data");
            }

            const QString legacy = imagePath + QStringLiteral(".tqx");
            if (QFileInfo::exists(legacy)) {
                OptionList old(true);
                if (tarvel::loadTqxFile(legacy, &old)) {
                    qDebug().noquote() << "syncMetaData() - Parsing tqx file \"" + legacy + "\"";
                    list->mergeMetaData(&old);
                }
            }
            defaultMetaMarks(*list);
        }

        const QString clear = metaNamesToClear(*list);
        Settings change(false);
        change.addLayer(metaOptionsLayer(list.release()));
        change.curLayer = Settings::kBaseLayerId;
        QList<DbID> one{versionId};
        const bool pushed =
            push && push(one, &change, QCoreApplication::translate("QObject", "Reload Metadata"), clear);
        if (!pushed) {
            qDebug() << "Adding BulkSettingsChangedCmd failed for " << versionId;
            qDebug("Error in syncMetaData()");
            return 400;
        }
    }
    return 0;
}
