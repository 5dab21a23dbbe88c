// The thumbnail browser's pane: the versions of one container as a grid, a
// horizontal strip or a vertical strip of cells. The view owns the
// selection list, the filter that orders the container's entries, the
// scene with its cell and stack items, the workers that fill the cells, and
// the animation that glides cells to new places when the order changes.
//
// The workers run on cpu threads and may still be inside a pass when the
// view goes away, so they never hold the view itself: they hold the shared
// record, whose view pointer the destructor nulls under the item lock.
#pragma once

#include "commands/undo/SelectionRecord.h"
#include "core/base/ChangeHub.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"
#include "ui/filter/FilterEntry.h"
#include "ui/browser/parts/HidIndexTable.h"
#include "ui/browser/grid/ThumbCellUses.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/frame/WorkspaceThumbView.h"

#include <atomic>
#include <QColor>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QMultiMap>
#include <mutex>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSet>
#include <QStringList>
#include <QSize>
#include <QTimer>
#include <QToolBar>
#include <QTransform>
#include <QVector>

#include <array>
#include <memory>

class NContainerAsset;
class QGraphicsSceneMouseEvent;
class BatchQueue;
class BUndoCommand;
class InsertionItem;
class LabelPopup;
class SelectionMime;
class PrintQueue;
class QAction;

class QSlider;
class QTimeLine;
class SelectionList;
class Settings;
class SettingsAsset;
class StackItem;
class ThumbDataAsset;
class ThumbFilter;
class ThumbItem;
class ThumbLookAhead;
struct ThumbLookAheadCell;
class ThumbPathAsset;
class ThumbThumbAsset;
class VersionAsset;
class ThumbView;
class UberWindow;

// What the workers share with the view. `items` and `view` are written
// on the GUI thread under `m_itemMutex` and read elsewhere under it; `view`
// is null once the view is gone. The view's own workers read the cells the
// view published to `uses` instead, with no lock of the view held.
struct ThumbViewShared
{
    std::mutex m_itemMutex;
    QMap<HID, ThumbItem*> items;
    ThumbView* view = nullptr;
    ThumbCellUses uses;
};

// One strip cell's place, remembered by entry.
struct AssetItemPositionInfo
{
    QSize imageSize{-1, -1};
    QRectF rect;
    int index = -1;
    int mode = -1;
    int thumbIndex = 0;
    bool autoRotate = false;
};

// One gliding cell of an animation.
class ThumbAnimationTweener
{
public:
    void setStep(double step);

    ThumbItem* item = nullptr;
    QPointF startPos;
    QPointF endPos;
    double startAlpha = 1.0;
    double endAlpha = 1.0;
};

class ThumbScene : public QGraphicsScene
{
    Q_OBJECT
public:
    // The parent object is always the view.
    ThumbScene(ThumbView* view, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    ThumbView* m_view;
};

// Asks the view to place its items again after strip cells changed size.
class PlaceEvent : public QEvent
{
public:
    PlaceEvent();
    static QEvent::Type eventType();
};

class ThumbView : public QGraphicsView, public AssetRequestor, public SettingsSnooper, public WorkspaceThumbView
{
    Q_OBJECT
public:
    enum Mode { Grid = 0, HorizontalStrip = 1, VerticalStrip = 2 };

    explicit ThumbView(QWidget* parent = nullptr, UberWindow* window = nullptr);
    ~ThumbView() override;
    // Whether the views leave out the plain frames, and the background
    // under the cells' opaque pictures, where they would change no pixel
    // (on unless turned off, for comparisons with drawing them).
    static void setUnseenFramesSkipped(bool skipped);
    // The pictures the last viewport paint left the background out under.
    int lastPaintCovers() const { return m_lastPaintCovers; }
    // Whether the last paint into the window filled only where its last
    // paints there had drawn something else than the background.
    bool lastScreenPaintFilledOnlyInk() const { return m_lastScreenPaintInkOnly; }

    const std::shared_ptr<ThumbViewShared>& shared() const { return m_shared; }
    std::mutex& itemMutex() { return m_shared->m_itemMutex; }

    // Cells entered by hand (the workers' tests); placement makes its own.
    void addItem(ThumbItem* item);
    void removeItem(const HID& hid);
    ThumbItem* item(const HID& hid);
    // Hands both workers the cells' visibility and sets them going again.
    void setExposure(const QMap<HID, bool>& exposure);
    ThumbDataAsset* dataAsset() const;
    ThumbThumbAsset* thumbAsset() const;
    ThumbPathAsset* pathAsset() const;

    // Binding and mode
    void setContainer(const AssetPtr<NContainerAsset>& container);
    AssetPtr<NContainerAsset> container() const { return m_container; }
    ThumbFilter* filter() const { return m_filter; }
    SelectionList* selection() const { return m_selection.get(); }
    ThumbController* controller() const { return m_controller.get(); }
    // The window's size bar: a tool bar holding the size slider.
    void setThumbZoomBar(QToolBar* bar);
    QToolBar* zoomBar() const { return m_zoomBar; }
    void setMode(Mode mode);
    Mode mode() const { return Mode(m_mode); }
    void setModeToggle(Mode mode, bool restore);
    void setupSizes();
    void ensureLastTouchedVisible() { m_ensureLastTouchedVisible = true; }
    int thumbIndex() const { return m_thumbIndex; }
    int columns() const { return m_columns; }
    bool isAnimating() const;
    // Does nothing: the workspace calls it when it re-installs its actions.
    void setupActions(bool visible);

    // Selection
    void activateThumb(HID hid, Qt::KeyboardModifiers modifiers);
    // A press on a cell's badge; true when the press was acted on (the cell
    // then leaves the selection alone): stars, pick flag, label, stack.
    bool thumbFeatureSelected(HID hid, ThumbController::Features feature, QGraphicsSceneMouseEvent* event);
    // Opens or closes a stack as one undoable step (a stack badge's or a
    // stack outline's click).
    void toggleStack(const DbID& stack);
    // The label badge's popup, made when first asked for: most sessions
    // never open it.
    LabelPopup* labelPopup();
    // The drag marker while a drag moves over the grid, else null.
    InsertionItem* insertionItem() const { return m_insertionItem; }
    int insertionIndex() const { return m_insertionIndex; }
    // The version entries of a cell's context menu.
    void setupVItemMenu(QMenu& menu);
    void setupMenu(QMenu& menu);
    // Enables the shared version actions whose use depends on the view's
    // selection; each context menu does so as it is built.
    void enableActions();
    // The send-to submenus of the menu being built; null once it is gone.
    QMenu* batchMenu() const { return m_batchMenu; }
    QMenu* printMenu() const { return m_printMenu; }
    // The first sendable queue of that name in list order, if any.
    static BatchQueue* batchQueueNamed(const QString& name);
    static PrintQueue* printQueueNamed(const QString& name);
    // The version and entry a context menu is open for; zero outside one.
    void setContextTarget(const DbID& id, const HID& hid);
    DbID contextId() const { return m_contextId; }
    HID contextHid() const { return m_contextHid; }
    void deselectAll();
    void selectSpecialVersions();
    void selectItemsToSelect();
    // Versions to select once shown, as long as the history stays where it
    // is now.
    void setSpecialVersions(const QList<HID>& versions);
    const QList<HID>& specialVersions() const { return m_specialVersions; }
    // The last run's selection, taken up once the container shows those
    // entries: they are selected in this order and the hot one made hot.
    void addItemToSelect(const HID& hid) { m_itemsToSelect << hid; }
    void setItemToMakeHot(const HID& hid) { m_itemToMakeHot = hid; }
    const QList<HID>& itemsToSelect() const { return m_itemsToSelect; }
    HID itemToMakeHot() const { return m_itemToMakeHot; }
    // Raised while the workspace shows or hides its panels: resizes then
    // switch no mode and the size limits are lifted.
    void setSizeGuards(bool raised);

    // Placement queries
    QList<SelectionRecord> screenOrder(const QList<SelectionRecord>& records) const;
    HID hidAt(int index) const;
    QRectF rectOf(const HID& hid);
    QRectF rectOfIndex(int index);
    QRectF prevRectOfIndex(int index);
    QPointF positionOf(const HID& hid);
    QPointF prevPositionOf(const HID& hid);
    FilterEntry entryOf(const HID& hid) const;
    int indexAtPoint(QPointF point);
    int cellCount() const { return m_order.size(); }
    int indexOf(const HID& hid) const { return m_hidIndex.value(hid, -1); }
    const QVector<HID>& order() const { return m_order; }
    bool positionInfoOfIndex(AssetItemPositionInfo& info, int index);
    void refreshPositionInfoOfThumbItem(ThumbItem* item);
    QRectF visibleRect() const { return m_visibleRect; }
    QRectF lookAheadRect() const { return m_lookAheadRect; }
    QMap<DbID, StackItem*> stackItems() const { return m_stackItems; }
    // The pending check of the shown versions' files.
    const QTimer& watcherTimer() const { return m_watcherTimer; }
    // The thread that finds the versions of the cells ahead.
    ThumbLookAhead* lookAhead() const { return m_lookAhead.get(); }

    // WorkspaceThumbView
    bool hasContainer() const override;
    DbID containerId() const override;
    void showContainer(const DbID& container) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // SettingsSnooper: the cells of changed versions show the change.
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>& version,
                                Settings* settings) override;
    void snoopedSettingsChanged(const QList<DbID>& versions, Settings* settings) override;
    void snoopedVersionsMastersDirty(const QList<DbID>& versions) override;

    // Said by the data worker, before its doSceneUpdate(), when values it
    // delivered belong to a cell in sight: the next updateScene() repaints.
    void noteValuesInSight() { m_valuesInSight.store(true); }

signals:
    // Emitted by the data worker on its thread after it delivered values.
    void doSceneUpdate();
    void thumbPositionsChanged();

public slots:
    void thumbSelected(HID hid, bool selected);
    void handleSelectionChange(const QVector<SelectionRecord>& added, const QVector<SelectionRecord>& removed,
                               const QVector<SelectionRecord>& changed);
    void selectAll();
    void selectNone() override;
    void selectNext() override;
    void selectPrevious() override;
    void updatePositionInfo();
    void actionTriggered(bool state);
    // A send-to entry chosen, by its place in the submenu.
    void doSendToBatch(int id);
    void doSendToPrint(int id);

protected slots:
    void assignPositions();
    void setStep(qreal step);
    void animationComplete(bool restarting);
    void animationComplete();
    void doFollowupPlacement();
    void thumbSizeChanged();
    void zoomChanged(int size);
    void updateScene();
    void positionZoomBar();
    void updateWatcher();

protected:
    void customEvent(QEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    // Whether every shown cell within a pixel of `exposed` lies inside its
    // own place, so that none there is drawn over another; those cells go
    // to `near` when it is given.
    bool cellsInTheirPlaces(const QRectF& exposed, QVector<ThumbItem*>* near = nullptr);
    // The background of `rect` but for the pictures the cells in `near`
    // promise to cover, which then wait for their cells' paints.
    // With `inkOnly`, only where the window may hold something else than
    // the background (m_screen's ink).
    void fillAroundPictures(QPainter* painter, const QRectF& rect, const QVector<ThumbItem*>& near, bool inkOnly);
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The view's and the viewport's widgets are watched: shown or moved
    // over the viewport, they draw into the window over it.
    void childEvent(QChildEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Placement (cell order and geometry)
    // The filter's whole output laid out anew.
    void placeAllEntries();
    // Only the entries the filter's last output changed in the one placed
    // before, where nothing else moves (a grid without stacks); false
    // leaves the placement to placeAllEntries.
    bool placeChangedEntries();
    // The last placement's screen index of hid, and its entry at index.
    int prevIndexOf(const HID& hid) const;
    HID prevHidAt(int index) const;
    int prevCellCount() const;
    void updateSceneRect();
    int gridIndexAt(QPointF point) const;
    void rangeOf(const QRectF& rect, int& first, int& last);
    QSizeF cellSize() const;
    // The size of a strip cell whose picture is `image` pixels.
    QSize stripCellSize(QSize image, bool upright) const;
    void scrollToCell(int index);
    // A gap of the layout or a cell without an entry.
    bool cellIsEmpty(int index) const;
    // The cells whose entries show one of these versions.
    QList<ThumbItem*> itemsOfVersions(const QList<DbID>& versions) const;
    QSlider* zoomSlider() const;
    void orientZoomBar(Qt::Orientation orientation);
    // Scene
    void placeItems(bool followup);
    // The cell of hid, made with its version (looked up) when it has none.
    ThumbItem* addToScene(const HID& hid);
    ThumbItem* addToScene(const HID& hid, const AssetPtr<VersionAsset>& version);
    // The versions of the version entries at order positions first..last
    // that have no cell yet, read together.
    QHash<HID, AssetPtr<VersionAsset>> versionsOfNewCells(const QVector<FilterEntry>* entries, int first,
                                                          int last);
    // The same for the shown cells among `hids`.
    QHash<HID, AssetPtr<VersionAsset>> versionsOfNewCells(const QList<HID>& hids);
    // The versions of the cells of `hids`, read together; while another
    // thread writes their catalog (an import), which the read would wait
    // for, the versions the look-ahead thread holds and none for the rest,
    // every one of them checked on its thread and taken up once read.
    QHash<HID, AssetPtr<VersionAsset>> readVersionsOfNewCells(const QVector<HID>& hids, const QVector<DbID>& ids);
    // The versions checked for placed cells: a cell still showing the
    // entry and version asked for takes the one read. GUI thread.
    void takeCheckedVersions(const QVector<ThumbLookAheadCell>& cells, const QVector<BaseAssetPtr>& versions);
    // The cell of hid, with its version from `versions` when it is there.
    ThumbItem* addToScene(const HID& hid, const QHash<HID, AssetPtr<VersionAsset>>& versions);
    void updateStackItems();
    StackItem* addStackToScene(const DbID& stack);
    void animateItems();
    // Where an arriving entry's cell starts its glide.
    QPointF arrivalOf(const HID& hid);
    // Out of the scene at once; in a frame, its end waits for frameShown.
    void deleteItem(ThumbItem* item);
    void retireItem(ThumbItem* item);
    // After a viewport paint, on the next turn of the event loop: the
    // look-ahead thread's and the workers' wakes the frame held back, and
    // the ends of the cells it let go.
    void frameShown();
    // The cells at order positions from..to around the range [vf, vl] that
    // have no item yet (entry, version and base priority), nearest first.
    QVector<ThumbLookAheadCell> lookAheadCells(const QVector<FilterEntry>* entries, int vf, int vl, int from,
                                               int to) const;
    void restartWorkers();
    // Hands the workers the placed cells and their exposure as they are
    // now (GUI thread); `view` null for a view going away.
    void publishCells(bool gone = false);
    // Viewport
    void updateSplitter();
    void recomputeRects();
    // The first and last cells of the visible and the look-ahead areas.
    std::array<int, 4> cellRanges();
    // Whether those ranges differ from the ones the last placement served.
    bool cellRangesChanged();
    void pushSelection(class SelectionCommand* command, bool always);
    // Empties m_specialVersions once the step that made them is no longer
    // the last one done.
    void dropStaleSpecialVersions();
    // What one browser command works on, worked out once for its handler.
    struct ThumbActionRun
    {
        int id = 0;
        bool contextCase = false;
        SelectionList* working = nullptr;
        QList<SelectionRecord> records;
        int masterCount = 0;
        int derivedCount = 0;
        QList<DbID> ids;
        bool multiCatalog = false;
        quint64 firstCatalog = 0;
        // The masters' files, one argument each.
        QStringList allFiles;
        QStringList firstFile;
    };
    void clearContext();
    void runAction(QAction* action);
    void newVersion(const ThumbActionRun& run, const SelectionList& list, const QString& text);
    void renameVersions(const SelectionList& list);
    // False where the context is left for the cell's menu to clear.
    bool stackAction(const ThumbActionRun& run);
    void settingsAction(const ThumbActionRun& run);
    void writeSidecars(const ThumbActionRun& run);
    bool showMasterLocation();
    void mergeMetadata(const QList<DbID>& ids);
    bool removeVersions(const ThumbActionRun& run);
    // The selected versions' files imported into a catalog, one job per
    // folder; `quickAsked` reuses the last options when they allow it.
    void importSelected(bool quickAsked);
    static QAction* sendEntry(QMenu* menu, int index);
    // Drags: the stack an entry's cell sits in (null for none or a gap),
    // whether this view's order may be changed, and the drop itself.
    DbID stackAtCell(int index) const;
    bool dropsAllowed() const;
    void removeInsertionItem();
    bool dropThumbs(const SelectionMime& mime);
    // The first cell after `start` whose entry survives, else walking back
    // from the end the nearest one; -1 when none does.
    int survivorFrom(int start, const QSet<HID>& removed) const;
    bool featureClicked(HID hid, ThumbController::Features feature, QGraphicsSceneMouseEvent* event);
    void toggleOneStack(const DbID& stack);

    std::shared_ptr<ThumbViewShared> m_shared;
    std::unique_ptr<SelectionList> m_selection;
    ThumbScene* m_thumbScene;
    std::unique_ptr<ThumbController> m_controller;
    std::unique_ptr<ThumbItem> m_prototypeItem;
    AssetPtr<ThumbDataAsset> m_dataAsset;
    AssetPtr<ThumbThumbAsset> m_thumbAsset;
    AssetPtr<ThumbPathAsset> m_pathAsset;
    ThumbFilter* m_filter = nullptr;
    // The filter the next container takes, its work database and table
    // made beforehand: made when a folder opens, they were a sixth of the
    // time until its cells were placed.
    ThumbFilter* m_spareFilter = nullptr;
    void prepareSpareFilter();
    AssetPtr<NContainerAsset> m_container;
    QTimer m_followupTimer;
    QTimer m_watcherTimer;
    QTimeLine* m_timeLine;
    QPointer<QToolBar> m_zoomBar;
    UberWindow* m_window;
    SelectionList* m_workingList = nullptr;
    std::unique_ptr<ThumbLookAhead> m_lookAhead;
    // The cells whose versions are being checked, with the version each
    // was asked for; GUI thread.
    QHash<HID, DbID> m_versionsChecked;
    // The first visible position at the last placement, and whether the
    // view moved towards the start since the one before.
    int m_lastVisibleFirst = -1;
    bool m_movingBack = false;
    // The cell ranges (as cellRanges) of the last placement of the visible
    // cells, which also ends the cells outside the look-ahead range.
    std::array<int, 4> m_placedRanges{{0, -1, 0, -1}};

    int m_mode = -1;
    int m_savedMode = -1;
    int m_splitterOrientation = Qt::Horizontal;
    int m_thumbIndex = 95;
    int m_zoomAnchorIndex = -1;
    double m_spacing = 2.0;
    bool m_splitterHandlePressed = false;
    bool m_inResize = true;

    // By screen index: the entry's place in the filter's output (-1 for a
    // gap), and the entry. Vectors: a list made a node for every entry,
    // 100,000 of them at each placement.
    QVector<int> m_positions, m_prevPositions;
    QVector<HID> m_order, m_prevOrder;
    // Screen index by entry, looked up for every cell at every placement:
    // hashed, as its order is never used.
    HidIndexTable m_hidIndex, m_prevHidIndex;
    // The output the order was placed from (its filter and serial), its
    // entry count, and whether that was the whole output.
    const ThumbFilter* m_placedFilter = nullptr;
    quint64 m_placedSerial = 0;
    int m_placedEntries = 0;
    bool m_placedWhole = false;
    // After a placement of the changed entries alone, the previous
    // placement is this one but for its screen indices from `m_prevSplit`
    // on: its `m_prevMiddle` cells there (kept by index and in order)
    // became the new middle's, and those after moved by the difference.
    // The m_prev* vectors and table are then out of date.
    bool m_prevDerived = false;
    int m_prevSplit = 0;
    int m_prevMiddleCount = 0;
    int m_newMiddleCount = 0;
    HidIndexTable m_prevMiddle;
    QVector<HID> m_prevMiddleOrder;
    QMap<HID, AssetItemPositionInfo> m_positionTable;
    QMultiMap<DbID, HID> m_stackMembers;
    QMap<DbID, int> m_stackIndex, m_prevStackIndex;
    QMap<HID, DbID> m_hidStack, m_prevHidStack;
    QMap<DbID, HID> m_stackTop;
    unsigned m_columns = 1, m_prevColumns = 1;
    QRectF m_visibleRect, m_lookAheadRect;

    QMap<DbID, StackItem*> m_stackItems;
    QList<ThumbAnimationTweener*> m_tweeners;
    QList<ThumbItem*> m_leavingItems;
    bool m_painting = false;
    // The cells whose pictures this paint's background left out, and how
    // many the last one left out.
    QVector<ThumbItem*> m_promisedCovers;
    int m_lastPaintCovers = 0;
    // What the window holds under the viewport since the view last painted
    // there: the background everywhere but `ink` (viewport pixels), where
    // anything else may be, when `known`; and what that was seen through
    // (the window's store, its size, the viewport's place and its part the
    // window shows, the background's colour).
    struct ScreenRecord
    {
        bool known = false;
        QVector<QRect> ink;
        const void* store = nullptr;
        QSize storeSize;
        QRect place;
        QRect shown;
        QRgb background = 0;
    };
    ScreenRecord m_screen;
    // This paint's: whether it goes into the window, and what its items drew.
    bool m_paintOnScreen = false;
    bool m_lastScreenPaintInkOnly = false;
    QVector<QRect> m_paintInk;
    void watchWidgetOver(QObject* child);
    void noteWidgetOver(const QWidget* widget);
    ScreenRecord screenNow() const;
    bool sameScreen(const ScreenRecord& now) const;
    void recordScreen(const QRegion& exposed);
    // Between a viewport paint's placement and the end of its paint; a
    // placement there owes the workers their restart until the end.
    bool m_inFrame = false;
    // The workers' wake-ups are held back from this frame's paint until
    // its end is shown (TMMangler::beginFrame).
    bool m_holdingWorkers = false;
    // Set by the data worker's thread, taken by updateScene().
    std::atomic<bool> m_valuesInSight{false};
    bool m_restartOwed = false;
    // A folder just opened fades in the whole look-ahead area: the pictures
    // and values of its cells out of sight wait until every cell in sight
    // has been drawn with its picture (or the fade is over). Their decodes
    // and reads otherwise ran beside the frames the photographer waits for,
    // on the processors that frame's own work could use.
    bool m_sightFirst = false;
    // Whether every cell in sight has drawn its picture or gets none.
    bool sightPictured() const;
    bool m_frameEndPosted = false;
    QVector<ThumbItem*> m_endingAfterFrame;
    bool m_animate = true;
    bool m_blocked = false;
    bool m_pending = false;
    bool m_placeEventArmed = true;

    bool m_ensureLastTouchedVisible = false;
    QList<HID> m_specialVersions;
    // The last step of the history when m_specialVersions was filled (the
    // new-version command itself): they are selected only while it still is.
    const BUndoCommand* m_specialOwner = nullptr;
    QList<HID> m_itemsToSelect;
    HID m_itemToMakeHot;

    DbID m_contextId;
    HID m_contextHid;
    // Made without a parent (a popup window of its own), gone with the view.
    std::unique_ptr<LabelPopup> m_labelPopup;
    QPointer<QMenu> m_batchMenu;
    // The gap marker while a drag is over the grid, owned by the view, and
    // the screen index of the cell the gap lies before.
    InsertionItem* m_insertionItem = nullptr;
    int m_insertionIndex = 0;
    QPointer<QMenu> m_printMenu;

    QObject* m_splitterHandles[2] = {nullptr, nullptr};
    QTransform m_lastViewportTransform;
    QRectF m_lastSceneRect;
};
