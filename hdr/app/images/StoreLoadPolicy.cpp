#include "app/images/StoreLoadPolicy.h"

#include "app/base/EventHandOff.h"
#include "app/images/HDRPixels.h"
#include "app/tasks/ProgressEvent.h"

#include <QCoreApplication>
#include <QThread>

QEvent::Type Private::PixelsFSLoadEvent::LoadedType = QEvent::None;
QEvent::Type Private::PixelsFSLoadEvent::UnloadedType = QEvent::None;

StoreLoadPolicy* StoreLoadPolicy::getInstance()
{
    static StoreLoadPolicy instance;
    return &instance;
}

StoreLoadPolicy::StoreLoadPolicy()
{
    // A first use from a worker must not tie the registry to that thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

StoreLoadPolicy::~StoreLoadPolicy()
{
    for (QSharedPointer<PixelsData> const& block : qAsConst(m_loaded))
        block->m_policy = nullptr;
}

void StoreLoadPolicy::addLoaded(QSharedPointer<PixelsData> const& block)
{
    if (!block || block->m_pixels.isNull())
        return;
    block->m_policy = this;
    m_loaded.append(block);
}

void StoreLoadPolicy::removeUnloaded(QSharedPointer<PixelsData> const& block)
{
    if (!block || block->m_pixels.isNull())
        return;
    block->m_policy = nullptr;
    m_loaded.removeAll(block);
}

void StoreLoadPolicy::commitLoaded(QSharedPointer<PixelsData> const& block)
{
    if (QThread::currentThread() == thread())
        addLoaded(block);
    else
        postHandedOffEvent(this, new Private::PixelsFSLoadEvent(Private::PixelsFSLoadEvent::LoadedType, block));
}

void StoreLoadPolicy::commitUnloaded(QSharedPointer<PixelsData> const& block)
{
    if (QThread::currentThread() == thread())
        removeUnloaded(block);
    else
        postHandedOffEvent(this, new Private::PixelsFSLoadEvent(Private::PixelsFSLoadEvent::UnloadedType, block));
}

bool StoreLoadPolicy::event(QEvent* event)
{
    receiveHandedOffEvent(event);
    const QEvent::Type type = event->type();
    if (isRegisteredEventType(type, Private::PixelsFSLoadEvent::LoadedType)) {
        addLoaded(static_cast<Private::PixelsFSLoadEvent*>(event)->block());
    } else if (isRegisteredEventType(type, Private::PixelsFSLoadEvent::UnloadedType)) {
        removeUnloaded(static_cast<Private::PixelsFSLoadEvent*>(event)->block());
    } else {
        return QObject::event(event);
    }
    event->accept();
    return true;
}
