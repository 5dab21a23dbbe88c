#include "commands/catalog/ContainerCommands.h"

#include <QCoreApplication>

DBSelectionCommand::DBSelectionCommand(const SelectionList& source, const QList<DbID>& before,
                                       const QList<DbID>& after, CatalogTreeSelection* view)
    : SelectionCommand(source)
    , m_view(view)
    , m_before(before)
    , m_after(after)
{
    m_skipNextRedo = true;
}

bool DBSelectionCommand::redo()
{
    if (m_skipNextRedo) {
        m_skipNextRedo = false;
        return SelectionCommand::redo();
    }
    if (m_view)
        m_view->forceSelection(m_after);
    return SelectionCommand::redo();
}

bool DBSelectionCommand::undo()
{
    if (m_view)
        m_view->forceSelection(m_before);
    return SelectionCommand::undo();
}

ContainerChangeCommand::ContainerChangeCommand(OrganizerPanels* controller, const SelectionList& source)
    : SelectionCommand(source)
    , m_controller(controller)
{
    setText(QCoreApplication::translate("ContainerChangeCommand", "Change Container"));
}

void ContainerChangeCommand::restore(const PanelState& state, bool forward)
{
    m_controller->setCommandsEnabled(false);
    m_controller->setRecursive(state.subfolders);
    m_controller->forceSelection(state.catalogSelection);
    m_controller->setRefinements(state.refinements, state.refinementLists2, state.refinementLists3);
    m_controller->forceMetadataSelection(state.metadataPaths);
    m_controller->setSearchString(state.search);
    if (!state.folder.isEmpty())
        m_controller->setDir(state.folder);
    else
        m_controller->clearFolderSelection();
    if (forward)
        SelectionCommand::redo();
    else
        SelectionCommand::undo();
    m_controller->setCommandsEnabled(true);
    m_controller->setCurrentTabIndex(state.folder.isEmpty() ? 0 : 1);
}

bool ContainerChangeCommand::redo()
{
    // At the push the panels already show the new state.
    if (m_firstRedo || !m_controller) {
        m_firstRedo = false;
        return SelectionCommand::redo();
    }
    restore(m_after, true);
    return true;
}

bool ContainerChangeCommand::undo()
{
    if (!m_controller)
        return SelectionCommand::undo();
    restore(m_before, false);
    return true;
}
