// Undoable changes of the shown container: the thumbnail selection together
// with the selection of the catalog tree alone (DBSelectionCommand), or with
// the whole state of the organizer panels (ContainerChangeCommand). The
// panels live in the user interface and are reached through the interfaces
// below, which the user interface implements.
#pragma once

#include "commands/selection/SelectionCommand.h"
#include "library/containers/RefinementStrings.h"

#include <QStringList>

// The catalog tree: selects the folders of these ids that it still shows,
// without announcing a container change.
class CatalogTreeSelection
{
public:
    virtual ~CatalogTreeSelection() = default;
    virtual void forceSelection(const QList<DbID>& folders) = 0;
};

// Everything a container change touches, routed by the container selection
// controller.
class OrganizerPanels : public CatalogTreeSelection
{
public:
    // Off while a command restores the panels, so that the changes it makes
    // create no new command.
    virtual void setCommandsEnabled(bool enabled) = 0;
    virtual void setRecursive(bool showSubfolders) = 0;
    virtual void setRefinements(const QList<RefinementStrings>& refinements, const QList<QList<QString>>& lists2,
                                const QList<QList<QString>>& lists3) = 0;
    // Selects these metadata browser nodes without announcing.
    virtual void forceMetadataSelection(const QStringList& paths) = 0;
    virtual void setSearchString(const QString& text) = 0;
    // The file-system folder tree.
    virtual void setDir(const QString& path) = 0;
    virtual void clearFolderSelection() = 0;
    // The left tool box: 0 Library, 1 File System.
    virtual void setCurrentTabIndex(int index) = 0;
};

class DBSelectionCommand : public SelectionCommand
{
public:
    // The tree has already changed from `before` to `after`; the push only
    // applies the thumbnail selection.
    DBSelectionCommand(const SelectionList& source, const QList<DbID>& before, const QList<DbID>& after,
                       CatalogTreeSelection* view);
    bool redo() override;
    bool undo() override;

private:
    CatalogTreeSelection* m_view;
    QList<DbID> m_before;
    QList<DbID> m_after;
};

class ContainerChangeCommand : public SelectionCommand
{
public:
    // The state of the panels on one side of the change.
    struct PanelState
    {
        QList<DbID> catalogSelection;
        bool subfolders = false;
        QStringList metadataPaths;
        QString search;
        QString folder; // empty: no file-system folder
        QList<RefinementStrings> refinements;
        QList<QList<QString>> refinementLists2;
        QList<QList<QString>> refinementLists3;
    };

    ContainerChangeCommand(OrganizerPanels* controller, const SelectionList& source);
    void setBefore(const PanelState& state) { m_before = state; }
    void setAfter(const PanelState& state) { m_after = state; }

    bool redo() override;
    bool undo() override;

private:
    void restore(const PanelState& state, bool forward);

    OrganizerPanels* m_controller;
    bool m_firstRedo = true;
    PanelState m_before;
    PanelState m_after;
};
