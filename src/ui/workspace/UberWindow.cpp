#include "ui/workspace/UberWindow.h"

#include "catalog/engine/DbManager.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "core/state/Queue.h"
#include "library/containers/NContainerAsset.h"
#include "library/containers/RefinementStrings.h"
#include "library/output/BatchQueue.h"
#include "ui/print/PrintQueue.h"
#include "ui/widgets/DWidgetContainer.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/ThumbView.h"
#include "ui/mainwindow/CEHandler.h"
#include "ui/mainwindow/TarvelMainWindow.h"
#include "ui/mainwindow/TarvelToolBar.h"
#include "ui/mainwindow/ThumbZoomBar.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettingsView.h"
#include "ui/viewer/CBasicImageView.h"
#include "ui/viewer/MultiImageView.h"
#include "ui/workspace/QueueWidget.h"
#include "ui/workspace/ShortcutSettingsModel.h"
#include "ui/workspace/WorkspaceThumbView.h"

#include <QAction>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A place no part of the program has filled yet: a quiet dark panel that
// says what will be there.
QWidget* makeEmptyWorkspacePanel(const QString& name, const QString& text)
{
    auto* panel = new QLabel(text);
    panel->setObjectName(name);
    panel->setAlignment(Qt::AlignCenter);
    panel->setMinimumWidth(120);
    panel->setStyleSheet(QStringLiteral("QLabel { background-color: #202226; color: #6b7079; }"));
    return panel;
}

// Every version entry of every mounted catalog. A catalog-wide container
// shows only what its condition admits, so each catalog gets one that
// admits its version entries (the Container row type of a version).
AssetPtr<NContainerAsset> allMountedVersions()
{
    RefinementStrings conditions;
    const QList<unsigned long long> mounted = DbManager::instance()->mountedIndices();
    for (unsigned long long catalog : mounted)
        conditions.insert(catalog, RefinementCondition{QStringLiteral("C.type = 2"), QVariantList()});
    AssetPtr<NContainerAsset> container(new NContainerAsset);
    container->initialize(conditions, mounted);
    return container;
}

} // namespace

UberWindow::UberWindow(QWidget*, const char* name, Qt::WindowFlags)
    : QWidget(nullptr), m_splitter(new PosEditableSplitter(this, "outer")),
      m_thumbSizeBar(new ThumbZoomBar(nullptr)),
      m_selection(std::make_unique<SelectionList>())
{
    setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("UberWindow"));
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    if (main)
        main->setTopWindow(this);
    if (globals && globals->style)
        globals->style->applyTo(this);
    setAcceptDrops(true);

    // The output panels fill the left place until the tool boxes take them;
    // their container's name keeps the panels' remembered state where the
    // tool box will look for it.
    auto* organize = new DWidgetContainer;
    organize->setObjectName(QStringLiteral("Organize"));
    organize->setMinimumWidth(180);
    organize->addDWidget(new BatchQueueDWidget(organize), 0);
    organize->addDWidget(new PrintQueueDWidget(organize), 1);
    m_places[LeftPanel] = organize;
    m_places[ThumbnailPlace] = makeEmptyWorkspacePanel(QStringLiteral("thumbnailPlace"), tr("No photos shown"));
    // The viewer panel: the viewer above the image tool bar.
    m_viewerPanel = new QWidget;
    m_viewerPanel->setObjectName(QStringLiteral("viewerPanel"));
    m_viewerPanel->setAttribute(Qt::WA_StyledBackground);
    m_viewerPanel->setStyleSheet(QStringLiteral("QWidget#viewerPanel { background-color: #1a1b1e; }"));
    auto* viewerLayout = new QVBoxLayout(m_viewerPanel);
    viewerLayout->setContentsMargins(10, 10, 10, 10);
    viewerLayout->setSpacing(0);
    // Its crop and red-eye panels float over the viewer panel.
    m_imageToolBar = new TarvelToolBar(m_viewerPanel);
    // The image view shows what the shared selection makes hot.
    auto* imageView = new MultiImageView(m_viewerPanel, this);
    m_shownSelection = m_selection.get();
    imageView->setSelectionList(m_shownSelection);
    imageView->setZoomToolbar(m_imageToolBar);
    imageView->setupActions(true);
    m_places[ViewerPlace] = imageView;
    viewerLayout->addWidget(m_places[ViewerPlace], 1);
    viewerLayout->addWidget(m_imageToolBar, 0);

    // Outer: the left panel beside the inner splitter, which holds the
    // thumbnail view and the viewer panel.
    m_inner = new PosEditableSplitter(nullptr, "inner");
    for (PosEditableSplitter* each : {m_splitter, m_inner}) {
        each->setHandleWidth(3);
        each->setChildrenCollapsible(false);
    }
    m_inner->addWidget(m_places[ThumbnailPlace]);
    m_inner->addWidget(m_viewerPanel);
    applyInnerSizes();
    m_splitter->addWidget(m_places[LeftPanel]);
    m_splitter->addWidget(m_inner);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The left panel at its narrowest: the rest for browser and viewer.
    m_splitter->setSizes({m_places[LeftPanel]->minimumWidth(), 16777216});
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_splitter);

    // The browser in place 1, on every entry of the mounted catalogs until
    // a folder or the opened files are shown.
    // Until the workspace keeps a mode per view, a first start shows a grid.
    const bool firstStart = globals && !globals->settings.contains(QStringLiteral("/Browser/ThumbViewMode"));
    auto* view = new ThumbView(nullptr, this);
    setThumbnailView(view, view);
    if (firstStart)
        view->setMode(ThumbView::Grid);
    // The replaced panel's share of the inner splitter goes to the view.
    applyInnerSizes();
    view->setContainer(allMountedVersions());

    if (main) {
        if (QAction* next = main->action(TarvelMainWindow::NextImageAction))
            connect(next, &QAction::triggered, this, &UberWindow::selectNextImage);
        if (QAction* previous = main->action(TarvelMainWindow::PreviousImageAction))
            connect(previous, &QAction::triggered, this, &UberWindow::selectPreviousImage);
        main->setupToolBarActions();
        CEHandler::message(tr("Loading shortcuts"), 4000);
        main->currentShortcuts()->copyFrom(main->defaultShortcuts());
        main->currentShortcuts()->readKeys();
    }
}

UberWindow::~UberWindow()
{
    m_slideshowWindow.reset();
    m_slideshow.reset();
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    if (main && main->topWindow() == this)
        main->setTopWindow(nullptr);
    // The main window may be gone first (this window is its child): the
    // global state must not keep pointing here.
    if (globals && globals->topWindow == this)
        globals->topWindow = nullptr;
    // Tool bars not in a layout (the size bar until the browser takes it).
    if (m_thumbSizeBar && !m_thumbSizeBar->parent())
        delete m_thumbSizeBar.data();
}

ThumbZoomBar* UberWindow::thumbSizeBar() const
{
    return m_thumbSizeBar.data();
}

QWidget* UberWindow::panel(int place) const
{
    return place >= 0 && place < 3 ? m_places[place] : nullptr;
}

void UberWindow::setPanel(int place, QWidget* widget)
{
    if (place < 0 || place > 2 || !widget || widget == m_places[place])
        return;
    QWidget* old = m_places[place];
    if (place == ViewerPlace) {
        auto* layout = static_cast<QVBoxLayout*>(m_viewerPanel->layout());
        layout->replaceWidget(old, widget);
    } else {
        PosEditableSplitter* holder = place == LeftPanel ? m_splitter : m_inner;
        holder->replaceWidget(holder->indexOf(old), widget);
        // The splitter gives the new widget the old one's visibility, and
        // before the window first shows every panel counts as hidden: the
        // new one shows unless the old one was hidden on purpose.
        widget->setVisible(!old->testAttribute(Qt::WA_WState_ExplicitShowHide) || !old->isHidden());
    }
    m_places[place] = widget;
    if (place == ThumbnailPlace)
        m_thumbView = nullptr;
    // The viewer works on the browser's selection: what a click in the
    // browser makes hot is what the viewer shows. Without a browser the
    // workspace's own list stands in.
    auto* browser = qobject_cast<ThumbView*>(m_places[ThumbnailPlace]);
    SelectionList* shown = browser ? browser->selection() : m_selection.get();
    if (place != LeftPanel && (shown != m_shownSelection || place == ViewerPlace)) {
        m_shownSelection = shown;
        if (auto* viewer = qobject_cast<MultiImageView*>(m_places[ViewerPlace]))
            viewer->setSelectionList(shown);
    }
    delete old;
}

void UberWindow::setThumbnailView(QWidget* widget, WorkspaceThumbView* view)
{
    setPanel(ThumbnailPlace, widget);
    m_thumbView = view;
}

void UberWindow::setView(int mode)
{
    // The panel layouts and sizes of the eight modes come with the
    // view-mode part; until then every mode shows all three places, and a
    // mode only turns the inner splitter: an odd layout puts the viewer
    // above the browser, an even one the browser beside it, first.
    static const int kLayouts[8] = {1, 3, 3, 1, 2, 0, 3, 1};
    if (mode < 0 || mode > 7 || mode == m_mode)
        return;
    m_mode = mode;
    const bool viewerAbove = kLayouts[mode] % 2 != 0;
    const Qt::Orientation orientation = viewerAbove ? Qt::Vertical : Qt::Horizontal;
    if (m_inner->orientation() == orientation && m_inner->indexOf(m_viewerPanel) == (viewerAbove ? 0 : 1))
        return;
    m_inner->setOrientation(orientation);
    m_inner->insertWidget(viewerAbove ? 0 : 1, m_viewerPanel);
    applyInnerSizes();
}

void UberWindow::applyInnerSizes()
{
    // Beside the viewer the browser gets a third, room for a grid, and
    // keeps that share as the window grows or shrinks; under the viewer it
    // gets the height of one strip (the browser sizes a strip itself).
    const bool viewerAbove = m_inner->indexOf(m_viewerPanel) == 0;
    const int browser = viewerAbove ? 1 : 0;
    m_inner->setStretchFactor(browser, viewerAbove ? 0 : 1);
    m_inner->setStretchFactor(1 - browser, viewerAbove ? 1 : 2);
    m_inner->setSizes(viewerAbove ? QList<int>{800, 200} : QList<int>{400, 800});
}

void UberWindow::toggleOrientation()
{
    if (!m_places[ThumbnailPlace]->isVisible() && isVisible())
        return;
    setView((std::max(m_mode, 0) + 4) % 8);
}

QString UberWindow::lastBrowsedFolder() const
{
    return QDir::homePath();
}

void UberWindow::clearFolderSelection() {}

void UberWindow::showSlideshow()
{
    if (!m_slideshowWindow) {
        if (!m_slideshow)
            m_slideshow = std::make_unique<CSlideshowController>();
        auto window = std::make_unique<QDialog>(nullptr);
        window->setObjectName(QStringLiteral("slideshowWindow"));
        // An open slideshow does not keep the program running once its main
        // window has closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        if (globals && globals->style)
            globals->style->applyTo(window.get());
        window->setWindowTitle(tr("Zandrel 2 Slideshow Settings"));
        window->setMinimumSize(1000, 650);
        CBasicImageView* view = m_slideshow->createImageView(window.get());
        view->resize(700, 600);
        view->setMinimumSize(600, 600);
        CSlideshowSettingsView* panel = m_slideshow->createSettingsView(window.get());
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view, 15);
        layout->addWidget(panel, 0);
        m_slideshowWindow = std::move(window);
    }
    // The browser and its selection as they are now: the list is built
    // from them each time the window is shown.
    m_slideshow->setThumbView(dynamic_cast<ThumbView*>(m_thumbView));
    m_slideshow->setSelectionList(selectionList());
    m_slideshowWindow->show();
    m_slideshowWindow->raise();
    m_slideshowWindow->activateWindow();
}

QList<HID> UberWindow::selectedEntries() const
{
    QList<HID> entries;
    if (!m_shownSelection)
        return entries;
    for (const SelectionRecord& record : m_shownSelection->selected())
        entries << record.hid;
    return entries;
}

void UberWindow::batchSelected(Queue* queue)
{
    if (auto* batch = dynamic_cast<BatchQueue*>(queue))
        BatchQueueWidget::staticQueueItems(QStringList(), selectedEntries(), batch, true);
}

void UberWindow::printSelected(Queue* queue)
{
    if (auto* print = dynamic_cast<PrintQueue*>(queue))
        PrintQueueWidget::staticQueueItems(QStringList(), selectedEntries(), print, true);
}

void UberWindow::selectNextImage()
{
    if (m_thumbView)
        m_thumbView->selectNext();
}

void UberWindow::selectPreviousImage()
{
    if (m_thumbView)
        m_thumbView->selectPrevious();
}
