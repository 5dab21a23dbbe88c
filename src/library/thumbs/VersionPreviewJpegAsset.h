// The cached preview of a version: one JPEG stream, nothing before or after
// it, in the file "<uuid>.prv.noindex" of the hidden folder ".cache.noindex"
// beside the images of the catalog folder that holds the version's master.
// The version writer renders it; this asset reads it whole into memory for
// the version's preview, which decodes it tile by tile.
#pragma once

#include "image/IoDataAsset.h"

class AutoUser;
class ContainerAsset;
class ImageMasterAsset;
class VersionAsset;
struct TMReturnStatus;

class VersionPreviewJpegAsset : public IoDataAsset
{
public:
    explicit VersionPreviewJpegAsset(AssetPtr<VersionAsset> version);
    ~VersionPreviewJpegAsset() override;

    static void install();

    AssetPtr<VersionAsset> version() const;
    // Completes with 1 without version, master, folder or file, and on a
    // short read.
    TMReturnStatus run() override;

private:
    // Reads the file under the data lock and the path-node read lock; the
    // completion code.
    int readFile(const AssetPtr<VersionAsset>& version, const BaseAssetPtr& pathNode);

    AssetPtr<ContainerAsset> folderContainer;
};

// Steps 1 to 3 of finding the folder a version's preview lives in, shared
// by the reader and the writer: the catalog folder container of the
// master's entry (kept in `container` between steps), its parent when it
// has no path of its own, and that folder's path node, each waited for.
enum class PreviewFolderStep { Ready, Wait, Failed };
PreviewFolderStep findPreviewFolder(const AssetPtr<ImageMasterAsset>& master, AssetPtr<ContainerAsset>& container,
                                    BaseAssetPtr& pathNode, AutoUser& user, TMReturnStatus& status);
