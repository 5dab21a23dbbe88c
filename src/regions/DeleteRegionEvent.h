// Asks the region manager to remove a region: an edit that leaves a shape
// with fewer than two points deletes it instead. The event type is taken
// once from Qt's dynamic range.
#pragma once

#include <QEvent>

class QObject;

class DeleteRegionEvent : public QEvent
{
public:
    static const QEvent::Type s_nEventType;

    DeleteRegionEvent(int layerId, int regionId);

    const int layerId;
    const int regionId;

    // The object that handles the event (the region manager); without one
    // the request is logged and dropped.
    static void setReceiver(QObject* receiver);
    static QObject* receiver();
    // Posts a new event to the receiver.
    static void post(int layerId, int regionId);
};
