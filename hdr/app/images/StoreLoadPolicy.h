// The process-wide registry of pixel blocks currently loaded in memory. The
// list is only touched on the registry's own thread (the GUI thread); calls
// from other threads become posted events.
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class PixelsData;

class StoreLoadPolicy : public QObject
{
    Q_OBJECT
public:
    // Created on first use, in (or moved to) the application's thread.
    static StoreLoadPolicy* getInstance();

    StoreLoadPolicy();
    ~StoreLoadPolicy() override;

    void addLoaded(QSharedPointer<PixelsData> const& block);
    void removeUnloaded(QSharedPointer<PixelsData> const& block);
    void commitLoaded(QSharedPointer<PixelsData> const& block);
    void commitUnloaded(QSharedPointer<PixelsData> const& block);

    bool event(QEvent* event) override;

    QList<QSharedPointer<PixelsData>> const& loaded() const { return m_loaded; }

private:
    QList<QSharedPointer<PixelsData>> m_loaded;
};

namespace Private {

class PixelsFSLoadEvent : public QEvent
{
public:
    static QEvent::Type LoadedType;
    static QEvent::Type UnloadedType;

    PixelsFSLoadEvent(QEvent::Type type, QSharedPointer<PixelsData> const& block) : QEvent(type), m_block(block) {}

    QSharedPointer<PixelsData> const& block() const { return m_block; }

private:
    QSharedPointer<PixelsData> m_block;
};

} // namespace Private
