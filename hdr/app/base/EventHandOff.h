// Objects handed from one thread to another through Qt (posted events, pool
// runnables). Qt's queues order the hand-off with their own locks, which the thread
// sanitizer cannot see (Qt is not instrumented); these two calls restate the
// hand-off so sanitizer runs check this program's own code. Elsewhere they are
// a plain postEvent and nothing.
#pragma once

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QSharedPointer>
#include <QThread>

class QEvent;

// Marks `object` as handed to another thread, and as taken over by this one.
void handOff(void const* object);
void takeOver(void const* object);

// Posts `event` to `receiver` (which takes ownership of it).
void postHandedOffEvent(QObject* receiver, QEvent* event);
// Called by a receiver before it reads an event that may have been posted
// from another thread.
void receiveHandedOffEvent(QEvent const* event);

// Lets go of `strong` in the thread its object lives in. A worker that made
// a strong reference from a weak one may hold the last one by the time it
// lets go (its waiter dropped the object meanwhile), and a QObject must be
// destroyed in its own thread: the timers of its children can only be
// stopped there. The reference then rides a queued call to that thread and
// is let go when the call runs; this thread keeps none. A call still queued
// when the program ends is dropped with its reference kept: Qt drops it
// under its event queue's lock, where the object's end could not post.
// Leaves `strong` null.
template <class T>
void releaseInItsThread(QSharedPointer<T>& strong)
{
    if (!strong)
        return;
    QObject* home = strong.data();
    if (home->thread() == QThread::currentThread()) {
        strong.reset();
        return;
    }
    // Called on that thread's dispatcher, not on the object: it is not to
    // end inside its own event handler.
    QObject* context = QAbstractEventDispatcher::instance(home->thread());
    auto* kept = new QSharedPointer<T>;
    kept->swap(strong);
    QMetaObject::invokeMethod(context ? context : home, [kept] { delete kept; }, Qt::QueuedConnection);
}
