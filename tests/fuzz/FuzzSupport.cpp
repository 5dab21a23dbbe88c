#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

namespace {
QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zandrel-fuzz-XXXXXX"));
    return dir;
}
} // namespace

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

QString writeTemp(const QString& name, const QByteArray& bytes)
{
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

} // namespace fuzz

// One application object for the run (translations, paths, the XMP toolkit
// are looked up through it); the seeds are written where the runner asks.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static int appArgc = 1;
    static char name[] = "zandrel-fuzz";
    static char* appArgv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app(new QCoreApplication(appArgc, appArgv));
    QStandardPaths::setTestModeEnabled(true);
    const QByteArray seedDir = qgetenv("ZANDREL_FUZZ_SEED_DIR");
    if (!seedDir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(seedDir));
        int index = 0;
        for (const QByteArray& seed : fuzzSeeds()) {
            QFile file(QDir(QString::fromLocal8Bit(seedDir)).filePath(QStringLiteral("seed-%1").arg(++index)));
            if (file.open(QIODevice::WriteOnly))
                file.write(seed);
        }
    }
    return 0;
}
