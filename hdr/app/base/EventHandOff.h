// Objects handed from one thread to another through Qt (posted events, pool
// runnables). Qt's queues order the hand-off with their own locks, which the thread
// sanitizer cannot see (Qt is not instrumented); these two calls restate the
// hand-off so sanitizer runs check this program's own code. Elsewhere they are
// a plain postEvent and nothing.
#pragma once

class QEvent;
class QObject;

// Marks `object` as handed to another thread, and as taken over by this one.
void handOff(void const* object);
void takeOver(void const* object);

// Posts `event` to `receiver` (which takes ownership of it).
void postHandedOffEvent(QObject* receiver, QEvent* event);
// Called by a receiver before it reads an event that may have been posted
// from another thread.
void receiveHandedOffEvent(QEvent const* event);
