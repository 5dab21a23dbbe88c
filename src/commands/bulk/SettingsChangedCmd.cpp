#include "commands/bulk/SettingsChangedCmd.h"

#include "commands/undo/CatalogGate.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "core/base/BError.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/SettingsHistoryRecord.h"
#include "library/versions/VersionAsset.h"
#include "settings/Settings.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>

SettingsChangedCmd::SettingsChangedCmd(QList<DbID>& versions, Settings* settings, QString text, QStringList)
    : m_versions(versions), m_settings(settings), m_text(text)
{
    setText(text);
    Q_ASSERT(!versions.isEmpty());
    if (!versions.isEmpty())
        m_undoData.m_catalog = versions.first().catalog();
}

SettingsChangedCmd::~SettingsChangedCmd()
{
    for (const QList<SettingsHistoryRecord*>& steps : qAsConst(m_undoneSteps))
        qDeleteAll(steps);
    for (const QList<SettingsHistoryRecord*>& steps : qAsConst(m_prunedSteps))
        qDeleteAll(steps);
}

AssetPtr<SettingsAsset> SettingsChangedCmd::settingsOf(const DbID& version)
{
    const AssetPtr<VersionAsset> asset(AssetManager::instance()->getAsset(version, ""));
    if (!asset)
        return AssetPtr<SettingsAsset>();
    AutoUser user;
    if (asset->waitBlock(user) != 0)
        return AssetPtr<SettingsAsset>();
    const AssetPtr<SettingsAsset> settings = asset->settingsAsset();
    if (!settings || settings->waitBlock(user) != 0)
        return AssetPtr<SettingsAsset>();
    return settings;
}

QList<qint64> SettingsChangedCmd::revisionsOf(const QList<SettingsHistoryRecord*>& steps)
{
    QList<qint64> revisions;
    for (const SettingsHistoryRecord* step : steps)
        revisions.append(step->revision);
    return revisions;
}

void SettingsChangedCmd::markRevisions(QMap<DbID, QList<qint64>>& revisions, bool present)
{
    if (revisions.isEmpty())
        return;
    // A catalog that cannot be written leaves its rows as they were; the
    // histories in memory are right either way.
    try {
        BulkSettingsChangedCmd::addRemoveRevisions(revisions, present);
    } catch (const BError& error) {
        error.printMessage();
    }
}

bool SettingsChangedCmd::redo()
{
    m_undoData.redo();
    if (m_firstRedo) {
        QList<AssetPtr<SettingsAsset>> assets;
        QList<DbID> found;
        for (const DbID& version : qAsConst(m_versions)) {
            const AssetPtr<SettingsAsset> settings = settingsOf(version);
            if (!settings)
                continue;
            assets.append(settings);
            found.append(version);
        }
        // Folding one version while others open new steps would leave the
        // merged command's undo short: fold only when all of them can.
        bool fold = !assets.isEmpty();
        for (const AssetPtr<SettingsAsset>& settings : qAsConst(assets))
            fold = fold && settings->currentHistoryRecord() && settings->canMerge(m_settings.get());
        const bool geometry = m_settings->geometryChanged;
        for (int i = 0; i < assets.size(); ++i) {
            SettingsAsset* settings = assets.at(i).get();
            if (fold && settings->merge(m_settings.get())) {
                m_merged = true;
                SettingsHistoryRecord* current = settings->currentHistoryRecord();
                SettingsDataLocker data(settings);
                QString text = m_text;
                current->setText(text);
                current->unsaved = true;
            } else {
                // Each version's new step takes the crop mark onto its undo
                // side; the change itself is applied without it.
                m_settings->geometryChanged = geometry;
                SettingsHistoryRecord* step = settings->makeNewSettingsHistoryRecord(m_settings.get(), m_text);
                m_settings->geometryChanged = false;
                pruneHistory(found.at(i));
                settings->addHistory(step);
                SettingsDataLocker data(settings);
                settings->lastChange = *m_settings;
            }
            settings->changeSettings(m_settings.get());
        }
    } else {
        // Steps the undo took away were marked removed in the catalog, if
        // stored by then: they are the history again, the current step among
        // them, and a read of the history must find them.
        QMap<DbID, QList<qint64>> present;
        for (const DbID& version : qAsConst(m_versions)) {
            const AssetPtr<SettingsAsset> settings = settingsOf(version);
            if (!settings)
                continue;
            if (m_undoneSteps.contains(version)) {
                pruneHistory(version);
                QList<SettingsHistoryRecord*> steps = m_undoneSteps.take(version);
                present.insert(version, revisionsOf(steps));
                settings->restoreHistory(steps);
                ++settings->stepIndex;
                qDebug() << "Hitory count: " << settings->steps.size() << ", current history: "
                         << settings->stepIndex.load();
            } else {
                if (settings->stepIndex.load() + 1 < settings->steps.size())
                    ++settings->stepIndex;
                qDebug() << "History count: " << settings->steps.size() << ", current history: "
                         << settings->stepIndex.load();
            }
            if (SettingsHistoryRecord* step = settings->currentHistoryRecord())
                step->doRedo();
        }
        markRevisions(present, true);
    }
    m_firstRedo = false;
    return true;
}

bool SettingsChangedCmd::undo()
{
    m_undoData.undo();
    for (const DbID& version : qAsConst(m_versions)) {
        const AssetPtr<SettingsAsset> settings = settingsOf(version);
        if (!settings)
            continue;
        const int index = settings->stepIndex.load();
        if (SettingsHistoryRecord* step = settings->currentHistoryRecord()) {
            step->doUndo();
            settings->stepIndex = index - 1;
        }
    }
    restoreHistory();
    return true;
}

void SettingsChangedCmd::pruneHistory(DbID version)
{
    const AssetPtr<SettingsAsset> settings = settingsOf(version);
    if (!settings || settings->stepIndex.load() >= settings->steps.size() - 1)
        return;
    QList<SettingsHistoryRecord*> tail = settings->pruneHistory();
    qDeleteAll(m_prunedSteps.take(version));
    m_prunedSteps.insert(version, tail);
    QMap<DbID, QList<qint64>> removed{{version, revisionsOf(tail)}};
    markRevisions(removed, false);
}

void SettingsChangedCmd::restoreHistory()
{
    QMap<DbID, QList<qint64>> removed;
    QMap<DbID, QList<qint64>> present;
    for (const DbID& version : qAsConst(m_versions)) {
        if (!m_prunedSteps.contains(version))
            continue;
        const AssetPtr<SettingsAsset> settings = settingsOf(version);
        if (!settings)
            continue;
        QList<SettingsHistoryRecord*> own = settings->pruneHistory();
        removed.insert(version, revisionsOf(own));
        qDeleteAll(m_undoneSteps.take(version));
        m_undoneSteps.insert(version, own);
        QList<SettingsHistoryRecord*> tail = m_prunedSteps.take(version);
        present.insert(version, revisionsOf(tail));
        settings->restoreHistory(tail);
    }
    markRevisions(removed, false);
    markRevisions(present, true);
}

QList<quint64> SettingsChangedCmd::catalogs() const
{
    return catalogGate::catalogsOf(m_versions);
}

bool SettingsChangedCmd::mergeWith(const BUndoCommand* other)
{
    const auto* newer = dynamic_cast<const SettingsChangedCmd*>(other);
    if (!newer || !newer->m_merged)
        return false;
    m_text = newer->m_text;
    setText(m_text);
    m_merged = false;
    return true;
}
