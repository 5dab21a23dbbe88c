// Routes the selections of the catalog tree, the metadata browser, the
// search field and the folder tree to the thumbnail view: a choice in one
// clears the others, the thumbnail view shows what was chosen, and each
// change becomes one undoable "Change Container" command that restores all
// four panels. Made by the left tool box over its panels; a controller made
// without panels only hears the calls (views that report to it).
#pragma once

#include "commands/catalog/ContainerCommands.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BrowseMetaWidget;
class CSimpleSearchWidget;
class DBView;
class DirectoryView;
class QWidget;
class SelectionList;

class ContainerSelectionController : public QObject, public OrganizerPanels
{
    Q_OBJECT

public:
    explicit ContainerSelectionController(QObject* parent = nullptr);
    ContainerSelectionController(QObject* parent, DBView* catalogs, BrowseMetaWidget* metadata,
                                 CSimpleSearchWidget* search, DirectoryView* folders);
    ~ContainerSelectionController() override;

    // `view` is about to change the container selection.
    virtual void containerSelectionAboutToChange(QWidget* view);
    // `view` changed the container selection.
    virtual void containerSelectionChanged(QWidget* view, bool flag);

    // The folder tree, when it is made after the controller.
    void setFolders(DirectoryView* folders);
    // Until the folder tree is made: `make` makes it for a step that needs
    // it at once (choosing a folder), `later` keeps a step for the tree to
    // take once made (clearing its selection).
    void setUnmadeFolders(std::function<DirectoryView*()> make,
                          std::function<void(std::function<void(DirectoryView*)>)> later);

    // The panels' state as a change command records it.
    ContainerChangeCommand::PanelState currentState() const;
    bool commandsEnabled() const { return m_commandsEnabled; }
    bool isApplying() const { return m_applying; }

    // OrganizerPanels
    void forceSelection(const QList<DbID>& folders) override;
    void setCommandsEnabled(bool enabled) override;
    void setRecursive(bool showSubfolders) override;
    void setRefinements(const QList<RefinementStrings>& refinements, const QList<QList<QString>>& lists2,
                        const QList<QList<QString>>& lists3) override;
    void forceMetadataSelection(const QStringList& paths) override;
    void setSearchString(const QString& text) override;
    void setDir(const QString& path) override;
    void clearFolderSelection() override;
    void setCurrentTabIndex(int index) override;

private:
    // Shows in the thumbnail view what the panels now choose.
    void showChoice(QWidget* source);
    SelectionList* sourceSelection() const;
    void clearFolders();

    QPointer<DBView> m_catalogs;
    QPointer<BrowseMetaWidget> m_metadata;
    QPointer<CSimpleSearchWidget> m_search;
    QPointer<DirectoryView> m_folders;
    std::function<DirectoryView*()> m_makeFolders;
    std::function<void(std::function<void(DirectoryView*)>)> m_laterFolders;
    bool m_commandsEnabled = true;
    bool m_applying = false;
    bool m_recursive = false;
    QList<RefinementStrings> m_refinements;
    QList<QList<QString>> m_refinementLists2;
    QList<QList<QString>> m_refinementLists3;
    std::unique_ptr<ContainerChangeCommand> m_pending;
    // What the panels showed after the last change or restore.
    ContainerChangeCommand::PanelState m_lastState;
    bool m_haveLastState = false;
};
