#include "ui/widgets/thumbs/ThumbnailGroupScene.h"

#include "app/base/HDRException.h"
#include "app/controllers/batch/BatchImageLoaderController.h"
#include "app/images/CancellableFile.h"
#include "app/images/HDRImageReader.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include <QGraphicsView>
#include <QPainterPath>

#include <algorithm>

namespace {

qint64 shotMsecs(ThumbnailItem const* item)
{
    return item->dateTime().toMSecsSinceEpoch();
}

bool toGroupingValue(QVariant const& value, quint32& out)
{
    bool ok = false;
    const uint v = value.toUInt(&ok);
    if (ok)
        out = v;
    return ok;
}

} // namespace

ThumbnailGroupScene::ThumbnailGroupScene(QObject* parent) : QGraphicsScene(parent)
{
    // Every regrouping moves every photo: a spatial index would be torn down
    // and rebuilt each time, which made a regrouping some thirty times
    // slower, while a tray of a few thousand items is searched quickly
    // without one.
    setItemIndexMethod(QGraphicsScene::NoIndex);
}

ThumbnailGroupScene::~ThumbnailGroupScene()
{
    // The groups are scene items and go with the scene; none may call back.
    for (ThumbnailItemGroup* group : m_groups)
        group->setController(nullptr);
}

QRectF ThumbnailGroupScene::visualizedBoundingRect() const
{
    return sceneRect();
}

ThumbnailItemGroup* ThumbnailGroupScene::groupAt(int index) const
{
    return m_groups[index];
}

int ThumbnailGroupScene::itemCount() const
{
    int n = 0;
    for (ThumbnailItemGroup* group : m_groups)
        n += group->count();
    return n;
}

QList<QList<HDRThumbnailImage>> ThumbnailGroupScene::groupThumbnails()
{
    QList<QList<HDRThumbnailImage>> sets;
    for (ThumbnailItemGroup* group : m_groups) {
        QList<HDRThumbnailImage> set;
        for (ThumbnailItem* item : group->items())
            set.append(item->thumbnailImage());
        sets.append(set);
    }
    return sets;
}

void ThumbnailGroupScene::setWidestSceneRect(qreal widest, qreal height)
{
    setSceneRect(0, 0, std::max(widest, sceneRect().width()), height);
}

void ThumbnailGroupScene::addGroup(ThumbnailItemGroup* group)
{
    if (!group)
        throw LogicException(QStringLiteral("null group given"));
    if (m_groups.contains(group))
        throw LogicException(QStringLiteral("duplicated group appended"));
    qreal y = 0;
    for (ThumbnailItemGroup* g : m_groups)
        y += g->boundingRect().height();
    addItem(group);
    m_groups.append(group);
    group->setController(this);
    updateGroupGeometry(group, QPointF(0, y));
    group->relayout();
    setWidestSceneRect(group->itemsGeometry().width(), y + group->boundingRect().height());
}

void ThumbnailGroupScene::updateGroupGeometry(ThumbnailItemGroup* group, QPointF const& at)
{
    group->setPos(at);
    group->notifyVisualizedRectChanged();
}

void ThumbnailGroupScene::rearrange()
{
    qreal y = 0;
    qreal widest = 0;
    for (ThumbnailItemGroup* group : m_groups) {
        updateGroupGeometry(group, QPointF(0, y));
        if (group->needRelayout())
            group->relayout();
        widest = std::max(widest, group->itemsGeometry().width());
        y += group->boundingRect().height();
    }
    setWidestSceneRect(widest, y);
}

void ThumbnailGroupScene::updateGroupsGeometryAfter(ThumbnailItemGroup* group)
{
    if (!group)
        throw LogicException(QStringLiteral("null group given"));
    const int index = m_groups.indexOf(group);
    if (index < 0)
        throw LogicException(QStringLiteral("update none attached group"));
    qreal y = group->mapRectToScene(group->boundingRect()).bottom();
    qreal widest = 0;
    for (int i = index + 1; i < m_groups.size(); ++i) {
        ThumbnailItemGroup* later = m_groups[i];
        later->setPos(0, y);
        widest = std::max(widest, later->itemsGeometry().width());
        y += later->boundingRect().height();
    }
    setWidestSceneRect(widest, y);
}

void ThumbnailGroupScene::removeGroup(ThumbnailItemGroup* group)
{
    if (!group)
        throw LogicException(QStringLiteral("null group given"));
    if (group->controller() != this)
        throw LogicException(QStringLiteral("remove from none processed group"));
    const int index = m_groups.indexOf(group);
    if (index < 0)
        throw LogicException(QStringLiteral("remove from none existed group"));
    removeItem(group);
    m_groups.removeAt(index);
    group->setController(nullptr);
    group->deleteLater();
    if (m_groups.isEmpty())
        return;
    if (index > 0) {
        updateGroupsGeometryAfter(m_groups[index - 1]);
    } else {
        m_groups.first()->setPos(0, 0);
        updateGroupsGeometryAfter(m_groups.first());
    }
}

void ThumbnailGroupScene::notifyViewportChanged()
{
    const QList<QGraphicsView*> attached = views();
    if (attached.isEmpty())
        throw LogicException(QStringLiteral("no view attached"));
    setSceneRect(0, 0, attached.first()->viewport()->width(), sceneRect().height());
    rearrange();
}

ThumbnailItemGroup* ThumbnailGroupScene::findGroupByTimeGroup(qint64 const& msecs) const
{
    for (ThumbnailItemGroup* group : m_groups) {
        if (group->items().isEmpty())
            continue;
        if (msecs - shotMsecs(group->items().first()) <= qint64(m_groupingValue))
            return group;
    }
    return nullptr;
}

void ThumbnailGroupScene::importImage(HDRThumbnailImage const& image)
{
    ThumbnailItemGroup* target = nullptr;
    if (m_groups.isEmpty()) {
        target = new ThumbnailItemGroup(QStringLiteral("(1)"));
        addGroup(target);
    } else if (m_groupBy == GroupEngine::GroupBySets) {
        if (quint32(m_groups.last()->count()) < m_groupingValue) {
            target = m_groups.last();
        } else {
            target = new ThumbnailItemGroup(QStringLiteral("(1)"));
            addGroup(target);
        }
    } else {
        if (!image.dateTimeValue().isValid()) {
            emit groupByTimeFailed();
            return;
        }
        target = findGroupByTimeGroup(image.dateTimeValue().toMSecsSinceEpoch());
        if (!target) {
            target = new ThumbnailItemGroup(QStringLiteral("(1)"));
            addGroup(target);
        }
    }
    auto* item = new ThumbnailItem(nullptr);
    item->setThumbnailImage(image);
    target->addThumbnailItemToGroup(item);
}

void ThumbnailGroupScene::importThumbnail(QString path)
{
    CancellableFile file(path);
    const HDRThumbnailImage thumbnail = HDRImageReader().readThumbnail(
        &file, QSize(Private::ThumbnailItemConstants::MaxPreviewImageWidth,
                     Private::ThumbnailItemConstants::MaxPreviewImageHeight));
    importImage(thumbnail);
}

bool ThumbnailGroupScene::event(QEvent* e)
{
    if (e->type() == TaskCompletedNotifieeEvent::PartCompletedType) {
        const QVariant& payload = static_cast<TaskCompletedNotifieeEvent*>(e)->result();
        if (payload.userType() == qMetaTypeId<HDRThumbnailImage>()) {
            const int before = itemCount();
            importImage(payload.value<HDRThumbnailImage>());
            e->accept();
            if (itemCount() > before)
                emit thumbnailCountAdded();
            return true;
        }
    }
    return QGraphicsScene::event(e);
}

QList<ThumbnailItem*> ThumbnailGroupScene::getDetachedItems(int afterIndex)
{
    QList<ThumbnailItem*> photos;
    photos.reserve(itemCount());
    for (int i = afterIndex + 1; i < m_groups.size(); ++i)
        photos.append(m_groups[i]->clear());
    return photos;
}

QList<ThumbnailItemGroup*> ThumbnailGroupScene::fillGroups(QList<QList<ThumbnailItem*>> const& sets,
                                                           QList<ThumbnailItemGroup*> reusable)
{
    QList<ThumbnailItemGroup*> used;
    for (QList<ThumbnailItem*> const& set : sets) {
        ThumbnailItemGroup* group = nullptr;
        if (!reusable.isEmpty()) {
            group = reusable.takeFirst();
        } else {
            group = new ThumbnailItemGroup(QStringLiteral("{1}"));
            addItem(group);
            group->setController(this);
        }
        group->quickAddThumbnails(set);
        used.append(group);
    }
    // Last first: the spares are usually the scene's newest top-level items,
    // and Qt takes the last one off its list in constant time but searches
    // the list for any other.
    for (int i = reusable.size() - 1; i >= 0; --i) {
        reusable[i]->setController(nullptr);
        delete reusable[i];
    }
    return used;
}

void ThumbnailGroupScene::regroupBySets(unsigned int perSet, int afterIndex)
{
    const QList<ThumbnailItem*> photos = getDetachedItems(afterIndex);
    const QList<ThumbnailItemGroup*> reusable = m_groups.mid(afterIndex + 1);
    // A count of 0 packs like 1: every photo its own set.
    const unsigned int size = std::max(1u, perSet);
    QList<QList<ThumbnailItem*>> sets;
    QList<ThumbnailItem*> current;
    for (int i = 0; i < photos.size(); ++i) {
        current.append(photos[i]);
        if (unsigned(i + 1) % size == 0 || i + 1 == photos.size()) {
            sets.append(current);
            current.clear();
        }
    }
    const QList<ThumbnailItemGroup*> used = fillGroups(sets, reusable);
    m_groups = m_groups.mid(0, afterIndex + 1) + used;
    m_groupingValue = perSet;
    rearrange();
    update();
}

void ThumbnailGroupScene::regroupByDateTime(unsigned int milliseconds)
{
    QList<ThumbnailItem*> photos = getDetachedItems(-1);
    std::sort(photos.begin(), photos.end(),
              [](ThumbnailItem* a, ThumbnailItem* b) { return shotMsecs(a) < shotMsecs(b); });
    QList<QList<ThumbnailItem*>> sets;
    QList<ThumbnailItem*> current;
    qint64 anchor = photos.isEmpty() ? 0 : shotMsecs(photos.first());
    for (ThumbnailItem* photo : photos) {
        const qint64 t = shotMsecs(photo);
        if (t - anchor >= qint64(milliseconds) && !current.isEmpty()) {
            sets.append(current);
            current.clear();
            anchor = t;
        }
        current.append(photo);
    }
    if (!current.isEmpty())
        sets.append(current);
    m_groups = fillGroups(sets, m_groups);
    m_groupingValue = milliseconds;
    if (views().isEmpty())
        rearrange();
    else
        notifyViewportChanged();
}

void ThumbnailGroupScene::groupByDateTime(unsigned int milliseconds)
{
    for (ThumbnailItemGroup* group : m_groups)
        for (ThumbnailItem* item : group->items())
            if (!item->hasDateTime())
                throw MissingTimeInfoException();
    regroupByDateTime(milliseconds);
}

void ThumbnailGroupScene::setGroupBy(GroupEngine::GroupBy mode, QVariant const& value)
{
    if (mode == m_groupBy) {
        regroupBy(value);
        return;
    }
    quint32 v = 0;
    if (!toGroupingValue(value, v))
        return;
    if (mode == GroupEngine::GroupByDateTime) {
        try {
            groupByDateTime(v);
        } catch (MissingTimeInfoException const&) {
            emit groupByTimeFailed();
            return;
        }
    } else {
        regroupBySets(v, -1);
    }
    m_groupBy = mode;
}

void ThumbnailGroupScene::regroupBy(QVariant const& value)
{
    quint32 v = 0;
    if (!toGroupingValue(value, v) || v == m_groupingValue)
        return;
    if (m_groupBy == GroupEngine::GroupByDateTime)
        regroupByDateTime(v);
    else
        regroupBySets(v, -1);
}

int ThumbnailGroupScene::removeThumbnails(QMap<int, QList<ThumbnailItem*>> const& selected)
{
    if (selected.isEmpty())
        return -1;
    const int last = m_groups.size() - 1;
    if (selected.firstKey() == last) {
        ThumbnailItemGroup* group = m_groups[last];
        if (selected.first().size() == group->count()) {
            removeGroup(group);
        } else {
            group->quickRemoveThumbnails(selected.first());
            group->relayout();
        }
        return -1;
    }
    QList<ThumbnailItemGroup*> emptied;
    for (auto it = selected.cbegin(); it != selected.cend(); ++it) {
        ThumbnailItemGroup* group = m_groups[it.key()];
        if (it.value().size() == group->count())
            emptied.append(group);
        else
            group->quickRemoveThumbnails(it.value());
    }
    for (ThumbnailItemGroup* group : emptied)
        removeGroup(group);
    return selected.firstKey() - 1;
}

void ThumbnailGroupScene::removeSelectedThumbnails()
{
    QMap<int, QList<ThumbnailItem*>> selected;
    for (QGraphicsItem* item : selectedItems()) {
        if (item->type() != ThumbnailItem::Type)
            continue;
        ThumbnailItemGroup* group = static_cast<ThumbnailItem*>(item)->group();
        const int index = group ? m_groups.indexOf(group) : -1;
        if (index >= 0)
            selected[index].append(static_cast<ThumbnailItem*>(item));
    }
    if (selected.isEmpty())
        return;
    const int after = removeThumbnails(selected);
    if (m_groupBy == GroupEngine::GroupByDateTime)
        regroupByDateTime(m_groupingValue);
    else
        regroupBySets(m_groupingValue, after);
}

void ThumbnailGroupScene::selectAllItems()
{
    QPainterPath path;
    path.addRect(sceneRect());
    setSelectionArea(path, Qt::IntersectsItemBoundingRect);
}
