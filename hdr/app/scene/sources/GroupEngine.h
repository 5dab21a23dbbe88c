// What the batch window and the batch run see of the grouped thumbnail tray:
// how the photos are divided into bracketed sets, and the sets as they stand.
#pragma once

#include "app/images/HDRPreviewImage.h"

#include <QList>
#include <QVariant>

class GroupEngine
{
public:
    enum GroupBy { GroupBySets = 0, GroupByDateTime = 1 };

    // `value` holds an unsigned threshold: photos per set, or milliseconds
    // between a set's first shot and each later one.
    virtual void setGroupBy(GroupEngine::GroupBy mode, QVariant const& value) = 0;
    // Changes the threshold within the current mode.
    virtual void regroupBy(QVariant const& value) = 0;
    // One list per set, top to bottom.
    virtual QList<QList<HDRThumbnailImage>> groupThumbnails() = 0;

protected:
    ~GroupEngine() = default;
};
