#include "ui/widgets/thumbs/SlideView.h"

#include "app/base/HDRException.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "app/base/SettingArchive.h"
#include "app/scene/sources/ImageLoader.h"
#include "app/scene/sources/PhasePivotsRepository.h"
#include "app/scene/sources/SlideScene.h"
#include "app/scene/sources/SlideThumbnailItem.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>

#include <memory>

namespace {

QString const kOpenCurrentDirKey = QStringLiteral("OpenCurrentDir");

std::unique_ptr<QSettings> slideViewSettings()
{
    return openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
}

} // namespace

SlideView::SlideView(QWidget* parent) : QGraphicsView(parent), m_scene(new SlideScene(this))
{
    setScene(m_scene);
    connect(m_scene, &SlideScene::focusLost, this, &SlideView::onSceneFocusLost);
    connect(m_scene, &SlideScene::focusRegained, this, &SlideView::onSceneFocusRegained);
    configSlideView();
    configSlideVisualEffect();
    m_selectAll = new QShortcut(QKeySequence::SelectAll, this, SLOT(selectAll()), nullptr, Qt::WindowShortcut);
}

SlideView::~SlideView() = default;

SlideView::FilesQuery& SlideView::filesQuery()
{
    static FilesQuery query = [](QWidget* parent, QString const& caption, QString const& folder,
                                 QString const& filter) {
        return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    };
    return query;
}

QString const& SlideView::fileFilter()
{
    // The merge's open dialog lists what the batch's does.
    return BatchImageLoaderControllerImpl::fileFilter();
}

void SlideView::configSlideView()
{
    setCacheMode(QGraphicsView::CacheBackground);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setDragMode(QGraphicsView::RubberBandDrag);
    setInteractive(true);
}

void SlideView::configSlideVisualEffect()
{
    // A dark shade along the top and bottom edges over the slides.
    QLinearGradient shade(0, 0, 0, 1);
    shade.setCoordinateMode(QGradient::ObjectBoundingMode);
    shade.setColorAt(0, QColor(76, 76, 76, 196));
    shade.setColorAt(0.1, QColor(114, 114, 114, 0));
    shade.setColorAt(0.9, QColor(114, 114, 114, 0));
    shade.setColorAt(1, QColor(76, 76, 76, 196));
    setForegroundBrush(shade);
}

SlideController* SlideView::slideController() const
{
    return m_scene;
}

void SlideView::collectSourceImages()
{
    PhasePivotsManipulatable* sources = m_scene->manipulatable();
    if (!sources)
        throw LogicException(QStringLiteral("manipulatable is null"));
    sources->collectSource();
}

bool SlideView::canRemoveSelected() const
{
    return m_scene->canRemoveSelected();
}

void SlideView::fitHorizontallyInView()
{
    setHorizontalScrollBarPolicy(m_scene->sceneRect().width() <= viewport()->width() ? Qt::ScrollBarAlwaysOff
                                                                                      : Qt::ScrollBarAlwaysOn);
}

void SlideView::fitVerticallyInView(QSize const& size)
{
    const int h = int(m_scene->sceneRect().height());
    if (h <= 0 || size.height() == 0)
        return;
    const qreal scale = qreal(size.height()) / h;
    const QTransform t = transform();
    setTransform(QTransform(scale, t.m12(), t.m13(), t.m21(), scale, t.m23(), t.m31(), t.m32(), t.m33()));
}

void SlideView::displayTextTip()
{
    if (!m_scene->slides().isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, tr("Click \"Add Photos\" to include files."));
}

void SlideView::importFromFileSystem()
{
    const std::unique_ptr<QSettings> settings = slideViewSettings();
    const QString folder = settings->value(kOpenCurrentDirKey).toString();
    const QStringList files = filesQuery()(this, tr("Open"), folder, fileFilter());
    if (!files.isEmpty())
        settings->setValue(kOpenCurrentDirKey, QFileInfo(files.first()).path());
    importFormPathList(files);
}

void SlideView::importFormPathList(QStringList const& paths)
{
    if (paths.isEmpty())
        return;
    QList<ImageLoader::LoadParameter> parameters;
    for (QString const& path : paths)
        parameters.append({path, 0.0});
    ImageLoader loader;
    loader.setConstraint(m_scene->constraint());
    const QSharedPointer<BlockTaskNotifiee> notifiee(new SlideImageLoadNotifiee(this, m_scene, paths.size(), false),
                                                     &QObject::deleteLater);
    loader.loadImages(parameters, notifiee);
    showFocusedSlide();
    fitHorizontallyInView();
}

void SlideView::reloadCollectedImages()
{
    QList<SlideThumbnailItem*> const slides = m_scene->slides();
    if (slides.isEmpty())
        return;
    QList<ImageLoader::LoadParameter> parameters;
    for (SlideThumbnailItem* slide : slides) {
        // A slide never given a picture has no file: it fails and goes.
        const QSharedPointer<SlideThumbnailEntity> entity = slide->entity();
        parameters.append(entity ? ImageLoader::LoadParameter{entity->image().getFilePath(),
                                                              entity->image().exposureValue()}
                                 : ImageLoader::LoadParameter{});
    }
    ImageLoader loader;
    auto* loading = new SlideImageLoadNotifiee(this, m_scene, slides.size(), true);
    const QSharedPointer<BlockTaskNotifiee> notifiee(loading, &QObject::deleteLater);
    loader.loadImages(parameters, notifiee);
    // Named before any goes, so each removal takes out a slide that failed.
    QList<SlideThumbnailItem*> failed;
    for (int index : loading->failures())
        failed << slides.at(index);
    for (SlideThumbnailItem* slide : failed)
        m_scene->removeSlideThumbnailItem(slide);
    showFocusedSlide();
    fitHorizontallyInView();
}

void SlideView::removeSelected()
{
    QList<SlideThumbnailItem*> selected;
    for (QGraphicsItem* item : m_scene->selectedItems())
        if (auto* slide = qgraphicsitem_cast<SlideThumbnailItem*>(item))
            selected << slide;
    if (selected.isEmpty()) {
        if (SlideThumbnailItem* focused = m_scene->focusSlideThumbnailItem())
            m_scene->removeSlideThumbnailItem(focused);
    } else {
        for (SlideThumbnailItem* slide : selected)
            m_scene->removeSlideThumbnailItem(slide);
        if (SlideThumbnailItem* focused = m_scene->focusSlideThumbnailItem())
            ensureVisible(focused, 50, 50);
    }
    fitHorizontallyInView();
}

void SlideView::showFocusedSlide()
{
    SlideThumbnailItem* focused = m_scene->focusSlideThumbnailItem();
    if (!focused || m_scene->focusItem() == focused)
        return;
    m_scene->setFocusItem(focused, Qt::MouseFocusReason);
    ensureVisible(focused, 50, 50);
}

void SlideView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    displayTextTip();
}

void SlideView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    fitHorizontallyInView();
}

bool SlideView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        fitVerticallyInView(static_cast<QResizeEvent*>(event)->size());
    return QGraphicsView::viewportEvent(event);
}

void SlideView::selectAll()
{
    m_scene->selectAll();
}

void SlideView::onSceneFocusLost()
{
    emit removeEnableStateChanged(false);
}

void SlideView::onSceneFocusRegained()
{
    emit removeEnableStateChanged(true);
}
