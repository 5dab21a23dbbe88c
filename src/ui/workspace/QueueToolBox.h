// The workspace's left tool box: the tabs "Library" (the catalogs with their
// search field, and the metadata browser), "File System" (the folder tree)
// and "Output" (the batch and print queues). It ties the four choosers to
// the thumbnail view through a container selection controller and opens
// when a thumbnail selection is dragged over it.
#pragma once

#include "commands/selection/Commander.h"
#include "library/containers/RefinementStrings.h"
#include "ui/widgets/BToolBox.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class BatchQueueDWidget;
class BrowseMetaWidget;
class CatalogsDWidget;
class ContainerSelectionController;
class CSimpleSearchWidget;
class DBModel;
class DBView;
class MacDirectoryView;
class MetaDataModel;
class PrintQueueDWidget;

class QueueToolBox : public BToolBox
{
    Q_OBJECT

public:
    QueueToolBox(QWidget* parent, const char* name, Qt::WindowFlags f);
    ~QueueToolBox() override;

    CSimpleSearchWidget* searchWidget() const;
    DBView* dbView() const;
    // The File System tab's folder tree, made first when the tab first
    // shows (or here, when asked before); `madeDirectoryView` is null until
    // then.
    MacDirectoryView* directoryView();
    MacDirectoryView* madeDirectoryView() const { return m_directoryView; }
    // Runs a step on the folder tree now, or once it is made.
    void laterOnDirectoryView(std::function<void(MacDirectoryView*)> step);
    BrowseMetaWidget* metadataBrowser() const { return m_metaBrowser; }
    // The Output tab's panels, made first when the tab first shows (or
    // here, when asked before).
    BatchQueueDWidget* batchQueuePanel();
    PrintQueueDWidget* printQueuePanel();
    ContainerSelectionController* containerSelectionController() const { return m_controller; }

    // The condition (on the container-children table C) of the versions
    // whose name, or one of whose keyword or IPTC values, contains one of
    // the text's space-separated words; empty for a text without words.
    static RefinementCondition createSearchQuery(const QString& text);

    // The tool box made last and still alive (the workspace's); null when none.
    static QueueToolBox* current() { return s_current; }
    // Points the command hub's organizer-panel hooks at the current tool
    // box's catalog and folder trees.
    static void fillCommanderHooks(Commander::Hooks& hooks);

public slots:
    void setCurrentTab(int tab);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    void makeOutputPanels();
    // Whether one of the named panels of the tab was left pinned.
    bool panelLeftPinned(const QString& tab, std::initializer_list<const char*> names) const;

    BatchQueueDWidget* m_batchPanel = nullptr;
    PrintQueueDWidget* m_printPanel = nullptr;
    MacDirectoryView* m_directoryView = nullptr;
    std::vector<std::function<void(MacDirectoryView*)>> m_directorySteps;
    DBModel* m_dbModel = nullptr;
    CatalogsDWidget* m_catalogs = nullptr;
    MetaDataModel* m_metaModel = nullptr;
    BrowseMetaWidget* m_metaBrowser = nullptr;
    ContainerSelectionController* m_controller = nullptr;
    static QueueToolBox* s_current;
};
