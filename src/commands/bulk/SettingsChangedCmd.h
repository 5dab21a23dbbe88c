// The undoable command of an interactive settings edit of one or a few
// versions: a slider moved, a region dragged, a layer renamed. Its first
// redo makes the change a step of each version's settings history (or folds
// it into the open step when every version can fold it) and applies it; the
// undo stack then merges a folded command into the previous one, so a
// gesture is one undo entry and one history step. Later undo and redo walk
// the versions' histories; history tails cut by a new step are kept here and
// marked removed in the catalog until an undo gives them back.
#pragma once

#include "catalog/joined/BUndoData.h"
#include "commands/undo/BCommand.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class Settings;
class SettingsAsset;
class SettingsHistoryRecord;

class SettingsChangedCmd : public BCommand
{
public:
    // Takes ownership of `settings`, the change (not null). `versions` must
    // not be empty. The option names are not used.
    SettingsChangedCmd(QList<DbID>& versions, Settings* settings, QString text, QStringList optionNames);
    ~SettingsChangedCmd() override;

    bool undo() override;
    bool redo() override;
    int id() const override { return 1; }
    bool mergeWith(const BUndoCommand* other) override;
    QList<quint64> catalogs() const override;

    // Cuts the steps after the version's current one off its history, keeps
    // them and marks their revisions removed.
    void pruneHistory(DbID version);
    // End of an undo: the command's own step (and what followed it) leaves
    // the histories it had cut, and the cut tails come back.
    void restoreHistory();

    bool merged() const { return m_merged; }
    const QList<DbID>& versions() const { return m_versions; }

private:
    // The version's loaded settings asset, or null when the id names no
    // version.
    static AssetPtr<SettingsAsset> settingsOf(const DbID& version);
    static QList<qint64> revisionsOf(const QList<SettingsHistoryRecord*>& steps);
    static void markRevisions(QMap<DbID, QList<qint64>>& revisions, bool present);

    BUndoData m_undoData;
    QList<DbID> m_versions;
    std::unique_ptr<Settings> m_settings;
    QString m_text;
    bool m_firstRedo = true;
    bool m_merged = false;
    QMap<DbID, QList<SettingsHistoryRecord*>> m_undoneSteps;
    QMap<DbID, QList<SettingsHistoryRecord*>> m_prunedSteps;
};
