#include "library/versions/ImageMasterAsset.h"

#include "cameras/base/CameraReader.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/ContainerTable.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MasterFileTable.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/joined/VersionTable.h"
#include "core/base/BUuid.h"
#include "core/base/ContainerChildItem.h"
#include "core/state/Globals.h"
#include "filters/detail/AutoNoiseProfileAsset.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/base/PathAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/assets/ChildRelease.h"
#include "tasks/assets/AssetKinds.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/store/PathNamedAllocator.h"
#include "tasks/threads/TMMangler.h"
#include "tasks/threads/TMWaitList.h"

#include <QDebug>
#include <QDir>
#include <QReadLocker>
#include <QRegularExpression>

#include <cmath>
#include <mutex>

Allocator* ImageMasterAsset::s_allocator = nullptr;

namespace {

std::mutex s_justWriteLock;
ImageMasterAsset::JustWriteHook s_justWrite;

ImageMasterAllocator* masterAllocator()
{
    if (!ImageMasterAsset::s_allocator)
        MemoryManager::instance();
    return dynamic_cast<ImageMasterAllocator*>(ImageMasterAsset::s_allocator);
}

const bool s_imageMasterAllocatorRegistered = [] {
    MemoryManager::registerAllocator(&ImageMasterAllocatorRegistration::createAllocator);
    ImageMasterAsset::installKind();
    return true;
}();

// Option ids of the base layer that a new version row carries.
constexpr int kRatingOption = 171;
constexpr int kLabelOption = 226;
constexpr int kTagOption = 2;

} // namespace

Allocator* ImageMasterAllocatorRegistration::createAllocator()
{
    return new ImageMasterAllocator(&ImageMasterAsset::s_allocator, 200u, 200u, 50u, false,
                                    QStringLiteral("ImageMaster"));
}

void ImageMasterAsset::installJustWrite(JustWriteHook hook)
{
    std::lock_guard<std::mutex> locker(s_justWriteLock);
    s_justWrite = std::move(hook);
}

ImageMasterAsset::ImageMasterAsset(BString const& fileName, DbID const& folder)
    : IoAsset(BaseAssetPtr(), masterAllocator())
{
    for (auto& slot : autoNoiseProfiles)
        slot.reset(new Slot(this));
    setId(DbID(folder.catalog(), 0));
    setFileName(fileName);
    setPath(folder);
}

ImageMasterAsset::~ImageMasterAsset()
{
    importPresets.clear();
    importKeywords = BString();
    for (int i = kNoiseSlots - 1; i >= 0; --i)
        autoNoiseProfiles[i]->reset();
    for (Slot* slot : {&rawData, &unCompressedRawData, &originalPreview, &originalThumb, &cameraReader, &exif})
        slot->reset();
}

void ImageMasterAsset::installKind()
{
    AssetKinds::install(AssetKinds::ImageMaster,
                        {[](Asset* a) { return dynamic_cast<ImageMasterAsset*>(a) != nullptr; },
                         [](const BString& name, const BaseAssetPtr&, const DbID& id) -> Asset* {
                             return new ImageMasterAsset(name, id);
                         },
                         nullptr, [](const DbID& id) { return pathFromID(id); }});
}

BString ImageMasterAsset::pathFromID(DbID master)
{
    const MasterFileTableItem file = CatalogTables::instance().masterFileTable().getItem(master);
    if (!file.path.id.isComplete())
        return BString();
    return CatalogTables::instance().pathTable().getNameRecursive(file.path.id);
}

// ---- running ----

TMReturnStatus ImageMasterAsset::complete(int error)
{
    if (error == 0)
        touch();
    TMWaitList* list = waitList();
    list->lock();
    list->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, list);
}

TMReturnStatus ImageMasterAsset::run()
{
    BaseAssetPtr folder = pathAsset();
    AutoUser user;
    if (folder) {
        user.add(folder.get());
        // A folder whose run failed since the master began waiting is not
        // queued again: runInline then finds no path and fails.
        TMWaitList* list = folder->waitList();
        list->lock();
        const bool folderFailed = !folder->valid() && m_folderWakes != kNotWaiting &&
                                  list->wakeCount() != m_folderWakes && list->wakeError() != 0;
        list->unlock();
        if (!folderFailed) {
            list = folder->waitRedispatch();
            if (!folder->valid()) {
                m_folderWakes = list->wakeCount();
                return TMReturnStatus(TMReturnStatus::Wait, list);
            }
            list->unlock();
        }
        m_folderWakes = kNotWaiting;
    }
    const int error = runInline();
    if (error != 0) {
        qDebug("ImageMasterAsset::run() - runInline returned an error");
        return complete(error);
    }
    // Completing "valid" without a row would let waiters go on with an
    // invalid master, and queue it again and again.
    if (!valid()) {
        qDebug("ImageMasterAsset::run() - the catalog gave no row");
        return complete(1);
    }
    return complete(0);
}

int ImageMasterAsset::runInline()
{
    QReadLocker paths(&PathAsset::s_rwlock);
    const BString path = filePathName();
    if (path.isEmpty() || m_dissociated.load())
        return 1;

    AssetPtr<PathAsset> folder(pathAsset());
    if (!folder)
        return 1;
    // A master whose own row is marked removed (an undone copy, a removal)
    // stays that row's: its file may hold another master's live row by now,
    // or none, and taking that one or adding one there would leave nothing
    // the hidden id finds when an undo brings its row back.
    if (id().isComplete() && CatalogTables::instance().masterFileTable().rowState(id()) == 2)
        return valid() ? 0 : 1;
    const MasterTableItem item = CatalogTables::instance().masterTable().getItemOrAdd(
        fileName(), folder->getPath(), BString(), pathId(), HID());

    // The catalog index stays with the master even without a row.
    const DbID newId = item.id.isComplete() ? item.id : DbID(pathId().catalog(), 0);
    if (ImageMasterAllocator* allocator = masterAllocator(); allocator && this->allocator() == allocator)
        allocator->reid(this, newId);
    else
        setId(newId);

    // The versions are listed before the master shows valid: a waiter that
    // finds it valid reads them at once.
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        listed = !versions.isEmpty();
    }
    const QList<DbID> stored = item.id.isComplete() && !listed
                                   ? CatalogTables::instance().versionTable().versionsForMaster(item.id)
                                   : QList<DbID>();
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        if (versions.isEmpty())
            versions = stored;
    }
    setItem(item);

    const bool exists = QFileInfo::exists(path.toQString());
    if (fileExists.exchange(exists) != exists)
        sendAssetChanged();
    return 0;
}

void ImageMasterAsset::setItem(MasterTableItem const& item)
{
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        masterItem = item;
        if (item.id.isComplete())
            changed = imageUndecodable.exchange(item.undecodable) != item.undecodable;
        m_valid.store(item.id.isComplete());
    }
    if (changed)
        sendAssetChanged();
}

bool ImageMasterAsset::valid()
{
    return m_valid.load();
}

// ---- the file ----

BString ImageMasterAsset::filePathName()
{
    AssetPtr<PathAsset> folder(pathAsset());
    if (!folder || !folder->valid())
        return BString();
    QReadLocker paths(&PathAsset::s_rwlock);
    const BString stored = folder->getPath();
    const BString expanded = DbManager::instance()->expandFilesystemPath(pathId().catalog(), stored);
    return BString(QFileInfo(QDir(expanded.toQString()), fileName().toQString()).absoluteFilePath());
}

BString& ImageMasterAsset::getCamera()
{
    return masterItem.camera;
}

QSize ImageMasterAsset::mipSize(int level)
{
    const quint32 width = masterItem.fileWidth;
    const quint32 height = masterItem.fileHeight;
    if (level < 1)
        return QSize(int(width), int(height));
    // Halves round up.
    const double scale = std::ldexp(1.0, -level);
    return QSize(int(std::floor(width * scale + 0.5)), int(std::floor(height * scale + 0.5)));
}

bool ImageMasterAsset::isStale(bool ignoreSidecar)
{
    const MasterFileTableItem row = CatalogTables::instance().masterFileTable().getItem(id());
    if (!row.id.isComplete())
        return false;
    quint64 catalog = 0;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        catalog = masterItem.id.catalog();
    }
    const BString path = DbManager::instance()->expandFilesystemPath(catalog, filePathName());
    // Formatted exactly as the rows store them.
    MasterFileTableItem now;
    now.setFileDate(MasterFileTable::readFileDate(path));
    if (now.fileDate.toQString() != row.fileDate.toQString())
        return true;
    if (ignoreSidecar)
        return false;
    now.setXmpDate(MasterFileTable::readXmpDate(path));
    return now.xmpDate.toQString() != row.xmpDate.toQString();
}

void ImageMasterAsset::fileExistsHint(bool exists)
{
    if (exists == fileExists.load())
        return;
    TMWaitList* list = waitList();
    list->lock();
    if (!isQueued())
        TMMangler::instance()->run(this, true);
    list->unlock();
}

void ImageMasterAsset::imageDecodedHint(bool decoded)
{
    // Decoders on several threads may give verdicts at once: each is
    // written and shown whole before the next, so the row ends with the
    // verdict the flag shows. The flag changes only once the row holds the
    // verdict: whoever sees it may read the row and find it there.
    std::lock_guard<std::mutex> verdict(m_verdictLock);
    if (imageUndecodable.load() == !decoded)
        return;
    MasterTableItem item;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        masterItem.undecodable = !decoded;
        item = masterItem;
    }
    if (!decoded)
        qDebug().noquote() << "ImageMasterAsset::imageDecodedHint() - the image of" << filePathName().toQString()
                           << "cannot be decoded";
    if (item.id.isComplete() && !CatalogTables::instance().masterTable().updateItem(item))
        qDebug() << "ImageMasterAsset::imageDecodedHint() - the row of master" << item.id.row() << "was not written";
    imageUndecodable.store(!decoded);
    sendAssetChanged();
}

void ImageMasterAsset::dissociate()
{
    const BString dead(BUuid::createUuid().toString() + QStringLiteral(".dead"));
    m_dissociated.store(true);
    const DbID folder = pathId();
    if (ImageMasterAllocator* allocator = masterAllocator(); allocator && this->allocator() == allocator) {
        allocator->rekey(this, dead, folder);
        // Found by its id no more: a lookup of the id makes a new master.
        allocator->reid(this, DbID(folder.catalog(), 0));
        allocator->untouchAsset(this);
    } else {
        setFileName(dead);
    }
    setItem(MasterTableItem());
}

void ImageMasterAsset::rekey(BString const& fileName, DbID const& folder)
{
    if (ImageMasterAllocator* allocator = masterAllocator(); allocator && this->allocator() == allocator) {
        allocator->rekey(this, fileName, folder);
    } else {
        setFileName(fileName);
        setPath(folder);
    }
}

// ---- children ----

BaseAssetPtr ImageMasterAsset::child(Slot& slot, const MakeChild& make)
{
    AutoUser user;
    user.add(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    if (!slot.isNull())
        return BaseAssetPtr(slot.get());
    if (!make)
        return BaseAssetPtr();
    // The handle is handed back as it is: dropping it before the caller has
    // one would let a large child go at once.
    BaseAssetPtr made(make(BaseAssetPtr(this)));
    slot = made;
    return made;
}

ImageMasterAsset::Slot* ImageMasterAsset::slotFor(ChildSlot slot)
{
    switch (slot) {
    case ExifSlot:
        return &exif;
    case CameraReaderSlot:
        return &cameraReader;
    case OriginalThumbSlot:
        return &originalThumb;
    case OriginalPreviewSlot:
        return &originalPreview;
    case UnCompressedRawDataSlot:
        return &unCompressedRawData;
    case RawDataSlot:
        return &rawData;
    case ChildSlotCount:
        break;
    }
    return nullptr;
}

BaseAssetPtr ImageMasterAsset::childAsset(ChildSlot slot, const MakeChild& make)
{
    Slot* found = slotFor(slot);
    return found ? child(*found, make) : BaseAssetPtr();
}

AssetPtr<AutoNoiseProfileAsset> ImageMasterAsset::autoNoiseProfileAsset(int row, int preset)
{
    const int index = kNoisePresets * row + preset;
    if (row < 0 || row >= kNoiseRows || preset < 0 || index >= kNoiseSlots) {
        qDebug("ImageMasterAsset::autoNoiseProfileAsset() - no slot for row %d, preset %d", row, preset);
        return AssetPtr<AutoNoiseProfileAsset>();
    }
    return AssetPtr<AutoNoiseProfileAsset>(
        child(*autoNoiseProfiles[index], [row, preset](const BaseAssetPtr& master) -> Asset* {
            return new AutoNoiseProfileAsset(master, row, preset);
        }));
}

BaseAssetPtr ImageMasterAsset::autoNoiseProfile(int mip, int preset)
{
    return autoNoiseProfileAsset(mip, preset);
}

BaseAssetPtr ImageMasterAsset::masterVersion()
{
    ContainerChildItem entry;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        entry.hid = masterItem.masterVersionHID;
    }
    // The lookup answers true without a row too: the child tells.
    if (!CatalogTables::instance().containerTable().getItemByHid(entry) || !entry.childID.isComplete())
        return BaseAssetPtr();
    const AssetRef found = AssetManager::instance()->getAsset(entry.childID, "", false);
    return dynamic_cast<VersionAsset*>(found.get()) ? BaseAssetPtr(found) : BaseAssetPtr();
}

QList<ImageMasterAsset::Slot*> ImageMasterAsset::singleRefOrder()
{
    QList<Slot*> order{&exif, &cameraReader, &originalThumb, &originalPreview, &unCompressedRawData, &rawData};
    for (auto& slot : autoNoiseProfiles)
        order.append(slot.get());
    return order;
}

QList<ImageMasterAsset::Slot*> ImageMasterAsset::releaseOrder()
{
    QList<Slot*> order{&exif, &cameraReader, &originalPreview, &originalThumb, &unCompressedRawData, &rawData};
    for (auto& slot : autoNoiseProfiles)
        order.append(slot.get());
    return order;
}

void ImageMasterAsset::singleRefChild(Asset* child)
{
    BaseAssetPtr self(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    ChildRelease::singleRef(*this, child, singleRefOrder());
}

void ImageMasterAsset::effectiveZeroRefs()
{
    if (childRefs() == lastChildRefs)
        return;
    BaseAssetPtr self(this);
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    ChildRelease::zeroRefs(*this, lastChildRefs, [this] { return releaseOrder(); });
}

void ImageMasterAsset::purge()
{
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        lastChildRefs = childRefs() + 1;
    }
    effectiveZeroRefs();
}

// ---- writing ----

bool ImageMasterAsset::justWrite()
{
    JustWriteHook hook;
    {
        std::lock_guard<std::mutex> locker(s_justWriteLock);
        hook = s_justWrite;
    }
    return hook && hook(this);
}

bool ImageMasterAsset::write(const BaseAssetPtr& writer)
{
    if (isModified()) {
        if (valid()) {
            MasterTableItem item;
            {
                std::lock_guard<std::recursive_mutex> locker(dataLock);
                item = masterItem;
            }
            CatalogTables::instance().masterTable().updateItem(item);
        }
        const bool allowed = id().catalog() == 1 || !globals || globals->doAllowCatalogXMPCreation;
        bool installed = false;
        {
            std::lock_guard<std::mutex> locker(s_justWriteLock);
            installed = bool(s_justWrite);
        }
        if (sidecarWanted.load() && allowed && installed) {
            const bool written = justWrite();
            sidecarWanted.store(written);
            if (!written) {
                qDebug("ImageMasterAsset::write() unhandled exception");
                return false;
            }
        }
        setModified(false);
    }
    return IoAsset::write(writer);
}

void ImageMasterAsset::remove()
{
    setModified(false);
}

int ImageMasterAsset::updateProperties()
{
    const AssetPtr<CameraReaderAsset> readerAsset = cameraReaderAsset();
    CameraReader* reader = readerAsset && readerAsset->valid() ? readerAsset->reader : nullptr;
    if (!reader)
        return 0;
    MasterTableItem item;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        masterItem.fileHeight = quint32(reader->cropBottom - reader->cropTop + 1);
        masterItem.fileWidth = quint32(reader->cropRight - reader->cropLeft + 1);
        masterItem.camera = reader->qualName;
        item = masterItem;
    }
    CatalogTables::instance().masterTable().updateItem(item);
    return 0;
}

// ---- versions ----

void ImageMasterAsset::appendVersion(DbID version)
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    versions.append(version);
}

void ImageMasterAsset::removeVersion(DbID version)
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    versions.removeAll(version);
}

void ImageMasterAsset::clearImportKeywords()
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    importKeywords = BString();
}

DbID ImageMasterAsset::createVersion(DbID settingID, DbID importSettingID)
{
    const QFileInfo file(filePathName().toQString());
    QString name;
    {
        std::lock_guard<std::recursive_mutex> locker(dataLock);
        if (versions.isEmpty()) {
            name = file.fileName();
        } else {
            static const QRegularExpression numbered(QStringLiteral("_v([0-9]+)$"));
            qint64 highest = 0;
            for (const DbID& id : versions) {
                VersionTableItem row;
                row.id = id;
                if (!CatalogTables::instance().versionTable().getItem(row) || !row.masterID.isComplete())
                    continue;
                const QRegularExpressionMatch match = numbered.match(row.name.toQString());
                if (match.hasMatch())
                    highest = std::max(highest, match.captured(1).toLongLong());
            }
            const qint64 next = highest != 0 ? highest + 1 : qint64(versions.size()) + 1;
            name = file.completeBaseName() + QStringLiteral("_v") + QString::number(next);
        }
    }
    VersionTableItem row;
    row.name = BString(name);
    row.masterID = id();
    row.settingID = settingID;
    row.importSettingID = importSettingID;
    row.uuid = BString(BUuid::createUuid().toString());
    if (CatalogTables::instance().versionTable().addItem(row, id().catalog()))
        return row.id;
    qDebug() << "Failed to create version for master: " << id();
    return DbID();
}

DbID ImageMasterAsset::addVersionRow(DbID settingID, DbID importSettingID, QString const& name, Settings& settings,
                                     QString const& sortDate)
{
    int rating = 0;
    int label = 0;
    int tag = 0;
    if (SettingsLayer* base = settings.layerByID(Settings::kBaseLayerId); base && base->options) {
        bool ok = false;
        rating = base->options->getInt(kRatingOption, 0, ok);
        label = base->options->getInt(kLabelOption, 0, ok);
        tag = base->options->getInt(kTagOption, 0, ok);
    }
    VersionTableItem row;
    row.uuid = BString(BUuid::createUuid().toString());
    row.name = name.isEmpty() ? row.uuid : BString(name);
    row.masterID = id();
    row.settingID = settingID;
    row.importSettingID = importSettingID;
    row.rating = rating;
    row.label = label;
    row.tag = tag;
    row.sortdate = BString(sortDate);
    if (!CatalogTables::instance().versionTable().addItem(row, id().catalog())) {
        qDebug() << "Failed to create version for master: " << id();
        return DbID();
    }
    versions.append(row.id);
    return row.id;
}

DbID ImageMasterAsset::addVersion(DbID settingID, DbID importSettingID, QString name, Settings& settings,
                                  QString sortDate)
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    return addVersionRow(settingID, importSettingID, name, settings, sortDate);
}

DbID ImageMasterAsset::addVersion(DbID settingID, DbID importSettingID, QFileInfo& file, Settings& settings,
                                  QString sortDate)
{
    std::lock_guard<std::recursive_mutex> locker(dataLock);
    const QString name = versions.isEmpty() ? file.fileName()
                                            : file.baseName() + QStringLiteral("_v") +
                                                  QString::number(versions.size() + 1) + QLatin1Char('.') +
                                                  file.completeSuffix();
    return addVersionRow(settingID, importSettingID, name, settings, sortDate);
}
