// Batch queue files (the program's INI form): any file is read into a queue
// whose file stays one name in the queue folder; saved and read again, the
// queue writes the same file.
#include "FuzzSupport.h"

#include "core/state/Globals.h"
#include "library/output/BatchQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

QTemporaryDir& fuzzHome()
{
    static QTemporaryDir home;
    return home;
}

void fuzzGlobals()
{
    static std::unique_ptr<Globals> state = [] {
        auto made = std::make_unique<Globals>();
        made->userHome = BString(fuzzHome().path());
        return made;
    }();
    globals = state.get();
}

QByteArray fuzzSavedBytes(BatchQueue& queue)
{
    if (!queue.saveQueue())
        return QByteArray();
    QFile file(queue.queueFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    fuzzGlobals();
    BatchQueue queue(BString("Web"));
    queue.names = {QStringLiteral("Web"), QStringLiteral("Netz")};
    queue.setHotkey(QKeySequence(QStringLiteral("Ctrl+Shift+W")));
    queue.dstDir = BString(QStringLiteral("/tmp/out dir"));
    auto* file = new FileOutputFormat;
    file->renameTemplate = BString(QStringLiteral("[vname]_web[ext]"));
    file->presets = QStringList{QStringLiteral("a/b"), QStringLiteral("c")};
    queue.outputs.append(file);
    queue.outputs.append(new GalleryOutputFormat);
    queue.outputs.append(new CopyOutputFormat);
    queue.outputs.append(new ExifOutputFormat);
    const QByteArray bytes = fuzzSavedBytes(queue);
    queue.deleteQueue();
    return {bytes};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzGlobals();
    const QString batches = fuzzHome().filePath(QStringLiteral("batches"));
    QDir(batches).removeRecursively();
    const QString input = fuzz::writeTemp(QStringLiteral("input.batch"), fuzz::bytesOf(data, size));
    BatchQueue queue(BString("Read"));
    BatchQueue::loadQueue(input, &queue);
    const QString path = queue.queueFilePath();
    if (path.isEmpty())
        return 0;
    fuzz::check(QFileInfo(path).absolutePath() == QFileInfo(batches).absoluteFilePath(),
                "a queue's file lies outside the queue folder");
    const QByteArray first = fuzzSavedBytes(queue);
    if (first.isEmpty())
        return 0;
    BatchQueue back(BString("Back"));
    BatchQueue::loadQueue(path, &back);
    fuzz::check(back.names == queue.names, "a queue's names changed on their way through its file");
    fuzz::check(fuzzSavedBytes(back) == first, "a queue file changed on its way through a queue");
    back.deleteQueue();
    const QStringList beside = QDir(fuzzHome().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    fuzz::check(beside.isEmpty() || beside == QStringList{QStringLiteral("batches")},
                "a queue wrote beside the queue folder");
    return 0;
}
