#include "app/scene/sources/ImageLoader.h"

#include "app/images/CancellableFile.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImageReader.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunnableTask.h"
#include "app/scene/sources/SlideController.h"
#include "app/scene/sources/SlideThumbnailItem.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QFileInfo>

void MergeSourceConstraint::operator()(HDRImage const& image) const
{
    if (int(image.format()) != format || image.imageSize() != QSize(width, height))
        throw InvalidArgumentException(QStringLiteral("argument constrait failed"));
}

ImageLoader::ImageLoader() = default;
ImageLoader::~ImageLoader() = default;

QList<HDRImage> ImageLoader::loadImages(QList<LoadParameter> const& list)
{
    QSharedPointer<BlockTaskNotifiee> notifiee(new DialogBlockTaskNotifiee(), &QObject::deleteLater);
    QVariant result = RunnableTask::blockRun(new Private::OneTimeLoadRunningTask(list, m_constraint), notifiee);
    if (!result.canConvert<HDRImages>())
        return QList<HDRImage>();
    return result.value<HDRImages>();
}

void ImageLoader::loadImages(QList<LoadParameter> const& list, QSharedPointer<BlockTaskNotifiee> const& notifiee)
{
    auto* task = new Private::LoadRunningTask(list, m_constraint);
    RunnableTask::blockFor(task, notifiee, task);
}

namespace Private {

LoadRunningTask::LoadRunningTask(QList<ImageLoader::LoadParameter> const& list,
                                 MergeSourceConstraint const& constraint)
    : m_count(list.size()), m_parameters(list), m_constraint(constraint)
{
}

LoadRunningTask::~LoadRunningTask() = default;

bool LoadRunningTask::next()
{
    if (m_parameters.isEmpty())
        return false;
    ImageLoader::LoadParameter parameter = m_parameters.takeFirst();
    m_currentPath = parameter.path;
    m_currentExposure = parameter.exposure;
    return true;
}

unsigned int LoadRunningTask::iterationCount()
{
    return unsigned(m_count);
}

HDRImage LoadRunningTask::loadEach()
{
    HDRImageReader reader;
    reader.setExposure(m_currentExposure);
    CancellableFile file(m_currentPath);
    HDRImage image = reader.read(&file);
    if (m_constraint.isSet()) {
        try {
            m_constraint(image);
        } catch (InvalidArgumentException const&) {
            throw HDRException(QCoreApplication::translate("QObject", "Different size of image was detected!"));
        }
    } else {
        m_constraint = MergeSourceConstraint(int(image.format()), image.width(), image.height());
    }
    return image;
}

QVariant LoadRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    ProgressRange const& range = ProgressRange::Default;
    if (delegate)
        delegate->reportStartedAsync(range.min(), range, QString());
    HDRImage image = loadEach();
    QVariant result = QVariant::fromValue(image);
    if (delegate)
        delegate->reportFinishedAsync(range.max(), range, QString());
    return result;
}

QVariant OneTimeLoadRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    const int count = int(iterationCount());
    const ProgressRange range(std::min(0, count), count);
    auto cancelled = [&] { return delegate && delegate->isCancelled(); };
    if (delegate)
        delegate->reportStartedAsync(range.min(), range, QString());
    HDRImages images;
    for (int k = 1; next(); ++k) {
        if (cancelled())
            throw CancellationException();
        HDRImage image = loadEach();
        if (cancelled())
            throw CancellationException();
        images.append(image);
        if (delegate)
            delegate->reportProgressAsync(k, range, QString());
    }
    if (cancelled())
        throw CancellationException();
    if (delegate)
        delegate->reportFinishedAsync(count, range, QString());
    return QVariant::fromValue(images);
}

} // namespace Private

SlideImageLoadNotifiee::SlideImageLoadNotifiee(QWidget* parent, SlideController* controller, int count, bool reload)
    : SequenceDialogBlockTaskNotifiee(unsigned(std::max(count, 0)), parent),
      m_parent(parent),
      m_controller(controller),
      m_count(count),
      m_reload(reload)
{
}

SlideImageLoadNotifiee::~SlideImageLoadNotifiee() = default;

bool SlideImageLoadNotifiee::event(QEvent* e)
{
    const bool handled = TaskNotifiee::event(e);
    if (e->type() == TaskCompletedNotifieeEvent::PartCompletedType) {
        QVariant const& value = static_cast<TaskCompletedNotifieeEvent*>(e)->result();
        if (!value.canConvert<HDRImage>())
            return handled;
        const HDRImage image = value.value<HDRImage>();
        // Delivered by the event loop: a tray's refusal ends here, shown
        // like a file that did not load.
        try {
            if (m_controller) {
                if (m_reload) {
                    m_controller->reloadSlideThumbnailItem(image, m_handled);
                } else {
                    auto* slide = new SlideThumbnailItem();
                    slide->setPreviewImage(image, image.getFilePath());
                    m_controller->addSlideThumbnailItem(image, slide);
                }
            }
        } catch (std::exception const& error) {
            const QString message = QStringLiteral("%1\n%2").arg(
                QFileInfo(image.getFilePath()).fileName(),
                dynamic_cast<HDRException const*>(&error) ? static_cast<HDRException const&>(error).message()
                                                          : QString::fromLocal8Bit(error.what()));
            UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Zandrel HDR"), message);
            m_failures.append(m_handled);
        }
        ++m_handled;
        if (m_handled == m_count)
            settleFocus();
        e->accept();
        return true;
    }
    if (e->type() == TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType) {
        UserPrompt::show(UserPrompt::Critical, QCoreApplication::translate("QObject", "Zandrel HDR"),
                         static_cast<TaskExceptionOccurredNotifieeEvent*>(e)->message());
        m_failures.append(m_handled);
        ++m_handled;
        e->accept();
        return true;
    }
    return handled;
}

void SlideImageLoadNotifiee::settleFocus()
{
    if (!m_controller)
        return;
    try {
        if (m_reload)
            m_controller->switchFocusAfterReloadItems();
        else
            m_controller->switchFocusAfterAddItems();
    } catch (std::exception const& error) {
        qWarning("SlideImageLoadNotifiee::settleFocus: %s", error.what());
    }
}
