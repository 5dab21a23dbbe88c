// The batch tray: every photo the user adds, as a cell in one of the groups
// that become the bracketed sets to merge, grouped by a photo count or by the
// time since a set's first shot.
#pragma once

#include "ui/widgets/thumbs/ThumbnailItems.h"

#include <QGraphicsScene>
#include <QList>
#include <QMap>
#include <QString>

class ThumbnailGroupScene : public QGraphicsScene, public ThumbnailGroupController
{
    Q_OBJECT
public:
    explicit ThumbnailGroupScene(QObject* parent);
    ~ThumbnailGroupScene() override;

    void setGroupBy(GroupEngine::GroupBy mode, QVariant const& value) override;
    void regroupBy(QVariant const& value) override;
    QList<QList<HDRThumbnailImage>> groupThumbnails() override;

    void rearrange() override;
    void updateGroupsGeometryAfter(ThumbnailItemGroup* group) override;
    QRectF visualizedBoundingRect() const override;
    ThumbnailItemGroup* groupAt(int index) const override;
    void addGroup(ThumbnailItemGroup* group) override;
    void removeGroup(ThumbnailItemGroup* group) override;

    void importImage(HDRThumbnailImage const& image);
    int itemCount() const;

    void regroupBySets(unsigned int perSet, int afterIndex);
    void regroupByDateTime(unsigned int milliseconds);
    // Throws MissingTimeInfoException, before anything changes, when a photo
    // has no shot time.
    void groupByDateTime(unsigned int milliseconds);
    ThumbnailItemGroup* findGroupByTimeGroup(qint64 const& msecs) const;
    int removeThumbnails(QMap<int, QList<ThumbnailItem*>> const& selected);
    QList<ThumbnailItem*> getDetachedItems(int afterIndex);
    void updateGroupGeometry(ThumbnailItemGroup* group, QPointF const& at);
    void selectAllItems();

    QList<ThumbnailItemGroup*> const& groups() const { return m_groups; }
    GroupEngine::GroupBy groupingMode() const { return GroupEngine::GroupBy(m_groupBy); }
    quint32 groupingValue() const { return m_groupingValue; }

    bool event(QEvent* event) override;

public slots:
    void importThumbnail(QString path);
    void removeSelectedThumbnails();
    void notifyViewportChanged();

signals:
    void thumbnailCountAdded();
    void groupByTimeFailed();

private:
    // Puts the sets in order into the reusable groups, then into new "{1}"
    // groups; deletes the reusable groups left over; returns the groups used.
    QList<ThumbnailItemGroup*> fillGroups(QList<QList<ThumbnailItem*>> const& sets,
                                          QList<ThumbnailItemGroup*> reusable);
    void setWidestSceneRect(qreal widest, qreal height);

    QList<ThumbnailItemGroup*> m_groups;
    int m_groupBy = GroupEngine::GroupBySets;
    quint32 m_groupingValue = 0;
};
