#include "ui/StepItems.h"

#include "app/AppEntryEvent.h"
#include "app/CacheManager.h"
#include "app/engines/ColorSpaceAreaChartEngine.h"
#include "app/ComposeEvent.h"
#include "app/scene/FineTuneHDRImageScenePivot.h"
#include "app/HDRException.h"
#include "app/scene/HDRImageScene.h"
#include "app/scene/HDRImageViewerBase.h"
#include "app/images/ImageLoader.h"
#include "app/scene/PhaseHDRImageScenePivot.h"
#include "app/scene/UndoCommand.h"
#include "app/scene/PhasePivotsRepository.h"
#include "core/state/UserPrompt.h"
#include "ui/AreaChartView.h"
#include "ui/ImageToolBars.h"
#include "ui/ShadowWidget.h"
#include "ui/StatusBar.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Cache step values of the steps.
constexpr int kFineTuneStepValue = 2;
constexpr int kAdjustmentsStepValue = 3;

void stampStepValue(int value)
{
    CacheManager& cache = CacheManager::getInstance();
    cache.clear();
    cache.lock();
    cache.stepValue = value;
    cache.unlock();
}

QDockWidget* stepDockWidget(QMainWindow* window, QWidget* content)
{
    auto* dock = new QDockWidget(window);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(content);
    return dock;
}

} // namespace

// --- StepPage ---------------------------------------------------------------

StepPage::StepPage(QString const& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title)), m_window(new QMainWindow(nullptr, Qt::Widget))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title->setObjectName(QStringLiteral("steptitle"));
    // Light on dark of its own, so the title reads under any application style.
    m_title->setStyleSheet(QStringLiteral("color: #F0F0F0; background-color: #2D2D2D; font-size: 16px; padding: 8px;"));
    layout->addWidget(m_title);
    layout->addWidget(m_window, 1);
}

// --- StepDock ---------------------------------------------------------------

StepDock::StepDock(bool process, bool back, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* shadow = new ShadowWidget;
    shadow->setMinimumHeight(8);
    layout->addWidget(shadow);
    if (process) {
        m_process = new QPushButton(tr("Process"));
        m_process->setObjectName(QStringLiteral("processButton"));
        layout->addWidget(m_process);
        connect(m_process, &QPushButton::clicked, this, [this] {
            QObject* target = navigator();
            if (!target)
                return;
            m_process->setEnabled(false);
            const QMetaObject* meta = metaObject();
            QCoreApplication::postEvent(
                target, new ForwardNavigateEvent(this, meta->method(meta->indexOfSlot("reenable()"))));
        });
    }
    if (back) {
        m_back = new QPushButton(tr("Back"));
        m_back->setObjectName(QStringLiteral("backButton"));
        layout->addWidget(m_back);
        connect(m_back, &QPushButton::clicked, this, [this] {
            if (QObject* target = navigator())
                QCoreApplication::postEvent(target, new BackwardNavigateEvent);
        });
    }
    layout->addStretch(1);
    setMinimumWidth(220);
}

QObject* StepDock::navigator() const
{
    return m_navigator ? m_navigator.data() : AppUtils::retrieveNavigator();
}

void StepDock::addPanel(QWidget* panel)
{
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, panel);
}

void StepDock::reenable()
{
    if (m_process)
        m_process->setEnabled(true);
}

// --- TitledNavigateItem -----------------------------------------------------

TitledNavigateItem::TitledNavigateItem(QString const& title) : m_page(new StepPage(title)) {}

TitledNavigateItem::~TitledNavigateItem()
{
    delete m_page;
}

void TitledNavigateItem::buildWindow(StepDock* dock, QWidget* bottom)
{
    QMainWindow* window = m_page->mainWindow();
    m_viewer = new HDRImageViewer;
    m_viewer->setBackgroundBrush(QColor(38, 38, 38));
    window->setCentralWidget(m_viewer);
    m_dock = dock;
    window->addDockWidget(Qt::LeftDockWidgetArea, stepDockWidget(window, dock));
    window->addDockWidget(Qt::BottomDockWidgetArea, stepDockWidget(window, bottom));
}

// --- SlideStrip -------------------------------------------------------------

SlideStrip::SlideStrip(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setIconSize(QSize(SlideThumbnailItem::kPreviewSide, SlideThumbnailItem::kPreviewSide * 3 / 4));
    setFixedHeight(SlideThumbnailItem::kPreviewSide * 3 / 4 + 48);
    setMovement(QListView::Static);
    connect(this, &QListWidget::currentRowChanged, this, &SlideStrip::onCurrentRowChanged);
    connect(this, &QListWidget::itemSelectionChanged, this, &SlideStrip::onSelectionChanged);
}

SlideStrip::~SlideStrip() = default;

void SlideStrip::addSlideThumbnailItem(HDRImage const& image, SlideThumbnailItem* item)
{
    const std::unique_ptr<SlideThumbnailItem> owned(item);
    int position = m_images.size();
    if (m_manipulatable) {
        try {
            position = m_manipulatable->insertSource(image);
        } catch (HDRException const& error) {
            UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Zandrel HDR"),
                             QStringLiteral("%1\n%2").arg(QFileInfo(image.getFilePath()).fileName(), error.message()));
            return;
        }
    }
    position = std::clamp(position, 0, int(m_images.size()));
    const QSignalBlocker blocker(this);
    m_images.insert(position, image);
    m_paths.insert(position, image.getFilePath());
    insertItem(position, new QListWidgetItem(QIcon(QPixmap::fromImage(item->previewImage())),
                                             QFileInfo(item->caption()).fileName()));
    if (m_focus >= position)
        ++m_focus;
    // An icon view places a row inserted in the middle at the end until it
    // lays its rows out again.
    doItemsLayout();
    if (m_focus >= 0)
        setCurrentRow(m_focus, m_policy == SlideController::SingleSelection ? QItemSelectionModel::ClearAndSelect
                                                           : QItemSelectionModel::NoUpdate);
}

void SlideStrip::reloadSlideThumbnailItem(HDRImage const& image, int index)
{
    if (index < 0 || index >= m_images.size())
        return;
    if (m_manipulatable)
        m_manipulatable->reloadAt(image, index);
    m_images[index] = image;
    SlideThumbnailItem preview;
    preview.setPreviewImage(image, image.getFilePath());
    item(index)->setIcon(QIcon(QPixmap::fromImage(preview.previewImage())));
}

void SlideStrip::setManipulatable(PhasePivotsManipulatable* manipulatable)
{
    m_manipulatable = manipulatable;
}

void SlideStrip::setSelectPolicy(SelectPolicy policy)
{
    m_policy = policy;
    setSelectionMode(policy == SlideController::MultipleSelection ? QAbstractItemView::MultiSelection
                                                 : QAbstractItemView::SingleSelection);
}

void SlideStrip::selectAll()
{
    {
        const QSignalBlocker blocker(this);
        QListWidget::selectAll();
    }
    onSelectionChanged();
}

void SlideStrip::selectFocus()
{
    {
        const QSignalBlocker blocker(this);
        clearSelection();
        if (m_focus >= 0 && m_focus < count())
            setCurrentRow(m_focus, QItemSelectionModel::ClearAndSelect);
    }
    onSelectionChanged();
    viewport()->update();
}

void SlideStrip::onCurrentRowChanged(int row)
{
    if (m_policy != SlideController::SingleSelection || row < 0 || row >= m_images.size() || row == m_focus)
        return;
    const int previous = m_focus;
    if (m_manipulatable) {
        try {
            m_manipulatable->switchSource(previous, row);
        } catch (HDRException const& error) {
            qWarning("SlideStrip::onCurrentRowChanged: %s", error.what());
            return;
        }
    }
    m_focus = row;
    emit sourceChosen(m_images[row]);
}

void SlideStrip::onSelectionChanged()
{
    if (m_policy != SlideController::MultipleSelection || !m_manipulatable)
        return;
    QList<int> rows;
    for (QModelIndex const& index : selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    try {
        m_manipulatable->selectSources(rows);
    } catch (HDRException const& error) {
        qWarning("SlideStrip::onSelectionChanged: %s", error.what());
    }
}

void SlideStrip::switchFocusAfterAddItems()
{
    if (count() > 0 && m_focus < 0)
        setCurrentRow(0);
}

void SlideStrip::switchFocusAfterReloadItems()
{
    if (m_focus >= 0 && m_focus < m_images.size())
        emit sourceChosen(m_images[m_focus]);
    else
        switchFocusAfterAddItems();
}

QSharedPointer<ExifInfo> SlideStrip::primaryImageEXIFInfo() const
{
    if (!m_manipulatable)
        throw LogicException(QStringLiteral("manipulatable is null"));
    return m_manipulatable->first().getSharedEXIFInfo();
}

void SlideStrip::collectImages()
{
    if (m_manipulatable)
        m_manipulatable->collectSource();
    for (HDRImage& image : m_images)
        image = HDRImage();
}

// --- ThumbnailSlideBar ------------------------------------------------------

ThumbnailSlideBar::ThumbnailSlideBar(QWidget* parent)
    : QWidget(parent), m_summary(new QLabel), m_strip(new SlideStrip)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_summary->setStyleSheet(QStringLiteral("color: #C8C8C8; background-color: #2D2D2D; padding: 2px;"));
    layout->addWidget(m_strip);
    layout->addWidget(m_summary);
}

bool ThumbnailSlideBar::event(QEvent* e)
{
    if (AppEntryEvent::LoadImage == QEvent::None || e->type() != AppEntryEvent::LoadImage)
        return QWidget::event(e);
    e->accept();
    if (m_guard) {
        try {
            m_guard->tryImport();
        } catch (CancellationException const&) {
            return true;
        }
    }
    const QStringList paths = static_cast<AppEntryEvent*>(e)->paths();
    m_paths += paths;
    if (m_importHandler) {
        m_importHandler(paths);
        return true;
    }
    QStringList names;
    for (QString const& path : m_paths)
        names << QFileInfo(path).fileName();
    m_summary->setText(names.join(QStringLiteral("   ")));
    if (paths.isEmpty())
        return true;
    QList<ImageLoader::LoadParameter> list;
    for (QString const& path : paths)
        list.append({path, 0.0});
    ImageLoader loader;
    if (!m_strip->images().isEmpty()) {
        HDRImage const& first = m_strip->images().first();
        loader.setConstraint(MergeSourceConstraint(int(first.format()), first.width(), first.height()));
    }
    const QSharedPointer<BlockTaskNotifiee> notifiee(
        new SlideImageLoadNotifiee(window(), m_strip, paths.size(), false), &QObject::deleteLater);
    try {
        loader.loadImages(list, notifiee);
    } catch (CancellationException const&) {
    } catch (HDRException const& error) {
        qWarning("ThumbnailSlideBar::event: loading stopped: %s", error.what());
    }
    return true;
}

void SlideStrip::removeAt(int index)
{
    if (index < 0 || index >= m_images.size())
        return;
    if (m_manipulatable)
        m_manipulatable->removeSource(index);
    const QSignalBlocker blocker(this);
    m_images.removeAt(index);
    m_paths.removeAt(index);
    delete takeItem(index);
    if (m_images.isEmpty()) {
        m_focus = -1;
        return;
    }
    if (m_focus > index) {
        --m_focus;
    } else if (m_focus == index) {
        m_focus = std::min(index, int(m_images.size()) - 1);
        if (m_manipulatable)
            m_manipulatable->switchSource(-1, m_focus);
    }
    setCurrentRow(m_focus);
    if (m_focus >= 0)
        emit sourceChosen(m_images[m_focus]);
}

void SlideStrip::clearAll()
{
    while (!m_images.isEmpty())
        removeAt(m_images.size() - 1);
}

void SlideStrip::clearExcept(int index)
{
    for (int k = m_images.size() - 1; k >= 0; --k)
        if (k != index)
            removeAt(k);
}

void ThumbnailSlideBar::setCompact(int height)
{
    m_summary->hide();
    const int icon = height - 34;
    m_strip->setIconSize(QSize(icon * 4 / 3, icon));
    m_strip->setFixedHeight(height);
}

void ThumbnailSlideBar::collectSourceImages()
{
    m_strip->collectImages();
}

void ThumbnailSlideBar::reloadCollectedImages()
{
    const QStringList paths = m_strip->filePaths();
    if (paths.isEmpty())
        return;
    QList<ImageLoader::LoadParameter> list;
    for (QString const& path : paths)
        list.append({path, 0.0});
    ImageLoader loader;
    const QSharedPointer<BlockTaskNotifiee> notifiee(
        new SlideImageLoadNotifiee(window(), m_strip, paths.size(), true), &QObject::deleteLater);
    try {
        loader.loadImages(list, notifiee);
    } catch (CancellationException const&) {
    } catch (HDRException const& error) {
        qWarning("ThumbnailSlideBar::reloadCollectedImages: loading stopped: %s", error.what());
    }
}

// --- AdjustmentsNavigateItem ------------------------------------------------

AdjustmentsNavigateItem::AdjustmentsNavigateItem()
    : TitledNavigateItem(tr("Adjustments")),
      m_phase(std::make_unique<DefaultPhaseHDRImageScenePivot>(new HDRImageScene)),
      m_pivot(std::make_unique<FineTuneHDRImageScenePivot>()),
      m_chartEngine(std::make_unique<ColorSpaceAreaChartEngine>()),
      m_chartWrapper(std::make_unique<AreaChartEngineCallableWrapper>(m_chartEngine.get())),
      m_chart(new AreaChartView)
{
    auto* bar = new ColoredPanRightSideToolBar;
    auto* dock = new StepDock(true, true);
    m_chart->setObjectName(QStringLiteral("chartView"));
    m_chart->setMinimumHeight(120);
    dock->addPanel(m_chart);
    buildWindow(dock, bar);
    ImageViewingConnectionPolicy<HDRImageViewer>(viewer()).connect(bar->actions);
    viewer()->setHDRImageScenePivot(m_phase.get());
    m_chartWrapper->setScenePivot(m_pivot.get());
    m_chartWrapper->setNotifiee(m_chart);
}

AdjustmentsNavigateItem::~AdjustmentsNavigateItem() = default;

HDRImageScenePivot* AdjustmentsNavigateItem::pivot() const
{
    return m_phase.get();
}

void AdjustmentsNavigateItem::afterForwardNavigateIn()
{
    stampStepValue(kAdjustmentsStepValue);
    const HDRImage picture = m_phase->current();
    if (!picture.isNull()) {
        // Each entry starts the history anew from its one initial record.
        m_pivot->clear();
        m_pivot->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), picture);
    }
    m_chart->clear();
    try {
        m_chartWrapper->asyncUpdateChartView();
    } catch (HDRException const& error) {
        qWarning("AdjustmentsNavigateItem::afterForwardNavigateIn: no chart: %s", error.what());
    }
}

void AdjustmentsNavigateItem::afterBackwardNavigateIn()
{
    stampStepValue(kAdjustmentsStepValue);
}

void AdjustmentsNavigateItem::forwardTransfer(NavigateItem* next)
{
    auto* fineTune = qobject_cast<FineTuneNavigateItem*>(next);
    if (!fineTune)
        throw LogicException(QStringLiteral("null navigate item"));
    const HDRImage result = m_phase->current();
    if (result.isNull())
        throw HDRException(tr("There is no merged image yet."));
    FineTuneHDRImageScenePivot* target = fineTune->finePivot();
    target->setProperty("ColorFormat", tr("RGB"));
    // The fine-tune history starts with this picture as its one initial record.
    target->clear();
    target->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), result);
}

bool AdjustmentsNavigateItem::event(QEvent* e)
{
    if (ComposeEvent::EventType != QEvent::None && e->type() == ComposeEvent::EventType) {
        if (QObject* reply = static_cast<ComposeEvent*>(e)->replyObject)
            QCoreApplication::postEvent(reply, new QEvent(CollectEvent));
        e->accept();
        return true;
    }
    return TitledNavigateItem::event(e);
}

// --- FineTuneNavigateItem ---------------------------------------------------

FineTuneNavigateItem::FineTuneNavigateItem()
    : TitledNavigateItem(tr("Fine-tune")),
      m_pivot(std::make_unique<FineTuneHDRImageScenePivot>()),
      m_status(new StatusBar),
      m_notifier(std::make_unique<StatusBarNotifier>(m_status))
{
    auto* bottom = new QWidget;
    auto* layout = new QVBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* viewing = new FitViewNextToColoredPan;
    auto* manipulating = new ColoredImageManipulateToolBar;
    viewing->setStatusBarNotifier(m_notifier.get());
    manipulating->setStatusBarNotifier(m_notifier.get());
    auto* bars = new QHBoxLayout;
    bars->addWidget(viewing);
    bars->addWidget(manipulating);
    bars->addStretch(1);
    layout->addLayout(bars);
    buildWindow(new StepDock(false, true), bottom);
    page()->mainWindow()->setStatusBar(m_status);
    ImageViewingConnectionPolicy<HDRImageViewer>(viewer()).connect(viewing->actions);
    viewer()->setHDRImageScenePivot(m_pivot.get());
    connect(m_pivot.get(), &FineTuneHDRImageScenePivot::imageInfoChanged, m_status, &StatusBar::updateImageInfo);
}

FineTuneNavigateItem::~FineTuneNavigateItem() = default;

HDRImageScenePivot* FineTuneNavigateItem::pivot() const
{
    return m_pivot.get();
}

void FineTuneNavigateItem::afterForwardNavigateIn()
{
    stampStepValue(kFineTuneStepValue);
}

bool FineTuneNavigateItem::event(QEvent* e)
{
    if (e->type() == QEvent::Quit) {
        e->accept();
        return true;
    }
    return TitledNavigateItem::event(e);
}
