#include "PresetsRig.h"

#include "app/images/HDRImage.h"
#include "ui/widgets/thumbs/PresetsScene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <chrono>
#include <cstring>

namespace uitest {

HDRImage RecordingPresetsProxy::apply(ExternalOptimizationParams const& params, QSize const& size)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_closed && m_passing > 0)
            --m_passing;
        else
            m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return !m_closed; });
    }
    ++renders;
    HDRImage image(size.width(), size.height(), Format8Bit);
    const int grey = params.value(ExternalOptimizationParams::Vibrance) & 0xff;
    for (int y = 0; y < image.height(); ++y)
        std::memset(image.scanLine(y), grey, std::size_t(image.width()) * 3);
    return image;
}

void RecordingPresetsProxy::closeGate()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
}

void RecordingPresetsProxy::holdAfter(int renders)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_passing = renders;
}

void RecordingPresetsProxy::openGate()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
    }
    m_opened.notify_all();
}

QByteArray presetBytes(int vibrance)
{
    return "<MoxletHDRPro>\n<COptParamDatas>\n<COptParamData>\n<Vibrance>" + QByteArray::number(vibrance) +
           "</Vibrance>\n</COptParamData>\n</COptParamDatas>\n</MoxletHDRPro>\n";
}

bool writePreset(QString const& path, int vibrance)
{
    QFile file(path);
    const QByteArray bytes = presetBytes(vibrance);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool settlePresets(PresetsScene* scene)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!scene->isLoading() && QThreadPool::globalInstance()->activeThreadCount() == 0) {
            QCoreApplication::sendPostedEvents();
            if (!scene->isLoading())
                return true;
        }
    } while (clock.elapsed() < 10000);
    return false;
}

} // namespace uitest
