// Shared by the version commands: their progress dialogs, the sidecar rule,
// the look-up of their files and the replay of per-version change sets.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "core/base/DbID.h"
#include "core/state/UserPrompt.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/threads/AutoUser.h"

#include <QHash>
#include <QList>
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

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

// A busy progress without a Cancel button that shows after a second of
// work; `showNow` shows it at once. Events are processed once without user
// input, so a click cannot start another command meanwhile.
std::unique_ptr<UserPrompt::Busy> progressDialog(const QString& label, int maximum, bool showNow);

// The values of a counting loop, handed to its progress only when the bar
// would repaint for them: every value change makes the bar measure its
// text and groove to decide, which costs more than a short step of the
// loop. Where the progress names a step short of which nothing new paints
// (Busy::paintStep, taken when the steps begin), only the values that
// move that far, and the ends, are passed on, so the same values are
// painted; otherwise every value.
class ProgressSteps
{
public:
    explicit ProgressSteps(UserPrompt::Busy* progress);
    void setValue(int value);

private:
    UserPrompt::Busy* m_progress;
    int m_passed = 0;       // the last value handed on
    qint64 m_every = 0;     // the move that repaints the text; 0: pass every value
};

// Whether files exist, as QFileInfo::exists tells (access(2), following
// links), each looked up from a handle of its folder kept open for the
// probe's life: a removal looks for ten names per master, most missing and
// in one folder, and the walk to it is then made once instead of per name.
// A folder expected to be asked about many names is listed once, when its
// listing is not much longer than the names: a plain ASCII name none of
// whose letter-case forms is listed is missing without a look-up (a volume
// that ignores case lists one of them; other names are always looked up),
// and a name listed as a file or folder is there without one. Such a
// folder's names are as they were when it was first asked about.
class FileProbe
{
public:
    FileProbe() = default;
    FileProbe(const FileProbe&) = delete;
    FileProbe& operator=(const FileProbe&) = delete;
    ~FileProbe();

    // About `lookups` names in `folder` (a path without a trailing slash)
    // are to be looked for; before the first of them.
    void expect(const QString& folder, int lookups);
    bool exists(const QString& path);

private:
    struct Folder
    {
        int handle = -2; // -2: not opened yet, -1: the plain look-up
        int expected = 0;
        bool listed = false;
        QSet<QByteArray> folded; // the listing, ASCII letters in lower case
        QSet<QByteArray> present; // listed names of files and folders, as listed
    };
    Folder& folder(const QString& path);
    void list(Folder& folder);

    QHash<QString, Folder> m_folders;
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
