// Preset thumbnails: each preset file is read and the adjustments step's
// picture rendered with its values on a pool thread; the receiver learns of
// every load through three posted events (started, loaded, failed).
#pragma once

#include "app/images/HDRPreviewImage.h"
#include "app/options/ExternalOptimizationParams.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

class AdjustmentsEngineController;
class HDRImage;

// A receiver of one batch of loads. Once retired it is gone for the loader
// (the load stops at its next check) though the task may still hold it, so
// that no post can meet a deleted object.
class PresetLoadReceiver : public QObject
{
    Q_OBJECT
public:
    explicit PresetLoadReceiver(QObject* parent = nullptr);
    ~PresetLoadReceiver() override;

    void retire() { m_retired.store(true); }
    bool isRetired() const { return m_retired.load(); }

private:
    std::atomic<bool> m_retired{false};
};

class PresetThumbnailEntity
{
public:
    enum PresetType { ProvidedPreset = 0, UserPreset = 1 };

    PresetThumbnailEntity(PresetType type, QString const& path, ExternalOptimizationParams const& params,
                          HDRThumbnailImage const& thumbnail);

    PresetType type() const { return m_type; }
    QString const& path() const { return m_path; }
    ExternalOptimizationParams const& params() const { return m_params; }
    HDRThumbnailImage const& thumbnail() const { return m_thumbnail; }

private:
    PresetType m_type;
    QString m_path;
    ExternalOptimizationParams m_params;
    HDRThumbnailImage m_thumbnail;
};

// One preset to load; `index` keys the receiver's placeholder.
struct PresetThumbnailAsyncLoadParams
{
    PresetThumbnailAsyncLoadParams() = default;
    PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::PresetType type, QString const& path, int index,
                                   QObject* receiver)
        : m_type(type), m_path(path), m_index(index), m_receiver(receiver), m_guard(receiver)
    {
    }

    PresetThumbnailEntity::PresetType m_type = PresetThumbnailEntity::ProvidedPreset;
    QString m_path;
    int m_index = -1;
    QObject* m_receiver = nullptr; // not owned
    // Taken when the load is planned (GUI thread), so a receiver deleted
    // before the task runs reads as gone there.
    QPointer<QObject> m_guard;
};

// The load parameters of every preset file of one folder.
class AsyncLoadParamsFactory
{
public:
    AsyncLoadParamsFactory(QStringList const& nameFilters, QObject* receiver);

    void setPresetType(PresetThumbnailEntity::PresetType type) { m_type = type; }
    void setDirPath(QString const& path) { m_dirPath = path; }

    // Appends the folder's matching files in name order (case ignored),
    // numbered on from out's size. std::logic_error "no dir for preset
    // load" for an empty folder path; a missing folder adds nothing.
    void create(QVector<PresetThumbnailAsyncLoadParams>& out) const;

private:
    QStringList m_nameFilters;
    PresetThumbnailEntity::PresetType m_type = PresetThumbnailEntity::ProvidedPreset;
    QString m_dirPath;
    QObject* m_receiver;
};

class PresetThumbnailBaseEvent : public QEvent
{
public:
    PresetThumbnailBaseEvent(QEvent::Type eventType, PresetThumbnailEntity::PresetType type, int index,
                             QString const& path);

    PresetThumbnailEntity::PresetType presetType() const { return m_type; }
    int index() const { return m_index; }
    QString const& path() const { return m_path; }

private:
    PresetThumbnailEntity::PresetType m_type;
    int m_index;
    QString m_path;
};

class PresetThumbnailLoadStartedEvent : public PresetThumbnailBaseEvent
{
public:
    static QEvent::Type EventType;
    PresetThumbnailLoadStartedEvent(PresetThumbnailEntity::PresetType type, int index, QString const& path);
};

class PresetThumbnailLoadFailedEvent : public PresetThumbnailBaseEvent
{
public:
    static QEvent::Type EventType;
    PresetThumbnailLoadFailedEvent(PresetThumbnailEntity::PresetType type, int index, QString const& path,
                                   QString const& message, int code);

    QString const& message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

class PresetThumbnailLoadedEvent : public PresetThumbnailBaseEvent
{
public:
    static QEvent::Type EventType;
    PresetThumbnailLoadedEvent(PresetThumbnailEntity::PresetType type, int index, QString const& path,
                               HDRThumbnailImage const& thumbnail, ExternalOptimizationParams const& params);
    // The entity is not deleted here: whoever handles the event takes it
    // (takeEntity); an unhandled event's entity dies with it.
    ~PresetThumbnailLoadedEvent() override;

    PresetThumbnailEntity* entity() const { return m_entity; }
    PresetThumbnailEntity* takeEntity();

private:
    PresetThumbnailEntity* m_entity;
};

class PresetThumbnailLoader
{
public:
    // Pool thread. Posts started, then loaded or failed, to the receiver;
    // stops quietly once the receiver is gone. std::invalid_argument
    // "invalid load by paramter for preset thumbnail loader" for a null
    // receiver or an empty path.
    static void asyncLoadBy(AdjustmentsEngineController* controller, PresetThumbnailAsyncLoadParams const& params,
                            QSize const& size);
    // The file's values and `image` itself as a 40 x 40 thumbnail; the
    // caller owns the entity. std::invalid_argument for an empty path.
    static PresetThumbnailEntity* loadBy(PresetThumbnailEntity::PresetType type, QString const& path,
                                         HDRImage const& image);
};

namespace Private {

// One batch of loads, in order. It shares the controller with whoever
// created it, so the controller outlives the last render.
class PresetThumbnailLoadTask : public QRunnable
{
public:
    PresetThumbnailLoadTask(QVector<PresetThumbnailAsyncLoadParams> const& params,
                            QSharedPointer<AdjustmentsEngineController> const& controller, QSize const& size);
    // Keeps the batch's receiver until the task ends (its deleter should
    // be QObject::deleteLater).
    void keepReceiver(QSharedPointer<PresetLoadReceiver> const& receiver) { m_receiver = receiver; }
    ~PresetThumbnailLoadTask() override;

    // Hands the batch to the global pool, which owns it from then on.
    static void startOnPool(PresetThumbnailLoadTask* task);

    void run() override;

private:
    QVector<PresetThumbnailAsyncLoadParams> m_params;
    QSharedPointer<AdjustmentsEngineController> m_controller;
    QSize m_size;
    QSharedPointer<PresetLoadReceiver> m_receiver;
};

} // namespace Private
