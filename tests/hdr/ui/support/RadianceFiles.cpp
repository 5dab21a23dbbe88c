#include "RadianceFiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdlib>

namespace uitest {

bool havePfstools()
{
    return std::system("command -v pfsin >/dev/null 2>&1 && command -v pfsout >/dev/null 2>&1") == 0;
}

bool readPfmFile(QString const& path, int& width, int& height, std::vector<float>& topDown)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.readLine().trimmed() != "PF")
        return false;
    const QList<QByteArray> size = file.readLine().trimmed().split(' ');
    if (size.size() != 2)
        return false;
    width = size[0].toInt();
    height = size[1].toInt();
    const bool little = file.readLine().trimmed().toDouble() < 0;
    const QByteArray data = file.readAll();
    if (!little || data.size() != qint64(width) * height * 12)
        return false;
    topDown.resize(std::size_t(width) * height * 3);
    const auto* samples = reinterpret_cast<float const*>(data.constData());
    for (int y = 0; y < height; ++y)
        std::copy(samples + std::size_t(height - 1 - y) * width * 3, samples + std::size_t(height - y) * width * 3,
                  topDown.begin() + std::ptrdiff_t(y) * width * 3);
    return true;
}

bool readRadianceWithPfstools(QString const& hdrPath, QString const& pfmPath, int& width, int& height,
                              std::vector<float>& topDown)
{
    const QString pipeline = QStringLiteral("pfsin '%1' | pfsout '%2'").arg(hdrPath, pfmPath);
    if (std::system(pipeline.toLocal8Bit().constData()) != 0)
        return false;
    return readPfmFile(pfmPath, width, height, topDown);
}

double luminanceAt(std::vector<float> const& rgb, int width, int x, int y)
{
    const float* p = &rgb[(std::size_t(y) * width + x) * 3];
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

} // namespace uitest
