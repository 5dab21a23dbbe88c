#include "image/BSimpleImageAsset.h"

#include "tasks/threads/AutoUser.h"

#include <QDebug>

TMReturnStatus BSimpleImageAsset::run()
{
    const ImageAssetPtr source = sourceImage();
    TMWaitList* own = waitList();
    if (!source) {
        qDebug("BSimpleImageAsset::run() - no src image");
        own->lock();
        own->setError(1);
        return TMReturnStatus(TMReturnStatus::Done, own);
    }
    if (blockedOn() && lastWaitError() != 0) {
        own->lock();
        own->setError(lastWaitError());
        return TMReturnStatus(TMReturnStatus::Done, own);
    }
    AutoUser user;
    user.add(source.get());
    TMWaitList* list = source->waitRedispatch();
    if (!source->valid())
        throw TMReturnStatus(TMReturnStatus::Wait, list);
    list->unlock();

    setSourceRect(QRect(QPoint(0, 0), QPoint(source->height - 1, source->width - 1)));
    allocate();
    m_done.store(true);
    touch();
    own->lock();
    own->setError(0);
    return TMReturnStatus(TMReturnStatus::Done, own);
}

bool BSimpleImageAsset::valid()
{
    return m_done.load();
}
