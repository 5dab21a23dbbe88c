// The live develop settings of one version. The first wait loads them on an
// io worker from the version's catalog (the current settings rows, the
// settings row and the history; the current rows are read on ReadBeside's
// side thread while the worker reads the history), or on the waiting thread
// itself (Asset::waitBlockHere), which reads them in turn; the GUI thread
// changes them only through changeSettings and the history operations,
// which tell the settings asset's requestors before and after each change;
// the version's settings writer stores settings and new history steps back
// in one transaction.
// A reload (the asset marked not loaded) reads everything again, except
// that it keeps the steps it read last while no history row of any catalog
// has changed since (HistoryChangeMark): a long history is not read and
// rebuilt on every hot change.
//
// The version (the parent) must implement SettingsVersion.
//
// Locks: NewSettingsTable::s_rwLock before the data mutex (assetLock()).
// The load holds both; the writer holds both around write(); the changing
// operations take the data mutex around their change of `settings` and
// `steps`, and never hold it while notices are delivered (receivers read
// the settings).
#pragma once

#include "catalog/joined/SettingsTable.h"
#include "settings/Settings.h"
#include "tasks/store/IoAsset.h"

#include <QList>
#include <QMutexLocker>
#include <QString>

#include <atomic>
#include <vector>

class SettingsAsset;
class SettingsHistoryRecord;
struct HistoryStepRows;
class SettingsVersion;
class VersionAsset;

// Holds a settings asset's data mutex (assetLock()). That mutex is a QMutex,
// whose locking the thread sanitizer cannot follow; this locker tells it, so
// that the sections it guards are ordered in the sanitizer's eyes as well.
// The settings writer and the commands lock the data mutex with it too.
class SettingsDataLocker
{
public:
    explicit SettingsDataLocker(SettingsAsset* asset);
    ~SettingsDataLocker();
    SettingsDataLocker(const SettingsDataLocker&) = delete;
    SettingsDataLocker& operator=(const SettingsDataLocker&) = delete;

private:
    QMutexLocker m_locker;
};

class SettingsAsset : public IoAsset
{
public:
    enum LoadStage : int { kLoadRows = 0, kFixRegions = 1, kReady = 2 };

    // Not loaded, no steps; takes the version's catalog reference.
    explicit SettingsAsset(const BaseAssetPtr& version);
    ~SettingsAsset() override;

    // The parent version; null when the parent serves no settings.
    AssetPtr<VersionAsset> version() const;

    bool valid() override;
    // A thread about to wait for the load may make it (Asset::runHere)
    // unless it holds the catalog.
    bool mayRunHere() override;
    // The load: complete with error 0, with error 1 (bad id, a failed
    // catalog read), or waiting for the version or its master while old
    // regions are mapped.
    TMReturnStatus run() override;

    using Asset::write;
    // With NewSettingsTable::s_rwLock held for writing and the data mutex
    // locked: stores the current rows, every unsaved step and the current
    // revision (-1 when every step is undone) in one transaction; a clean
    // asset writes only when its current step moved since the last write.
    // True when nothing was to be written or everything was committed; false
    // after a
    // failure (logged), which leaves the catalog as it was, the asset dirty
    // and the steps unsaved, so that the writer tries again.
    virtual bool write();

    // Applies a change (merging lists when `merge`; history steps pass
    // false), with a settings-changed notice before (delivered at once) and
    // after, and asks for the settings to be written. GUI thread. Returns
    // the version's answer whether a re-render started.
    bool changeSettings(Settings* change, bool merge = true);

    // ---- history ----
    // Merges a change similar to lastChange into the current step when it
    // is open and the newest; the step then runs from its start to the
    // settings after the change (SettingsHistoryRecord::merge).
    bool merge(Settings* change);
    // Whether merge(change) would fold the change in; changes nothing.
    bool canMerge(Settings* change);
    void closeCurrentHistory();
    SettingsHistoryRecord* currentHistoryRecord();
    SettingsHistoryRecord* historyAt(int index) const;
    // A new step for the change; not yet added.
    SettingsHistoryRecord* makeNewSettingsHistoryRecord(Settings* change, QString text);
    // Deletes the steps after the current one, appends `step` (owned now)
    // and makes it current. Returns true.
    bool addHistory(SettingsHistoryRecord* step);
    // Hands out the steps after the current one (the caller owns them).
    QList<SettingsHistoryRecord*> pruneHistory();
    // Takes steps handed out before back at the end.
    void restoreHistory(QList<SettingsHistoryRecord*>& tail);

    Settings settings;
    QList<SettingsHistoryRecord*> steps;
    // The current step; -1 when none is applied.
    std::atomic<int> stepIndex{-1};
    SettingsTableItem settingsRow;
    Settings lastChange;
    std::atomic<bool> loaded{false};
    std::atomic<int> loadStage{kLoadRows};

private:
    SettingsVersion* settingsVersion() const;
    // The load's work under both locks: 0 or 1 to complete with, or -1 with
    // `waitFor` set when the version or its master must be valid first.
    int loadLocked(BaseAssetPtr& waitFor);
    // Whether the steps are still those the last history read made and
    // the catalog's histories are unchanged since (HistoryChangeMark), so
    // that reading them again would make the same steps.
    bool stepsAsRead(quint64 mark) const;
    // Makes the steps from a history read (taking its rows), the one of
    // revision `wanted` current; without rows the steps stay as they are.
    void makeSteps(std::vector<HistoryStepRows>& history, long long wanted);
    int fixRegions(BaseAssetPtr& waitFor);
    TMReturnStatus complete(int error);

    // What the last history read left: the steps (not owned: only compared),
    // whether the catalog held no rows, and the mark taken before the read
    // (0, never current, when there was no good read).
    QList<SettingsHistoryRecord*> m_readSteps;
    bool m_readNoRows = false;
    quint64 m_readMark = 0;
};
