// The return of one version to a step of its settings history (the history
// panel's "Revert History"). Redo writes the difference from the version's
// settings to those after the chosen step and marks the version with that
// step's revision; no new history step is made and the redo tail stays, so
// every step can still be reached. Undo returns to the step that was
// current when the command was made.
//
// Both directions report the settings work's result: a change that could
// not be written is dropped at the push, or reported as a failed undo or
// redo. A version that cannot be had fails the redo.
#pragma once

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QString>

class Settings;
class SettingsAsset;

class CHistoryCommand : public BulkSettingsChangedCmd
{
public:
    // Row 0 is the settings before the first step, row k those after step
    // k - 1. Reads the version's current step; changes nothing.
    CHistoryCommand(DbID version, int row, QString text);
    ~CHistoryCommand() override;

    bool undo() override;
    bool redo() override;

    // The change (owned by the caller) from the version's settings now to
    // those of `row` (forward) or back to the start step (not forward).
    // Steps outside the history are skipped.
    Settings* createCombinedSettings(AssetPtr<SettingsAsset>& settingsAsset, int row, bool forward);

    int targetIndex() const { return m_targetIndex; }
    int startIndex() const { return m_startIndex; }

private:
    bool apply(bool forward);

    int m_targetIndex;
    int m_startIndex = -1;
    bool m_versionFound = false;
    Settings* m_undoSettings = nullptr;
    bool m_initialised = false;
};
