// Shared by the version commands: their progress dialogs, the sidecar rule,
// the look-up of their files and the replay of per-version change sets.
#pragma once

#include "catalog/BUndoData.h"
#include "core/base/DbID.h"
#include "library/ImageMasterAsset.h"
#include "library/VersionAsset.h"
#include "tasks/AssetManager.h"
#include "tasks/AssetPtr.h"
#include "tasks/AutoUser.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <memory>

class QProgressDialog;

namespace versioncmd {

// The asset of an id, waited for; null when missing or not valid.
template <class T>
AssetPtr<T> fetch(const DbID& id, const char* kind, AutoUser& user)
{
    AssetPtr<T> asset(AssetManager::instance()->getAsset(id, kind));
    if (!asset || asset->waitBlock(user) != 0 || !asset->valid())
        return AssetPtr<T>();
    return asset;
}

// Queues the loads of the assets of `ids` that are not loaded yet and
// returns at once: the workers load them while the caller does other work,
// so its later waits (fetch, loadedContainer) find most of them ready
// instead of waiting for each in turn. The handles returned keep the assets
// alive until the caller has waited for them.
QList<BaseAssetPtr> queueLoads(const QList<DbID>& ids, const char* kind);

// The live version assets of `ids`, in their order (null where an id names
// no live version), found with one read per catalog and their loads queued
// as queueLoads does. `ready` waits for one of them.
QVector<AssetPtr<VersionAsset>> queueVersionLoads(const QList<DbID>& ids);

// The asset once it is loaded and valid, as fetch gives it; null otherwise.
template <class T>
AssetPtr<T> ready(const AssetPtr<T>& asset, AutoUser& user)
{
    if (!asset || asset->waitBlock(user) != 0 || !asset->valid())
        return AssetPtr<T>();
    return asset;
}

// A version's master, waited for; null when it has none or it is not valid.
inline AssetPtr<ImageMasterAsset> masterOf(const AssetPtr<VersionAsset>& version, AutoUser& user)
{
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master || master->waitBlock(user) != 0 || !master->valid())
        return AssetPtr<ImageMasterAsset>();
    return master;
}

// A progress dialog without parent or cancel button that shows after a
// second of work; `showNow` shows it at once. Events are processed once
// without user input, so a click cannot start another command meanwhile.
std::unique_ptr<QProgressDialog> progressDialog(const QString& label, int maximum, bool showNow);

// Whether files exist, as QFileInfo::exists tells (access(2), following
// links), each looked up from a handle of its folder kept open for the
// probe's life: a removal looks for ten names per master, most missing and
// in one folder, and the walk to it is then made once instead of per name.
class FileProbe
{
public:
    FileProbe() = default;
    FileProbe(const FileProbe&) = delete;
    FileProbe& operator=(const FileProbe&) = delete;
    ~FileProbe();

    bool exists(const QString& path);

private:
    QHash<QString, int> m_folders; // -1: not opened, the plain look-up
};

// Whether a master's own sidecar follows a change in this catalog: always
// in the browsed-folders catalog, elsewhere as the preference says.
bool sidecarFollows(quint64 catalog);

// Replays change sets, one catalog at a time: the sets of one catalog are
// merged into one record and replayed in one transaction, so a catalog's
// sets change together or not at all. When a later catalog fails, the
// catalogs replayed before it are replayed back. True when every catalog
// replayed; the sets' first-redo flags are then cleared after a forward
// replay.
bool replayChangeSets(QMap<DbID, BUndoData>& sets, bool forward);

} // namespace versioncmd
