// Writing a 24 MP 16-bit mosaic (6000 x 4000, 48 MB) as a DNG in the host's
// byte order (II) and swapped (MM), against a plain write of the same
// samples into a file in the same folder. Each iteration removes the last
// file and writes a new one whole; the written DNG's size is checked once.
#include "cameras/base/CameraReader.h"
#include "cameras/base/DNGWriter.h"
#include "image/TBufferedPointer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

class MosaicReader : public CameraReader
{
public:
    MosaicReader() : CameraReader(BString()) {}
    const CameraEntry* cameras() override { return nullptr; }
};

struct Mosaic
{
    Mosaic()
    {
        plain.resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                plain[size_t(y) * kWidth + x] = quint16((x * 37 + y * 101) % 16384);
        samples.allocate(plain.size(), 0);
        samples.copy(plain.data(), plain.size());
    }
    std::vector<quint16> plain;
    TBufferedPointer<unsigned short> samples;
};

Mosaic& mosaic()
{
    static Mosaic m;
    return m;
}

void BM_DngExport(benchmark::State& state)
{
    Mosaic& m = mosaic();
    QTemporaryDir dir;
    MosaicReader reader;
    reader.rawWidth = kWidth;
    reader.rawHeight = kHeight;
    reader.swapBytes = state.range(0) != 0;
    const QString path = dir.filePath(QStringLiteral("export.dng"));
    for (auto _ : state) {
        // Each iteration writes a new file, as the anchor does: replacing
        // one makes the file system flush the renamed data first.
        QFile::remove(path);
        if (!DNGWriter::writeDngFile(reader, m.samples, path)) {
            state.SkipWithError("the DNG was not written");
            return;
        }
    }
    if (QFileInfo(path).size() < qint64(m.plain.size() * 2))
        state.SkipWithError("the DNG is short");
    state.SetLabel(reader.swapBytes ? "MM" : "II");
    state.SetBytesProcessed(qint64(state.iterations()) * qint64(m.plain.size() * 2));
}
BENCHMARK(BM_DngExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteAnchor(benchmark::State& state)
{
    Mosaic& m = mosaic();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.bin"));
    const qint64 bytes = qint64(m.plain.size() * 2);
    for (auto _ : state) {
        QFile::remove(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(m.plain.data()), bytes) != bytes) {
            state.SkipWithError("the plain file was not written");
            return;
        }
        file.close();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes);
}
BENCHMARK(BM_PlainWriteAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
