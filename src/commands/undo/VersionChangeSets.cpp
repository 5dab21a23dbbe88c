#include "commands/undo/VersionChangeSets.h"

#include "catalog/engine/DbManager.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAllocator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

template <class Map>
void versionSetsUnite(Map& into, const Map& from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into.insert(it.key(), it.value());
}

// One catalog's sets as one record; the files stay with each set.
BUndoData versionSetsMerged(const QList<BUndoData*>& sets)
{
    BUndoData all;
    all.m_catalog = sets.first()->m_catalog;
    all.m_firstRedo = sets.first()->m_firstRedo;
    for (const BUndoData* set : sets) {
        versionSetsUnite(all.m_containersAdded, set->m_containersAdded);
        all.m_entriesAdded += set->m_entriesAdded;
        all.m_entriesDropped += set->m_entriesDropped;
        versionSetsUnite(all.m_entriesMoved, set->m_entriesMoved);
        versionSetsUnite(all.m_entriesReparented, set->m_entriesReparented);
        versionSetsUnite(all.m_containersRemoved, set->m_containersRemoved);
        versionSetsUnite(all.m_versionsRemoved, set->m_versionsRemoved);
        all.m_mastersRemoved += set->m_mastersRemoved;
        all.m_settingsRemoved += set->m_settingsRemoved;
        all.m_thumbsRemoved += set->m_thumbsRemoved;
        versionSetsUnite(all.m_metaDataRemoved, set->m_metaDataRemoved);
        versionSetsUnite(all.m_versionsChanged, set->m_versionsChanged);
        versionSetsUnite(all.m_masterFilesChanged, set->m_masterFilesChanged);
        all.m_childrenChanged += set->m_childrenChanged;
        all.m_movesInFlight += set->m_movesInFlight;
        if (set->m_inTransaction)
            all.m_inTransaction = set->m_inTransaction;
        for (auto it = set->m_associationsAdded.cbegin(); it != set->m_associationsAdded.cend(); ++it) {
            auto& list = all.m_associationsAdded[it.key()];
            list.node = it.value().node;
            list.versions += it.value().versions;
        }
        for (const DbID& master : set->m_xmpMasters)
            if (!all.m_xmpMasters.contains(master))
                all.m_xmpMasters.append(master);
    }
    return all;
}

} // namespace

namespace versioncmd {

QList<BaseAssetPtr> queueLoads(const QList<DbID>& ids, const char* kind)
{
    QList<BaseAssetPtr> held;
    held.reserve(ids.size());
    for (const DbID& id : ids) {
        BaseAssetPtr asset(AssetManager::instance()->getAsset(id, kind));
        if (!asset)
            continue;
        if (!asset->valid())
            asset->validate();
        held.append(asset);
    }
    return held;
}

QVector<AssetPtr<VersionAsset>> queueVersionLoads(const QList<DbID>& ids)
{
    QVector<AssetPtr<VersionAsset>> versions(ids.size());
    VersionAllocator* allocator = VersionAllocator::instance();
    if (!allocator)
        return versions;
    const QVector<BaseAssetPtr> found = allocator->findAssets(ids.toVector());
    for (int i = 0; i < found.size() && i < versions.size(); ++i) {
        AssetPtr<VersionAsset> version(found.at(i));
        if (version && !version->valid())
            version->validate();
        versions[i] = version;
    }
    return versions;
}

std::unique_ptr<UserPrompt::Busy> progressDialog(const QString& label, int maximum, bool showNow)
{
    std::unique_ptr<UserPrompt::Busy> progress =
        UserPrompt::startBusy(label, maximum, 1000, QStringLiteral("versionCommandProgress"));
    if (showNow) {
        progress->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return progress;
}

ProgressSteps::ProgressSteps(UserPrompt::Busy* progress) : m_progress(progress)
{
    if (!m_progress)
        return;
    m_passed = m_progress->value();
    m_every = m_progress->paintStep();
}

void ProgressSteps::setValue(int value)
{
    if (!m_progress)
        return;
    if (m_every == 0 || !m_progress->isVisible() || value <= m_progress->minimum() || value >= m_progress->maximum()
        || qAbs(qint64(value) - m_passed) >= m_every) {
        m_progress->setValue(value);
        m_passed = value;
    }
}

FileProbe::~FileProbe()
{
    for (const Folder& each : qAsConst(m_folders))
        if (each.handle >= 0)
            ::close(each.handle);
}

FileProbe::Folder& FileProbe::folder(const QString& path)
{
    Folder& found = m_folders[path];
    if (found.handle == -2)
        found.handle = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return found;
}

void FileProbe::expect(const QString& path, int lookups)
{
    folder(path).expected += lookups;
}

namespace {

// Printable ASCII without the '~' of short-name aliases (on a volume that
// keeps them, "NAME~1.XMP" reaches a file listed under its long name).
bool probePlainName(const QByteArray& name)
{
    for (const char c : name)
        if (c < 0x20 || c > 0x7e || c == '~')
            return false;
    return !name.isEmpty();
}

QByteArray probeFolded(QByteArray name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

} // namespace

void FileProbe::list(Folder& folder)
{
    // A listing costs a fraction of a look-up per name: worth it for many
    // look-ups, and abandoned when it grows past a few names per look-up.
    constexpr int kFewestLookups = 32;
    constexpr int kNamesPerLookup = 4;
    if (folder.expected < kFewestLookups)
        return;
    const int limit = folder.expected * kNamesPerLookup;
    folder.expected = 0;
    const int handle = ::openat(folder.handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    DIR* dir = ::fdopendir(handle);
    if (!dir) {
        ::close(handle);
        return;
    }
    QSet<QByteArray> names;
    QSet<QByteArray> present;
    bool usable = true;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A name the look-up might match in another form: list nothing.
        if (!probePlainName(name) || names.size() >= limit) {
            usable = false;
            break;
        }
        names.insert(probeFolded(name));
        // A link is followed by the look-up; a type not told is looked up.
        if (entry->d_type == DT_REG || entry->d_type == DT_DIR)
            present.insert(name);
    }
    if (usable && errno != 0)
        usable = false;
    ::closedir(dir);
    if (usable) {
        folder.folded = std::move(names);
        folder.present = std::move(present);
        folder.listed = true;
    }
}

bool FileProbe::exists(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == path.size() - 1)
        return QFileInfo::exists(path);
    Folder& found = folder(path.left(slash));
    if (found.handle < 0)
        return QFileInfo::exists(path);
    if (found.expected > 0)
        list(found);
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    if (found.listed && found.present.contains(name))
        return true;
    if (found.listed && probePlainName(name) && !found.folded.contains(probeFolded(name)))
        return false;
    return ::faccessat(found.handle, name.constData(), F_OK, 0) == 0;
}

bool sidecarFollows(quint64 catalog)
{
    return catalog == DbManager::s_tmpDb || !globals || globals->doAllowCatalogXMPCreation;
}

bool replayChangeSets(QMap<DbID, BUndoData>& sets, bool forward)
{
    QMap<quint64, QList<BUndoData*>> byCatalog;
    for (BUndoData& set : sets)
        byCatalog[set.m_catalog].append(&set);
    QList<BUndoData> done;
    for (auto it = byCatalog.begin(); it != byCatalog.end(); ++it) {
        BUndoData merged = versionSetsMerged(it.value());
        // A first redo only queues sidecars: there is nothing to put back.
        const bool first = forward && merged.m_firstRedo;
        const bool ok = forward ? merged.redo() : merged.undo();
        if (!ok) {
            qWarning() << "Version command: replay failed in catalog" << it.key() << "- putting back"
                       << done.size() << "catalogs";
            for (int i = done.size() - 1; i >= 0; --i) {
                BUndoData& back = done[i];
                if (!(forward ? back.undo() : back.redo()))
                    qWarning() << "Version command: catalog" << back.m_catalog << "could not be put back";
            }
            return false;
        }
        // The rows a redo took are the ones its undo brings back.
        if (forward)
            for (BUndoData* set : qAsConst(it.value()))
                for (auto rows = set->m_metaDataRemoved.begin(); rows != set->m_metaDataRemoved.end(); ++rows)
                    rows.value() = merged.m_metaDataRemoved.value(rows.key());
        if (!first)
            done.append(merged);
    }
    if (forward)
        for (BUndoData& set : sets)
            set.m_firstRedo = false;
    return true;
}

} // namespace versioncmd
