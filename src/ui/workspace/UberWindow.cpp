#include "ui/frame/UberWindow.h"

#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/PathTable.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "core/state/ModeSettings.h"
#include "core/state/ProgramArguments.h"
#include "core/state/Queue.h"
#include "core/state/StoredSetting.h"
#include "library/containers/ContainerAsset.h"
#include "library/import/CFileOpener.h"
#include "library/output/BatchQueue.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/dialogs/WorkProgressWidget.h"
#include "ui/frame/CEHandler.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/frame/ThumbZoomBar.h"
#include "ui/print/PrintQueue.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettingsView.h"
#include "ui/slideshow/CBasicImageView.h"
#include "ui/viewer/scene/MultiImageView.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/widgets/BToolBox.h"
#include "ui/widgets/PosEditableSplitter.h"
#include "ui/workspace/MacDirectoryView.h"
#include "ui/workspace/QueueToolBox.h"
#include "ui/frame/QueueWidget.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QIODevice>
#include <QHBoxLayout>
#include <QList>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QSettings* workspacePreferences()
{
    return globals ? &globals->settings : nullptr;
}

TarvelMainWindow* mainWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

void applyStyle(QWidget* widget)
{
    if (globals && globals->style)
        globals->style->applyTo(widget);
}

// The viewer's panel, its dark ground painted here: a style sheet of the
// panel's own made every widget of the viewer and its tool bar a sheet's to
// polish and consult at every size hint and paint, for this one colour.
class ViewerPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(this).fillRect(event->rect(), QColor(0x1a, 0x1b, 0x1e));
    }
};

// Puts a widget that a splitter gives up back into its parent's hands
// without ever making it a window of its own.
void placeInSplitter(QSplitter* splitter, int index, QWidget* widget)
{
    if (splitter->indexOf(widget) != index)
        splitter->insertWidget(index, widget);
}

// A splitter's state with the sizes it shows. Its own state keeps the
// sizes it was last given, before the room it was laid out in went to the
// parts that stretch: stored so, a later start would find the same layout
// under other numbers and store those in their turn. The state's other
// fields stay as the splitter wrote them.
QByteArray shownState(const QSplitter* splitter)
{
    const QByteArray state = splitter->saveState();
    const QList<int> shown = splitter->sizes();
    int total = 0;
    for (int each : shown)
        total += each;
    if (!splitter->isVisible() || total <= 0)
        return state;
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> given;
    in >> marker >> version >> given;
    if (in.status() != QDataStream::Ok || given.size() != shown.size())
        return state;
    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_0);
    out << marker << version << shown;
    return written + state.mid(int(in.device()->pos()));
}

// The workspace's geometry restores only a window's place: placed in the
// main window, its place is its parent layout's, and restoring a window's
// geometry on it would move it down by the room of a title bar it does not
// have.
void restoreWindowGeometry(QWidget* widget, const QByteArray& geometry)
{
    if (widget->isWindow())
        widget->restoreGeometry(geometry);
}

// "catalog,handle" pieces of a stored entry; false unless there are
// exactly two and both are numbers.
bool readHid(const QString& text, HID& hid)
{
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return false;
    bool catalogOk = false;
    bool handleOk = false;
    const qint64 catalog = pieces.at(0).toLongLong(&catalogOk);
    const qint64 handle = pieces.at(1).toLongLong(&handleOk);
    if (!catalogOk || !handleOk)
        return false;
    hid = HID(quint64(catalog), quint64(handle));
    return true;
}

QString hidText(const HID& hid)
{
    return QStringLiteral("%1,%2").arg(hid.catalog()).arg(hid.handle());
}

int waitFor(const BaseAssetPtr& asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

} // namespace

QSize UberWindow::defaultModeArea()
{
    TarvelMainWindow* main = mainWindow();
    QWidget* central = main ? main->centralWidget() : nullptr;
    if (central && central->width() >= 0)
        return central->size();
    const ScreenLayout screens = ScreenGeometry::current();
    return ScreenGeometry::availableGeometry(screens.primary).size();
}

UberWindow::UberWindow(QWidget*, const char* name, Qt::WindowFlags)
    : QWidget(nullptr, Qt::Window)
{
    // 1. Placed by its creator; closing it destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("UberWindow"));
    if (!ModeSettings::hasSizeSource())
        ModeSettings::installSizeSource(&UberWindow::defaultModeArea);
    TarvelMainWindow* main = mainWindow();
    if (main)
        main->setTopWindow(this);
    applyStyle(this);
    setAcceptDrops(true);

    // Every part is made in the place it keeps, and styled before its own
    // children come: under the program's style sheet, a widget that moves
    // or takes the style again has its whole subtree styled once more, and
    // a splitter works out the least size of every part each time it takes
    // one. A child made in a splitter joins it as its last part.
    // 11. The outer splitter: the left panel beside the inner main window.
    m_outer = new PosEditableSplitter(this, "outer");
    m_outer->setHandleWidth(3);
    applyStyle(m_outer);
    m_outer->setChildrenCollapsible(false);
    auto* left = new QWidget(m_outer);
    applyStyle(left);
    // 5. The inner main window of the right side, placed while empty (a
    // main window is made as a window of its own; the splitter makes it a
    // child).
    m_thumbMainWindow = new QMainWindow(nullptr);
    m_thumbMainWindow->setObjectName(QStringLiteral("thumbMainWindow"));
    m_outer->insertWidget(1, m_thumbMainWindow);
    applyStyle(m_thumbMainWindow);

    // 2. The left panel: the tool box over the work-progress panel.
    left->setObjectName(QStringLiteral("leftPanel"));
    auto* leftLayout = new QVBoxLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto* box = new QueueToolBox(left, "Organize", Qt::WindowFlags());
    m_toolBox = box;
    leftLayout->addWidget(box, 100);
    m_progress = new MinimizableWorkProgressWidget(left);
    leftLayout->addWidget(m_progress, 0);
    m_progress->setMinimizedSize(box->tabBar()->width());
    m_progress->setObjectName(tr("Status"));
    connect(box, &BToolBox::minimized, m_progress, &CMinimizableWidget::minimize);
    connect(box, &BToolBox::maximized, m_progress, &CMinimizableWidget::maximize);
    connect(box, &BToolBox::widthChanged, this, &UberWindow::onToolBoxWidthChanged);
    // A folder chosen in the folder view is browsed through the tool box's
    // container selection controller, which calls setBrowseDir.
    m_panels[LeftPanel] = left;

    setAttribute(Qt::WA_WindowPropagation);
    if (globals && globals->style)
        setPalette(globals->style->palette());

    // 12. The inner splitter, the central widget of the inner main window.
    m_inner = new PosEditableSplitter(nullptr, "inner");
    m_inner->setHandleWidth(3);
    m_thumbMainWindow->setCentralWidget(m_inner);
    applyStyle(m_inner);
    m_inner->setChildrenCollapsible(false);

    // 3, 4. The size bar goes to the thumbnail view.
    m_thumbSizeBar = new ThumbZoomBar(nullptr);
    m_thumbView = new ThumbView(m_inner, this);
    applyStyle(m_thumbView);
    m_thumbView->show();
    m_thumbView->hide();
    m_panels[ThumbnailPlace] = m_thumbView;

    // 7. The viewer panel: the viewer, a gap and the image tool bar.
    auto* viewer = new ViewerPanel(m_inner);
    viewer->setObjectName(QStringLiteral("viewerPanel"));
    applyStyle(viewer);
    auto* viewerLayout = new QVBoxLayout(viewer);
    viewerLayout->setSpacing(0);
    viewerLayout->setContentsMargins(10, 10, 10, 10);
    m_multiImageView = new MultiImageView(viewer, this);
    auto* gap = new QWidget(viewer);
    gap->setFixedHeight(30);
    // Its crop and red-eye panels float over the viewer panel.
    m_imageToolBar = new TarvelToolBar(viewer);
    viewerLayout->addWidget(m_multiImageView, 1);
    viewerLayout->addWidget(gap, 0);
    viewerLayout->addWidget(m_imageToolBar, 0);
    m_multiImageView->setZoomToolbar(m_imageToolBar);
    m_thumbView->setThumbZoomBar(m_thumbSizeBar);
    m_panels[ViewerPlace] = viewer;

    // 8. The viewer shows what the browser selects.
    m_multiImageView->setSelectionList(m_thumbView->selection());
    m_multiImageView->setupActions(true);

    // 10.
    m_priority[0] = 0;
    m_priority[1] = 1;
    m_priority[2] = 2;
    m_layout = 2;
    m_mode = -1;

    m_outer->setStretchFactor(0, 0);
    m_outer->setStretchFactor(1, 1);
    m_outer->setSizes({left->minimumSizeHint().width(), 16777216});
    m_thumbMainWindow->hide();
    m_thumbMainWindow->show();
    m_inner->show();

    // 13.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_outer, 0, 0);
    m_inner->show();
    m_outer->show();

    // 14. Resizes of the panels save the view.
    for (QWidget* each : m_panels)
        each->installEventFilter(this);

    // 15.
    m_saveTimer = 0;
    m_layoutEnabled = true;
    if (QSettings* prefs = workspacePreferences())
        prefs->setValue(QStringLiteral("/UberWindow/count"), prefs->value(QStringLiteral("/UberWindow/count"), 0).toInt() + 1);

    // 16 to 18.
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
    if (m_saveTimer)
        killTimer(m_saveTimer);
    m_slideshowWindow.reset();
    m_slideshow.reset();
    if (globals)
        globals->removeWindow(this);
    if (QSettings* prefs = workspacePreferences()) {
        const int count = prefs->value(QStringLiteral("/UberWindow/count"), 0).toInt();
        if (count > 0)
            prefs->setValue(QStringLiteral("/UberWindow/count"), count - 1);
    }
    TarvelMainWindow* main = mainWindow();
    if (main && main->topWindow() == this)
        main->setTopWindow(nullptr);
    // The main window may be gone first (this window is its child): the
    // global state must not keep pointing here.
    if (globals && globals->topWindow == this)
        globals->topWindow = nullptr;
    // The inner main window is a child of the outer splitter and goes with
    // it; the panels the layout left out of both splitters do not.
    for (QWidget* each : m_panels) {
        if (each && !isAncestorOf(each))
            delete each;
    }
    if (m_thumbMainWindow && !isAncestorOf(m_thumbMainWindow))
        delete m_thumbMainWindow;
}

QWidget* UberWindow::panel(int place) const
{
    return place >= 0 && place < 3 ? m_panels[place] : nullptr;
}

WorkspaceThumbView* UberWindow::thumbnailView() const
{
    return m_thumbView;
}

SelectionList* UberWindow::selectionList() const
{
    return m_thumbView ? m_thumbView->selection() : nullptr;
}

ThumbZoomBar* UberWindow::thumbSizeBar() const
{
    return m_thumbSizeBar.data();
}

int UberWindow::cursorMode() const
{
    return m_imageToolBar ? int(m_imageToolBar->cursorMode()) : 0;
}

int UberWindow::openDocInDir(const QString&)
{
    return 0;
}

void UberWindow::onToolBoxWidthChanged()
{
    if (m_toolBox)
        m_outer->changeSplitterPos(m_toolBox->width(), 1);
}

// ---- settings ---------------------------------------------------------------

void UberWindow::saveSettings()
{
    QSettings* prefs = workspacePreferences();
    if (!prefs)
        return;
    storeSetting(*prefs, QStringLiteral("/UberWindow/UberWindowGeometry"), saveGeometry());
    storeSetting(*prefs, QStringLiteral("/UberWindow/UberToolBarState"), m_thumbMainWindow->saveState(0));
    storeSetting(*prefs, QStringLiteral("/UberWindow/UberToolBarGeometry"), m_thumbMainWindow->saveGeometry());
    storeSetting(*prefs, QStringLiteral("/UberWindow/ThumbViewGeometry"), m_thumbView->saveGeometry());
    storeSetting(*prefs, QStringLiteral("/UberWindow/MIViewGeometry"), m_panels[ViewerPlace]->saveGeometry());
    storeSetting(*prefs, QStringLiteral("/UberWindow/outerGeometry"), shownState(m_outer));
    storeSetting(*prefs, QStringLiteral("/UberWindow/innerGeometry"), shownState(m_inner));
    TarvelMainWindow* main = mainWindow();
    if (main && main->viewMode() == TarvelMainWindow::StandardViewMode) {
        storeSetting(*prefs, QStringLiteral("/UberWindow/thumbViewModeViewStandard"), int(m_thumbView->mode()));
        storeSetting(*prefs, QStringLiteral("/UberWindow/innerGeometryViewStandard"), shownState(m_inner));
    }
    QStringList selected;
    QString hot;
    for (const SelectionRecord& record : m_thumbView->selection()->selected()) {
        selected << hidText(record.hid);
        if (hot.isEmpty() && record.isHot())
            hot = hidText(record.hid);
    }
    storeSetting(*prefs, QStringLiteral("/UberWindow/thumbViewSelection"), selected.join(QLatin1Char('|')));
    storeSetting(*prefs, QStringLiteral("/UberWindow/thumbViewHotness"), hot);
}

void UberWindow::restoreSettings()
{
    QSettings* prefs = workspacePreferences();
    if (!prefs)
        return;
    const auto bytes = [prefs](const char* key) { return prefs->value(QLatin1String(key)).toByteArray(); };
    // Empty values leave each object as it is.
    restoreWindowGeometry(this, bytes("/UberWindow/UberWindowGeometry"));
    // The panels take theirs, which their splitters lay out again.
    m_thumbMainWindow->restoreGeometry(bytes("/UberWindow/UberToolBarGeometry"));
    m_thumbMainWindow->restoreState(bytes("/UberWindow/UberToolBarState"), 0);
    m_thumbView->restoreGeometry(bytes("/UberWindow/ThumbViewGeometry"));
    m_panels[ViewerPlace]->restoreGeometry(bytes("/UberWindow/MIViewGeometry"));
    m_outer->restoreState(bytes("/UberWindow/outerGeometry"));
    m_inner->restoreState(bytes("/UberWindow/innerGeometry"));

    if (prefs->contains(QStringLiteral("/UberWindow/thumbViewSelection"))) {
        int added = 0;
        const QStringList parts = prefs->value(QStringLiteral("/UberWindow/thumbViewSelection"))
                                      .toString()
                                      .split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            HID hid;
            if (!readHid(part, hid))
                continue;
            m_thumbView->addItemToSelect(hid);
            ++added;
        }
        const QString hot = prefs->value(QStringLiteral("/UberWindow/thumbViewHotness")).toString();
        HID hotHid;
        if (!hot.isEmpty() && added > 0 && readHid(hot, hotHid))
            m_thumbView->setItemToMakeHot(hotHid);
    }
    if (TarvelMainWindow* main = mainWindow())
        main->setViewMode(main->viewMode());
    // The tool box opens or closes as it was left.
    const bool open =
        prefs->value(QStringLiteral("LastRun/%1/isVisible").arg(m_toolBox->objectName()), true).toBool();
    if (open)
        m_toolBox->disclose();
    else
        m_toolBox->undisclose();
}

void UberWindow::setupActions()
{
    if (!isVisible())
        return;
    TarvelMainWindow* main = mainWindow();
    if (main) {
        if (TarvelMenuBar* bar = main->tarvelMenuBar()) {
            for (QAction* each : {bar->selectAllAction(), bar->deselectAllAction(), bar->copySettingsAction(),
                                  bar->pasteSettingsAction(), bar->pasteToActiveVersionAction()}) {
                if (each)
                    each->setEnabled(true);
            }
        }
        // Pan, Click White, Straightening, Crop, Redeye: the viewer enables
        // them again while it shows.
        for (int id : {62, 64, 70, 66, 68}) {
            if (QAction* each = main->action(id))
                each->setEnabled(false);
        }
    }
    m_multiImageView->setupActions(m_panels[ViewerPlace]->isVisible());
    m_thumbView->setupActions(m_thumbView->isVisible());
}

// ---- view modes -------------------------------------------------------------

void UberWindow::setView(viewModes m)
{
    setView(m, false);
}

void UberWindow::setView(viewModes m, bool force)
{
    if (m < 0 || m >= ModeSettings::kModeCount || !globals)
        return;
    if (m == m_mode && !force)
        return;
    m_inSetView = true;
    const bool maximized = isMaximized();
    hide();
    ModeSettings& stored = globals->modeSettings[m];
    if (!stored.isLoaded())
        stored.loadDefaultConfig(m);
    const ModeSettings record = stored;
    m_mode = m;
    m_layout = record.layout;
    if (!maximized)
        resize(record.size);
    for (int i = 0; i < 3; ++i)
        m_priority[i] = record.panelPlacement[i];
    redoLayout();
    m_outer->setSizes(record.outerSizes);
    m_inner->setSizes(record.innerSizes);
    for (int i = 0; i < 3; ++i) {
        if (m_panels[i])
            m_panels[i]->setVisible(!record.panelHidden[i]);
    }
    show();
    if (maximized)
        showMaximized();
    setupActions();
    m_inSetView = false;
}

void UberWindow::redoLayout()
{
    if (!m_layoutEnabled)
        return;
    const bool odd = m_layout % 2 != 0;
    m_outer->setOrientation(Qt::Horizontal);
    m_inner->setOrientation(odd ? Qt::Vertical : Qt::Horizontal);
    // The inner splitter takes the thumbnail view and the viewer panel:
    // priority 1, then 2; a panel no priority places still gets a place
    // after them, so that no panel is left floating as a window of its own.
    // The left panel always stays first in the outer splitter.
    QList<QWidget*> inner;
    for (int rank : {1, 2}) {
        for (int i = ThumbnailPlace; i <= ViewerPlace; ++i) {
            if (m_priority[i] == rank && m_panels[i] && !inner.contains(m_panels[i]))
                inner << m_panels[i];
        }
    }
    for (int i = ThumbnailPlace; i <= ViewerPlace; ++i) {
        if (m_panels[i] && !inner.contains(m_panels[i]))
            inner << m_panels[i];
    }
    // Odd layouts stack the viewer above the thumbnails.
    if (odd)
        inner = {m_panels[ViewerPlace], m_panels[ThumbnailPlace]};
    for (int at = 0; at < inner.size(); ++at)
        placeInSplitter(m_inner, at, inner.at(at));
    placeInSplitter(m_outer, 0, m_panels[LeftPanel]);
    placeInSplitter(m_outer, 1, m_thumbMainWindow);
    m_outer->setStretchFactor(0, 0);
    m_outer->setStretchFactor(1, 1);
    for (QWidget* each : m_panels)
        each->show();
    for (int i = 0; i < 3; ++i) {
        if (i < m_inner->count())
            applyStyle(m_inner->handle(i));
        if (i < 2 && i < m_outer->count())
            applyStyle(m_outer->handle(i));
    }
}

void UberWindow::saveView()
{
    if (!isVisible() || m_mode < 0 || m_mode >= ModeSettings::kModeCount || !globals)
        return;
    ModeSettings& record = globals->modeSettings[m_mode];
    record.mode = m_mode;
    record.layout = m_layout;
    if (!isMaximized())
        record.size = size();
    record.outerSizes = m_outer->sizes();
    record.innerSizes = m_inner->sizes();
    for (int i = 0; i < 3; ++i) {
        record.panelPlacement[i] = m_priority[i];
        record.panelHidden[i] = m_panels[i]->isHidden();
    }
    ModeSettings& twin = globals->modeSettings[ModeSettings::twinMode(m_mode)];
    if (!twin.isLoaded())
        twin.loadDefaultConfig(ModeSettings::twinMode(m_mode));
    twin.outerSizes = record.outerSizes;
}

void UberWindow::toggleOrientation()
{
    qDebug("viewmode: %d", m_mode);
    setView((m_mode + 4) % 8, false);
}

void UberWindow::togglePanel(int index, bool show)
{
    switch (index) {
    case ThumbnailPlace:
        if (show) {
            m_thumbView->setSizeGuards(true);
            m_thumbView->show();
            m_thumbView->setupSizes();
            m_thumbView->setSizeGuards(false);
            m_thumbView->setupActions(true);
        } else {
            m_thumbView->hide();
            m_thumbView->setupActions(false);
        }
        return;
    case ViewerPlace:
        if (show) {
            m_thumbView->setSizeGuards(true);
            m_thumbView->setModeToggle(ThumbView::Grid, true);
            m_panels[ViewerPlace]->show();
            m_thumbView->setupSizes();
            m_thumbView->setSizeGuards(false);
            m_multiImageView->setupActions(true);
        } else {
            // Without the viewer the thumbnails take the room as a grid,
            // and get their strip back with the viewer.
            if (m_thumbView->mode() != ThumbView::Grid) {
                m_thumbView->setSizeGuards(true);
                m_thumbView->setModeToggle(ThumbView::Grid, false);
                m_panels[ViewerPlace]->hide();
                m_thumbView->setupSizes();
                m_thumbView->setSizeGuards(false);
            } else {
                m_panels[ViewerPlace]->hide();
            }
            m_multiImageView->setupActions(false);
        }
        return;
    default:
        if (QWidget* each = panel(index))
            each->setVisible(show);
        return;
    }
}

bool UberWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_saveTimer == 0) {
        bool isPanel = false;
        for (QWidget* each : m_panels)
            isPanel = isPanel || watched == each;
        QSettings* prefs = workspacePreferences();
        if (isPanel && prefs && !prefs->value(QStringLiteral("/Preferences/layout"), false).toBool())
            m_saveTimer = startTimer(0);
    }
    return QWidget::eventFilter(watched, event);
}

void UberWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_saveTimer || m_saveTimer == 0) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(m_saveTimer);
    saveView();
    if (m_mode >= 0) {
        if (QSettings* prefs = workspacePreferences())
            storeSetting(*prefs, QStringLiteral("/UberWindow/alt%1").arg(m_mode % 4), m_mode > 3);
    }
    saveSettings();
    if (TarvelMainWindow* main = mainWindow())
        main->saveSettings();
    m_saveTimer = 0;
}

// ---- events -----------------------------------------------------------------

void UberWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_shownOnce = true;
    if (!m_firstShow)
        return;
    if (!m_openFilesOnFirstShow) {
        Commander* hub = Commander::instance();
        hub->setupAlphaMessages();
        hub->restoreLastSelection();
        if (!emptyOpenedFiles())
            return;
        m_firstShow = false;
        return;
    }
    // Into a cleared "Opened Files", through the program's opener, once the
    // show is over: its questions (plug-in archives) are windows of their
    // own, and one closing while the main window is still on its way to
    // the screen would count as the last window closed and end the program.
    m_firstShow = false;
    const QStringList files =
        globals && globals->programArguments ? globals->programArguments->filenamesList() : QStringList();
    if (files.isEmpty())
        return;
    QTimer::singleShot(0, this, [files] {
        if (TarvelMainWindow::hooks().openFiles)
            TarvelMainWindow::hooks().openFiles(files, true);
        else
            new CFileOpener(files, true);
    });
}

bool UberWindow::emptyOpenedFiles()
{
    // Nothing to empty without a cache catalog.
    DbManager* catalogs = DbManager::instance();
    const DbIndex cache = DbManager::s_tmpDb;
    if (!catalogs->mountedIndices().contains(cache))
        return true;
    const DbID topId(cache, 1);
    const AssetPtr<ContainerAsset> top(AssetManager::instance()->getAsset(topId, "container"));
    if (!top) {
        qDebug() << "UberWindow::showEvent() can't get the top of the db " << topId;
        return false;
    }
    if (waitFor(top) != 0) {
        qDebug() << "UberWindow::showEvent() can't validate cache" << topId;
        return false;
    }
    const QString root = catalogs->spec(cache).url.toQString();
    const BString path = catalogs->compressFilesystemPath(cache, BString(root + QStringLiteral("Opened Files")));
    PathTableItem node;
    if (!CatalogTables::instance().pathTable().doesPathExist(node, cache, path))
        return true;
    const AssetPtr<ContainerAsset> opened(AssetManager::instance()->ioManager()->getAsset(BString(), "container", node.id));
    if (!opened) {
        qDebug() << "UberWindow::showEvent() can't get a container to use";
        return false;
    }
    if (waitFor(opened) != 0) {
        qDebug() << "UberWindow::showEvent() can't validate opened file container" << opened->id();
        return false;
    }
    opened->removeAllChildren(true);
    return true;
}

void UberWindow::closeEvent(QCloseEvent* event)
{
    saveSettings();
    if (QSettings* prefs = workspacePreferences())
        prefs->setValue(QStringLiteral("/LastRun/Maximized"), isMaximized());
    if (isVisible()) {
        hide();
        QCoreApplication::sendPostedEvents();
    }
    event->accept();
}

void UberWindow::wheelEvent(QWheelEvent* event)
{
    // Not passed on: an empty part of the workspace scrolls nothing.
    event->accept();
}

// ---- folders, slideshow, queues ---------------------------------------------

QWidget* UberWindow::directoryView() const
{
    return m_toolBox ? m_toolBox->directoryView() : nullptr;
}

void UberWindow::clearFolderSelection()
{
    if (m_toolBox)
        m_toolBox->laterOnDirectoryView([](MacDirectoryView* tree) { tree->QAbstractItemView::clearSelection(); });
}

QString UberWindow::lastBrowsedFolder() const
{
    return QDir::homePath();
}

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
        applyStyle(window.get());
        window->setWindowTitle(QStringLiteral("Zandrel 2 Slideshow Settings"));
        window->setMinimumSize(1000, 650);
        CBasicImageView* view = m_slideshow->createImageView(window.get());
        view->resize(700, 600);
        view->setMinimumSize(600, 600);
        CSlideshowSettingsView* settings = m_slideshow->createSettingsView(window.get());
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view, 15);
        layout->addWidget(settings, 0);
        m_slideshowWindow = std::move(window);
    }
    // The browser and its selection as they are now: the list is built
    // from them each time the window is shown.
    m_slideshow->setThumbView(m_thumbView);
    m_slideshow->setSelectionList(selectionList());
    m_slideshowWindow->show();
    m_slideshowWindow->raise();
    m_slideshowWindow->activateWindow();
}

QList<HID> UberWindow::selectedEntries() const
{
    QList<HID> entries;
    if (SelectionList* list = selectionList()) {
        for (const SelectionRecord& record : list->selected())
            entries << record.hid;
    }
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
    m_thumbView->selectNext();
}

void UberWindow::selectPreviousImage()
{
    m_thumbView->selectPrevious();
}
