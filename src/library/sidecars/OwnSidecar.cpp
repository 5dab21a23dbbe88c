#include "library/sidecars/OwnSidecar.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerInfoTable.h"
#include "catalog/joined/ContainerItem.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/tables/IDTable.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/SettingsTable.h"
#include "core/base/ContainerChildItem.h"
#include "core/base/PathLock.h"
#include "core/state/Globals.h"
#include "exif/ExifList.h"
#include "lens/LensDB.h"
#include "core/files/BoundedXmp.h"
#include "library/versions/ExifAsset.h"
#include "library/base/FileWatcher.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/base/PresetsHome.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "options/OptionListXmp.h"
#include "options/XmpNamespaces.h"
#include "settings/LegacySidecar.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex s_ownSidecarMessageLock;
OwnSidecar::MessageHook s_ownSidecarMessage;

// Base-layer options that reading a sidecar touches.
constexpr int kOwnSidecarLensOption = 207;
constexpr int kOwnSidecarDateOption = 126;

const char* const kOwnVersionsArray = "versions";
const char* const kOwnVersionCount = "versionCount";

void showOwnSidecarFailure(const QString& path, const QString& error)
{
    qDebug().noquote() << QStringLiteral("\"%1\" \"%2\"").arg(error, path);
    const QString text = QCoreApplication::translate("QObject", "Unable to write XMP %1: %2")
                             .arg(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), error);
    OwnSidecar::MessageHook hook;
    {
        std::lock_guard<std::mutex> locker(s_ownSidecarMessageLock);
        hook = s_ownSidecarMessage;
    }
    if (hook)
        hook(text, 5.0);
    else
        qDebug().noquote() << "OwnSidecar - no message overlay for:" << text;
    qDebug("ImageMasterAsset::justWrite:  Unknown Error.");
}

QString ownItemPath(int item)
{
    return QStringLiteral("%1[%2]").arg(QLatin1String(kOwnVersionsArray)).arg(item);
}

QString ownItemField(int item, const char* field)
{
    return ownItemPath(item) + QStringLiteral("/dmfversion:") + QLatin1String(field);
}

// The number of items of the versions array; 0 when it cannot be counted.
int ownVersionItemCount(const TXMPMeta<XQString>& meta)
{
    try {
        return std::max(0, int(meta.CountArrayItems(kXmpNsDmf, kOwnVersionsArray)));
    } catch (const XMP_Error&) {
        return 0;
    }
}

// One version to write, made valid before the sidecar's lock is taken.
struct OwnSidecarVersion
{
    int item = 0;
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
};

AssetPtr<VersionAsset> ownSidecarVersionAsset(const DbID& id)
{
    const AssetRef found = AssetManager::instance()->getAsset(id, "", false);
    return AssetPtr<VersionAsset>(dynamic_cast<VersionAsset*>(found.get()));
}

// Stamps the sidecar's date on the master's file row and on the settings
// rows of its versions, so that the catalog knows the file as its own.
void stampSidecarDate(ImageMasterAsset* master, const QString& path, const std::vector<OwnSidecarVersion>& versions)
{
    MasterFileTable& files = CatalogTables::instance().masterFileTable();
    MasterFileTableItem row = files.getItem(master->id());
    row.setXmpDate(MasterFileTable::readFileDate(BString(path)));
    const BString date = row.xmpDate;
    if (row.id.isComplete())
        files.updateItem(row);
    for (const OwnSidecarVersion& entry : versions) {
        SettingsTableItem settingsRow;
        settingsRow.id = entry.version->versionItem.settingID;
        if (!CatalogTables::instance().settingsTable().getItem(settingsRow))
            continue;
        settingsRow.modifiedDate = date;
        CatalogTables::instance().settingsTable().updateSettings(settingsRow);
    }
}

// Reads a whole file; empty when it cannot be read.
// The sidecar's bytes, or none when it cannot be read or lies past the
// ceilings (logged and noted for the import's summary).
QByteArray ownSidecarBytes(const QString& path, const char* operation)
{
    QByteArray bytes;
    QString reason;
    bool refused = false;
    if (boundedxmp::readSidecar(path, boundedxmp::defaultLimits(), &bytes, &reason, &refused))
        return bytes;
    if (refused)
        boundedxmp::noteRefused(operation, path, reason);
    else
        qDebug().noquote() << QLatin1String(operation) + " - cannot read \"" + path + "\": " + reason;
    return QByteArray();
}

} // namespace

QString OwnSidecar::pathFor(const QFileInfo& imageFile)
{
    const QString base = imageFile.absoluteFilePath();
    const QString lower = base + QStringLiteral(".xmp");
    if (QFileInfo::exists(lower))
        return lower;
    const QString upper = base + QStringLiteral(".XMP");
    return QFileInfo::exists(upper) ? upper : lower;
}

QString OwnSidecar::settingsPrefix(int item)
{
    return ownItemPath(item) + QStringLiteral("/dmfversion:settings/");
}

bool OwnSidecar::ownItem(const TXMPMeta<XQString>& meta, int item)
{
    XQString software;
    XQString version;
    XMP_OptionBits options = 0;
    return meta.GetProperty(kXmpNsDmf, ownItemField(item, "software").toUtf8().constData(), &software, &options)
           && meta.GetProperty(kXmpNsDmf, ownItemField(item, "softwareVersion").toUtf8().constData(), &version, &options)
           && software == QLatin1String(kSoftware) && version == QLatin1String(kSoftwareVersion);
}

void OwnSidecar::installMessage(MessageHook hook)
{
    std::lock_guard<std::mutex> locker(s_ownSidecarMessageLock);
    s_ownSidecarMessage = std::move(hook);
}

bool OwnSidecar::commit(QSaveFile& file, const QString& path, const QByteArray& bytes)
{
    FileWatcher* watcher = FileWatcher::instance();
    watcher->ignoreXmp(path);
    const bool written = file.write(bytes) == bytes.size() && file.commit();
    watcher->noticeXmp(path);
    return written;
}

void OwnSidecar::install()
{
    ImageMasterAsset::installJustWrite(&OwnSidecar::write);
}

bool OwnSidecar::write(ImageMasterAsset* master)
{
    const BString filePath = master->filePathName();
    const QString path = filePath.toQString() + QStringLiteral(".xmp");
    if (filePath.isEmpty()) {
        showOwnSidecarFailure(path, QStringLiteral("The image has no file path"));
        return false;
    }

    // The versions and their settings are made valid first: nothing is
    // waited for while the sidecar's lock is held.
    QList<DbID> ids;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        ids = master->versions;
    }
    std::vector<OwnSidecarVersion> versions;
    AutoUser user;
    for (int n = 1; n <= ids.size(); ++n) {
        OwnSidecarVersion entry;
        entry.item = n;
        entry.version = ownSidecarVersionAsset(ids.at(n - 1));
        if (!entry.version || entry.version->waitBlock(user) != 0)
            continue;
        entry.settings = entry.version->settingsAsset();
        if (!entry.settings || entry.settings->waitBlock(user) != 0)
            continue;
        versions.push_back(entry);
    }

    bool unchanged = false;
    try {
        const PathLock lock(path);
        QByteArray read;
        if (QFileInfo::exists(path)) {
            QString reason;
            bool refused = false;
            if (!boundedxmp::readSidecar(path, boundedxmp::defaultLimits(), &read, &reason, &refused)) {
                if (!refused) {
                    showOwnSidecarFailure(path, reason);
                    return false;
                }
                // Past the ceilings: written afresh from the catalog, which
                // holds every version's settings.
                boundedxmp::noteRefused("ImageMasterAsset::justWrite", path, reason);
            }
        }
        // Opened before the edit, as the old file was: a folder that takes
        // no file is told to the user before anything else happens.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            showOwnSidecarFailure(path, file.errorString());
            return false;
        }

        TXMPMeta<XQString> meta;
        if (!read.isEmpty())
            meta.ParseFromBuffer(read.constData(), XMP_StringLen(read.size()));
        meta.SetProperty(kXmpNsDmf, kOwnVersionCount, XQString(QString::number(ids.size())));
        auto ready = versions.cbegin();
        for (int n = 1; n <= ids.size(); ++n) {
            const QString prefix = settingsPrefix(n);
            // The settings of plug-ins missing here are read back from the
            // item and written again, so the sidecar keeps them.
            PreservedXmpOptions preserved;
            {
                Settings scratch(false);
                scratch.importXMP(meta, prefix, QLatin1String(kXmpNsDmf), &preserved);
            }
            if (ownVersionItemCount(meta) < n)
                meta.AppendArrayItem(kXmpNsDmf, kOwnVersionsArray, kXMP_PropArrayIsOrdered, nullptr,
                                     kXMP_PropValueIsStruct);
            meta.SetProperty(kXmpNsDmf, ownItemField(n, "software").toUtf8().constData(), kSoftware);
            meta.SetProperty(kXmpNsDmf, ownItemField(n, "softwareVersion").toUtf8().constData(), kSoftwareVersion);
            const QByteArray settingsField = ownItemField(n, "settings").toUtf8();
            XMP_OptionBits options = 0;
            if (meta.GetProperty(kXmpNsDmf, settingsField.constData(), nullptr, &options)
                && !(options & kXMP_PropValueIsStruct))
                meta.DeleteProperty(kXmpNsDmf, settingsField.constData());

            if (ready == versions.cend() || ready->item != n)
                continue; // no asset: the item keeps what it held
            const OwnSidecarVersion& entry = *ready++;
            meta.SetProperty(kXmpNsDmf, ownItemField(n, "versionName").toUtf8().constData(),
                             XQString(entry.version->versionItem.name.toQString()));
            SettingsDataLocker locker(entry.settings.get());
            entry.settings->settings.exportXMP(meta, prefix, QLatin1String(kXmpNsDmf), &preserved);
        }
        XQString text;
        meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        const QByteArray bytes = text.toUtf8();

        // Unchanged content is not written: the file keeps its inode and
        // date, and nobody watching it hears of a change.
        unchanged = bytes == read;
        if (!unchanged) {
            if (!commit(file, path, bytes)) {
                showOwnSidecarFailure(path, file.errorString());
                return false;
            }
        } else {
            file.cancelWriting();
        }
    } catch (const XMP_Error& error) {
        qDebug("ImageMasterAsset::justWrite:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
        return false;
    } catch (...) {
        qDebug("ImageMasterAsset::justWrite:  Unknown Error.");
        return false;
    }
    // The catalog rows are written without the sidecar's lock: a catalog
    // transaction held elsewhere must never wait on a sidecar writer.
    stampSidecarDate(master, path, versions);
    return true;
}

// ---- reading (members of ImageMasterAsset) ----

int ImageMasterAsset::readLayerZeroSettings(QFileInfo& imageFile, Settings* settings)
{
    const QString path = OwnSidecar::pathFor(imageFile);
    if (!QFileInfo::exists(path)) {
        qDebug().noquote() << "readLayerZeroSettings() - file doesn't exist: " + path;
        return -1;
    }
    qDebug().noquote() << "Reading layer zero from " + path;
    const QByteArray bytes = ownSidecarBytes(path, "ImageMasterAsset::readLayerZeroSettings");
    if (bytes.isEmpty()) {
        qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings() - problem reading XMP file " + path;
        return -1;
    }
    const QString masterPath = filePathName().toQString();
    try {
        TXMPMeta<XQString> meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString count;
        if (!meta.GetProperty(kXmpNsDmf, kOwnVersionCount, &count, nullptr)) {
            qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings() - bad XMP format " + masterPath;
            return -1;
        }
        qDebug("ImageMasterAsset::readLayerZeroSettings() Found XMP for %s with %ld versions",
               qPrintable(masterPath), long(count.toLongLong()));
        if (!OwnSidecar::ownItem(meta, 1)) {
            qDebug("ImageMasterAsset::readLayerZeroSettings - layer zero doesn't belong to Tarvel");
            return -1;
        }
        if (!settings->importXMP(meta, OwnSidecar::settingsPrefix(1), QLatin1String(kXmpNsDmf)))
            qDebug().noquote() << "ImageMasterAsset::readLayerZeroSettings() problem importing XMP file " + path;
        return 0;
    } catch (const XMP_Error& error) {
        qDebug("ImageMasterAsset::readLayerZeroSettings:  XMP Error: %d, %s", int(error.GetID()), error.GetErrMsg());
        return -1;
    }
}

QStringList OwnSidecar::acceptedPresets(const QList<QString>& entries)
{
    const QString home = PresetsHome::folder();
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    const QString parent = QFileInfo(home).absolutePath();
    QStringList files;
    for (const QString& entry : entries) {
        const QString file = parent + QLatin1Char('/') + entry + QStringLiteral(".xmp");
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (canonicalHome.isEmpty() || canonical.isEmpty()
            || !canonical.startsWith(canonicalHome + QLatin1Char('/'))) {
            qDebug().noquote() << "OwnSidecar::acceptedPresets() - preset outside the presets folder skipped: " + entry;
            continue;
        }
        if (!files.contains(canonical))
            files.append(canonical);
    }
    return files;
}

bool OwnSidecar::storeVersionSettings(Settings& settings, unsigned long long catalog, DbID& settingsRow,
                                      DbID& importRow)
{
    SettingsTableItem empty;
    importRow = CatalogTables::instance().settingsTable().addSettings(empty, catalog);
    settingsRow = CatalogTables::instance().settingsTable().addSettings(empty, catalog);
    if (!importRow.isComplete() || !settingsRow.isComplete())
        return false;
    for (const DbID& row : {settingsRow, importRow}) {
        NewSettingsItemMap rows;
        settings.toSettingsItems(rows, row, true, nullptr);
        if (!CatalogTables::instance().newSettingsTable().addOrUpdate(rows, catalog, true, false))
            return false;
    }
    return true;
}

QList<OwnSidecar::ReadVersion> OwnSidecar::readVersions(const QString& path, const char* operation, qint64* claimed)
{
    if (claimed)
        *claimed = 0;
    const QByteArray bytes = ownSidecarBytes(path, operation);
    if (bytes.isEmpty())
        return {};
    QList<ReadVersion> read;
    try {
        TXMPMeta<XQString> meta;
        meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        XQString countText;
        const qint64 count = meta.GetProperty(kXmpNsDmf, kOwnVersionCount, &countText, nullptr)
                                 ? countText.toLongLong()
                                 : 0;
        if (claimed)
            *claimed = count;
        // A foreign file may claim any count: only the items it holds are read.
        const int items = int(std::min<qint64>(count, ownVersionItemCount(meta)));
        for (int n = 1; n <= items; ++n) {
            if (!ownItem(meta, n))
                continue;
            ReadVersion version;
            version.item = n;
            XQString text;
            if (n > 1 && meta.GetProperty(kXmpNsDmf, ownItemField(n, "versionName").toUtf8().constData(), &text, nullptr))
                version.storedName = text;
            version.settings = std::make_shared<Settings>(false);
            if (!version.settings->importXMP(meta, settingsPrefix(n), QLatin1String(kXmpNsDmf))) {
                qDebug().noquote() << QLatin1String(operation) + " - could not read the settings of item "
                                          + QString::number(n) + " of \"" + path + "\"";
                continue;
            }
            read.append(version);
        }
    } catch (const XMP_Error& error) {
        qDebug("%s:  XMP Error: %d, %s", operation, int(error.GetID()), error.GetErrMsg());
        return {};
    }
    return read;
}

DbID ImageMasterAsset::read(QFileInfo& imageFile, DbID container, QString name)
{
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        if (!versions.isEmpty())
            return DbID();
    }
    const QString path = OwnSidecar::pathFor(imageFile);
    if (!QFileInfo::exists(path))
        return DbID();
    qint64 count = 0;
    const QList<OwnSidecar::ReadVersion> read = OwnSidecar::readVersions(path, "ImageMasterAsset::read", &count);
    if (read.isEmpty()) {
        clearImportKeywords();
        return DbID();
    }

    const AssetPtr<ExifAsset> exif = exifAsset();
    ExifList* exifList = exif ? exif->exifList : nullptr;
    const QString imagePath = imageFile.absoluteFilePath();
    QString keywords;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        keywords = importKeywords.toQString();
    }
    DbID result;
    DbID stack;
    qDebug("Found XMP for %s with %ld versions", qPrintable(filePathName().toQString()), long(count));
    for (const OwnSidecar::ReadVersion& item : read) {
        const int n = item.item;
        const QString stored = n == 1 ? QFileInfo(path).completeBaseName() : item.storedName;
        Settings& settings = *item.settings;
        SettingsLayer* baseLayer = settings.layerByID(Settings::kBaseLayerId);
        OptionList* base = baseLayer ? baseLayer->options : nullptr;
        if (base) {
            if (!keywords.isEmpty()) {
                const QString current = base->getString(QStringLiteral("keywordlist")).toQString();
                base->setString(QStringLiteral("keywordlist"), 0,
                                current.isEmpty() ? keywords : current + QLatin1Char(',') + keywords);
            }
            if (exifList)
                base->copyMetaData(exifList);
            bool held = false;
            const QString lens = base->getString(kOwnSidecarLensOption, 0, held).toQString();
            if (!held || lens == QLatin1String("Lens")) {
                if (globals && globals->lensDB && exifList)
                    globals->lensDB->getSettingsFromEXIF(exifList, base, false);
            } else if (exifList) {
                bool ok = false;
                if (exifList->getString(ExifList::kTIFFTAG_LENS, 0, ok).isEmpty())
                    exifList->setString(ExifList::kTIFFTAG_LENS, 0, lens, false);
            }
        }
        QList<QString> presets;
        {
            std::lock_guard<std::recursive_mutex> locker(dataLock);
            presets.swap(importPresets);
        }
        for (const QString& file : OwnSidecar::acceptedPresets(presets)) {
            Settings preset(false);
            if (tarvel::loadSettings(file, &preset))
                settings.update(&preset, false);
        }
        const unsigned long long catalog = container.catalog();
        DbID settingsRow;
        DbID importRow;
        if (!OwnSidecar::storeVersionSettings(settings, catalog, settingsRow, importRow)) {
            qDebug().noquote() << "Failed to add version from XMP \"" + imagePath + "\"";
            continue;
        }
        baseLayer = settings.layerByID(Settings::kBaseLayerId);
        base = baseLayer ? baseLayer->options : nullptr;
        bool dated = false;
        QString sortDate = base ? base->getString(kOwnSidecarDateOption, 0, dated).toQString() : QString();
        if (sortDate.isEmpty())
            sortDate = BModulator::toSQLDate(QDateTime::currentDateTimeUtc()).toQString();
        QString versionName = stored;
        if (!name.isEmpty()) {
            if (n == 1) {
                versionName = name;
            } else {
                const int dot = name.lastIndexOf(QLatin1Char('.'));
                versionName = (dot < 0 ? name : name.left(dot)) + QStringLiteral("_v") + QString::number(n);
            }
        }
        const DbID version = addVersion(settingsRow, importRow, versionName, settings, sortDate);
        if (!version.isComplete()) {
            qDebug().noquote() << "Failed to add version from XMP \"" + imagePath + "\"";
            continue;
        }

        ContainerItem placement;
        if (count >= 2) {
            if (!stack.isComplete()) {
                ContainerItem made;
                made.open = true;
                made.parentID = container;
                if (CatalogTables::instance().containerInfoTable().addItem(made, IDTable::ContainerType,
                                                                           catalog))
                    stack = made.id;
                result = stack;
            }
            placement.id = stack;
        } else {
            placement.id = container;
            result = version;
        }
        CatalogTables::instance().containerInfoTable().getItem(placement);
        ContainerChildItem member;
        member.type = 2;
        member.childID = version;
        member.master = id();
        member.name = BString(versionName);
        member.isStack = false;
        if (!CatalogTables::instance().containerTable().addChildItem(placement, member, false))
            continue;
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        if (!masterItem.masterVersionHID.isComplete()) {
            masterItem.masterVersionHID = member.hid;
            setModified(true);
        }
    }
    clearImportKeywords();
    return result;
}
