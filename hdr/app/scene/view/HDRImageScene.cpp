#include "app/scene/view/HDRImageScene.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRPreviewImageItem.h"
#include "app/tools/HDRTool.h"

#include <QCoreApplication>
#include <QGraphicsView>

QEvent::Type HDRImageScene::ImageSetEvent = QEvent::None;

HDRImageScene::HDRImageScene(QObject* parent) : QGraphicsScene(parent)
{
    connect(this, &QGraphicsScene::sceneRectChanged, this, &HDRImageScene::onSceneRectChanged);
}

HDRImageScene::~HDRImageScene() = default;

HDRPreviewImageItem* HDRImageScene::initPreviewImageItem() const
{
    return new HDRPreviewImageItem;
}

template <typename Image>
void HDRImageScene::showImage(Image const& image)
{
    if (image.isNull())
        throw InvalidArgumentException(QStringLiteral("null image given"));
    if (!m_item) {
        m_item = initPreviewImageItem();
        addItem(m_item);
    }
    m_item->setHDRImage(image);
    const QRectF bounds = m_item->boundingRect();
    if (sceneRect() != bounds) {
        setSceneRect(bounds);
        if (m_tool)
            m_tool->onTargetRectChanged(bounds);
    }
    if (m_tool)
        m_tool->onPreviewImageChanged(m_item->preview());
}

void HDRImageScene::setSceneImage(HDRPreviewImage const& preview)
{
    showImage(preview);
}

void HDRImageScene::setSceneImage(HDRImage const& image)
{
    showImage(image);
    for (QGraphicsView* view : views())
        QCoreApplication::postEvent(view, new QEvent(ImageSetEvent));
}

void HDRImageScene::refreshSceneRegion(HDRImage const& image, QRect const& region)
{
    if (!m_item || m_item->preview().isNull() || m_item->preview().size() != image.imageSize()) {
        setSceneImage(image);
        return;
    }
    m_item->refreshRegion(image, region);
    if (m_tool)
        m_tool->onPreviewImageChanged(m_item->preview());
}

void HDRImageScene::attachTool(HDRTool* tool)
{
    if (!m_item || !tool || tool == m_tool)
        return;
    detachTool();
    if (QGraphicsItem* item = tool->graphicsItem())
        addItem(item);
    tool->onAttached();
    m_tool = tool;
    if (!views().isEmpty())
        tool->onZoomFactorChanged(int(views().first()->property("m_zoomFactor").toUInt()));
    tool->onTargetRectChanged(m_item->boundingRect());
    tool->onPreviewImageChanged(m_item->preview());
    emit needChangeVisibleSceneRect();
    m_item->setCursor(tool->toolCursor());
    connect(tool, &HDRTool::toolCursorChanged, this, &HDRImageScene::onSceneCursorChanged);
}

void HDRImageScene::detachTool()
{
    if (!m_tool)
        return;
    HDRTool* tool = m_tool;
    disconnect(tool, nullptr, this, nullptr);
    tool->onDetached();
    if (QGraphicsItem* item = tool->graphicsItem(); item && item->scene() == this)
        removeItem(item);
    m_tool = nullptr;
    if (m_item)
        m_item->setCursor(Qt::OpenHandCursor);
}

void HDRImageScene::clear()
{
    if (m_tool)
        m_tool->onDetached();
    if (m_item) {
        removeItem(m_item);
        delete m_item;
        m_item = nullptr;
    }
    setSceneRect(QRectF(0, 0, 0, 0));
}

void HDRImageScene::setItemCursor(QCursor const& cursor)
{
    if (m_item)
        m_item->setCursor(cursor);
}

void HDRImageScene::onSceneCursorChanged()
{
    if (m_item && m_tool)
        m_item->setCursor(m_tool->toolCursor());
}

void HDRImageScene::onSceneRectChanged(QRectF const&)
{
    const QRectF pinned = m_item ? m_item->boundingRect() : QRectF(0, 0, 0, 0);
    if (m_item && m_tool)
        m_tool->onTargetRectChanged(pinned);
    if (sceneRect() != pinned)
        setSceneRect(pinned);
}

void HDRImageScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_tool)
        m_tool->doMouseRelease(event);
    QGraphicsScene::mouseReleaseEvent(event);
}
