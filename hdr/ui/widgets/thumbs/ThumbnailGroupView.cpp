#include "ui/widgets/thumbs/ThumbnailGroupView.h"

#include "app/base/AppEntryEvent.h"
#include "app/base/HDRException.h"
#include "app/base/LoggedSlot.h"
#include "app/base/Style.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "app/tasks/ProgressEvent.h"
#include "ui/widgets/thumbs/ThumbnailGroupScene.h"
#include "ui/widgets/thumbs/ThumbnailToolBarForm.h"
#include "ui/widgets/controls/UIResources.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>

// ---- ThumbnailGroupView ----

ThumbnailGroupView::ThumbnailGroupView(QWidget* parent) : QGraphicsView(parent), m_scene(new ThumbnailGroupScene(this))
{
    setScene(m_scene);
    configGroupView();
    connect(m_scene, &ThumbnailGroupScene::thumbnailCountAdded, this, &ThumbnailGroupView::ontThumbnailAdded);
    m_selectAll = new QShortcut(QKeySequence::SelectAll, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_selectAll, &QShortcut::activated, this, &ThumbnailGroupView::selectAllThumbnails);
}

GroupEngine* ThumbnailGroupView::groupEngine() const
{
    return m_scene;
}

void ThumbnailGroupView::configGroupView()
{
    setBackgroundBrush(QBrush(QColor(41, 41, 41), Qt::SolidPattern));
    setDragMode(QGraphicsView::RubberBandDrag);
    setRubberBandSelectionMode(Qt::IntersectsItemBoundingRect);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setCacheMode(QGraphicsView::CacheBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setInteractive(true);
}

void ThumbnailGroupView::refresh()
{
    m_scene->rearrange();
    viewport()->update();
    update();
}

void ThumbnailGroupView::ontThumbnailAdded()
{
    ++m_count;
    emit groupCountChanged(m_count);
}

void ThumbnailGroupView::selectAllThumbnails()
{
    m_scene->selectAllItems();
}

void ThumbnailGroupView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    if (!m_scene->groupThumbnails().isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(viewport()->rect(), Qt::AlignCenter,
                     QCoreApplication::translate("ThumbnailGroupView", "Click \"Add Photos\" to include files."));
}

void ThumbnailGroupView::keyReleaseEvent(QKeyEvent* event)
{
    QGraphicsView::keyReleaseEvent(event);
    if (event->key() != Qt::Key_Delete)
        return;
    m_scene->removeSelectedThumbnails();
    const int count = m_scene->itemCount();
    if (count != m_count) {
        m_count = count;
        emit groupCountChanged(m_count);
    }
}

void ThumbnailGroupView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    m_scene->rearrange();
}

void ThumbnailGroupView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    m_scene->notifyViewportChanged();
}

// ---- ThumbnailToolBar ----

ThumbnailToolBar::ThumbnailToolBar(QWidget* parent) : QWidget(parent), m_ui(new Ui_ThumbnailToolBar)
{
    initHDRUIResources();
    m_ui->setupUi(this);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/thumbnailtoolbar.css"));
    connect(m_ui->importImgPushButton, &QPushButton::clicked, this,
            loggedSlot("ThumbnailToolBar::onImportFiles", [this](bool) { onImportFiles(); }));
    connect(m_ui->refreshPushButton, &QPushButton::clicked, this, &ThumbnailToolBar::aboutToRefresh);
    onThumbnailItemCountChanged(0);
}

ThumbnailToolBar::~ThumbnailToolBar()
{
    delete m_ui;
}

void ThumbnailToolBar::setBatchImageLoaderController(BatchImageLoaderController* controller)
{
    m_controller = controller;
}

void ThumbnailToolBar::onImportFiles()
{
    if (!m_controller)
        throw LogicException(QStringLiteral("no loader controller"));
    m_controller->loadImages(this);
}

void ThumbnailToolBar::onThumbnailItemCountChanged(qint32 count)
{
    m_ui->numOfPhotosLabel->setText(QCoreApplication::translate("QObject", "Number of photos: %0").arg(count));
}

bool ThumbnailToolBar::event(QEvent* e)
{
    if (!isRegisteredEventType(e->type(), AppEntryEvent::LoadImage))
        return QWidget::event(e);
    const QStringList paths = static_cast<AppEntryEvent*>(e)->paths();
    if (!paths.isEmpty()) {
        if (m_controller)
            m_controller->loadImagesByList(paths);
        else
            qWarning("ThumbnailToolBar: %d photos arrived before the loader was set", int(paths.size()));
    }
    e->accept();
    return true;
}
