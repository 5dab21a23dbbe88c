#include "library/sidecars/XmpWriterAsset.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/base/PathLock.h"
#include "exif/ExifList.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/sidecars/OwnSidecar.h"
#include "library/base/PathAsset.h"
#include "library/base/PendingAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "options/XmpNamespaces.h"
#include "settings/Settings.h"
#include "tasks/assets/Allocator.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QSaveFile>

XmpWriterAsset::XmpWriterAsset(DbID master, bool ownSidecar)
    : IoAsset(BaseAssetPtr(), Asset::s_heavyAllocator), masterId(master), ownSidecar(ownSidecar)
{
}

XmpWriterAsset::~XmpWriterAsset() = default;

bool XmpWriterAsset::valid()
{
    return writerDone.load();
}

QString XmpWriterAsset::caption()
{
    return QStringLiteral("XmpWriter");
}

QString XmpWriterAsset::standardSidecarPath(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + info.completeBaseName() + QStringLiteral(".xmp");
}

TMReturnStatus XmpWriterAsset::complete(int error)
{
    if (allocator())
        allocator()->touchAsset(this);
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus XmpWriterAsset::run()
{
    if (const int failed = lastWaitError())
        return complete(failed);
    if (!masterId.isComplete()) {
        qDebug("XmpWriterAsset::run() - no masterID set");
        return complete(1);
    }
    if (!master) {
        const AssetRef found = AssetManager::instance()->getAsset(masterId, "", false);
        master = AssetPtr<ImageMasterAsset>(dynamic_cast<ImageMasterAsset*>(found.get()));
        if (!master) {
            qDebug("XmpWriterAsset::run() - unable to get image master asset");
            return complete(1);
        }
    }
    AutoUser user;
    if (TMWaitList* list = pendingWaitList(master.get(), user))
        return TMReturnStatus(TMReturnStatus::Wait, list);

    if (ownSidecar) {
        if (!master->justWrite())
            qDebug("XmpWriterAsset::run() - XMP not written");
        writerDone.store(true);
        return complete(0);
    }

    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif) {
        if (TMWaitList* list = pendingWaitList(exif.get(), user))
            return TMReturnStatus(TMReturnStatus::Wait, list);
    }

    if (!version) {
        ContainerChildItem entry;
        {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            entry.hid = master->masterItem.masterVersionHID;
        }
        if (!CatalogTables::instance().containerTable().getItemByHid(entry) || !entry.childID.isComplete()) {
            qDebug() << "XmpWriterAsset::run() - unable to get item with HID " << entry.hid
                     << " It might have been removed.";
            return complete(0);
        }
        const AssetRef found = AssetManager::instance()->getAsset(entry.childID, "", false);
        version = AssetPtr<VersionAsset>(dynamic_cast<VersionAsset*>(found.get()));
        if (!version) {
            qDebug() << "XmpWriterAsset::run() - Unable to get version " << entry.childID;
            return complete(1);
        }
    }
    if (TMWaitList* list = pendingWaitList(version.get(), user))
        return TMReturnStatus(TMReturnStatus::Wait, list);
    // Checked again once the wait list is let go: a purge may come between.
    if (!version->valid()) {
        qDebug() << "XmpWriterAsset::run() - Unable to validate version " << version->id();
        return complete(1);
    }

    if (!versionSettings) {
        versionSettings = version->settingsAsset();
        if (!versionSettings) {
            qDebug("XmpWriterAsset::run() - no settings");
            return complete(1);
        }
    }
    if (TMWaitList* list = pendingWaitList(versionSettings.get(), user))
        return TMReturnStatus(TMReturnStatus::Wait, list);

    QString path;
    {
        QReadLocker paths(&PathAsset::s_rwlock);
        path = standardSidecarPath(master->filePathName().toQString());
    }
    try {
        writeStandard(path);
        writerDone.store(true);
    } catch (const XMP_Error& error) {
        qDebug("XmpWriterAsset::run:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
    } catch (...) {
        qDebug("XmpWriterAsset::run:  Unknown XMP Error.");
        writerDone.store(true);
    }
    return complete(0);
}

void XmpWriterAsset::writeStandard(const QString& path)
{
    const PathLock lock(path);
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    QByteArray read;
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)) {
            read = existing.readAll();
            if (!read.isEmpty())
                meta.ParseFromBuffer(read.constData(), XMP_StringLen(read.size()));
        }
    }
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif && exif->exifList)
        exif->exifList->encodeStandardXMP(meta);
    {
        SettingsDataLocker locker(versionSettings.get());
        SettingsLayer* base = versionSettings->settings.layerByID(Settings::kBaseLayerId);
        if (base && base->options)
            base->options->encodeStandardXMP(meta);
    }
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    QString serialized = text;
    if (serialized.size() % 2 != 0)
        serialized += QLatin1Char(' ');
    const QByteArray bytes = serialized.toUtf8();
    if (bytes == read)
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !OwnSidecar::commit(file, path, bytes))
        qDebug().noquote() << "XmpWriterAsset::run() - unable to write \"" + path + "\": " + file.errorString();
}
