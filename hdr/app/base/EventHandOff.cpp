#include "app/base/EventHandOff.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

void handOff(void const* object)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(object));
#else
    (void)object;
#endif
}

void takeOver(void const* object)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(object));
#else
    (void)object;
#endif
}

void postHandedOffEvent(QObject* receiver, QEvent* event)
{
    handOff(event);
    QCoreApplication::postEvent(receiver, event);
}

void receiveHandedOffEvent(QEvent const* event)
{
    takeOver(event);
}
