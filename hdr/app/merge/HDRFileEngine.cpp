#include "app/merge/HDRFileEngine.h"

#include "app/images/ComposedDataSet.h"
#include "app/run/EngineCommandEvent.h"
#include "app/base/HDRException.h"
#include "app/tasks/ProgressDelegate.h"
#include "engine/commands/SaveHDRFileCommand.h"

HDRFileEngine::HDRFileEngine() = default;

HDRFileEngine::~HDRFileEngine() = default;

void HDRFileEngine::writeToFile(QString const& path, ComposedDataSet const& dataSet, ProgressDelegate* delegate)
{
    if (path.isEmpty() || !dataSet.isValid())
        throw InvalidArgumentException(QStringLiteral("empty path or invalid data set"));
    HDREngine::SaveHDRFileCommand command(path.toStdWString(), dataSet.data()->m_radiance, dataSet.data()->m_base);
    EngineCommandEvent event(100, delegate);
    if (delegate)
        command.m_event = &event;
    if (command.doImpl())
        return;
    if (delegate && delegate->isCancelled())
        throw CancellationException();
    throw IOException(QStringLiteral("IOException: write HDR file failed"));
}
