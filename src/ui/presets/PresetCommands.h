// The undoable file work on presets: moving preset files into a folder and
// moving presets and folders to the trash. Both record file paths, never
// items (the tree is rebuilt after each step), and do their work through
// the controller, which reloads the tree.
#pragma once

#include "commands/undo/BCommand.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class CPresetsController;
class CPresetsItem;

class CPresetsMoveCmd : public BCommand
{
public:
    // Invalid when the target is no existing folder, or any URL is not a
    // preset file, or its name is taken in the target. The row is not used:
    // the reloaded tree orders presets by name.
    CPresetsMoveCmd(CPresetsController* controller, CPresetsItem* target, const QList<QUrl>& urls, int row);
    ~CPresetsMoveCmd() override;

    bool undo() override;
    bool redo() override;
    bool isValid() const { return m_valid; }
    const QStringList& sources() const { return m_from; }
    const QStringList& destinations() const { return m_to; }

private:
    // All or nothing: a partial failure moves the moved files back.
    bool moveAll(const QStringList& from, const QStringList& to);

    CPresetsController* m_controller;
    bool m_valid = true;
    QStringList m_from;
    QStringList m_to;
};

// A removal that cannot move every item to the trash brings back the ones
// it moved and fails.
class CPresetRemoveCmd : public BCommand
{
public:
    CPresetRemoveCmd(CPresetsController* controller, const QList<CPresetsItem*>& items);
    ~CPresetRemoveCmd() override;

    bool undo() override;
    bool redo() override;
    // The items none of whose ancestors is in the list, in order.
    static QList<CPresetsItem*> prunePresets(const QList<CPresetsItem*>& items);
    const QStringList& paths() const { return m_paths; }

private:
    CPresetsController* m_controller;
    QStringList m_paths;
    QStringList m_trashed;
};
