#include "HDRBrackets.h"

namespace hdrtest {

HDRImage exposeRadiance(int width, int height, std::function<double(int, int, int)> const& radiance, double time,
                        bool sixteen, std::mt19937& random, double exifTime)
{
    HDRImage image(width, height, sixteen ? Format16Bit : Format8Bit);
    std::uniform_int_distribution<int> noise(-1, 1);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                writeExposedSample(row, x * 3 + c, radiance(x, y, c) * time, sixteen, noise(random));
    }
    image.sharedAttributes()->m_exif.m_exposureTime = exifTime;
    image.sharedAttributes()->m_exif.m_isoSpeed = 100;
    image.sharedAttributes()->m_exif.m_fStop = 8;
    return image;
}

QList<HDRImage> composeEngineBracket(ComposeEngineScene const& scene, std::vector<double> const& evs, bool sixteen,
                                     bool withTimes, std::vector<double>* times)
{
    std::mt19937 random(21);
    QList<HDRImage> images;
    for (double ev : evs) {
        const double t = 0.3 * std::pow(2.0, ev);
        if (times)
            times->push_back(t);
        images.append(exposeRadiance(
            scene.width, scene.height, [&scene](int x, int y, int c) { return scene.at(x, y, c); }, t, sixteen, random,
            withTimes ? t : 0));
    }
    return images;
}

} // namespace hdrtest
