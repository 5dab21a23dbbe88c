#include "ui/workspace/QueueToolBox.h"

#include "commands/catalog/DirViewCommands.h"
#include "commands/selection/SelectionList.h"
#include "core/base/BString.h"
#include "core/state/Globals.h"
#include "library/containers/BrowseTerms.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/frame/CEHandler.h"
#include "ui/workspace/ContainerSelectionController.h"
#include "ui/workspace/BrowseMetaWidget.h"
#include "ui/workspace/CatalogsDWidget.h"
#include "ui/frame/DBDialog.h"
#include "ui/workspace/DBModel.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/widgets/BToolBox.h"
#include "ui/widgets/BToolBoxContainer.h"
#include "ui/widgets/DWidget.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/frame/QueueWidget.h"

#include <QCursor>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QTreeView>

#include <utility>

namespace {

void reportFileSystemStep(const QString& text)
{
    CEHandler::message(BString(text), 4000);
    qDebug().noquote() << text;
}

} // namespace

QueueToolBox::QueueToolBox(QWidget* parent, const char* name, Qt::WindowFlags)
    : BToolBox(true, parent, name, Qt::WindowFlags(), false)
{
    setObjectName(QStringLiteral("QueueToolBox"));
    if (globals && globals->style)
        globals->style->applyTo(this);

    const QString library = tr("Library");
    const QString fileSystem = tr("File System");
    const QString output = tr("Output");
    addTab(library, 0);
    addTab(fileSystem, 1);
    addTab(output, 2);
    setAcceptDrops(true);

    // The queue panels are made when the Output tab first shows, and the
    // folder tree when the File System tab first shows (or when something
    // needs it before): until then nobody sees them. A panel left pinned
    // shows beside every tab, and is made with the box.
    connect(tabBar(), &BToolBoxTabBar::currentTabChanged, this, [this](int pageIndex) {
        if (pageIndex == tabBar()->pageIndexForTab(tr("Output")))
            makeOutputPanels();
        else if (pageIndex == tabBar()->pageIndexForTab(tr("File System")))
            directoryView();
    });
    if (panelLeftPinned(output, {"batch_output_dwidget", "print_queue_dwidget"}))
        makeOutputPanels();
    if (panelLeftPinned(fileSystem, {"Directory View"}))
        directoryView();

    // The models go with the tool box, after the views that show them.
    m_dbModel = new DBModel(this);
    m_dbModel->setNormalFont(font());
    QFont bold = font();
    bold.setWeight(75);
    m_dbModel->setBoldFont(bold);
    m_catalogs = new CatalogsDWidget(m_dbModel, this);
    addDWidget(m_catalogs, library, 0, false);

    m_metaModel = new MetaDataModel(this);
    m_metaBrowser = new BrowseMetaWidget(this);
    m_metaBrowser->setObjectName(tr("Metadata Browser"));
    m_metaBrowser->setModel(m_metaModel);
    auto* metaSelection = new MetaSelectionModel(m_metaModel);
    metaSelection->setParent(m_metaModel);
    metaSelection->setTreeView(m_metaBrowser->treeView());
    m_metaBrowser->treeView()->setSelectionModel(metaSelection);
    addWidget(m_metaBrowser, library, 1, false, true);

    m_controller = new ContainerSelectionController(this, m_catalogs->dbView(), m_metaBrowser,
                                                    m_catalogs->searchWidget(), m_directoryView);
    m_controller->setUnmadeFolders([this]() -> DirectoryView* { return directoryView(); },
                                   [this](std::function<void(DirectoryView*)> step) {
                                       laterOnDirectoryView([step](MacDirectoryView* tree) { step(tree); });
                                   });
    m_metaBrowser->refresh();
    s_current = this;

    // Folder commands show their change in the tree of the current box.
    installDirViewHooks({[] {
                             // A tree made later reads the disk then.
                             if (QueueToolBox* box = current(); box && box->madeDirectoryView())
                                 box->madeDirectoryView()->reloadShown();
                         },
                         {},
                         [](const QString& text, double seconds, bool large) {
                             Commander::instance()->showMessage(text, seconds, large);
                         }});

    restorePinned();
    tabBar()->setDiscloseOnClick(true);
}

QueueToolBox* QueueToolBox::s_current = nullptr;

bool QueueToolBox::panelLeftPinned(const QString& tab, std::initializer_list<const char*> names) const
{
    if (!globals)
        return false;
    const QString location = objectName() + QLatin1Char('/') + tab;
    for (const char* name : names) {
        const QString key = DWidget::settingsKeyFor(location, QLatin1String(name));
        if (globals->settings.value(key + QStringLiteral("/Pinned"), false).toBool())
            return true;
    }
    return false;
}

void QueueToolBox::makeOutputPanels()
{
    if (m_batchPanel)
        return;
    // Made on the tab's page, where they stay: moved there once built, they
    // would be styled again.
    const QString output = tr("Output");
    QWidget* page = container()->page(tabBar()->pageIndexForTab(output));
    m_batchPanel = new BatchQueueDWidget(page);
    addDWidget(m_batchPanel, output, 0, false);
    m_printPanel = new PrintQueueDWidget(page);
    addDWidget(m_printPanel, output, 1, true);
}

MacDirectoryView* QueueToolBox::directoryView()
{
    if (m_directoryView)
        return m_directoryView;
    m_directoryView = new MacDirectoryView(nullptr, "Directory View", true);
    m_directoryView->setObjectName(tr("Directory View"));
    addWidget(m_directoryView, tr("File System"), 0, false, true);
    m_directoryView->addColumn(tr("Directory"), -1);
    m_directoryView->setTreeStepSize(20);
    m_directoryView->header()->hide();
    reportFileSystemStep(tr("Initializing file system view..."));
    m_directoryView->setup();
    reportFileSystemStep(tr("File system view initialized."));
    if (globals)
        globals->directoryViews.append(m_directoryView);
    if (m_controller)
        m_controller->setFolders(m_directoryView);
    // What was asked of the tree before it was made, in the order asked.
    const std::vector<std::function<void(MacDirectoryView*)>> steps = std::move(m_directorySteps);
    m_directorySteps.clear();
    for (const auto& step : steps)
        step(m_directoryView);
    return m_directoryView;
}

void QueueToolBox::laterOnDirectoryView(std::function<void(MacDirectoryView*)> step)
{
    if (m_directoryView)
        step(m_directoryView);
    else
        m_directorySteps.push_back(std::move(step));
}

BatchQueueDWidget* QueueToolBox::batchQueuePanel()
{
    makeOutputPanels();
    return m_batchPanel;
}

PrintQueueDWidget* QueueToolBox::printQueuePanel()
{
    makeOutputPanels();
    return m_printPanel;
}

QueueToolBox::~QueueToolBox()
{
    if (s_current == this)
        s_current = nullptr;
    if (globals)
        globals->directoryViews.removeAll(m_directoryView);
}

CSimpleSearchWidget* QueueToolBox::searchWidget() const
{
    return m_catalogs ? m_catalogs->searchWidget() : nullptr;
}

DBView* QueueToolBox::dbView() const
{
    return m_catalogs ? m_catalogs->dbView() : nullptr;
}

void QueueToolBox::setCurrentTab(int tab)
{
    setCurrentTabIndex(tab);
}

void QueueToolBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (qobject_cast<const SelectionMime*>(event->mimeData())) {
        if (!isDisclosed())
            discloseAction(nullptr);
        event->accept();
        return;
    }
    BToolBox::dragEnterEvent(event);
}

void QueueToolBox::dragMoveEvent(QDragMoveEvent* event)
{
    tabBar()->showTabAt(QCursor::pos());
    BToolBox::dragMoveEvent(event);
}

RefinementCondition QueueToolBox::createSearchQuery(const QString& text)
{
    const RefinementCondition condition =
        BrowseTerms::search(text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!condition.text.isEmpty())
        qDebug().noquote() << "SEARCHING FOR " << ('"' + condition.text + '"');
    return condition;
}

void QueueToolBox::fillCommanderHooks(Commander::Hooks& hooks)
{
    hooks.catalogTreeSelection = [](QWidget* view, QList<DbID>* folders) {
        QueueToolBox* box = current();
        if (!box || !view || view != static_cast<QWidget*>(box->dbView()))
            return false;
        if (folders)
            *folders = box->dbView()->selectedIDs();
        return true;
    };
    hooks.folderTreeDir = [](QWidget* view, QString* lastDir) {
        QueueToolBox* box = current();
        if (!box || !view || view != static_cast<QWidget*>(box->madeDirectoryView()))
            return false;
        if (lastDir)
            *lastDir = box->directoryView()->currentDir();
        return true;
    };
    hooks.openToID = [](const DbID& folder, int mode) {
        if (QueueToolBox* box = current())
            box->dbView()->openToID(folder, mode);
    };
    hooks.setDir = [](const QString& path) {
        if (QueueToolBox* box = current())
            box->directoryView()->setDir(path);
    };
    // Shows the folder in the tree without browsing it: a tree not made yet
    // shows it once made.
    hooks.setVisibleDir = [](const QString& path) {
        QueueToolBox* box = current();
        if (!box)
            return;
        box->laterOnDirectoryView([path](MacDirectoryView* tree) {
            if (QTreeWidgetItem* item = tree->itemForPath(path.isEmpty() ? tree->getLastDir() : path)) {
                const QSignalBlocker quiet(tree);
                tree->setCurrentItem(item);
                tree->QTreeWidget::clearSelection();
                tree->scrollToItem(item);
            }
        });
    };
    hooks.refreshCatalogFolder = [](const DbID& folder) {
        if (QueueToolBox* box = current())
            box->dbView()->refreshFolder(folder);
    };
}
