// Lists the files of one import job: walks the job's import folder (and its
// subfolders when asked), keeps the files the program reads as images and
// stores each as a Found row of the root database's ImportMaster table. It
// works in short runs of at most 100 accepted files, so a large folder is
// listed in steps while the job already imports the first rows; rows are
// stored as they are found, so an interrupted import resumes without
// scanning again.
#pragma once

#include "core/base/DbID.h"
#include "library/base/ImportSettings.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/store/IoAsset.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <memory>

class PathAsset;

class ImportAssetScanner : public IoAsset
{
public:
    static constexpr int kFilesPerStep = 100;

    // `parent` is the folder import job that owns the scanner.
    ImportAssetScanner(QUuid jobUid, DbID importFolderPath, ImportSettings settings, BaseAssetPtr parent);
    ~ImportAssetScanner() override;

    TMReturnStatus run() override;
    bool valid() override;

    // Any thread: the listing stops at the next entry.
    void setCancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    int state() const { return m_state; }

    // Whether a file is an image the program imports.
    static bool legalFile(QFileInfo& info);
    // The "/Preferences/filetype" rule for an image suffix: 0 every file,
    // 1 all but ".JPG", 2 the browse types; other values as asked (the scan
    // lists nothing, a master is still made).
    static bool fileTypeAllows(const QString& suffix, bool otherValuesAccept);

private:
    // Files the listing leaves out with a word in the job's summary: links
    // that point to nothing readable or to a file the scan lists by itself,
    // names that cannot be read back, files that are no regular files or
    // cannot be read. False for those, after noting them.
    bool listable(const QFileInfo& info, const QString& folder);
    // Names in the import folder (and below it with Recurse) that the
    // listing cannot give, noted in the job's summary.
    void noteUnreadableNames(const QString& folder);

    TMReturnStatus finish(int error);

    QUuid m_jobUid;
    // The job, held until the scan ends (the job drops its scanner when it
    // no longer needs it, which breaks the cycle the other way).
    BaseAssetPtr m_job;
    DbID m_folderPath;
    AssetPtr<PathAsset> m_pathAsset;
    ImportSettings m_settings;
    int m_state = 0;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<QDirIterator> m_iterator;
    QStringList m_acceptedSuffixes;
    QString m_canonicalFolder;
};
