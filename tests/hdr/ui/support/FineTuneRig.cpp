#include "FineTuneRig.h"

#include "app/base/UndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/history/UndoRecords.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "ui/bars/FineTuneQueueableTaskNotifiee.h"

#include "app/images/HDRPreviewImage.h"
#include "common/EventWaits.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QElapsedTimer>
#include <QVariant>

#include <cstdint>
#include <cstring>

#include <tiffio.h>

namespace uitest {

HDRImage finePicture(int width, int height, HDRImageFormat format)
{
    HDRImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool spot = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 16;
            const int rgb[3] = {spot ? 220 : 60 + (x * 7 + y * 3) % 150, spot ? 30 : (x * 5 + y * 11) % 200,
                                spot ? 40 : (x * 13 + y * 2) % 180};
            for (int c = 0; c < 3; ++c) {
                if (format == Format16Bit)
                    reinterpret_cast<unsigned short*>(image.scanLine(y))[x * 3 + c] =
                        (unsigned short)(rgb[c] * 257 + (x + c) % 5);
                else
                    image.scanLine(y)[x * 3 + c] = (unsigned char)(rgb[c]);
            }
        }
    return image;
}

HDRImage deepCopy(HDRImage const& image)
{
    HDRImage copy(image.width(), image.height(), HDRImageFormat(image.format()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(image.imageRawSize().width()));
    return copy;
}

std::vector<int> samplesOf(HDRImage const& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width() * 3; ++i)
            out.push_back(image.isHDRImage() ? reinterpret_cast<unsigned short const*>(image.constScanLine(y))[i]
                                             : image.constScanLine(y)[i]);
    out.push_back(image.width());
    return out;
}

std::vector<int> tiffSamples(QString const& path, int* width, int* height)
{
    std::vector<int> out;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return out;
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    *width = int(w);
    *height = int(h);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tiff)));
    for (uint32_t y = 0; y < h && bits == 8 && channels == 3; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y) < 0)
            break;
        out.insert(out.end(), row.begin(), row.begin() + w * 3);
    }
    TIFFClose(tiff);
    return out;
}

std::vector<int> previewSamples(HDRImage const& image)
{
    HDRPreviewImage preview;
    preview << image;
    const QImage rgb = preview.toQImage().convertToFormat(QImage::Format_RGB888);
    std::vector<int> out;
    for (int y = 0; y < rgb.height(); ++y)
        out.insert(out.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
    return out;
}

bool waitFor(std::function<bool()> const& done, int timeoutMs)
{
    return testsupport::processEventsUntil(done, timeoutMs);
}

FineTuneRig::FineTuneRig(HDRImage const& initial, bool start, bool replayTools) : m_core(std::make_unique<FineTuneCore>(&bar, &chart))
{
    pivot()->setProperty("ColorFormat", "RGB");
    pivot()->setImageUndoCommand(new UndoCommand(UndoCommand::InitType), initial);
    // As the step wires them: a cancelled kind reaches the records.
    QObject::connect(m_core->notifiee().data(), &FineTuneQueueableTaskNotifiee::reverted, records(),
                     &UndoRecords::onRevertTriggered);
    m_replay = std::make_unique<RecordReplay>(records(), controller(), replayTools);
    if (start)
        queue()->start();
}

FineTuneRig::~FineTuneRig()
{
    queue()->waitTillFinish();
    m_replay.reset();
    m_core.reset();
}

FineTuneHDRImageScenePivot* FineTuneRig::pivot() const
{
    return m_core->pivot().data();
}

PreprocessingTaskQueue* FineTuneRig::queue() const
{
    return m_core->queue().data();
}

FineTuneAsyncAdjustmentDoingController* FineTuneRig::controller() const
{
    return m_core->controller();
}

UndoRecords* FineTuneRig::records() const
{
    return m_core->undoRecords();
}

AdjustmentEngines const& FineTuneRig::engines() const
{
    return m_core->adjustmentEngines().engines();
}

ToolsEngines const& FineTuneRig::tools() const
{
    return m_core->toolsEngines().engines();
}

bool FineTuneRig::idle(int timeoutMs)
{
    return waitFor([this] { return !queue()->isWorking(); }, timeoutMs);
}

} // namespace uitest
