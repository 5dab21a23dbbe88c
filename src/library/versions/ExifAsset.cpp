#include "library/versions/ExifAsset.h"

#include "cameras/base/CameraReader.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ExifTable.h"
#include "catalog/joined/MetaDataTable.h"
#include "exif/ExifList.h"
#include "library/base/AssetDataLocker.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "settings/MetaBrowse.h"
#include "tasks/assets/Allocator.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

#include <memory>
#include <mutex>

namespace {

enum class Kind { String, Integer, Rational };

struct BrowseField
{
    int id;
    Kind kind;
    const char* label;
};

// The fields filed under "Root of All Meta;EXIF;", in the order they are
// inserted; the camera model follows, below its make.
const BrowseField kBrowseFields[] = {
    {ExifList::kTIFFTAG_LENS, Kind::String, "Lens"},
    {ExifList::kTIFFTAG_FLASHMODE, Kind::String, "Flash Mode"},
    {ExifList::kTIFFTAG_FLASH, Kind::Integer, "Flash"},
    {ExifList::kTIFFTAG_ISO, Kind::Integer, "ISO"},
    // A real value: filed as a rational, like the exposure time.
    {ExifList::kTIFFTAG_EXPOSUREBIAS, Kind::Rational, "Exposure Bias"},
    {ExifList::kTIFFTAG_EXPOSEURETIME, Kind::Rational, "Shutter Speed"},
    {ExifList::kTIFFTAG_WBMODE, Kind::Integer, "Whitebalance Mode"},
    {ExifList::kTIFFTAG_METERINGMODE, Kind::Integer, "Metering Mode"},
    {ExifList::kTIFFTAG_LIGHT, Kind::Integer, "Light Source"},
    {ExifList::kTIFFTAG_FOCALLENGTH, Kind::Rational, "Focal Length"},
    {ExifList::kTIFFTAG_FNUMBER, Kind::Rational, "F-Number"},
    {ExifList::kTIFFTAG_BITSPERSAMPLE, Kind::Integer, "Bit Depth"},
    {ExifList::kEL_FILETYPE, Kind::String, "File Type"},
};

const char kCameraMake[] = "Camera Make";

// Files every path it is given, with a fresh copy of the versions' entries,
// into the caller's lists.
class ListInserter : public MetaPathInserter
{
public:
    ListInserter(QHash<QString, MetaVersionList>& lists, const QList<BrowseTableItem>& entries)
        : m_lists(lists), m_entries(entries)
    {
    }
    bool insert(const QString& path, const QString& kind) override
    {
        QList<BrowseTableItem> items = m_entries;
        return MetaVersionList::recursiveMetaInsert(path, kind, m_lists, items);
    }

private:
    QHash<QString, MetaVersionList>& m_lists;
    QList<BrowseTableItem> m_entries;
};

void setOrientation(CameraReader* reader, const ExifList& list)
{
    bool found = false;
    const int orientation = list.getInt(ExifList::kTIFFTAG_ORIENTATION, 0, found);
    if (found)
        reader->orientation = quint8(orientation);
}

} // namespace

AssetPtr<ExifAsset> IImageMaster::exifAsset()
{
    return AssetPtr<ExifAsset>(childAsset(ExifSlot, [](const BaseAssetPtr& master) -> Asset* {
        return new ExifAsset(AssetPtr<ImageMasterAsset>(master));
    }));
}

void ExifAsset::registerBrowseLabels()
{
    for (const BrowseField& field : kBrowseFields)
        MetaBrowseLabels::registerLabel(field.id, QString::fromLatin1(field.label));
    MetaBrowseLabels::registerLabel(ExifList::kTIFFTAG_MAKE, QString::fromLatin1(kCameraMake));
    MetaBrowseLabels::registerLabel(ExifList::kTIFFTAG_MODEL, QStringLiteral("Camera Model"));
}

ExifAsset::ExifAsset(const AssetPtr<ImageMasterAsset>& master) : IoAsset(master, Asset::s_allocator) {}

ExifAsset::~ExifAsset()
{
    delete exifList;
}

AssetPtr<ImageMasterAsset> ExifAsset::imageMaster() const
{
    return AssetPtr<ImageMasterAsset>(BaseAssetPtr(parentAsset()));
}

bool ExifAsset::valid()
{
    AssetDataLocker locker(this);
    return exifList != nullptr;
}

QString ExifAsset::caption()
{
    return QStringLiteral("Exif");
}

void ExifAsset::adopt(ExifList* list)
{
    AssetDataLocker locker(this);
    exifList = list;
}

bool ExifAsset::runInline()
{
    std::lock_guard<std::mutex> loading(m_loadLock);
    // A loaded list stays: users read it without a lock, so it is never
    // replaced or decoded into again.
    return valid() || load();
}

bool ExifAsset::load()
{
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master)
        return false;
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    CameraReader* reader = readerAsset ? readerAsset->cameraReader() : nullptr;
    if (!reader)
        return false;

    ExifTable& table = CatalogTables::instance().exifTable();
    DbID stored;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        stored = master->masterItem.exifID;
    }
    // Only a master that names no row gets one; a row that went bad is
    // left as it is and the file read again.
    bool store = false;
    if (stored.isComplete()) {
        XQString text;
        if (table.getExif(stored, text)) {
            if (!text.isEmpty()) {
                auto decoded = std::make_unique<ExifList>();
                bool ok = false;
                try {
                    ok = decoded->decodeXMP(text);
                } catch (...) {
                    ok = false;
                }
                if (ok) {
                    bool refused = false;
                    {
                        std::lock_guard<std::recursive_mutex> locker(readerAsset->readerLock);
                        readerAsset->parseMakerAndSetupFromExif(decoded.get());
                        refused = reader->imageUndecodable;
                    }
                    // A reader that takes the image says nothing yet: only
                    // a decode shows whether its data is whole.
                    if (refused)
                        master->imageDecodedHint(false);
                    setOrientation(reader, *decoded);
                    adopt(decoded.release());
                    return true;
                }
                qDebug("problem parsing exif xmp");
            } else {
                qDebug() << "EXIFAsset data is empty for " << stored.row();
            }
        }
    } else {
        store = true;
    }

    std::unique_ptr<ExifList> read(reader->readExif());
    master->fileExistsHint(read != nullptr);
    if (!read)
        return false;
    read->setInt(ExifList::kTIFFTAG_BITSPERSAMPLE, 0, reader->bitDepth(), false);
    read->setString(ExifList::kEL_FILETYPE, 0, reader->fileType().toQString(), false);
    bool refused = false;
    {
        std::lock_guard<std::recursive_mutex> locker(readerAsset->readerLock);
        readerAsset->setupFromExif(read.get());
        refused = reader->imageUndecodable;
    }
    if (refused)
        master->imageDecodedHint(false);
    // The orientation is a fact of the list, whether or not it is stored:
    // the DNG export reads it from the reader.
    setOrientation(reader, *read);
    XQString text;
    if (store && read->encodeXMP(text)) {
        const DbID added = table.addExif(text, master->id().catalog());
        if (added.isComplete()) {
            std::lock_guard<std::recursive_mutex> locker(master->dataLock);
            master->masterItem.exifID = added;
            master->setModified(true);
        }
    }
    adopt(read.release());
    return true;
}

TMReturnStatus ExifAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus ExifAsset::run()
{
    if (const int failed = lastWaitError())
        return complete(failed);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master) {
        qDebug("ExifAsset::run() - no image master");
        return complete(1);
    }
    AutoUser user;
    user.add(master.get());
    TMWaitList* list = master->waitRedispatch();
    if (!master->valid())
        return TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();

    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    user.add(readerAsset.get());
    list = readerAsset->waitRedispatch();
    if (!readerAsset->valid())
        return TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();

    if (!runInline()) {
        qDebug("ExifAsset::runInline() returned an error");
        return complete(1);
    }
    allocator()->touchAsset(this);
    return complete(0);
}

bool ExifAsset::appendEXIF(QHash<QString, MetaVersionList>& lists)
{
    const ExifList* list = nullptr;
    {
        AssetDataLocker locker(this);
        list = exifList;
    }
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!list || !master)
        return false;

    MetaTableItem root;
    if (!CatalogTables::instance().metaDataTable().getMetaRoot(root, master->id().catalog()))
        return false;
    const BString prefix(root.path.toQString() + QStringLiteral(";EXIF;"));

    AutoUser user;
    if (master->waitBlock(user) != 0)
        return false;
    QList<BrowseTableItem> entries;
    {
        std::lock_guard<std::recursive_mutex> locker(master->dataLock);
        for (const DbID& version : qAsConst(master->versions)) {
            BrowseTableItem item;
            item.childID = version;
            entries.append(item);
        }
    }

    ListInserter inserter(lists, entries);
    for (const BrowseField& field : kBrowseFields) {
        bool inserted = false;
        switch (field.kind) {
        case Kind::String:
            inserted = OptionListMeta::appendMetaString(*list, field.id, 0, inserter, prefix,
                                                        BString(QString::fromLatin1(field.label)));
            break;
        case Kind::Integer:
            inserted = OptionListMeta::appendMetaInteger(*list, field.id, 0, inserter, prefix);
            break;
        case Kind::Rational:
            inserted = OptionListMeta::appendMetaRational(*list, field.id, 0, inserter, prefix);
            break;
        }
        if (!inserted)
            return false;
    }

    bool found = false;
    QString make = list->getString(ExifList::kTIFFTAG_MAKE, 0, found).toQString().simplified();
    if (make.isEmpty())
        make = QStringLiteral("Unknown");
    const BString makePrefix(prefix.toQString() + QLatin1String(kCameraMake) + QLatin1Char(';'));
    return OptionListMeta::appendMetaString(*list, ExifList::kTIFFTAG_MODEL, 0, inserter, makePrefix, BString(make));
}
