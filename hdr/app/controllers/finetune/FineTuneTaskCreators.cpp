#include "app/controllers/finetune/FineTuneTaskCreators.h"

#include "app/base/EventHandOff.h"
#include "app/images/CancellableFile.h"
#include "app/images/HDRImageWriter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>

namespace Private {

SavingRunningTask::SavingRunningTask(QString const& path, HDRImage const& image) : m_path(path), m_image(image) {}

SavingRunningTask::~SavingRunningTask() = default;

QVariant SavingRunningTask::onRunning(QScopedPointer<ProgressDelegate> const& delegate)
{
    if (delegate)
        delegate->reportStartedAsync(0, ProgressRange::Default, QString());
    HDRImageWriter writer;
    CancellableFile file(m_path);
    file.setProgressDelegate(delegate.data());
    try {
        writer.write(m_image, &file);
    } catch (IOException const& error) {
        // The writer cannot tell a cancelled write from a failed one; the
        // user who pressed Escape wants no error box.
        if (delegate && delegate->isCancelled()) {
            qInfo().noquote() << "SavingRunningTask::onRunning: save to" << m_path << "cancelled";
            throw CancellationException();
        }
        throw;
    }
    if (delegate)
        delegate->reportFinishedAsync(100, ProgressRange::Default, QString());
    postHandedOffEvent(QCoreApplication::instance(), new QCloseEvent);
    return QVariant();
}

} // namespace Private
