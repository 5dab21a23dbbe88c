// Naming templates and the names they take from outside (a version name, a
// job and a queue name): whatever they hold, the file form is one name
// component and the folder form a relative path that never climbs, each
// component within a file system's name length; and the counters the
// expansion used come back from their file as they were when the engine
// saved them.
#include "FuzzSupport.h"
#include "ExifSeeds.h"
#include "SettingsTestSupport.h"

#include "core/files/FileUtils.h"
#include "library/output/Rename.h"

#include <QFile>

#include <memory>

namespace {

struct RenameFuzzItem
{
    Rename::ItemFields fields;
};

bool readRenameFuzzItem(const BatchItem* item, int outputIndex, Rename::ItemFields& fields)
{
    if (outputIndex != 0)
        return false;
    fields = reinterpret_cast<const RenameFuzzItem*>(item)->fields;
    return true;
}

// The input: one flag byte (bit 0 the folder form, bit 1 a preview, bit 2
// through a batch item), then the template, the version name, the job name
// and the queue name, each ended by a NUL, then the counter file's bytes.
QByteArray renameFuzzInput(int flags, const QStringList& texts, const QByteArray& counters)
{
    QByteArray input(1, char(flags));
    for (const QString& text : texts)
        input += text.toUtf8() + QByteArray(1, '\0');
    return input + counters;
}

void checkComponent(const QString& component, const char* what)
{
    fuzz::check(component.toUtf8().size() <= kMaxNameBytes, what);
    fuzz::check(component != QLatin1String(".") && component != QLatin1String(".."), what);
    fuzz::check(!component.contains(QLatin1Char('/')) && !component.contains(QChar(0)), what);
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    const QByteArray counters("seq|||4\ncseq|||2\nrseq|||9\njob:Weddings|||12\nqueue:Web|||3\n");
    return {
        renameFuzzInput(0, {QStringLiteral("[vname]-[3seq][ext]"), QStringLiteral("Best"), {}, {}}, counters),
        renameFuzzInput(1, {QStringLiteral("[year]/[month]/[opath-1]/[2oname3]"), {}, {}, {}}, counters),
        renameFuzzInput(4, {QStringLiteral("[jobname]-[4jobseq]_[queuename][queueseq]"), {},
                            QStringLiteral("Weddings"), QStringLiteral("Web")},
                        counters),
        renameFuzzInput(2, {QStringLiteral("[ofullname]_[cseq3][rseq]|[<>oname]"), QStringLiteral("../up"), {}, {}}, {}),
        renameFuzzInput(5, {QStringLiteral("[jobname]/[queuename]/[datetime]/[subsec]"), {}, QStringLiteral(".."),
                            QStringLiteral("a/b")},
                        counters),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const ExifList exif = [] {
        settingstest::ensureEnvironment();
        return fuzzseeds::writtenList(true);
    }();
    static const Settings settings(true);
    const int flags = data[0];
    const bool folder = flags & 1;
    const bool preview = flags & 2;
    QList<QByteArray> parts = fuzz::bytesOf(data + 1, size - 1).split('\0');
    while (parts.size() < 5)
        parts.append(QByteArray());
    const QString format = QString::fromUtf8(parts[0]);
    const QString versionName = QString::fromUtf8(parts[1]);
    RenameFuzzItem item;
    item.fields.jobName = QString::fromUtf8(parts[2]);
    item.fields.queueName = QString::fromUtf8(parts[3]);
    item.fields.nameTemplate = format;
    item.fields.folderTemplate = format;
    item.fields.fileFormat = flags >> 4;
    QByteArray counterBytes;
    for (int k = 4; k < parts.size(); ++k)
        counterBytes += (k > 4 ? QByteArray(1, '\0') : QByteArray()) + parts[k];
    const QString counterFile = fuzz::writeTemp(QStringLiteral("sequences.txt"), counterBytes);

    Rename::Subject subject;
    subject.filePath = QStringLiteral("/photos/2011/IMG_0001.CR2");
    subject.exif = &exif;
    subject.settings = &settings;
    QHash<QString, qint32> saved;
    {
        Rename::installItemReader(&readRenameFuzzItem);
        Rename engine(counterFile);
        engine.jobName = item.fields.jobName;
        fuzz::check(engine.sessionStart(false, preview), "a rename session could not start");
        const bool throughItem = flags & 4;
        const QString name = engine.expand(subject, folder, throughItem ? reinterpret_cast<BatchItem*>(&item) : nullptr,
                                           0, ".jpg", throughItem ? nullptr : &format, &versionName);
        engine.sessionEnd();
        Rename::installItemReader(nullptr);
        if (folder) {
            const QString path = Rename::asFolderName(name);
            fuzz::check(!path.startsWith(QLatin1Char('/')), "a folder name is an absolute path");
            for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
                checkComponent(component, "a folder name holds a component that leaves its place");
        } else if (!name.isEmpty()) {
            checkComponent(Rename::asFileName(name), "a file name is not one name component");
        }
        for (auto it = engine.counters.constBegin(); it != engine.counters.constEnd(); ++it) {
            if (it.value() > 0)
                saved.insert(it.key(), it.value());
        }
    }
    // The engine saved its counters when it went; they read back the same.
    bool opened = false;
    const QHash<QString, int> reread = Rename::readCounters(counterFile, &opened);
    fuzz::check(opened, "the saved counter file could not be opened");
    QHash<QString, qint32> rereadPositive;
    for (auto it = reread.constBegin(); it != reread.constEnd(); ++it)
        rereadPositive.insert(it.key(), it.value());
    fuzz::check(rereadPositive == saved, "the counters changed on their way through their file");
    return 0;
}
