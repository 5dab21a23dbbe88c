// The thumbnail browser's view, as far as its cells and their two workers
// need it: the cell map with its lock, the exposure map, the scene refresh
// the data worker asks for, and the record the workers reach the view by.
//
// The workers run on cpu threads and may still be inside a pass when the
// view goes away, so they never hold the view itself: they hold the shared
// record, whose view pointer the destructor nulls under the item lock.
#pragma once

#include "core/base/DbID.h"
#include "tasks/AssetPtr.h"
#include "tasks/AssetRequestor.h"

#include <QGraphicsView>
#include <QMap>
#include <QMutex>

#include <memory>

class ThumbDataAsset;
class ThumbItem;
class ThumbThumbAsset;

// What the workers share with the view. Every field is read and written
// under `itemMutex`; `view` is null once the view is gone.
struct ThumbViewShared
{
    QMutex itemMutex;
    QMap<HID, ThumbItem*> items;
    class ThumbView* view = nullptr;
};

class ThumbView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit ThumbView(QWidget* parent = nullptr);
    ~ThumbView() override;

    const std::shared_ptr<ThumbViewShared>& shared() const { return m_shared; }
    QMutex& itemMutex() { return m_shared->itemMutex; }

    // Enters a cell into the map (it must not be there yet) and the scene.
    void addItem(ThumbItem* item);
    // Takes a cell out of the map and the scene and deletes it.
    void removeItem(const HID& hid);
    ThumbItem* item(const HID& hid);

    // Hands both workers the cells' visibility and sets them going again.
    void setExposure(const QMap<HID, bool>& exposure);
    ThumbDataAsset* dataAsset() const;
    ThumbThumbAsset* thumbAsset() const;

signals:
    // Emitted by the data worker on its thread after it delivered values.
    void doSceneUpdate();

private slots:
    void updateScene();

private:
    std::shared_ptr<ThumbViewShared> m_shared;
    QGraphicsScene m_scene;
    // Holds the workers' requests (and so the workers).
    AssetRequestor m_requestor;
    AssetPtr<ThumbDataAsset> m_dataAsset;
    AssetPtr<ThumbThumbAsset> m_thumbAsset;
};
