#include "ui/browser/ThumbView.h"

#include "ui/browser/ThumbDataAsset.h"
#include "ui/browser/ThumbItem.h"
#include "ui/browser/ThumbThumbAsset.h"

#include <QMutexLocker>

namespace {
// The workers start below the cells' own image requests.
constexpr int kThumbWorkerPriority = 30000;
} // namespace

ThumbView::ThumbView(QWidget* parent) : QGraphicsView(parent), m_shared(std::make_shared<ThumbViewShared>())
{
    m_shared->view = this;
    setScene(&m_scene);
    connect(this, &ThumbView::doSceneUpdate, this, &ThumbView::updateScene, Qt::QueuedConnection);
    m_dataAsset = AssetPtr<ThumbDataAsset>(new ThumbDataAsset(this));
    m_thumbAsset = AssetPtr<ThumbThumbAsset>(new ThumbThumbAsset(this));
    m_requestor.addAsset(BaseAssetPtr(m_dataAsset.get()), kThumbWorkerPriority);
    m_requestor.addAsset(BaseAssetPtr(m_thumbAsset.get()), kThumbWorkerPriority);
}

ThumbView::~ThumbView()
{
    // The workers may be inside a pass: from here on they find no view and
    // no cells, and end.
    QList<ThumbItem*> items;
    {
        QMutexLocker locker(&m_shared->itemMutex);
        m_shared->view = nullptr;
        items = m_shared->items.values();
        m_shared->items.clear();
    }
    m_requestor.removeAsset(BaseAssetPtr(m_dataAsset.get()));
    m_requestor.removeAsset(BaseAssetPtr(m_thumbAsset.get()));
    for (ThumbItem* item : qAsConst(items)) {
        m_scene.removeItem(item);
        delete item;
    }
}

void ThumbView::addItem(ThumbItem* item)
{
    {
        QMutexLocker locker(&m_shared->itemMutex);
        m_shared->items.insert(item->hid(), item);
    }
    m_scene.addItem(item);
}

void ThumbView::removeItem(const HID& hid)
{
    ThumbItem* item = nullptr;
    {
        QMutexLocker locker(&m_shared->itemMutex);
        item = m_shared->items.take(hid);
    }
    if (!item)
        return;
    m_scene.removeItem(item);
    delete item;
}

ThumbItem* ThumbView::item(const HID& hid)
{
    QMutexLocker locker(&m_shared->itemMutex);
    return m_shared->items.value(hid);
}

void ThumbView::setExposure(const QMap<HID, bool>& exposure)
{
    {
        QMutexLocker locker(&m_shared->itemMutex);
        m_dataAsset->setExposureMap(exposure);
        m_thumbAsset->setExposureMap(exposure);
    }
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

void ThumbView::updateScene()
{
    m_scene.update();
}
