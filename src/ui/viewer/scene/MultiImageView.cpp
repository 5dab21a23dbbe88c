#include "ui/viewer/scene/MultiImageView.h"

#include "commands/selection/Commander.h"
#include "commands/selection/SelectionCommand.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "tasks/store/AssetManager.h"
#include "tasks/memory/MemoryManager.h"
#include "tasks/threads/ResourceManager.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/viewer/scene/ImageViewportItem.h"
#include "ui/frame/UberWindow.h"
#include "ui/frame/WorkspaceThumbView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSet>
#include <QSlider>

#include <algorithm>
#include <cmath>

QMap<int, QCursor> MultiImageView::s_cursors;
bool MultiImageView::s_twoPassPaint = true;

void MultiImageView::setTwoPassPaint(bool on)
{
    s_twoPassPaint = on;
}

namespace {

// The rows and columns of n images of the given mean width-to-height ratio
// in an area: the grid that shows them largest, and its cells' size.
struct MultiViewGrid
{
    int rows = 1;
    int cols = 1;
    int cellW = 0;
    int cellH = 0;
};

MultiViewGrid multiViewGrid(int n, double aspect, double width, double height)
{
    MultiViewGrid grid;
    grid.cols = n;
    double best = -1;
    for (int r = 1; r <= n; ++r) {
        const int c = (n + r - 1) / r;
        const double h = std::min(height / r, width / (aspect * c));
        const double score = h * h / aspect;
        if (score > best) {
            best = score;
            grid.rows = r;
            grid.cols = c;
        }
    }
    grid.cellW = qRound((width - 2) / grid.cols - 0.5);
    grid.cellH = qRound((height - 2) / grid.rows - 0.5);
    return grid;
}

// The main window's zoom actions and the viewport slot each one drives.
struct MultiViewZoomAction
{
    int id;
    void (ImageViewportItem::*slot)();
};

const MultiViewZoomAction kMultiViewZoomActions[] = {
    {82, &ImageViewportItem::setZoomOneToOne},    // "Zoom 1:1"
    {83, &ImageViewportItem::toggleZoomOneToOne}, // "Toggle 1:1"
    {85, &ImageViewportItem::toggleZoomOneToOne}, // "Toggle 1:1 Menu"
    {84, &ImageViewportItem::setZoomFit},         // "Zoom to Fit"
    {86, &ImageViewportItem::toggleZoomFit},      // "Toggle Fit"
    {87, &ImageViewportItem::toggleZoomFit},      // "Toggle Fit Menu"
    {88, &ImageViewportItem::incrementZoom},      // "Increase Zoom"
    {89, &ImageViewportItem::decrementZoom},      // "Decrease Zoom"
};

TarvelMainWindow* multiViewMainWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

QAction* multiViewAction(int id)
{
    TarvelMainWindow* main = multiViewMainWindow();
    return main ? main->action(id) : nullptr;
}

QCursor multiViewImageCursor(const QString& file)
{
    const QString folder = globals ? globals->systemHome.toQString() : QString();
    const QPixmap image(folder + QStringLiteral("/images/") + file);
    // A missing picture must not leave the pointer invisible.
    if (image.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(image, 2, 22);
}

DbID multiViewVersionId(const ImageViewportItem* viewport)
{
    ImageItem* item = viewport ? viewport->imageItem() : nullptr;
    return item && item->version() ? item->version()->id() : DbID();
}

int multiViewMaxImages()
{
    return std::clamp(globals ? globals->maxMultiviewImages : 6, 2, 6);
}

} // namespace

bool MIVGraphicsScene::event(QEvent* event)
{
    if (event->type() == QEvent::GraphicsSceneMousePress) {
        auto* press = static_cast<QGraphicsSceneMouseEvent*>(event);
        for (QGraphicsItem* item : items(press->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder)) {
            if (!item->isVisible())
                continue;
            if (auto* viewport = dynamic_cast<ImageViewportItem*>(item))
                m_view->makeHot(viewport);
            break;
        }
    }
    return QGraphicsScene::event(event);
}

void MIVGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (m_view->m_preparePass)
        return;
    QRegion open(rect.toAlignedRect());
    for (ImageViewportItem* viewport : qAsConst(m_view->m_viewports))
        if (viewport->isVisible())
            open -= viewport->opaqueSceneArea();
    // The parts are whole pixels, so smoothing would change none of them; with
    // it on, the raster engine fills each part a row span at a time, which
    // for the strips down a cell's sides costs a good share of a pan frame.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const QRect& part : open)
        painter->fillRect(part, backgroundBrush());
    painter->restore();
}

ViewportAnimationTweener::ViewportAnimationTweener(ImageViewportItem* viewport, QPointF targetPos, QSizeF targetSize)
    : m_viewport(viewport), m_startPos(viewport->pos()), m_startSize(viewport->boundingRect().size()),
      m_targetPos(targetPos), m_targetSize(targetSize)
{
}

bool ViewportAnimationTweener::moves() const
{
    return m_startPos != m_targetPos || m_startSize != m_targetSize;
}

void ViewportAnimationTweener::setStep(qreal t)
{
    m_viewport->setPos(m_startPos + (m_targetPos - m_startPos) * t);
    m_viewport->setSize(m_startSize + (m_targetSize - m_startSize) * t);
}

MultiImageView::MultiImageView(QWidget* parent, UberWindow* window)
    : QGraphicsView(parent), m_scene(this), m_window(window), m_othersLabel(new QGraphicsSimpleTextItem)
{
    setObjectName(QStringLiteral("MultiImageView"));
    setFrameShape(QFrame::NoFrame);
    m_scene.setSceneRect(0, 0, 100, 100);
    m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    const QColor background = QColor::fromRgba(globals ? globals->imageBackground : 0xFF000000u);
    m_scene.setBackgroundBrush(background);
    // An opaque scene background covers every exposed pixel: filling the
    // widget's own background first would only double each frame's cost.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
    setScene(&m_scene);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setWindowTitle(tr("Image"));
    resize(1024, 768);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scene's origin stays at the widget's top left corner.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewport()->installEventFilter(this);

    connect(&m_layoutTimeLine, &QTimeLine::finished, this, &MultiImageView::animationDone);
    m_othersLabel->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    m_othersLabel->hide();
    m_scene.addItem(m_othersLabel);

    s_cursors.clear();
    s_cursors.insert(TarvelToolBar::PanMode, QCursor(Qt::OpenHandCursor));
    s_cursors.insert(TarvelToolBar::ClickWhiteMode, multiViewImageCursor(QStringLiteral("clickwhite32.png")));
    s_cursors.insert(TarvelToolBar::StraightenMode, QCursor(Qt::UpArrowCursor));
    for (int mode : {7, 8, 9, 10})
        s_cursors.insert(mode, QCursor(Qt::CrossCursor));
    s_cursors.insert(TarvelToolBar::WhitePointMode, multiViewImageCursor(QStringLiteral("clickwhite32.png")));
    s_cursors.insert(TarvelToolBar::GreyPointMode, multiViewImageCursor(QStringLiteral("clickgrey32.png")));
    s_cursors.insert(TarvelToolBar::BlackPointMode, multiViewImageCursor(QStringLiteral("clickblack32.png")));

    if (TarvelToolBar* bar = windowToolBar())
        connect(bar, &TarvelToolBar::cursorModeChanged, this, &MultiImageView::cursorChange);
    if (QAction* multi = multiViewAction(TarvelMainWindow::MultiViewAction))
        connect(multi, &QAction::toggled, this, &MultiImageView::doMulti);
    followBrowser();

    m_layoutTimeLine.setUpdateInterval(10);
    m_deferredUpdate.setSingleShot(true);
    m_deferredUpdate.setInterval(0);
    connect(&m_deferredUpdate, &QTimer::timeout, this, [this] { updateItems(); });
    doMulti(globals && globals->multiView);
}

MultiImageView::~MultiImageView()
{
    m_layoutTimeLine.stop();
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    const QList<ImageViewportItem*> viewports = m_viewports;
    m_viewports.clear();
    qDeleteAll(viewports);
    s_cursors.clear();
}

TarvelToolBar* MultiImageView::windowToolBar() const
{
    if (m_zoomToolbar)
        return m_zoomToolbar;
    return m_window ? qobject_cast<TarvelToolBar*>(m_window->imageToolBar()) : nullptr;
}

QWidget* MultiImageView::browserWidget() const
{
    WorkspaceThumbView* browser = m_window ? m_window->thumbnailView() : nullptr;
    return dynamic_cast<QWidget*>(browser);
}

void MultiImageView::followBrowser()
{
    QObject* browser = browserWidget();
    if (browser == m_followedBrowser)
        return;
    m_followedBrowser = browser;
    // The grid reports moved thumbnails; the shown order follows the grid.
    if (browser && browser->metaObject()->indexOfSignal("thumbPositionsChanged()") >= 0)
        connect(browser, SIGNAL(thumbPositionsChanged()), this, SLOT(updateItems()), Qt::UniqueConnection);
}

void MultiImageView::setSelectionList(SelectionList* list)
{
    if (m_selectionList)
        disconnect(m_selectionList, nullptr, this, nullptr);
    m_layoutTimeLine.stop();
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    m_newViewports.clear();
    m_zoomViewport = nullptr;
    const QList<ImageViewportItem*> old = m_viewports;
    m_viewports.clear();
    qDeleteAll(old);
    m_selectionList = list;
    if (!list)
        return;
    QList<VersionPtr> versions;
    for (const SelectionRecord& record : list->selected()) {
        const VersionPtr version(AssetManager::instance()->getAsset(record.id, ""));
        if (version)
            versions.append(version);
    }
    addImages(versions, int(versions.size()));
    positionItems();
    connect(list, qOverload<>(&SelectionList::selectionChanged), this, [this] { updateItems(); });
}

void MultiImageView::setZoomToolbar(TarvelToolBar* bar)
{
    if (m_zoomToolbar == bar)
        return;
    if (m_zoomToolbar)
        disconnect(m_zoomToolbar, &TarvelToolBar::cursorModeChanged, this, &MultiImageView::cursorChange);
    m_zoomToolbar = bar;
    if (bar) {
        connect(bar, &TarvelToolBar::cursorModeChanged, this, &MultiImageView::cursorChange, Qt::UniqueConnection);
        for (ImageViewportItem* viewport : m_viewports) {
            ImageItem* item = viewport->imageItem();
            connect(bar, &TarvelToolBar::cropToolEnabled, item, &ImageItem::cropToolEnabled, Qt::UniqueConnection);
            connect(bar, &TarvelToolBar::straightenEnabled, item, &ImageItem::straightenToolEnabled,
                    Qt::UniqueConnection);
            connect(bar, &TarvelToolBar::redeyeToolEnabled, item, &ImageItem::redeyeToolEnable, Qt::UniqueConnection);
            connect(bar, &TarvelToolBar::cursorModeChanged, item, &ImageItem::cursorModeChanged, Qt::UniqueConnection);
            item->cursorModeChanged(bar->cursorMode());
        }
    }
    connectZoomToolbar();
}

void MultiImageView::setupActions(bool enable)
{
    TarvelToolBar* bar = windowToolBar();
    const int mode = bar ? int(bar->cursorMode()) : -1;
    const struct
    {
        int id, mode;
    } actions[] = {{62, 1}, {64, 2}, {70, 6}, {66, 3}, {68, 4}};
    for (const auto& each : actions) {
        QAction* action = multiViewAction(each.id);
        if (!action)
            continue;
        action->setEnabled(enable);
        if (mode == each.mode)
            action->setChecked(true);
    }
}

void MultiImageView::setupMenu(QMenu&) {}

void MultiImageView::doLayout() {}

bool MultiImageView::zoomLinked()
{
    return zoomLinked(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons());
}

bool MultiImageView::zoomLinked(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    if (!globals || !globals->lockZoom)
        return false;
    const bool controlAltAlone = modifiers == (Qt::ControlModifier | Qt::AltModifier);
    return !(controlAltAlone && buttons != Qt::NoButton);
}

int MultiImageView::cursorMode() const
{
    TarvelToolBar* bar = windowToolBar();
    return bar ? int(bar->cursorMode()) : -1;
}

void MultiImageView::doMulti(bool on)
{
    if (globals)
        globals->setMultiView(on);
    m_multi = on;
    if (on && !m_savedViews.contains(DbID()))
        m_savedViews.insert(DbID(), qMakePair(m_lastZoom, m_lastCenter));
    updateItems();
}

void MultiImageView::selectedChanged()
{
    updateItems();
}

void MultiImageView::updateItems(bool)
{
    if (!m_selectionList)
        return;
    // An image item's wait runs the event loop: taking viewports away under
    // it would pull its paint or its version out from under the wait, and an
    // update reached from a new image's wait would add it twice.
    bool waiting = m_updating;
    for (ImageViewportItem* viewport : m_viewports)
        waiting = waiting || (viewport->imageItem() && viewport->imageItem()->isWaiting());
    if (waiting) {
        m_deferredUpdate.start();
        return;
    }
    m_updating = true;
    const auto done = qScopeGuard([this] { m_updating = false; });
    followBrowser();

    QList<SelectionRecord> records = m_selectionList->selected();
    if (WorkspaceThumbView* browser = m_window ? m_window->thumbnailView() : nullptr)
        records = browser->screenOrder(records);

    QList<DbID> ids;
    QMap<DbID, int> rank;
    const SelectionRecord hot = m_selectionList->hotness();
    const bool hotShowable = hot.isVisible() && hot.hid.isComplete() && hot.id.isComplete();
    if (!m_multi) {
        if (hotShowable) {
            ids.append(hot.id);
            rank.insert(hot.id, 0);
        }
    } else {
        const int most = multiViewMaxImages();
        for (int i = records.size() - 1; i >= 0 && rank.size() < most; --i) {
            const DbID& id = records.at(i).id;
            if (!rank.contains(id)) {
                ids.append(id);
                rank.insert(id, i);
            }
        }
        if (hotShowable && !records.isEmpty() && !rank.contains(hot.id)) {
            if (!ids.isEmpty())
                rank.remove(ids.takeFirst());
            ids.prepend(hot.id);
            rank.insert(hot.id, 0);
        }
    }

    QList<ImageViewportItem*> leaving;
    for (ImageViewportItem* viewport : m_viewports) {
        const DbID id = multiViewVersionId(viewport);
        if (rank.contains(id))
            ids.removeAll(id);
        else
            leaving.append(viewport);
    }
    // A plain switch from one image to another starts from the defaults.
    if (ids.size() == 1 && leaving.size() == m_viewports.size())
        m_savedViews.clear();
    QList<VersionPtr> added;
    for (const DbID& id : ids) {
        const VersionPtr version(AssetManager::instance()->getAsset(id, ""));
        if (version)
            added.append(version);
        else
            qDebug() << "MultiImageView::updateItems() no version" << id;
    }
    // Each new item waits in setImage for its version's preview, one after
    // the other: asked for all at once here, the later ones are ready by the
    // time their items wait.
    AssetRequestor previews;
    for (const VersionPtr& version : added)
        ImageItem::askForPreview(previews, version);
    addImages(added, int(m_viewports.size() - leaving.size() + added.size()));
    for (ImageViewportItem* viewport : leaving)
        removeViewport(viewport);

    std::stable_sort(m_viewports.begin(), m_viewports.end(), [&](ImageViewportItem* a, ImageViewportItem* b) {
        return rank.value(multiViewVersionId(a)) < rank.value(multiViewVersionId(b));
    });
    positionItems();
    connectZoomToolbar();
    m_scene.update();
}

void MultiImageView::removeViewport(ImageViewportItem* viewport)
{
    m_viewports.removeAll(viewport);
    m_newViewports.removeAll(viewport);
    if (m_zoomViewport == viewport)
        m_zoomViewport = nullptr;
    for (int i = m_tweeners.size() - 1; i >= 0; --i) {
        // A tweener of a viewport that goes would move a deleted item.
        if (m_tweeners.at(i)->parent() == viewport)
            delete m_tweeners.takeAt(i);
    }
    const DbID id = multiViewVersionId(viewport);
    if (viewport->fitToScreen())
        m_savedViews.remove(id);
    else
        m_savedViews.insert(id, qMakePair(viewport->zoomLevel(), viewport->center()));
    delete viewport;
}

void MultiImageView::addImage(const AssetPtr<VersionAsset>& version)
{
    addImages({version}, int(m_viewports.size()) + 1);
}

void MultiImageView::addImages(const QList<AssetPtr<VersionAsset>>& versions, int shown)
{
    // Each item's set-up starts its preview's decode and then builds its
    // version's stack on this thread: all decodes are started first, so
    // that the later images' decodes do not wait for the earlier images'
    // stacks. The items join their viewports only when set up whole, as a
    // single setImage would leave them.
    std::vector<std::unique_ptr<ImageItem>> items;
    for (const AssetPtr<VersionAsset>& version : versions)
        items.push_back(startImage(version, shown));
    for (std::unique_ptr<ImageItem>& item : items) {
        item->finishImage();
        placeImage(item.release());
    }
}

bool MultiImageView::savedView(const DbID& id, QPair<int, QPointF>& state) const
{
    if (m_savedViews.contains(id) && id != DbID()) {
        state = m_savedViews.value(id);
        return true;
    }
    if (m_multi && zoomLinked() && m_savedViews.contains(DbID())) {
        state = m_savedViews.value(DbID());
        return true;
    }
    if (globals && globals->maintainZoomWhenSwitchingImages) {
        state = qMakePair(m_lastZoom, m_lastCenter);
        return true;
    }
    return false;
}

std::unique_ptr<ImageItem> MultiImageView::startImage(const AssetPtr<VersionAsset>& version, int shown)
{
    auto item = std::make_unique<ImageItem>();
    // An image fitted where it will show small has its preview decoded
    // small; a restored zoom other than the fit may show it at any size.
    QPair<int, QPointF> state;
    if (!savedView(version ? version->id() : DbID(), state) || state.first == ImageViewportItem::kFitLevel)
        item->setExpectedPlace([this, shown](double aspect) { return expectedViewportSize(shown, aspect); });
    item->startImage(version);
    return item;
}

void MultiImageView::placeImage(ImageItem* item)
{
    auto* viewport = new ImageViewportItem;
    viewport->setView(this);
    connect(this, &MultiImageView::viewportPosChanged, viewport, &ImageViewportItem::doViewportPosChanged);
    connect(this, &MultiImageView::viewportZoomChanged, viewport, &ImageViewportItem::doViewportZoomChanged);
    connect(this, &MultiImageView::viewportCenterChanged, viewport, &ImageViewportItem::doViewportCenterChanged);
    connect(this, &MultiImageView::viewportToggleFitZoom, viewport, &ImageViewportItem::doViewportToggleFitZoom);
    connect(this, &MultiImageView::viewportSetToggleState, viewport, &ImageViewportItem::doViewportSetToggleState);
    connect(this, &MultiImageView::sliderChangedByUser, viewport, &ImageViewportItem::doSliderChangedByUser);
    m_viewports.append(viewport);
    viewport->setImageItem(item);
    if (!isVisible())
        item->setActive(false);

    m_scene.addItem(viewport);
    viewport->setVisible(true);
    m_newViewports.append(viewport);

    if (TarvelToolBar* bar = windowToolBar()) {
        connect(bar, &TarvelToolBar::cropToolEnabled, item, &ImageItem::cropToolEnabled, Qt::UniqueConnection);
        connect(bar, &TarvelToolBar::straightenEnabled, item, &ImageItem::straightenToolEnabled, Qt::UniqueConnection);
        connect(bar, &TarvelToolBar::redeyeToolEnabled, item, &ImageItem::redeyeToolEnable, Qt::UniqueConnection);
        // Regions are drawn and edited in the region tool modes, crops and
        // straightening in theirs: the item follows the bar from the mode
        // it shows now, and an image that comes into view in a tool's mode
        // gets its overlay.
        connect(bar, &TarvelToolBar::cursorModeChanged, item, &ImageItem::cursorModeChanged, Qt::UniqueConnection);
        item->cursorModeChanged(bar->cursorMode());
        if (bar->cursorMode() == TarvelToolBar::CropMode)
            item->cropToolEnabled(true);
        else if (bar->cursorMode() == TarvelToolBar::StraightenMode)
            item->straightenToolEnabled(true);
    }

    // The zoom and centre the new viewport takes over, if any; read now,
    // since the waits of the set-up let events run.
    const AssetPtr<VersionAsset> version = item->version();
    QPair<int, QPointF> state;
    if (savedView(version ? version->id() : DbID(), state)) {
        viewport->setZoomIndex(state.first, false);
        viewport->centerOn(state.second);
    }
}

double MultiImageView::layoutHeight() const
{
    const int selected = m_selectionList ? m_selectionList->selected().size() : 0;
    // The "and N others..." label takes a line under the images.
    return m_scene.sceneRect().height() - (m_multi && selected > multiViewMaxImages() ? 20 : 0);
}

QSizeF MultiImageView::expectedViewportSize(int n, double aspect) const
{
    if (n <= 0 || aspect <= 0)
        return QSizeF();
    const MultiViewGrid grid = multiViewGrid(n, aspect, m_scene.sceneRect().width(), layoutHeight());
    return QSizeF(grid.cellW - 2, grid.cellH - 2);
}

void MultiImageView::positionItems()
{
    if (m_layoutTimeLine.state() == QTimeLine::Running) {
        m_layoutTimeLine.stop();
        animationDone();
    }
    const QRectF area = m_scene.sceneRect();
    const double x = area.x(), y = area.y(), width = area.width();
    const double height = layoutHeight();
    const int most = multiViewMaxImages();
    const int selected = m_selectionList ? m_selectionList->selected().size() : 0;
    const bool overflow = m_multi && selected > most;
    if (overflow) {
        m_othersLabel->setText(tr("and %1 others...").arg(selected - most));
        const QRectF label = m_othersLabel->boundingRect();
        m_othersLabel->setPos(x + (width - label.width()) / 2, (y + height) - (20 - label.height()) / 2 + 2);
    }
    m_othersLabel->setVisible(overflow);

    const int n = m_viewports.size();
    if (n == 0)
        return;
    double product = 1.0;
    for (ImageViewportItem* viewport : m_viewports)
        product *= viewport->imageAspectRatio();
    const double aspect = std::pow(product, 1.0 / n);
    const MultiViewGrid grid = multiViewGrid(n, aspect, width, height);
    const int rows = grid.rows, cols = grid.cols, cellW = grid.cellW, cellH = grid.cellH;
    const int offX = int((width - cellW * cols) / 2);
    const int offY = int((height - cellH * rows) / 2);

    bool animated = false;
    for (int index = 0; index < n; ++index) {
        ImageViewportItem* viewport = m_viewports.at(index);
        const int row = index / cols, col = index % cols;
        const int shift = row == rows - 1 ? ((cols - n % cols) % cols) * cellW / 2 : 0;
        const QPointF at(col * cellW + offX + 1 + shift, row * cellH + offY + 1);
        const QSizeF size(cellW - 2, cellH - 2);
        if (m_newViewports.contains(viewport)) {
            viewport->resetTransform();
            viewport->setSize(size);
            viewport->setPos(at);
            viewport->setVisible(false);
            continue;
        }
        auto* tweener = new ViewportAnimationTweener(viewport, at, size);
        // Parented to its viewport so that a viewport that goes takes it along.
        tweener->setParent(viewport);
        m_tweeners.append(tweener);
        connect(&m_layoutTimeLine, &QTimeLine::valueChanged, tweener, &ViewportAnimationTweener::setStep);
        if (tweener->moves()) {
            viewport->imageItem()->setAnimationMode(true);
            animated = true;
        }
    }
    if (animated)
        m_layoutTimeLine.start();
    else
        animationDone();
}

void MultiImageView::animationDone()
{
    const QList<ViewportAnimationTweener*> tweeners = m_tweeners;
    m_tweeners.clear();
    qDeleteAll(tweeners);
    const QList<ImageViewportItem*> appearing = m_newViewports;
    m_newViewports.clear();
    for (ImageViewportItem* viewport : appearing) {
        viewport->setVisible(true);
        viewport->showHack();
    }
    for (ImageViewportItem* viewport : m_viewports) {
        if (viewport->imageItem())
            viewport->imageItem()->setAnimationMode(false);
    }
    viewport()->update();
}

void MultiImageView::connectZoomToolbar()
{
    if (!m_selectionList || !m_zoomToolbar)
        return;
    QSlider* slider = m_zoomToolbar->zoomSlider();
    if (m_zoomViewport)
        disconnect(m_zoomViewport, nullptr, m_zoomToolbar, nullptr);
    for (ImageViewportItem* viewport : m_viewports) {
        disconnect(slider, nullptr, viewport, nullptr);
        for (const MultiViewZoomAction& each : kMultiViewZoomActions) {
            if (QAction* action = multiViewAction(each.id))
                disconnect(action, nullptr, viewport, nullptr);
        }
    }
    m_zoomViewport = nullptr;

    const SelectionRecord hot = m_selectionList->hotness();
    if (hot.hid == HID() && hot.parentId == DbID() && hot.id == DbID())
        return;
    ImageViewportItem* bound = nullptr;
    for (ImageViewportItem* viewport : m_viewports) {
        if (multiViewVersionId(viewport) == hot.id)
            bound = viewport;
    }
    if (!bound)
        return;
    slider->installEventFilter(this);
    connect(bound, &ImageViewportItem::zoomIndexChanged, m_zoomToolbar, &TarvelToolBar::zoomChanged);
    connect(bound, &ImageViewportItem::zoomLevelsChanged, m_zoomToolbar, &TarvelToolBar::zoomRangeChanged);
    connect(slider, &QSlider::valueChanged, bound, &ImageViewportItem::sliderValueChanged);
    connect(slider, &QSlider::sliderMoved, bound, &ImageViewportItem::sliderMoved);
    for (const MultiViewZoomAction& each : kMultiViewZoomActions) {
        if (QAction* action = multiViewAction(each.id))
            connect(action, &QAction::triggered, bound, each.slot);
    }
    bound->pushZoom();
    m_zoomViewport = bound;
}

void MultiImageView::cursorChange(TarvelToolBar::cursorModes mode)
{
    doCursor(mode);
}

void MultiImageView::doCursor(int mode)
{
    if (mode == -1) {
        TarvelToolBar* bar = windowToolBar();
        mode = bar ? int(bar->cursorMode()) : -1;
        if (mode == -1) {
            qDebug() << "MultiImageView::doCursor() Invalid cursor mode";
            return;
        }
    }
    setCursor(s_cursors.value(mode, QCursor(Qt::ArrowCursor)));
}

void MultiImageView::viewportMoved(ViewportItem* moved)
{
    auto* viewport = dynamic_cast<ImageViewportItem*>(moved);
    if (!viewport)
        return;
    m_lastZoom = viewport->fitToScreen() ? ImageViewportItem::kFitLevel : viewport->zoomLevel();
    m_lastCenter = viewport->center();
    const QPair<int, QPointF> state(m_lastZoom, m_lastCenter);
    m_savedViews.insert(DbID(), state);
    const DbID id = multiViewVersionId(viewport);
    if (id != DbID())
        m_savedViews.insert(id, state);
}

void MultiImageView::guiSettingsChanged()
{
    for (ImageViewportItem* viewport : m_viewports) {
        if (viewport->imageItem())
            viewport->imageItem()->guiSettingsChanged();
    }
    m_scene.update();
    if (auto* versions = dynamic_cast<VersionAllocator*>(MemoryManager::instance()->getAllocatorByName(
            QStringLiteral("Version"))))
        versions->doGuiSettingsChanged();
}

void MultiImageView::makeHot(ImageViewportItem* viewport)
{
    if (!m_selectionList || !viewport->imageItem())
        return;
    const VersionPtr version = viewport->imageItem()->version();
    if (!version || BaseAssetPtr(version.get()) == BaseAssetPtr(Commander::instance()->hotness().get()))
        return;
    for (const SelectionRecord& record : m_selectionList->selected()) {
        if (record.id != version->id() || !record.hid.isComplete())
            continue;
        auto* command = new SelectionCommand(*m_selectionList);
        command->setText(tr("Selection"));
        command->workingSelection()->setHot(record.hid, true);
        command->finalize();
        Commander::instance()->push(command);
        return;
    }
}

bool MultiImageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        m_scene.setSceneRect(0, 0, size.width(), size.height());
        positionItems();
    } else if (m_zoomToolbar && watched == m_zoomToolbar->zoomSlider()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::Wheel)
            emit sliderChangedByUser();
    }
    return QGraphicsView::eventFilter(watched, event);
}

void MultiImageView::keyPressEvent(QKeyEvent* event)
{
    // The selection keys keep working while the image has the focus.
    if (QWidget* browser = browserWidget()) {
        QCoreApplication::sendEvent(browser, event);
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void MultiImageView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    for (ImageViewportItem* viewport : m_viewports) {
        if (viewport->imageItem())
            viewport->imageItem()->setActive(true);
    }
}

void MultiImageView::hideEvent(QHideEvent* event)
{
    QGraphicsView::hideEvent(event);
    for (ImageViewportItem* viewport : m_viewports) {
        if (viewport->imageItem())
            viewport->imageItem()->setActive(false);
    }
}

void MultiImageView::paintEvent(QPaintEvent* event)
{
    ResourceManager::snatch();
    if (m_viewports.size() <= 1 || !s_twoPassPaint) {
        QGraphicsView::paintEvent(event);
        return;
    }
    // First every shown image asks for its frame without waiting, so that
    // all of them render at once; the second pass waits for and draws them.
    for (ImageViewportItem* viewport : m_viewports)
        viewport->m_prepareOnly = true;
    m_preparePass = true;
    QGraphicsView::paintEvent(event);
    m_preparePass = false;
    for (ImageViewportItem* viewport : m_viewports)
        viewport->m_prepareOnly = false;
    QGraphicsView::paintEvent(event);
}
