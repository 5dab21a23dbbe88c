// Changes of many versions that need different settings per version: each
// version gets its own camera's defaults (SetToDefaultsCommand), its reset-all
// settings (ReSetAllSettingsCommand), pasted lens corrections with its own
// lens's coefficients (PasteLensCommand) or its own value stepped
// (IncrementalChangeCommand). The versions are split into groups that need
// the same settings; each group is one bulk settings change, applied when
// the command is constructed, and the command stands on the undo stack as
// one step that undoes and redoes every group.
//
// A constructor that meets a problem logs it and keeps the groups made so
// far; a group whose change committed nothing is dropped at once, so the
// command only ever holds groups whose catalogs it can replay.
#pragma once

#include "commands/undo/BCommand.h"
#include "core/base/DbID.h"

#include <QList>
#include <QString>

class BulkSettingsChangedCmd;
class Settings;

class BulkGroupCommand : public BCommand
{
public:
    ~BulkGroupCommand() override;

    // Every member in creation order (undo: in reverse), each run even after
    // one failed; true when all succeeded (an empty command: true).
    bool redo() override;
    bool undo() override;
    QList<quint64> catalogs() const override;

    const QList<BulkSettingsChangedCmd*>& members() const { return m_members; }

protected:
    BulkGroupCommand() = default;
    // Applies `settings` (deleted here) to the group as one bulk change.
    void makeGroup(QList<DbID>& versions, Settings* settings, const QString& text);
    // First in each constructor: false, and a first redo that fails, while
    // another program holds a catalog of the versions.
    bool catalogsFree(const QList<DbID>& versions);

private:
    QList<BulkSettingsChangedCmd*> m_members;
    bool m_refused = false;
};

// The defaults file of each version's camera, or the built-in defaults
// ("Factory Defaults") where the file named does not exist.
class SetToDefaultsCommand : public BulkGroupCommand
{
public:
    explicit SetToDefaultsCommand(QList<DbID>& versions);
};

// The reset-all file of each version's camera.
class ReSetAllSettingsCommand : public BulkGroupCommand
{
public:
    explicit ReSetAllSettingsCommand(QList<DbID>& versions);
};

// Pasted settings that name a lens: each group of versions with the same
// camera, lens and focal length gets that lens's distortion coefficients,
// unless the paste holds them itself. The pasted settings stay the caller's.
class PasteLensCommand : public BulkGroupCommand
{
public:
    PasteLensCommand(QList<DbID>& versions, Settings* pasted);
};

// The option's current base-layer value of each version stepped by `step`;
// "autorotate" wraps into 0 to 3. Versions without the option stay.
class IncrementalChangeCommand : public BulkGroupCommand
{
public:
    IncrementalChangeCommand(QList<DbID>& versions, QString option, int step, QString text);
};
