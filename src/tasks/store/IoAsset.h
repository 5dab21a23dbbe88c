// The base of every asset whose data comes from a file or from the catalog.
// It knows its place on disk as the catalog id of its folder and a file name,
// and it runs on the io resource, so that file and database work stays off
// the cpu workers.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "tasks/assets/Asset.h"

class IoAssetManager;

class IoAsset : public Asset
{
public:
    IoAsset(const BaseAssetPtr& parent, Allocator* allocator);
    ~IoAsset() override;

    TMResource* resource() const override;
    // IoAsset computes nothing: a run completes its own list with error 1.
    TMReturnStatus run() override;
    bool valid() override;

    // The io manager of the asset manager, where containers and metadata
    // nodes enter themselves once they know their id.
    virtual IoAssetManager* manager() const;

    // The path asset of the folder (looked up through the "Path" allocator
    // on first use and kept); null when there is none. A failed lookup is
    // not kept, so the next call asks again.
    BaseAssetPtr pathAsset();
    // Stores the folder id and forgets the kept path asset.
    void setPath(const DbID& pathId);
    // The same, handing the forgotten path asset back to a caller that must
    // release it outside its own locks (it may be the folder's last handle).
    BaseAssetPtr replacePath(const DbID& pathId);
    DbID pathId();
    // Written while the asset is being built, or under the owning named
    // allocator's name lock; read there too.
    void setFileName(const BString& name) { m_fileName = name; }
    BString fileName() const { return m_fileName; }

private:
    DbID m_pathId;
    BString m_fileName;
    BaseAssetPtr m_pathAsset;
};
