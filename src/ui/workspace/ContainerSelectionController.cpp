#include "ui/workspace/ContainerSelectionController.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/containers/NContainerAsset.h"
#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/workspace/BrowseMetaWidget.h"
#include "ui/frame/DBDialog.h"
#include "ui/workspace/DirectoryView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/UberWindow.h"

#include <QTreeView>

#include <utility>

namespace {

// Every catalog's own top container.
constexpr quint64 kCatalogTop = 1;

ThumbView* workspaceThumbView()
{
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    return top ? dynamic_cast<ThumbView*>(top->thumbnailView()) : nullptr;
}

} // namespace

ContainerSelectionController::ContainerSelectionController(QObject* parent) : QObject(parent) {}

ContainerSelectionController::ContainerSelectionController(QObject* parent, DBView* catalogs,
                                                           BrowseMetaWidget* metadata, CSimpleSearchWidget* search,
                                                           DirectoryView* folders)
    : QObject(parent)
    , m_catalogs(catalogs)
    , m_metadata(metadata)
    , m_search(search)
{
    if (m_catalogs)
        m_catalogs->setController(this);
    if (m_metadata) {
        m_metadata->setController(this);
        m_metadata->setSearchWidget(m_search);
    }
    if (m_search)
        m_search->setContainerSelectionController(this);
    setFolders(folders);
}

void ContainerSelectionController::setFolders(DirectoryView* folders)
{
    if (m_folders || !folders)
        return;
    m_folders = folders;
    connect(m_folders, &DirectoryView::folderSelected, this, [this] {
        containerSelectionAboutToChange(m_folders);
        containerSelectionChanged(m_folders, false);
    });
}

void ContainerSelectionController::setUnmadeFolders(std::function<DirectoryView*()> make,
                                                    std::function<void(std::function<void(DirectoryView*)>)> later)
{
    m_makeFolders = std::move(make);
    m_laterFolders = std::move(later);
}

void ContainerSelectionController::clearFolders()
{
    if (m_folders)
        m_folders->clearSelection();
    else if (m_laterFolders)
        m_laterFolders([](DirectoryView* folders) { folders->clearSelection(); });
}

ContainerSelectionController::~ContainerSelectionController() = default;

SelectionList* ContainerSelectionController::sourceSelection() const
{
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    return top ? top->selectionList() : nullptr;
}

ContainerChangeCommand::PanelState ContainerSelectionController::currentState() const
{
    ContainerChangeCommand::PanelState state;
    if (m_catalogs)
        state.catalogSelection = m_catalogs->selectedIDs();
    state.subfolders = m_recursive;
    if (m_metadata)
        state.metadataPaths = m_metadata->selectedPaths();
    if (m_search)
        state.search = m_search->searchString();
    if (m_folders && !m_folders->selectedItems().isEmpty())
        state.folder = m_folders->currentDir();
    state.refinements = m_refinements;
    state.refinementLists2 = m_refinementLists2;
    state.refinementLists3 = m_refinementLists3;
    return state;
}

void ContainerSelectionController::containerSelectionAboutToChange(QWidget*)
{
    if (!m_commandsEnabled || m_applying || m_pending)
        return;
    SelectionList* source = sourceSelection();
    if (!source)
        return;
    m_pending = std::make_unique<ContainerChangeCommand>(this, *source);
    // The tree views tell only after their selection moved: what the panels
    // showed is the state the last change left.
    m_pending->setBefore(m_haveLastState ? m_lastState : currentState());
}

void ContainerSelectionController::containerSelectionChanged(QWidget* view, bool flag)
{
    if (m_applying || !m_commandsEnabled)
        return;
    m_applying = true;
    QWidget* search = m_search;
    QWidget* catalogs = m_catalogs;
    QWidget* metadata = m_metadata;
    QWidget* folders = m_folders;
    if (view && view == search && !flag) {
        if (m_catalogs)
            m_catalogs->forceSelection({});
        if (m_metadata)
            m_metadata->clearSelection();
        clearFolders();
    }
    if (view && m_search && (view == catalogs || view == folders || (view == metadata && !flag)))
        m_search->clear();
    if (view == catalogs)
        clearFolders();
    if (view == folders && m_catalogs)
        m_catalogs->forceSelection({});
    if ((view == catalogs || view == folders) && m_metadata)
        m_metadata->clearSelection();
    if (view == metadata)
        clearFolders();
    showChoice(view);
    if (m_metadata)
        m_metadata->refresh();
    m_lastState = currentState();
    m_haveLastState = true;
    if (m_pending) {
        m_pending->setAfter(m_lastState);
        m_pending->finalize();
        Commander::instance()->push(m_pending.release());
    }
    Commander::instance()->containerSelectionChanged(view, flag);
    m_applying = false;
}

void ContainerSelectionController::showChoice(QWidget* source)
{
    if (source && source == static_cast<QWidget*>(m_folders)) {
        if (UberWindow* top = globals ? globals->getTopWindow() : nullptr)
            top->setBrowseDir(m_folders->currentDir(), true);
        return;
    }
    ThumbView* thumbs = workspaceThumbView();
    if (!thumbs)
        return;
    AssetPtr<NContainerAsset> container(new NContainerAsset);
    if (source && source == static_cast<QWidget*>(m_search)) {
        const RefinementCondition condition = QueueToolBox::createSearchQuery(m_search->searchString());
        if (condition.text.isEmpty())
            return;
        RefinementStrings refinements;
        for (DbIndex index : DbManager::instance()->mountedIndices())
            refinements.insert(index, condition);
        container->initialize(refinements, QList<unsigned long long>());
    } else if (source && source == static_cast<QWidget*>(m_metadata)) {
        const RefinementStrings refinements = m_metadata->selectionRefinements();
        if (refinements.isEmpty())
            return;
        container->initialize(refinements, refinements.keys());
    } else if (m_catalogs) {
        const QList<DbID> chosen = m_catalogs->selectedIDs();
        if (chosen.isEmpty())
            return;
        QList<unsigned long long> wholeCatalogs;
        QList<DbID> folders;
        for (const DbID& id : chosen) {
            if (id.row() == kCatalogTop)
                wholeCatalogs.append(id.catalog());
            else
                folders.append(id);
        }
        if (folders.isEmpty())
            container->initialize(RefinementStrings(), wholeCatalogs);
        else
            container->initialize(RefinementStrings(), folders, m_recursive);
    } else {
        return;
    }
    thumbs->setContainer(container);
}

void ContainerSelectionController::forceSelection(const QList<DbID>& folders)
{
    if (m_catalogs)
        m_catalogs->forceSelection(folders);
}

void ContainerSelectionController::setCommandsEnabled(bool enabled)
{
    const bool restored = enabled && !m_commandsEnabled;
    m_commandsEnabled = enabled;
    if (!restored)
        return;
    // A command put the panels back: show what they now choose.
    const ContainerChangeCommand::PanelState state = currentState();
    m_lastState = state;
    m_haveLastState = true;
    m_applying = true;
    if (!state.folder.isEmpty())
        showChoice(m_folders);
    else if (!state.search.isEmpty())
        showChoice(m_search);
    else if (!state.metadataPaths.isEmpty())
        showChoice(m_metadata);
    else if (!state.catalogSelection.isEmpty())
        showChoice(m_catalogs);
    if (m_metadata)
        m_metadata->refresh();
    m_applying = false;
}

void ContainerSelectionController::setRecursive(bool showSubfolders)
{
    m_recursive = showSubfolders;
}

void ContainerSelectionController::setRefinements(const QList<RefinementStrings>& refinements,
                                                  const QList<QList<QString>>& lists2,
                                                  const QList<QList<QString>>& lists3)
{
    m_refinements = refinements;
    m_refinementLists2 = lists2;
    m_refinementLists3 = lists3;
}

void ContainerSelectionController::forceMetadataSelection(const QStringList& paths)
{
    if (m_metadata)
        m_metadata->forceSelection(paths);
}

void ContainerSelectionController::setSearchString(const QString& text)
{
    if (m_search)
        m_search->setSearchString(text);
}

void ContainerSelectionController::setDir(const QString& path)
{
    if (!m_folders && m_makeFolders)
        setFolders(m_makeFolders());
    if (m_folders)
        m_folders->setDir(path);
}

void ContainerSelectionController::clearFolderSelection()
{
    clearFolders();
}

void ContainerSelectionController::setCurrentTabIndex(int index)
{
    for (QObject* up = parent(); up; up = up->parent()) {
        if (auto* box = qobject_cast<QueueToolBox*>(up)) {
            box->setCurrentTab(index);
            return;
        }
    }
}
