#include "ui/browser/grid/ThumbView.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionCommand.h"
#include "commands/selection/SelectionList.h"
#include "commands/undo/BUndoStack.h"
#include "catalog/engine/DbManager.h"
#include "core/state/Globals.h"
#include "core/state/StoredSetting.h"
#include "library/containers/NContainerAsset.h"
#include "library/thumbs/ThumbPathAsset.h"
#include "library/thumbs/ThumbViewItems.h"
#include "library/versions/VersionAsset.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/TMMangler.h"
#include "ui/browser/grid/CImageCountWidget.h"
#include "ui/browser/parts/LabelPopup.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbDataAsset.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbLookAhead.h"
#include "ui/browser/grid/ThumbThumbAsset.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/frame/ThumbZoomBar.h"
#include "ui/frame/TopToolBar.h"
#include "ui/frame/UberWindow.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <mutex>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QThread>
#include <QTimeLine>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The workers start below the cells' own image requests.
constexpr int kThumbWorkerPriority = 30000;
constexpr int kViewBasePriority = 160000;
const char* const kModeKey = "/Browser/ThumbViewMode";
const char* const kThumbIndexKey = "/Browser/thumbIndex";
constexpr int kMinThumbIndex = 95;
constexpr int kMaxThumbIndex = 500;
// The main window's browser actions, by their identifiers.
constexpr int kBrowserActionIds[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 37, 38, 39, 41, 42, 79, 80, 118, 119, 139, 140, 157};

QSettings* thumbViewPreferences()
{
    return globals ? &globals->settings : nullptr;
}

// The sidecar walk reads the view's cells through the shared record, so a
// walk that outlives the view finds no cells instead of a dead view.
class ThumbViewPathAsset : public ThumbViewItems, public ThumbPathAsset
{
public:
    explicit ThumbViewPathAsset(std::shared_ptr<ThumbViewShared> shared)
        : ThumbPathAsset(this), m_viewShared(std::move(shared))
    {
    }

    // The cells the view last published to its workers, read as they read
    // them: under the view's item lock, a walk that lost its processor to
    // a busy program kept the frame's placement waiting for a whole slice.
    QMap<HID, AssetPtr<VersionAsset>> itemVersions() override
    {
        QMap<HID, AssetPtr<VersionAsset>> out;
        ThumbCellUses::Scope use(&m_viewShared->uses);
        const ThumbPublishedCells* published = use.cells();
        if (!published || !published->view)
            return out;
        for (size_t i = 0; i < published->cells.size(); ++i)
            out.insert(published->hids[i], published->cells[i]->version());
        return out;
    }

private:
    std::shared_ptr<ThumbViewShared> m_viewShared;
};

} // namespace

// ---- scene -----------------------------------------------------------------

ThumbScene::ThumbScene(ThumbView* view, QWidget*) : QGraphicsScene(view), m_view(view) {}

void ThumbScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->isAccepted())
        return;
    const QList<QGraphicsItem*> hits = items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
    ThumbItem* cell = nullptr;
    for (QGraphicsItem* hit : hits) {
        if ((cell = dynamic_cast<ThumbItem*>(hit)))
            break;
        if (!dynamic_cast<StackItem*>(hit))
            break;
    }
    m_view->activateThumb(cell ? cell->hid() : HID(), event->modifiers());
}

// ---- construction ----------------------------------------------------------

ThumbView::ThumbView(QWidget* parent, UberWindow* window)
    : QGraphicsView(parent), m_shared(std::make_shared<ThumbViewShared>()),
      m_selection(std::make_unique<SelectionList>()), m_thumbScene(new ThumbScene(this)),
      m_controller(std::make_unique<ThumbController>(this)),
      m_prototypeItem(std::make_unique<ThumbItem>(m_controller.get(), HID())), m_timeLine(new QTimeLine(1000, this)),
      m_window(window)
{
    m_shared->view = this;
    m_lookAhead = std::make_unique<ThumbLookAhead>(&m_shared->uses);
    setBasePriority(kViewBasePriority);
    setFrameShape(QFrame::NoFrame);

    QSettings* prefs = thumbViewPreferences();
    setMode(Mode(prefs ? prefs->value(QLatin1String(kModeKey), 1).toInt() : 1));

    m_thumbScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_thumbScene);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    // The items put back what they change of the painter: a saved state
    // around each was a heap copy of the whole state per cell per frame.
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    setWindowTitle(QStringLiteral("Container View"));
    setBackgroundBrush(QColor(QStringLiteral("#272727")));
    // The opaque background brush paints every exposed pixel of the
    // viewport; its own fill underneath would only be painted over, and at
    // a page per frame it cost a tenth of the frame.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->installEventFilter(this);
    setAcceptDrops(true);

    m_followupTimer.setInterval(100);
    m_followupTimer.setSingleShot(true);
    connect(&m_followupTimer, &QTimer::timeout, this, &ThumbView::doFollowupPlacement);
    m_watcherTimer.setInterval(1000);
    m_watcherTimer.setSingleShot(true);
    connect(&m_watcherTimer, &QTimer::timeout, this, &ThumbView::updateWatcher);

    using ThreeLists = void (SelectionList::*)(const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                                                const QVector<SelectionRecord>&);
    const ThreeLists changed = &SelectionList::selectionChanged;
    connect(m_selection.get(), changed, this, &ThumbView::handleSelectionChange);
    if (CImageCountWidget* label = globals ? globals->imageCountWidget.data() : nullptr)
        connect(m_selection.get(), changed, label, &CImageCountWidget::imageCountChanged);

    if (TarvelMainWindow* main = globals ? globals->mainWindow : nullptr) {
        for (int id : kBrowserActionIds) {
            if (QAction* action = main->action(id))
                connect(action, &QAction::triggered, this, &ThumbView::actionTriggered);
        }
        if (TarvelMenuBar* bar = main->tarvelMenuBar()) {
            if (bar->selectAllAction())
                connect(bar->selectAllAction(), &QAction::triggered, this, &ThumbView::selectAll);
            if (bar->deselectAllAction())
                connect(bar->deselectAllAction(), &QAction::triggered, this, &ThumbView::selectNone);
        }
    }
    connect(this, &ThumbView::doSceneUpdate, this, &ThumbView::updateScene);
    connect(m_timeLine, &QTimeLine::finished, this, QOverload<>::of(&ThumbView::animationComplete));
    connect(m_timeLine, &QTimeLine::valueChanged, this, &ThumbView::setStep);
    m_timeLine->setUpdateInterval(20);

    connect(m_selection.get(), QOverload<>::of(&SelectionList::selectionChanged), Commander::instance(),
            &Commander::handleSelectionListChange);
    // Undoing the new versions, or any other step, cancels selecting them:
    // done later it would land on top of that step and take away its redo.
    connect(Commander::instance(), &BUndoStack::indexChanged, this, &ThumbView::dropStaleSpecialVersions);

    m_thumbIndex = std::min(kMaxThumbIndex,
                            std::max(kMinThumbIndex, prefs ? prefs->value(QLatin1String(kThumbIndexKey), 14).toInt()
                                                           : 14));
    m_controller->setSize(QSize(m_thumbIndex, m_thumbIndex));
    if (window)
        setThumbZoomBar(window->thumbSizeBar());
    setupSizes();

    // The workers are anonymous assets: their allocator comes with the
    // memory manager.
    MemoryManager::instance();
    m_dataAsset = AssetPtr<ThumbDataAsset>(new ThumbDataAsset(this));
    m_thumbAsset = AssetPtr<ThumbThumbAsset>(new ThumbThumbAsset(this));
    // The cells made ahead get their values and pictures before they come
    // into sight.
    m_lookAhead->setCellsMade([data = m_dataAsset, thumbs = m_thumbAsset] {
        data->restart();
        thumbs->restart();
    });
    // Checked versions come back to the GUI thread as posted calls, which
    // a view that went first never runs.
    m_lookAhead->setChecked([this](const QVector<ThumbLookAheadCell>& cells, const QVector<BaseAssetPtr>& versions) {
        QMetaObject::invokeMethod(
            this, [this, cells, versions] { takeCheckedVersions(cells, versions); }, Qt::QueuedConnection);
    });
    publishCells();
    m_pathAsset = AssetPtr<ThumbPathAsset>(new ThumbViewPathAsset(m_shared));
    for (const BaseAssetPtr& asset :
         {BaseAssetPtr(m_dataAsset.get()), BaseAssetPtr(m_thumbAsset.get()), BaseAssetPtr(m_pathAsset.get())})
        addAsset(asset, kThumbWorkerPriority);

    prepareSpareFilter();
    m_inResize = false;
    horizontalScrollBar()->setObjectName(QStringLiteral("ThumViewScrollBar"));
    verticalScrollBar()->setObjectName(QStringLiteral("ThumViewScrollBar"));
}

ThumbView::~ThumbView()
{
    m_lookAhead->setChecked({});
    if (std::exchange(m_holdingWorkers, false))
        TMMangler::instance()->endFrame();
    // Out of the scene already, the cells a last frame let go end as usual.
    m_inFrame = false;
    for (ThumbItem* item : std::exchange(m_endingAfterFrame, {}))
        retireItem(item);
    // The workers may be inside a pass: from here on they find no view and
    // no cells, and end. Only then do the cells go with the scene.
    {
        std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
        m_shared->view = nullptr;
        m_shared->items.clear();
    }
    publishCells(true);
    // A pass that took cells before may still read them.
    m_shared->uses.waitPast(m_shared->uses.mark());
    m_timeLine->stop();
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    m_leavingItems.clear();
    m_stackItems.clear();
    m_thumbScene->clear();
    setScene(nullptr);
    if (m_filter) {
        disconnect(m_filter, nullptr, this, nullptr);
        delete m_filter;
        m_filter = nullptr;
    }
    delete m_spareFilter;
    m_spareFilter = nullptr;
    for (const BaseAssetPtr& asset : {BaseAssetPtr(m_dataAsset.get()), BaseAssetPtr(m_thumbAsset.get()),
                                      BaseAssetPtr(m_pathAsset.get()), BaseAssetPtr(m_container.get())})
        removeAsset(asset);
}

// ---- cells entered by hand -------------------------------------------------

void ThumbView::addItem(ThumbItem* item)
{
    {
        std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
        m_shared->items.insert(item->hid(), item);
    }
    publishCells();
    m_thumbScene->addItem(item);
}

void ThumbView::removeItem(const HID& hid)
{
    ThumbItem* item = nullptr;
    {
        std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
        item = m_shared->items.take(hid);
    }
    if (item)
        deleteItem(item);
}

ThumbItem* ThumbView::item(const HID& hid)
{
    // Only the GUI thread changes the map, so its own look-ups need no lock;
    // taking it there would wait for a worker that is starting jobs.
    if (QThread::currentThread() == thread())
        return m_shared->items.value(hid);
    std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
    return m_shared->items.value(hid);
}

void ThumbView::setExposure(const QMap<HID, bool>& exposure)
{
    {
        std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
        m_dataAsset->setExposureMap(exposure);
        m_thumbAsset->setExposureMap(exposure);
    }
    publishCells();
    m_dataAsset->restart();
    m_thumbAsset->restart();
}

ThumbDataAsset* ThumbView::dataAsset() const
{
    return m_dataAsset.get();
}

ThumbThumbAsset* ThumbView::thumbAsset() const
{
    return m_thumbAsset.get();
}

ThumbPathAsset* ThumbView::pathAsset() const
{
    return m_pathAsset.get();
}

void ThumbView::updateScene()
{
    // New values may turn a picture that came before them.
    m_controller->updateTurnedLayouts();
    // The viewport's own update, not the scene's: the scene keeps a whole
    // update pending until its next turn of the event loop and forgets it
    // when it is drawn before then (a rendering of the view for a drag
    // picture or a grab), so the window kept the cells as they were before
    // their values came.
    if (m_valuesInSight.exchange(false))
        viewport()->update();
}

void ThumbView::updateWatcher()
{
    m_pathAsset->restart();
}

// ---- binding ---------------------------------------------------------------

void ThumbView::setContainer(const AssetPtr<NContainerAsset>& container)
{
    if (m_container) {
        if (m_filter) {
            disconnect(m_filter, nullptr, this, nullptr);
            disconnect(this, nullptr, m_filter, nullptr);
            disconnect(m_selection.get(), nullptr, m_filter, nullptr);
        }
        m_positions.clear();
        m_hidIndex.clear();
        m_order.clear();
        m_positionTable.clear();
        m_placedFilter = nullptr;
        m_placedSerial = 0;
        delete m_filter;
        m_filter = nullptr;
        removeAsset(BaseAssetPtr(m_container.get()));
        m_container = AssetPtr<NContainerAsset>();
        m_lookAhead->hold({});
    }
    if (container) {
        m_container = container;
        addAsset(BaseAssetPtr(m_container.get()), 0);
        // The container's query runs on a worker while the filter builds
        // its work database here (about a millisecond of this thread's
        // time): started now, before the filter asks for it too, it no
        // longer waits for that.
        startAsset(BaseAssetPtr(m_container.get()));
        m_filter = std::exchange(m_spareFilter, nullptr);
        if (!m_filter)
            m_filter = new ThumbFilter;
        connect(m_filter, &ThumbFilter::containerChanged, this, &ThumbView::assignPositions);
        // A spare made before the count label was there did not connect it.
        if (CImageCountWidget* label = globals ? globals->imageCountWidget.data() : nullptr)
            connect(m_filter, &ThumbFilter::containerChanged, label, &CImageCountWidget::imageCountChanged,
                    Qt::UniqueConnection);
        TopToolBar* bar = globals && globals->mainWindow ? globals->mainWindow->topToolBar() : nullptr;
        if (bar) {
            connect(bar, &TopToolBar::setSort1, m_filter, &ThumbFilter::setSort1);
            connect(bar, &TopToolBar::setOrder, m_filter, &ThumbFilter::setOrders);
            connect(bar, &TopToolBar::setFilterSpec, m_filter, &ThumbFilter::setFilterSpec);
        }
        connect(m_selection.get(),
                QOverload<const QVector<SelectionRecord>&, const QVector<SelectionRecord>&,
                          const QVector<SelectionRecord>&>::of(
                    &SelectionList::selectionChanged),
                m_filter, &ThumbFilter::updateSelection);
        m_filter->setContainer(container);
        m_filter->m_selectionList = m_selection.get();
        // The new filter starts with the bar's sort and filter.
        if (bar)
            bar->pushAll();
        centerOn(0, 0);
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    }
    m_zoomAnchorIndex = -1;
    m_specialVersions.clear();
    assignPositions();
    if (container && container->ownId().catalog() == DbManager::s_tmpDb && DbManager::s_tmpDb != 0)
        m_watcherTimer.start(5000);
    else if (!m_watcherTimer.isActive())
        m_watcherTimer.start(1000);
}

void ThumbView::prepareSpareFilter()
{
    if (!m_spareFilter)
        m_spareFilter = new ThumbFilter;
}

bool ThumbView::hasContainer() const
{
    return bool(m_container);
}

DbID ThumbView::containerId() const
{
    return m_container ? m_container->ownId() : DbID();
}

void ThumbView::showContainer(const DbID& container)
{
    AssetPtr<NContainerAsset> asset(new NContainerAsset);
    asset->initialize(container);
    setContainer(asset);
}

// ---- mode and sizes --------------------------------------------------------

void ThumbView::setMode(Mode mode)
{
    if (int(mode) == m_mode)
        return;
    m_mode = mode;
    m_zoomAnchorIndex = -1;
    if (QSettings* prefs = thumbViewPreferences())
        storeSetting(*prefs, QLatin1String(kModeKey), int(mode));
    // Scroll bars, size bar and the splitter orientation the mode belongs
    // with, by mode.
    struct ModeLook
    {
        Qt::ScrollBarPolicy horizontal, vertical;
        Qt::Orientation bar, splitter;
    };
    static const ModeLook looks[] = {
        {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn, Qt::Horizontal, Qt::Vertical},   // grid
        {Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff, Qt::Vertical, Qt::Vertical},     // horizontal strip
        {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn, Qt::Horizontal, Qt::Horizontal}, // vertical strip
    };
    const ModeLook& look = looks[mode == HorizontalStrip || mode == VerticalStrip ? mode : Grid];
    setHorizontalScrollBarPolicy(look.horizontal);
    setVerticalScrollBarPolicy(look.vertical);
    orientZoomBar(look.bar);
    m_splitterOrientation = look.splitter;
    setupSizes();
    assignPositions();
    const int last = m_hidIndex.value(m_selection->lastTouched(), -1);
    if (m_selection->lastTouched() != HID() && last >= 0)
        scrollToCell(last);
    m_controller->setSize(QSize(m_thumbIndex, m_thumbIndex));
}

void ThumbView::setModeToggle(Mode mode, bool restore)
{
    if (!restore) {
        m_savedMode = m_mode;
        setMode(mode);
    } else if (m_savedMode != -1) {
        const int saved = m_savedMode;
        m_savedMode = -1;
        setMode(Mode(saved));
    }
}

void ThumbView::setupActions(bool) {}

bool ThumbView::isAnimating() const
{
    return m_timeLine->state() == QTimeLine::Running;
}

QSizeF ThumbView::cellSize() const
{
    return m_prototypeItem->cellRect().size();
}

void ThumbView::setupSizes()
{
    constexpr int unbounded = QWIDGETSIZE_MAX;
    const QSizeF cell = cellSize();
    const int cw = int(std::round(cell.width() + 2 * m_spacing));
    const int ch = int(std::round(cell.height() + 2 * m_spacing));
    const int vw = verticalScrollBar()->sizeHint().width();
    const int hh = horizontalScrollBar()->sizeHint().height();
    const int margin = int(2 * m_spacing);
    QSizePolicy policy = sizePolicy();
    switch (m_mode) {
    case HorizontalStrip: {
        const int maxHeight = m_splitterHandlePressed ? unbounded : minimumHeight();
        setMaximumSize(unbounded, maxHeight);
        policy.setHorizontalPolicy(QSizePolicy::MinimumExpanding);
        policy.setVerticalPolicy(QSizePolicy::Fixed);
        policy.setHorizontalStretch(100);
        setMinimumSize(150, margin + ch + hh);
        break;
    }
    case VerticalStrip: {
        const int maxWidth = m_splitterHandlePressed ? unbounded : minimumWidth();
        setMaximumSize(maxWidth, unbounded);
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
        policy.setVerticalPolicy(QSizePolicy::MinimumExpanding);
        policy.setVerticalStretch(100);
        setMinimumSize(margin + cw + vw, 150);
        break;
    }
    default:
        setMaximumSize(unbounded, unbounded);
        policy.setHorizontalPolicy(QSizePolicy::MinimumExpanding);
        policy.setVerticalPolicy(QSizePolicy::MinimumExpanding);
        policy.setHorizontalStretch(100);
        policy.setVerticalStretch(100);
        setMinimumSize(margin + cw + vw, margin + ch + hh);
        break;
    }
    setSizePolicy(policy);
    updateGeometry();
    updateSplitter();
}

void ThumbView::thumbSizeChanged()
{
    setupSizes();
}

QSlider* ThumbView::zoomSlider() const
{
    return m_zoomBar ? m_zoomBar->findChild<QSlider*>() : nullptr;
}

void ThumbView::orientZoomBar(Qt::Orientation orientation)
{
    if (!m_zoomBar)
        return;
    m_zoomBar->setOrientation(orientation);
    if (QSlider* slider = zoomSlider())
        slider->setOrientation(orientation);
}

void ThumbView::setThumbZoomBar(QToolBar* bar)
{
    if (bar == m_zoomBar)
        return;
    delete m_zoomBar.data();
    m_zoomBar = bar;
    if (!bar)
        return;
    // The mode set below turns the bar the way the mode lays it: turned here
    // first, a bar made horizontal for the grid would turn twice, each turn
    // laying it out again and fetching its extension arrow anew.
    bar->setParent(this);
    bar->move(0, 0);
    bar->show();
    if (QSlider* slider = zoomSlider()) {
        slider->setValue(m_thumbIndex);
        connect(slider, &QSlider::valueChanged, this, &ThumbView::zoomChanged, Qt::UniqueConnection);
    }
    const int mode = m_mode;
    m_mode = -1;
    setMode(Mode(mode));
}

void ThumbView::scrollToCell(int index)
{
    const QRectF rect = rectOfIndex(index);
    if (m_mode == HorizontalStrip)
        ensureVisible(rect, 32, 0);
    else
        ensureVisible(rect, 0, 32);
}

// ---- selection -------------------------------------------------------------

namespace {

// The working copy of a command being built, asked which entries it holds
// with its staged edits: additions and removals are not in its records
// until the command is finalized.
class ThumbViewWorkingCopy
{
public:
    explicit ThumbViewWorkingCopy(SelectionList* list) : m_list(list) {}
    bool contains(const HID& hid) const { return m_list->holdsAfterChange(hid); }
    void add(const FilterEntry& entry)
    {
        SelectionRecord record(entry.hid, entry.parentId, entry.id);
        record.flags = SelectionRecord::Visible;
        m_list->addItem(record);
    }
    // The entries of `records` not held yet, in their order.
    void addAll(std::vector<SelectionRecord>&& records) { m_list->addItemsNotHeld(std::move(records)); }
    void remove(const HID& hid) { m_list->removeItem(hid); }
    void clear() { m_list->removeAll(); }

private:
    SelectionList* m_list;
};

} // namespace

void ThumbView::pushSelection(SelectionCommand* command, bool always)
{
    m_workingList = nullptr;
    const bool changed = command->finalize();
    if (changed || always)
        Commander::instance()->push(command);
    else
        delete command;
}

void ThumbView::deselectAll()
{
    if (!m_workingList)
        return;
    ThumbViewWorkingCopy(m_workingList).clear();
}

void ThumbView::activateThumb(HID hid, Qt::KeyboardModifiers modifiers)
{
    // A click can reach a cell that is leaving in an animation: it has no
    // place in the order any more and no entry to select.
    if (hid != HID() && !m_hidIndex.contains(hid))
        return;
    auto* command = new SelectionCommand(*m_selection);
    command->setText(tr("Selection"));
    m_workingList = command->workingSelection();
    ThumbViewWorkingCopy copy(m_workingList);
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool selected = m_selection->contains(hid);
    const HID last = m_workingList->lastTouched();
    const int clicked = m_hidIndex.value(hid, 0);
    if (hid == HID()) {
        copy.clear();
        m_workingList->setLastTouched(HID());
    } else {
        if (shift && last != HID() && m_hidIndex.contains(last)) {
            const int a = m_hidIndex.value(last);
            const int from = std::min(a, clicked);
            const int to = std::max(a, clicked);
            for (int i = from; i <= to; ++i) {
                if (m_positions.value(i, -1) < 0)
                    continue;
                const HID cell = m_order.at(i);
                if (selected && control) {
                    if (copy.contains(cell))
                        copy.remove(cell);
                } else if (cell != HID() && !copy.contains(cell)) {
                    copy.add(entryOf(cell));
                }
            }
            if (!(selected && control))
                m_workingList->setHot(hid, true);
        } else if (!control) {
            if (!selected)
                copy.clear();
            if (!copy.contains(hid))
                copy.add(entryOf(hid));
            m_workingList->setHot(hid, true);
        } else if (!selected) {
            copy.add(entryOf(hid));
            m_workingList->setHot(hid, true);
        } else {
            copy.remove(hid);
        }
        m_workingList->setLastTouched(hid);
        scrollToCell(clicked);
    }
    m_zoomAnchorIndex = -1;
    pushSelection(command, false);
}

namespace {

const BUndoCommand* lastStepDone()
{
    const Commander* hub = Commander::instance();
    return hub->command(hub->index() - 1);
}

} // namespace

void ThumbView::setSpecialVersions(const QList<HID>& versions)
{
    m_specialVersions = versions;
    m_specialOwner = lastStepDone();
}

void ThumbView::dropStaleSpecialVersions()
{
    if (!m_specialVersions.isEmpty() && lastStepDone() != m_specialOwner)
        m_specialVersions.clear();
}

void ThumbView::selectSpecialVersions()
{
    dropStaleSpecialVersions();
    // The hub takes no step while one runs (a command may spin the event
    // loop): keep them for the next call.
    if (m_specialVersions.isEmpty() || Commander::instance()->isRunningCommand())
        return;
    const QSet<HID> wanted(m_specialVersions.begin(), m_specialVersions.end());
    bool shown = false;
    for (int i = 0; i < m_order.size() && !shown; ++i)
        shown = m_positions.at(i) >= 0 && wanted.contains(m_order.at(i));
    if (!shown)
        return;
    auto* command = new SelectionCommand(*m_selection);
    command->setText(tr("Select version"));
    m_workingList = command->workingSelection();
    ThumbViewWorkingCopy copy(m_workingList);
    copy.clear();
    int n = m_specialVersions.size();
    for (int i = 0; i < m_order.size() && n > 0; ++i) {
        if (m_positions.at(i) < 0 || !wanted.contains(m_order.at(i)))
            continue;
        copy.add(entryOf(m_order.at(i)));
        m_workingList->setLastTouched(m_order.at(i));
        --n;
    }
    m_ensureLastTouchedVisible = true;
    pushSelection(command, true);
    m_specialVersions.clear();
}

void ThumbView::selectItemsToSelect()
{
    if (m_itemsToSelect.isEmpty())
        return;
    QList<HID> shown;
    for (const HID& hid : qAsConst(m_itemsToSelect)) {
        const int at = m_hidIndex.value(hid, -1);
        if (at >= 0 && m_positions.value(at, -1) >= 0)
            shown << hid;
    }
    if (shown.isEmpty())
        return;
    auto* command = new SelectionCommand(*m_selection);
    command->setText(tr("Selection"));
    m_workingList = command->workingSelection();
    ThumbViewWorkingCopy copy(m_workingList);
    copy.clear();
    for (const HID& hid : qAsConst(shown)) {
        copy.add(entryOf(hid));
        m_workingList->setLastTouched(hid);
    }
    if (shown.contains(m_itemToMakeHot))
        m_workingList->setHot(m_itemToMakeHot, true);
    m_ensureLastTouchedVisible = true;
    pushSelection(command, false);
    m_itemsToSelect.clear();
    m_itemToMakeHot = HID();
}

void ThumbView::setSizeGuards(bool raised)
{
    m_inResize = raised;
    m_splitterHandlePressed = raised;
}

void ThumbView::setContextTarget(const DbID& id, const HID& hid)
{
    m_contextId = id;
    m_contextHid = hid;
}

void ThumbView::thumbSelected(HID hid, bool selected)
{
    m_zoomAnchorIndex = -1;
    auto* command = new SelectionCommand(*m_selection);
    m_workingList = command->workingSelection();
    ThumbViewWorkingCopy copy(m_workingList);
    if (selected) {
        command->setText(tr("Selection"));
        copy.clear();
        if (m_hidIndex.contains(hid)) {
            copy.add(entryOf(hid));
            m_workingList->setHot(hid, true);
        }
    } else {
        command->setText(tr("Deselection"));
        copy.remove(hid);
    }
    // Even a step that changes nothing is one the user asked for.
    pushSelection(command, true);
}

void ThumbView::selectAll()
{
    auto* command = new SelectionCommand(*m_selection);
    command->setText(tr("Select All"));
    m_workingList = command->workingSelection();
    ThumbViewWorkingCopy copy(m_workingList);
    // Each cell's entry by its place: the 100,000 lookups by HID that
    // entryOf() makes are not needed here.
    const QVector<FilterEntry>* entries = m_filter ? m_filter->entries() : nullptr;
    std::vector<SelectionRecord> shown;
    shown.reserve(size_t(entries ? m_order.size() : 0));
    for (int i = 0; entries && i < m_order.size(); ++i) {
        const int entry = m_positions.at(i);
        if (entry < 0 || entry >= entries->size() || m_order.at(i) == HID())
            continue;
        const FilterEntry& each = entries->at(entry);
        shown.emplace_back(each.hid, each.parentId, each.id);
        shown.back().flags = SelectionRecord::Visible;
    }
    copy.addAll(std::move(shown));
    m_workingList->setLastTouched(HID());
    // The list's own hot entry: the hub's hot version may be another
    // window's.
    if (m_workingList->hot() == HID() && m_positions.value(0, -1) >= 0 && m_order.at(0) != HID())
        m_workingList->setHot(m_order.at(0), true);
    pushSelection(command, true);
}

void ThumbView::selectNone()
{
    auto* command = new SelectionCommand(*m_selection);
    command->setText(tr("Selection"));
    m_workingList = command->workingSelection();
    deselectAll();
    m_workingList->setLastTouched(HID());
    pushSelection(command, true);
}

void ThumbView::selectNext()
{
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    keyPressEvent(&right);
    setFocus(Qt::OtherFocusReason);
}

void ThumbView::selectPrevious()
{
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    keyPressEvent(&left);
    setFocus(Qt::OtherFocusReason);
}

void ThumbView::handleSelectionChange(const QVector<SelectionRecord>& added, const QVector<SelectionRecord>& removed,
                                      const QVector<SelectionRecord>& changed)
{
    m_zoomAnchorIndex = -1;
    std::unique_lock<std::mutex> locker(m_shared->m_itemMutex);
    const QMap<HID, ThumbItem*>& cells = m_shared->items;
    if (added.size() + removed.size() + changed.size() > cells.size()) {
        // A select all names 100,000 records and a few hundred have cells:
        // each cell looks itself up in the lists (each in ascending HID
        // order) and takes their edits in the same order as below.
        auto find = [](const QVector<SelectionRecord>& records, const HID& hid) -> const SelectionRecord* {
            auto at = std::lower_bound(records.cbegin(), records.cend(), hid,
                                       [](const SelectionRecord& record, const HID& key) { return record.hid < key; });
            return at != records.cend() && at->hid == hid ? &*at : nullptr;
        };
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            ThumbItem* cell = it.value();
            if (!cell)
                continue;
            if (const SelectionRecord* record = find(added, it.key())) {
                cell->setSelected(true);
                cell->setHot(record->isHot());
            }
            if (find(removed, it.key())) {
                cell->setSelected(false);
                cell->setHot(false);
            }
            if (const SelectionRecord* record = find(changed, it.key()))
                cell->setHot(record->isHot());
        }
        return;
    }
    for (const SelectionRecord& record : qAsConst(added)) {
        if (ThumbItem* cell = m_shared->items.value(record.hid)) {
            cell->setSelected(true);
            cell->setHot(record.isHot());
        }
    }
    for (const SelectionRecord& record : qAsConst(removed)) {
        if (ThumbItem* cell = m_shared->items.value(record.hid)) {
            cell->setSelected(false);
            cell->setHot(false);
        }
    }
    for (const SelectionRecord& record : qAsConst(changed)) {
        if (ThumbItem* cell = m_shared->items.value(record.hid))
            cell->setHot(record.isHot());
    }
}
