#include "library/versions/SettingsAsset.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/BSqlTransaction.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/engine/ChangeMarks.h"
#include "catalog/tables/HistoryTable.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/tables/RevisionTable.h"
#include "core/base/SanitizerHandOff.h"
#include "library/versions/NotifySettingsChanged.h"
#include "library/base/ReadBeside.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "settings/SpatialDistortionHook.h"
#include "options/BModulator.h"
#include "options/OptionList.h"
#include "settings/SettingsRegion.h"
#include "tasks/assets/Allocator.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/requests/SettingsRequestor.h"
#include "tasks/assets/SettingsVersion.h"
#include "tasks/threads/TMMangler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QReadLocker>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// The option "rotateangle" of the base layer.
constexpr int kRotateAngleId = 63;
} // namespace

SettingsDataLocker::SettingsDataLocker(SettingsAsset* asset) : m_locker(asset->assetLock())
{
    sanitizer::takenOver(m_locker.mutex());
}

SettingsDataLocker::~SettingsDataLocker()
{
    sanitizer::handedOver(m_locker.mutex());
}

SettingsAsset::SettingsAsset(const BaseAssetPtr& version)
    : IoAsset(version, Asset::s_allocator), settings(false), lastChange(false)
{
    settingsRow.id = version ? version->id() : DbID();
    setId(settingsRow.id);
    // The version's row names the settings row that the catalog's browse
    // queries and bulk changes use; the settings live there.
    if (const auto* owner = dynamic_cast<const SettingsVersion*>(version.get())) {
        const DbID row = owner->settingsRowId();
        if (row.isComplete())
            settingsRow.id = row;
    }
}

SettingsAsset::~SettingsAsset()
{
    qDeleteAll(steps);
}

SettingsVersion* SettingsAsset::settingsVersion() const
{
    return dynamic_cast<SettingsVersion*>(parentAsset());
}

AssetPtr<VersionAsset> SettingsAsset::version() const
{
    AssetPtr<VersionAsset> handle;
    // The version class is built above this folder; every parent that
    // serves settings is a version, so the handle is typed without it.
    if (settingsVersion())
        static_cast<BaseAssetPtr&>(handle) = BaseAssetPtr(parentAsset());
    return handle;
}

bool SettingsAsset::valid()
{
    return loaded.load();
}

bool SettingsAsset::mayRunHere()
{
    // Inside a transaction of the catalog this thread would read its own
    // uncommitted rows, where a worker's read waits until they are committed.
    return DbManager::instance()->notHeldHere(id().catalog());
}

TMReturnStatus SettingsAsset::complete(int error)
{
    waitList()->lock();
    waitList()->setError(error);
    return TMReturnStatus(TMReturnStatus::Done, waitList());
}

TMReturnStatus SettingsAsset::run()
{
    for (;;) {
        BaseAssetPtr waitFor;
        int error = 0;
        {
            QReadLocker tables(&NewSettingsTable::s_rwLock);
            SettingsDataLocker data(this);
            error = loadLocked(waitFor);
        }
        if (error >= 0) {
            if (error == 0)
                allocator()->touchAsset(this);
            return complete(error);
        }
        // Waiting happens outside the locks; the next round resumes at the
        // same stage without reading the catalog again.
        TMWaitList* list = waitFor->waitRedispatch();
        if (!waitFor->valid())
            return TMReturnStatus(TMReturnStatus::Wait, list);
        list->unlock();
    }
}

int SettingsAsset::loadLocked(BaseAssetPtr& waitFor)
{
    if (!settingsRow.id.isComplete()) {
        qDebug("SettingsAsset::run() - table item has bad ID");
        return 1;
    }
    CatalogTables& tables = CatalogTables::instance();
    for (;;) {
        switch (loadStage.load()) {
        case kLoadRows: {
            SettingsTableItem row;
            row.id = settingsRow.id;
            const bool rowRead = tables.settingsTable().getItem(row);
            if (rowRead)
                settingsRow = row;
            const long long wanted = rowRead ? row.currentHistory : -2;

            // Taken before the history read: a change the read misses moves it.
            const quint64 mark = HistoryChangeMark::current();
            const bool keepSteps = stepsAsRead(mark);
            bool currentRead = false;
            const auto readCurrent = [&] {
                settings = Settings(false);
                NewSettingsItemMap rows;
                currentRead = tables.newSettingsTable().getItems(rows, settingsRow.id, -1);
                if (currentRead)
                    settings.fromSettingsItems(rows, true, true);
            };
            std::vector<HistoryStepRows> history;
            bool historyRead = true;
            if (keepSteps) {
                readCurrent();
            } else {
                // On a worker the current rows and the history are read at
                // the same time on two threads, unless this thread holds the
                // catalog (it runs inside a transaction): the side thread's
                // reads would neither see its changes nor get past them. The
                // thread that waits for the load and makes it itself reads
                // both in turn: on a busy machine the side thread's wake-up
                // would bring back the wait for a time slice that it saved.
                ReadBeside::run(readCurrent,
                                [&] {
                                    historyRead = tables.historyTable().getHistorySteps(history, settingsRow.id);
                                },
                                TMMangler::instance()->onWorker()
                                    && DbManager::instance()->notHeldHere(settingsRow.id.catalog()));
            }
            // A failed read must not pass for settings without layers: the
            // next write would store them over the real ones.
            if (!currentRead) {
                qDebug("SettingsAsset::run() - getItems returned an error");
                return 1;
            }

            if (keepSteps) {
                // As a read of the same rows would: fresh steps (their
                // changes built again on demand), the current one found
                // again; without rows the steps stay as they are.
                if (!m_readNoRows) {
                    stepIndex = -1;
                    for (int i = 0; i < steps.size(); ++i) {
                        SettingsHistoryRecord* step = steps.at(i);
                        delete step->redoSettings;
                        step->redoSettings = nullptr;
                        delete step->undoSettings;
                        step->undoSettings = nullptr;
                        if (step->revision == wanted)
                            stepIndex = i;
                    }
                }
            } else {
                m_readMark = 0;
                if (!historyRead) {
                    qDebug("SettingsAsset::run() - getHistory returned an error");
                    return 1;
                }
                makeSteps(history, wanted);
                m_readSteps = steps;
                m_readMark = mark;
            }
            loadStage = kFixRegions;
            break;
        }
        case kFixRegions: {
            const int result = fixRegions(waitFor);
            if (result != 0)
                return result;
            loadStage = kReady;
            break;
        }
        case kReady:
            loaded = true;
            return 0;
        default:
            qFatal("Don't run when state is 'kFinished'");
        }
    }
}

bool SettingsAsset::stepsAsRead(quint64 mark) const
{
    if (m_readMark != mark || steps != m_readSteps)
        return false;
    // A step merged into, renamed or not yet written differs from its rows.
    return std::all_of(steps.cbegin(), steps.cend(),
                       [](const SettingsHistoryRecord* step) { return step->closed && !step->unsaved; });
}

void SettingsAsset::makeSteps(std::vector<HistoryStepRows>& history, long long wanted)
{
    m_readNoRows = history.empty();
    if (m_readNoRows)
        return;
    qDeleteAll(steps);
    steps.clear();
    steps.reserve(int(history.size()));
    stepIndex = -1;
    // A step's rows stay packed until it is applied or its rows are asked
    // for: the panel needs only the names.
    for (HistoryStepRows& read : history) {
        auto* step = new SettingsHistoryRecord(this, std::move(read.rows), read.name, read.revision);
        step->unsaved = false;
        step->closed = true;
        steps.append(step);
        if (read.revision == wanted)
            stepIndex = steps.size() - 1;
    }
}

int SettingsAsset::fixRegions(BaseAssetPtr& waitFor)
{
    // Settings saved before region coordinates followed the base layer's
    // rotation hold regions in rotated coordinates: map them once.
    const SettingsLayer* base = settings.layers.value(Settings::kBaseLayerId, nullptr);
    if (settings.respectsTransform || settings.layers.size() < 2 || !base || !base->options
        || !base->options->contains(kRotateAngleId, 0)) {
        settings.respectsTransform = true;
        return 0;
    }
    const SpatialDistortionHook* hook = SpatialDistortionHook::installed();
    if (!hook)
        return 0; // mapped by a later load, once the rotation stage exists
    const double angle = hook->rotateAngleRadians(settings);
    if (angle != 0.0) {
        SettingsVersion* version = settingsVersion();
        Asset* versionAsset = parentAsset();
        if (!version || !versionAsset) {
            qDebug("SettingsAsset::run() - no version to map the regions with");
            return 1;
        }
        AutoUser user;
        user.add(versionAsset);
        if (!versionAsset->valid()) {
            waitFor = BaseAssetPtr(versionAsset);
            return -1;
        }
        const AssetRef master = version->imageMaster();
        if (!master) {
            qDebug("SettingsAsset::run() - no image master to map the regions with");
            return 1;
        }
        user.add(master.get());
        if (!master->valid()) {
            waitFor = master;
            return -1;
        }
        const QTransform inverse = hook->createTransform(angle, version->masterFullSize()).inverted();
        for (SettingsLayer* layer : qAsConst(settings.layers)) {
            if (layer->layerId == Settings::kBaseLayerId || layer->layerId == Settings::kHealCloneLayerId)
                continue;
            for (SettingsRegion* region : qAsConst(layer->regions))
                region->applyTransform(inverse);
        }
    }
    settings.respectsTransform = true;
    return 0;
}

bool SettingsAsset::write()
{
    AutoUser user;
    user.add(this);
    // With every step undone the row names none, so that a load finds no
    // current step (an undone step's revision would make it current again).
    const int current = stepIndex.load();
    const long long currentRevision = current >= 0 && current < steps.size() ? steps.at(current)->revision : -1;
    // An undo moves the index after its change: a write that ran in between
    // cleared the flag but stored the old index, which must not stay.
    if (!isModified() && currentRevision == settingsRow.currentHistory)
        return true;
    CatalogTables& tables = CatalogTables::instance();
    const DbID version = settingsRow.id;

    BSqlQuery query(version.catalog(), true);
    TransactionLevel level(query, true);
    NewSettingsItemMap rows;
    settings.toSettingsItems(rows, version, true, nullptr);
    bool ok = tables.newSettingsTable().addOrUpdate(rows, version.catalog(), true, false);
    QList<SettingsHistoryRecord*> written;
    for (SettingsHistoryRecord* step : qAsConst(steps)) {
        if (!ok)
            break;
        if (step->unsaved) {
            ok = step->writeToCatalog(version);
            written.append(step);
        }
    }
    SettingsTableItem row = settingsRow;
    row.currentHistory = currentRevision;
    row.modifiedDate = BModulator::toSQLDate(QDateTime::currentDateTimeUtc());
    ok = ok && tables.settingsTable().updateSettings(row);
    ok = ok && level.commit();
    if (!ok) {
        level.rollback();
        qWarning() << "SettingsAsset::write: the settings of version" << version
                   << "could not be stored; nothing was written";
        return false;
    }
    settingsRow = row;
    for (SettingsHistoryRecord* step : qAsConst(written)) {
        step->unsaved = false;
        step->closed = true;
    }
    setModified(false);
    return true;
}

bool SettingsAsset::changeSettings(Settings* change, bool merge)
{
    if (!change)
        return false;
    const AssetPtr<SettingsAsset> self(this);
    const AssetPtr<VersionAsset> version = this->version();
    {
        NotifySettingsChanged before(self, version, change, true);
    }
    // Only the hub's notices: flushing every posted event would run
    // unrelated queued work, nested changes included, inside this change.
    QCoreApplication::sendPostedEvents(AssetHub::instance(), EnvelopeEvent::kType);
    {
        SettingsDataLocker data(this);
        settings.update(change, merge);
        setModified(true);
    }
    SettingsVersion* owner = settingsVersion();
    if (owner)
        owner->markSidecarChanged();
    sendAssetChanged();
    {
        NotifySettingsChanged after(self, version, change, false);
    }
    if (Asset* parent = parentAsset())
        SettingsRequestor::instance()->addVersion(BaseAssetPtr(parent));
    return owner && owner->settingsChanged(change);
}

bool SettingsAsset::canMerge(Settings* change)
{
    SettingsDataLocker data(this);
    SettingsHistoryRecord* step = currentHistoryRecord();
    if (!change || !step || step->closed || !step->redoSettings || !step->undoSettings
        || !lastChange.similar(change))
        return false;
    // Only the newest step takes a change: after an undo lastChange
    // describes an undone step, and the steps after the current one start
    // from the settings it ends with.
    return stepIndex.load() == steps.size() - 1;
}

bool SettingsAsset::merge(Settings* change)
{
    SettingsDataLocker data(this);
    if (!canMerge(change))
        return false;
    return currentHistoryRecord()->merge(change);
}

void SettingsAsset::closeCurrentHistory()
{
    SettingsDataLocker data(this);
    if (SettingsHistoryRecord* step = currentHistoryRecord())
        step->closed = true;
}

SettingsHistoryRecord* SettingsAsset::currentHistoryRecord()
{
    return historyAt(stepIndex.load());
}

SettingsHistoryRecord* SettingsAsset::historyAt(int index) const
{
    SettingsDataLocker data(const_cast<SettingsAsset*>(this));
    return index >= 0 && index < steps.size() ? steps.at(index) : nullptr;
}

SettingsHistoryRecord* SettingsAsset::makeNewSettingsHistoryRecord(Settings* change, QString text)
{
    return change ? new SettingsHistoryRecord(this, change, text) : nullptr;
}

bool SettingsAsset::addHistory(SettingsHistoryRecord* step)
{
    SettingsDataLocker data(this);
    while (steps.size() > stepIndex.load() + 1)
        delete steps.takeLast();
    steps.append(step);
    stepIndex = steps.size() - 1;
    return true;
}

QList<SettingsHistoryRecord*> SettingsAsset::pruneHistory()
{
    SettingsDataLocker data(this);
    const int keep = std::max(stepIndex.load() + 1, 0);
    QList<SettingsHistoryRecord*> tail = steps.mid(keep);
    while (steps.size() > keep)
        steps.removeLast();
    return tail;
}

void SettingsAsset::restoreHistory(QList<SettingsHistoryRecord*>& tail)
{
    SettingsDataLocker data(this);
    steps.append(tail);
}
