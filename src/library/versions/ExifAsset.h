// The EXIF metadata of one image master. The file is parsed once per
// catalog: the first load reads it through the master's camera reader and
// stores the list as XMP text in the catalog's Exif table; later loads decode
// that text instead of opening the file. Every load also sets the camera
// reader up from the list.
//
// The asset also files the master's EXIF facts into the metadata browser:
// appendEXIF adds the browse paths of a fixed set of fields, for every
// version of the master, to the lists the folder import turns into Browse
// rows.
#pragma once

#include "catalog/joined/BrowseTable.h"
#include "tasks/store/IoAsset.h"

#include <QHash>
#include <QString>

#include <mutex>

class ExifList;
class ImageMasterAsset;

class ExifAsset : public IoAsset
{
public:
    // Only the master's exifAsset() makes one.
    explicit ExifAsset(const AssetPtr<ImageMasterAsset>& master);
    ~ExifAsset() override;

    // The level names of the EXIF fields the browser files values under;
    // start-up registers them right after the field table is built.
    static void registerBrowseLabels();

    AssetPtr<ImageMasterAsset> imageMaster() const;

    TMReturnStatus run() override;
    bool valid() override;
    QString caption() override;
    // Loads the list on the calling thread; whether it is there afterwards.
    bool runInline();

    // Adds the browse paths of the master's EXIF fields for each of its
    // versions to `lists`, keyed by node path; blocks until the master is
    // valid. False when the list is not loaded or an insertion failed.
    bool appendEXIF(QHash<QString, MetaVersionList>& lists);

    // Owned; null until a load succeeds, then never replaced.
    ExifList* exifList = nullptr;

private:
    TMReturnStatus complete(int error);
    bool load();
    // Publishes a loaded list.
    void adopt(ExifList* list);

    // One load at a time: the task and the metadata load may both ask, and
    // the file must be read and stored once.
    std::mutex m_loadLock;
};
