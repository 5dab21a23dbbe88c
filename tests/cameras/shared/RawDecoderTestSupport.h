// Fakes and buffer helpers shared by the raw decoder tests.
#pragma once

#include "cameras/base/CameraReader.h"
#include "image/TBufferedPointer.h"
#include "tasks/threads/TmTask.h"

#include <QByteArray>

#include <atomic>
#include <random>
#include <vector>

namespace rawtest {

// A reader with only the fields the decoders read.
class DecoderTestReader : public CameraReader
{
public:
    DecoderTestReader(int width, int height, int greenColumn = 1, int greenRedRow = 0) : CameraReader(BString())
    {
        rawWidth = width;
        rawHeight = height;
        grx = greenColumn;
        gry = greenRedRow;
    }
    const CameraEntry* cameras() override { return nullptr; }
};

// A task whose priority the test sets; negative asks the decode to stop.
class TestTask : public TmTask
{
public:
    TMResource* resource() const override { return nullptr; }
    int waitListPriority() override { return m_wanted.load(); }
    TMReturnStatus run() override { return TMReturnStatus(); }
    QList<TMWaitList*> waitLists() override { return {}; }
    void setPriority(int priority)
    {
        m_wanted.store(priority);
        updatePriority();
    }

private:
    std::atomic<int> m_wanted{0};
};

inline TBufferedPointer<unsigned char> bytesBuffer(const QByteArray& bytes, int rowLength = -1)
{
    TBufferedPointer<unsigned char> buffer;
    buffer.allocate(quint64(bytes.size()), rowLength);
    buffer.copy(reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()));
    return buffer;
}

// An output buffer of n samples in rows of `rowLength`, every sample `fill`.
inline TBufferedPointer<unsigned short> samplesBuffer(quint64 n, int rowLength, quint16 fill = 0xBEEF)
{
    TBufferedPointer<unsigned short> buffer;
    buffer.allocate(n, rowLength);
    const std::vector<quint16> filled(n, fill);
    buffer.copy(filled.data(), n);
    return buffer;
}

inline std::vector<quint16> contents(const TBufferedPointer<unsigned short>& buffer)
{
    std::vector<quint16> values(buffer.size());
    TBufferedPointer<unsigned short> view(buffer);
    view.copyTo(values.data(), values.size());
    return values;
}

// A smooth random walk of `precision`-bit samples, so that differences stay
// small as in sensor data, with an occasional jump unless `jumps` is false.
inline std::vector<quint16> sensorLike(size_t n, int precision, unsigned seed, int step = 40, bool jumps = true)
{
    std::mt19937 random(seed);
    const int top = (1 << precision) - 1;
    std::vector<quint16> values(n);
    int v = top / 3;
    for (size_t k = 0; k < n; ++k) {
        v += int(random() % unsigned(2 * step + 1)) - step;
        if (jumps && random() % 97 == 0)
            v = int(random() % unsigned(top + 1));
        v = std::max(0, std::min(top, v));
        values[k] = quint16(v);
    }
    return values;
}

} // namespace rawtest
