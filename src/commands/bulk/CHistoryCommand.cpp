#include "commands/bulk/CHistoryCommand.h"

#include "commands/undo/LoadedSettings.h"
#include "library/versions/NotifySettingsChanged.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"

#include <QCoreApplication>
#include <QDebug>

#include <memory>

namespace {

QString historyVersionText(const DbID& version)
{
    return QStringLiteral("%1/%2").arg(version.catalog()).arg(version.row());
}

AssetPtr<SettingsAsset> historySettingsOf(const DbID& version, AssetPtr<VersionAsset>& asset)
{
    asset = AssetPtr<VersionAsset>(AssetManager::instance()->getAsset(version, ""));
    return loadedSettingsOf(asset);
}

} // namespace

CHistoryCommand::CHistoryCommand(DbID version, int row, QString text) : m_targetIndex(row - 1)
{
    m_versions.append(version);
    m_text = text;
    AssetPtr<VersionAsset> asset;
    const AssetPtr<SettingsAsset> settings = historySettingsOf(version, asset);
    if (!settings) {
        qDebug().noquote() << QStringLiteral("CHistoryCommand::CHistoryCommand - Error the version %1 cannot be had")
                                  .arg(historyVersionText(version));
        return;
    }
    m_versionFound = true;
    m_startIndex = settings->stepIndex;
}

CHistoryCommand::~CHistoryCommand()
{
    delete m_undoSettings;
}

Settings* CHistoryCommand::createCombinedSettings(AssetPtr<SettingsAsset>& settingsAsset, int row, bool forward)
{
    SettingsDataLocker data(settingsAsset.get());
    const Settings& current = settingsAsset->settings;
    Settings work(current);
    const int target = row - 1;
    auto apply = [&](int index, bool redoStep) {
        SettingsHistoryRecord* step = settingsAsset->historyAt(index);
        Settings* change = step ? (redoStep ? step->redo() : step->undo()) : nullptr;
        if (change)
            work.update(change, false);
    };
    if (forward) {
        const int here = settingsAsset->stepIndex;
        if (target < here) {
            for (int k = here; k >= target + 1; --k)
                apply(k, false);
        } else {
            for (int k = here + 1; k <= target; ++k)
                apply(k, true);
        }
    } else {
        const int start = m_startIndex;
        if (target < start) {
            for (int k = target + 1; k <= start; ++k)
                apply(k, true);
        } else {
            for (int k = target; k >= start + 1; --k)
                apply(k, false);
        }
    }
    auto* result = new Settings(false);
    result->diff(&current, &work);
    return result;
}

bool CHistoryCommand::redo()
{
    return apply(true);
}

bool CHistoryCommand::undo()
{
    return apply(false);
}

bool CHistoryCommand::apply(bool forward)
{
    if (!m_versionFound) {
        qDebug() << "CHistoryCommand::redo - Error no version to revert";
        return false;
    }
    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settingsAsset = historySettingsOf(m_versions.first(), version);
    if (!settingsAsset) {
        qDebug().noquote() << QStringLiteral("CHistoryCommand::%1 - Error the version %2 cannot be had")
                                  .arg(forward ? QStringLiteral("redo") : QStringLiteral("undo"),
                                       historyVersionText(m_versions.first()));
        return false;
    }
    const int index = forward ? m_targetIndex : m_startIndex;
    if (index < -1)
        return false;
    const SettingsHistoryRecord* step = settingsAsset->historyAt(index);
    const qint64 revision = step ? step->revision : -1;

    Settings*& change = forward ? m_settings : m_undoSettings;
    if (!change)
        change = createCombinedSettings(settingsAsset, m_targetIndex + 1, forward);
    std::unique_ptr<Settings> full;
    {
        SettingsDataLocker data(settingsAsset.get());
        full = std::make_unique<Settings>(settingsAsset->settings);
    }

    // Every view sees the announcement before anything is written.
    NotifySettingsChanged(settingsAsset, version, change, true);
    QCoreApplication::sendPostedEvents(nullptr, 0);

    auto* allocator = dynamic_cast<VersionAllocator*>(
        MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
    // Unsaved edits reach the catalog first (the allocator takes the
    // settings tables' write lock around each write); rewriting the rows
    // under them would lose them.
    if (allocator) {
        if (!allocator->writeSettings(true, m_versions)) {
            qDebug().noquote() << QStringLiteral("CHistoryCommand::apply - Error the unsaved settings of %1 could "
                                                 "not be written")
                                      .arg(historyVersionText(m_versions.first()));
            return false;
        }
    }
    if (forward && !m_initialised) {
        init(m_versions, change, m_text);
        m_initialised = true;
    }
    const bool written = doSetttingsWork(m_versions, change, m_text, QString(), revision, full.get());
    m_versionsByCatalog.clear();
    if (!written) {
        qDebug().noquote() << QStringLiteral("CHistoryCommand::apply - Error the settings of %1 could not be written")
                                  .arg(historyVersionText(m_versions.first()));
        return false;
    }
    // The allocator's fake change tells the requestors itself.
    if (allocator)
        allocator->fakeSettingsChange(m_versions, change);
    else
        NotifySettingsChanged(settingsAsset, version, change, false);
    return true;
}
