// The fine-tune history's pixel saving on a 6000 x 4000 picture, 16- and
// 8-bit (argument 16 or 8), each beside libc writing and reading the same
// bytes through a tmpfile() in the same run (the file system's floor):
//  - crop: the do's save of the whole picture, then its undo (the whole
//    picture read back from the swap file) and redo (the exchange again);
//  - clone stroke: the press stores the whole picture on the GUI thread
//    (its own time in the counter press_ms), the release reads a 500 x 500
//    dirty rectangle back; the anchor writes the same bytes and reads those
//    rows;
// and the queue's own cost per inline task (a task that does nothing, filed
// by a notifiee that starts the next maker).
// Run with bench/run figures bench_hdr 'CropUndo|CropAnchor' BM_CropAnchor/16
// (and the like); medians of interleaved repetitions, CPU beside wall.
#include "app/adjust/FineTuneRunningTraits.h"
#include "app/images/HDRImage.h"
#include "app/images/HDRPixels.h"
#include "app/tasks/PreprocessingTaskQueue.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QSharedPointer>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kUndoWidth = 6000;
constexpr int kUndoHeight = 4000;
constexpr int kDirtySide = 500;

HDRImage const& undoPicture(int bits)
{
    auto make = [](HDRImageFormat format) {
        HDRImage image(kUndoWidth, kUndoHeight, format);
        for (int y = 0; y < kUndoHeight; ++y) {
            unsigned char* row = image.scanLine(y);
            for (int i = 0; i < image.imageRawSize().width(); ++i)
                row[i] = (unsigned char)((i * 7 + y * 13) & 0xFF);
        }
        return image;
    };
    static const HDRImage deep = make(Format16Bit);
    static const HDRImage plain = make(Format8Bit);
    return bits == 16 ? deep : plain;
}

std::size_t undoBytes(HDRImage const& image)
{
    return std::size_t(image.imageRawSize().width()) * std::size_t(image.height());
}

// The floor's write: every row through one stdio stream.
std::FILE* writtenTemporary(HDRImage const& image)
{
    std::FILE* file = std::tmpfile();
    if (!file)
        return nullptr;
    const std::size_t rowBytes = std::size_t(image.imageRawSize().width());
    for (int y = 0; y < image.height(); ++y)
        std::fwrite(image.constScanLine(y), 1, rowBytes, file);
    std::fflush(file);
    return file;
}

void BM_CropUndo(benchmark::State& state)
{
    HDRImage const& picture = undoPicture(int(state.range(0)));
    // One round before the clock runs: the first in a process grows the
    // page cache, which the figure must not carry.
    HDRPixels::fromStoredHDRImage(picture);
    for (auto _ : state) {
        HDRPixels saved = HDRPixels::fromStoredHDRImage(picture);
        HDRImage cropped(400, 300, HDRImageFormat(picture.format()));
        Private::exchangeWhole(cropped, saved); // undo: read back from the swap file
        Private::exchangeWhole(cropped, saved); // redo
        benchmark::DoNotOptimize(cropped.constBits());
        state.PauseTiming();
        saved = HDRPixels();
        cropped = HDRImage();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(undoBytes(picture)) * 2);
}

void BM_CropAnchor(benchmark::State& state)
{
    HDRImage const& picture = undoPicture(int(state.range(0)));
    std::vector<unsigned char> back(undoBytes(picture), 1);
    for (auto _ : state) {
        std::FILE* file = writtenTemporary(picture);
        if (!file) {
            state.SkipWithError("tmpfile() failed");
            break;
        }
        std::rewind(file);
        benchmark::DoNotOptimize(std::fread(back.data(), 1, back.size(), file));
        state.PauseTiming();
        std::fclose(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(undoBytes(picture)) * 2);
}

QRect dirtyUnits(HDRImage const& picture)
{
    const int units = HDRImage::bytesPerPixel(picture.format()) / 3;
    const QRect dirty(2000, 1500, kDirtySide, kDirtySide);
    return QRect(QPoint(dirty.left() * units, dirty.top()), QPoint((dirty.right() + 1) * units - 1, dirty.bottom()));
}

void BM_CloneStrokeSave(benchmark::State& state)
{
    HDRImage const& picture = undoPicture(int(state.range(0)));
    HDRPixels::fromStoredHDRImage(picture);
    const QRect rect = dirtyUnits(picture);
    double pressSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer press;
        press.start();
        HDRPixels before = HDRPixels::fromStoredHDRImage(picture);
        pressSeconds += double(press.nsecsElapsed()) * 1e-9;
        HDRPixels released = before.reload(rect, picture.imageRawSize().width());
        benchmark::DoNotOptimize(released.bits());
        state.PauseTiming();
        before = HDRPixels();
        state.ResumeTiming();
    }
    state.counters["press_ms"] =
        benchmark::Counter(pressSeconds * 1000.0 / double(state.iterations()), benchmark::Counter::kDefaults);
}

void BM_CloneStrokeAnchor(benchmark::State& state)
{
    HDRImage const& picture = undoPicture(int(state.range(0)));
    const QRect rect = dirtyUnits(picture);
    const std::size_t rowBytes = std::size_t(picture.imageRawSize().width());
    const std::size_t pieceBytes = std::size_t(rect.width()) * 3;
    std::vector<unsigned char> back(pieceBytes * std::size_t(rect.height()), 1);
    for (auto _ : state) {
        std::FILE* file = writtenTemporary(picture);
        if (!file) {
            state.SkipWithError("tmpfile() failed");
            break;
        }
        for (int i = 0; i < rect.height(); ++i) {
            std::fseek(file, long(rowBytes * std::size_t(rect.top() + i) + std::size_t(rect.left()) * 3), SEEK_SET);
            benchmark::DoNotOptimize(std::fread(back.data() + pieceBytes * std::size_t(i), 1, pieceBytes, file));
        }
        state.PauseTiming();
        std::fclose(file);
        state.ResumeTiming();
    }
}

class EmptyTask : public RunningTask
{
public:
    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override { return QVariant(); }
};

class InlineMaker : public TaskCreateable
{
public:
    TaskType creationType() const override { return Do; }
    RunningTask* create() override { return new EmptyTask; }
    bool isAsync() const override { return false; }
};

class AdvancingNotifiee : public TaskNotifiee
{
public:
    PreprocessingTaskQueue* queue = nullptr;
    void onRanToCompletion(QVariant const&) override { queue->startNextIfPossible(); }
};

void BM_QueueInlineTask(benchmark::State& state)
{
    auto notifiee = QSharedPointer<AdvancingNotifiee>::create();
    PreprocessingTaskQueue queue(notifiee);
    notifiee->queue = &queue;
    queue.start();
    for (auto _ : state)
        queue.queue(new InlineMaker);
    queue.waitTillFinish();
}

BENCHMARK(BM_CropUndo)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CropAnchor)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CloneStrokeSave)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CloneStrokeAnchor)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_QueueInlineTask)->Unit(benchmark::kMicrosecond);

} // namespace
