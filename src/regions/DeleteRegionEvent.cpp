#include "regions/DeleteRegionEvent.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QPointer>

namespace {
QPointer<QObject>& deleteRegionReceiver()
{
    static QPointer<QObject> receiver;
    return receiver;
}
} // namespace

const QEvent::Type DeleteRegionEvent::s_nEventType = QEvent::Type(QEvent::registerEventType());

DeleteRegionEvent::DeleteRegionEvent(int layerId, int regionId)
    : QEvent(s_nEventType), layerId(layerId), regionId(regionId)
{
}

void DeleteRegionEvent::setReceiver(QObject* receiver)
{
    deleteRegionReceiver() = receiver;
}

QObject* DeleteRegionEvent::receiver()
{
    return deleteRegionReceiver().data();
}

void DeleteRegionEvent::post(int layerId, int regionId)
{
    QObject* target = receiver();
    if (!target) {
        qDebug("DeleteRegionEvent::post: no region manager, region %d of layer %d stays", regionId, layerId);
        return;
    }
    QCoreApplication::postEvent(target, new DeleteRegionEvent(layerId, regionId));
}
