// Gets a JPEG or TIFF master of a staged batch item decoded before the
// item's batch asset starts: the proxy version's full-size stack is set up,
// every tile of its source step is held, and the last tile is rendered.
// It computes nothing else; its value is having run.
#pragma once

#include "library/versions/VersionAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/Asset.h"
#include "tasks/threads/AutoUser.h"

#include <QList>

class JpegBatchPreflightAsset : public Asset
{
public:
    explicit JpegBatchPreflightAsset(const AssetPtr<VersionAsset>& version);
    ~JpegBatchPreflightAsset() override;

    // Waits for the version's settings, its master, the camera reader and
    // the EXIF; holds the source tiles; then, while anybody wants it,
    // renders the stack's tile at the image's last pixel.
    TMReturnStatus run() override;
    bool valid() override;

    // The held source tiles (for tests and diagnostics).
    int heldTiles() const { return m_sourceTiles.size(); }
    // The step whose tiles are held; -1 before the first run.
    int sourceStep() const { return m_sourceStep; }

private:
    TMReturnStatus complete(int error);
    // Lets go of what the last step kept in use. Never called while a wait
    // list is locked: the last release of an asset may take its parent's
    // lock, which a thread releasing tiles holds while it locks theirs.
    void releaseHeld();

    AssetPtr<VersionAsset> m_version;
    // What a step waiting on an asset keeps in use until the next step.
    AutoUser m_user;
    QList<BaseAssetPtr> m_held;
    AssetPtr<TileStack> m_stack;
    QList<AssetPtr<StackTile>> m_sourceTiles;
    int m_sourceStep = -1;
    int m_width = -1;
    int m_height = -1;
    bool m_done = false;
};
