#include "app/controllers/adjust/PresetThumbnailLoader.h"

#include "app/base/EventHandOff.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/images/HDRImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <stdexcept>

QEvent::Type PresetThumbnailLoadStartedEvent::EventType = QEvent::None;
QEvent::Type PresetThumbnailLoadFailedEvent::EventType = QEvent::None;
QEvent::Type PresetThumbnailLoadedEvent::EventType = QEvent::None;

namespace {

const char* const kInvalidLoadParams = "invalid load by paramter for preset thumbnail loader";

void postPresetEvent(QObject* receiver, QEvent* event, int priority = Qt::NormalEventPriority)
{
    handOff(event);
    QCoreApplication::postEvent(receiver, event, priority);
}

// The receiver is gone for the loader: destroyed, or retired by its owner.
bool receiverGone(QPointer<QObject> const& receiver)
{
    if (!receiver)
        return true;
    auto* batch = qobject_cast<PresetLoadReceiver*>(receiver.data());
    return batch && batch->isRetired();
}

} // namespace

PresetLoadReceiver::PresetLoadReceiver(QObject* parent) : QObject(parent) {}
PresetLoadReceiver::~PresetLoadReceiver() = default;

PresetThumbnailEntity::PresetThumbnailEntity(PresetType type, QString const& path,
                                             ExternalOptimizationParams const& params,
                                             HDRThumbnailImage const& thumbnail)
    : m_type(type), m_path(path), m_params(params), m_thumbnail(thumbnail)
{
}

AsyncLoadParamsFactory::AsyncLoadParamsFactory(QStringList const& nameFilters, QObject* receiver)
    : m_nameFilters(nameFilters), m_receiver(receiver)
{
}

void AsyncLoadParamsFactory::create(QVector<PresetThumbnailAsyncLoadParams>& out) const
{
    if (m_dirPath.isEmpty())
        throw std::logic_error("no dir for preset load");
    const QDir dir(m_dirPath);
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(m_nameFilters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (QFileInfo const& entry : entries)
        out.append(PresetThumbnailAsyncLoadParams(m_type, entry.absoluteFilePath(), out.size(), m_receiver));
}

PresetThumbnailBaseEvent::PresetThumbnailBaseEvent(QEvent::Type eventType, PresetThumbnailEntity::PresetType type,
                                                   int index, QString const& path)
    : QEvent(eventType), m_type(type), m_index(index), m_path(path)
{
}

PresetThumbnailLoadStartedEvent::PresetThumbnailLoadStartedEvent(PresetThumbnailEntity::PresetType type, int index,
                                                                 QString const& path)
    : PresetThumbnailBaseEvent(EventType, type, index, path)
{
}

PresetThumbnailLoadFailedEvent::PresetThumbnailLoadFailedEvent(PresetThumbnailEntity::PresetType type, int index,
                                                               QString const& path, QString const& message, int code)
    : PresetThumbnailBaseEvent(EventType, type, index, path), m_message(message), m_code(code)
{
}

PresetThumbnailLoadedEvent::PresetThumbnailLoadedEvent(PresetThumbnailEntity::PresetType type, int index,
                                                       QString const& path, HDRThumbnailImage const& thumbnail,
                                                       ExternalOptimizationParams const& params)
    : PresetThumbnailBaseEvent(EventType, type, index, path),
      m_entity(new PresetThumbnailEntity(type, path, params, thumbnail))
{
}

PresetThumbnailLoadedEvent::~PresetThumbnailLoadedEvent()
{
    delete m_entity;
}

PresetThumbnailEntity* PresetThumbnailLoadedEvent::takeEntity()
{
    PresetThumbnailEntity* entity = m_entity;
    m_entity = nullptr;
    return entity;
}

void PresetThumbnailLoader::asyncLoadBy(AdjustmentsEngineController* controller,
                                        PresetThumbnailAsyncLoadParams const& params, QSize const& size)
{
    const QString path = params.m_path;
    // The receiver lives on the GUI thread and may go at any time: it is
    // only reached through its guard and by posting.
    if (!params.m_receiver || path.isEmpty())
        throw std::invalid_argument(kInvalidLoadParams);
    const QPointer<QObject> receiver = params.m_guard;
    if (receiverGone(receiver))
        return;
    // High priority: a started event overtakes the loaded ones still queued.
    postPresetEvent(receiver.data(), new PresetThumbnailLoadStartedEvent(params.m_type, params.m_index, path),
                    Qt::HighEventPriority);
    try {
        const ExternalOptimizationParams values = ExternalOptimizationParams::readFrom(path);
        if (receiverGone(receiver))
            return;
        if (!controller)
            throw std::runtime_error("null adjustments engine controller");
        const HDRImage rendered = controller->apply(values, size);
        if (receiverGone(receiver))
            return;
        HDRThumbnailImage thumbnail;
        ConversionManipulater<HDRThumbnailImage>(&thumbnail, size) << rendered;
        postPresetEvent(receiver.data(),
                        new PresetThumbnailLoadedEvent(params.m_type, params.m_index, path, thumbnail, values));
    } catch (std::logic_error const&) {
        throw;
    } catch (std::exception const& error) {
        qWarning("PresetThumbnailLoader::asyncLoadBy: %s: %s", qPrintable(path), error.what());
        if (!receiverGone(receiver))
            postPresetEvent(receiver.data(), new PresetThumbnailLoadFailedEvent(params.m_type, params.m_index, path,
                                                                                QString::fromLatin1(error.what()), -1));
    }
}

PresetThumbnailEntity* PresetThumbnailLoader::loadBy(PresetThumbnailEntity::PresetType type, QString const& path,
                                                     HDRImage const& image)
{
    if (path.isEmpty())
        throw std::invalid_argument(kInvalidLoadParams);
    const ExternalOptimizationParams values = ExternalOptimizationParams::readFrom(path);
    HDRThumbnailImage thumbnail;
    ConversionManipulater<HDRThumbnailImage>(&thumbnail) << image;
    return new PresetThumbnailEntity(type, path, values, thumbnail);
}

namespace Private {

PresetThumbnailLoadTask::PresetThumbnailLoadTask(QVector<PresetThumbnailAsyncLoadParams> const& params,
                                                 QSharedPointer<AdjustmentsEngineController> const& controller,
                                                 QSize const& size)
    : m_params(params), m_controller(controller), m_size(size)
{
}

PresetThumbnailLoadTask::~PresetThumbnailLoadTask() = default;

void PresetThumbnailLoadTask::startOnPool(PresetThumbnailLoadTask* task)
{
    task->setAutoDelete(true);
    // Everything the creator wrote into the batch, before the pool thread
    // reads it through Qt's queue.
    handOff(task);
    QThreadPool::globalInstance()->start(task, 0);
}

void PresetThumbnailLoadTask::run()
{
    takeOver(this);
    // Read only: the list is shared with its creator and must not be
    // copied on this thread.
    for (PresetThumbnailAsyncLoadParams const& params : qAsConst(m_params)) {
        // A programming error of one load must not escape into the pool.
        try {
            PresetThumbnailLoader::asyncLoadBy(m_controller.data(), params, m_size);
        } catch (std::exception const& error) {
            qCritical("PresetThumbnailLoadTask::run: %s: %s", qPrintable(params.m_path), error.what());
        }
    }
}

} // namespace Private
