// The preview render's anchor: OpenCV's Reinhard tone mapping of the same
// radiance map, read from the PFM that pfsout makes of the step's ".hdr":
//   bench_hdr_reinhard <radiance.pfm>
// prints wall and processor milliseconds of one tone mapping.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <cstdio>
#include <ctime>

#if defined(ZANDREL_HAVE_OPENCV_PHOTO)
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(ZANDREL_HAVE_OPENCV_PHOTO)
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_hdr_reinhard <radiance.pfm>\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != "PF")
        return 1;
    const QList<QByteArray> size = file.readLine().trimmed().split(' ');
    file.readLine();
    if (size.size() != 2)
        return 1;
    const int width = size[0].toInt();
    const int height = size[1].toInt();
    const QByteArray data = file.readAll();
    if (data.size() != qint64(width) * height * 12)
        return 1;
    cv::Mat map(height, width, CV_32FC3, const_cast<char*>(data.constData()));
    cv::Mat out;
    const cv::Ptr<cv::TonemapReinhard> tonemap = cv::createTonemapReinhard();
    QElapsedTimer wall;
    const double cpu = cpuMs();
    wall.start();
    tonemap->process(map, out);
    std::printf("reinhard %.0f %.0f\n", double(wall.nsecsElapsed()) / 1e6, cpuMs() - cpu);
    return out.empty() ? 1 : 0;
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "OpenCV photo was not found: install it with scripts/setup-bench-deps\n");
    return 1;
#endif
}
