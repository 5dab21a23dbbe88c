// Adding one image to a gallery that holds 9 or 999 already, against the
// least any writer must do: read the index up to its end marker and write
// one page. Only the ratio of the two counts; the index is never copied, so
// it should stay within a small factor at both sizes.
#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "library/versions/VersionAsset.h"
#include "output/Gallery.h"
#include "library/output/OutputFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A gallery of `before` images (and what the next append changes, to put
// back between runs).
class BenchGallery
{
public:
    explicit BenchGallery(int before)
    {
        m_folder = m_dir.filePath(QStringLiteral("gallery")) + QLatin1Char('/');
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("gallery/htmls"));
        root.mkpath(QStringLiteral("user/Gallery"));
        for (const char* name : {"zandrel-gallery.js", "zandrel-image.js", "style.css"}) {
            QFile file(m_dir.filePath(QStringLiteral("user/Gallery/")) + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write("/* support */\n");
        }
        m_state = std::make_unique<Globals>();
        m_state->userHome = m_dir.filePath(QStringLiteral("user"));
        m_engine = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
        m_state->renamer = m_engine.get();
        globals = m_state.get();
        for (int i = 1; i <= before; ++i)
            add(i);
        m_index = read(m_folder + QStringLiteral("index.html"));
        m_lastPage = read(pagePath(before));
        m_before = before;
    }
    ~BenchGallery()
    {
        globals = nullptr;
        m_state->renamer = nullptr;
    }

    bool add(int n)
    {
        GalleryOutputFormat gallery;
        gallery.subfolder = m_folder;
        gallery.currentImageFileName = QStringLiteral("IMG_%1 #Été.jpg").arg(n, 5, 10, QLatin1Char('0'));
        gallery.galleryTitle = QStringLiteral("Benchmark");
        gallery.thumbSize = QSize(160, 120);
        gallery.previewSize = QSize(800, 600);
        return createGallery(&gallery, AssetPtr<VersionAsset>());
    }

    // Puts back the index and the last page as they were before the append,
    // and takes away the page the append made: each append then makes a new
    // page, as in a real gallery.
    void restore()
    {
        write(m_folder + QStringLiteral("index.html"), m_index);
        write(pagePath(m_before), m_lastPage);
        QFile::remove(pagePath(m_before + 1));
    }

    QString pagePath(int n) const
    {
        return m_folder + QStringLiteral("htmls/IMG_%1 #Été.html").arg(n, 5, 10, QLatin1Char('0'));
    }
    QString folder() const { return m_folder; }
    QByteArray lastPage() const { return m_lastPage; }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<Globals> m_state;
    std::unique_ptr<Rename> m_engine;
    QByteArray m_index;
    QByteArray m_lastPage;
    int m_before = 0;
};

// The log lines of the writer are not part of what is measured.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_GalleryAppend(benchmark::State& state)
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    const int nth = int(state.range(0));
    BenchGallery gallery(nth - 1);
    for (auto _ : state) {
        state.PauseTiming();
        gallery.restore();
        state.ResumeTiming();
        if (!gallery.add(nth))
            state.SkipWithError("append failed");
    }
    qInstallMessageHandler(previous);
}

// Anchor: the index read line by line to its marker, then one page written.
void BM_ReadIndexAndWritePage(benchmark::State& state)
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    const int nth = int(state.range(0));
    BenchGallery gallery(nth - 1);
    const QByteArray page = gallery.lastPage();
    const QString target = gallery.folder() + QStringLiteral("htmls/anchor.html");
    qint64 offset = 0;
    for (auto _ : state) {
        QFile index(gallery.folder() + QStringLiteral("index.html"));
        index.open(QIODevice::ReadOnly);
        offset = 0;
        while (!index.atEnd()) {
            const QByteArray line = index.readLine();
            if (line.contains("//endofgalleryarray"))
                break;
            offset += line.size();
        }
        BenchGallery::write(target, page);
        benchmark::DoNotOptimize(offset);
    }
    qInstallMessageHandler(previous);
}

BENCHMARK(BM_GalleryAppend)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadIndexAndWritePage)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
