#include "engine/SaveHDRFileCommand.h"

#include "engine/ColorUtils.h"
#include "engine/EngineCheck.h"
#include "engine/StringUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace HDREngine {

namespace {

// Radiance run lengths: runs shorter than this are cheaper as literals.
constexpr int RgbeMinRun = 4;
constexpr int RgbeMaxRun = 127;
constexpr int RgbeMaxLiteral = 128;
// Scanlines of these widths are run-length encoded; others are written flat.
constexpr int RgbeMinRleWidth = 8;
constexpr int RgbeMaxRleWidth = 0x7FFF;

std::atomic<unsigned> rgbeTempCounter{0};

// The standard conversion without frexp: for a finite v >= 1e-32 (always a
// normal float) m * 256 / v is exactly 2^(8 - e), so the scale is built from
// v's exponent bits and every byte equals ColorUtils::Float2RGBE's.
inline void rgbeFromFloats(unsigned char* rgbe, float r, float g, float b)
{
    const float v = std::max(r, std::max(g, b));
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = int((bits >> 23) & 0xFF);
    if (!(v >= 1e-32f) || biased == 0xFF) {
        ColorUtils::Float2RGBE(rgbe, r, g, b);
        return;
    }
    const int e = biased - 126;
    const std::uint32_t scaleBits = std::uint32_t(127 + 8 - e) << 23;
    float scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    rgbe[0] = static_cast<unsigned char>(r * scale);
    rgbe[1] = static_cast<unsigned char>(g * scale);
    rgbe[2] = static_cast<unsigned char>(b * scale);
    rgbe[3] = static_cast<unsigned char>(e + 128);
}

// Creates a new, empty file beside `target` (same folder, so the final rename
// never crosses file systems) with the permissions an ordinary create gives.
FILE* openRgbeTempFile(std::string const& target, std::string& tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(rgbeTempCounter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = ::fdopen(fd, "wb");
            if (!file) {
                ::close(fd);
                ::unlink(tempPath.c_str());
            }
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

SaveHDRFileCommand::SaveHDRFileCommand(std::wstring const& path, BaseData<float> const* radiance,
                                       BaseData<float> const* baseLayer)
    : m_filePath(path), m_pHdrImage(radiance), m_pBaseLayer(baseLayer)
{
    HDR_ENGINE_CHECK(!path.empty(), "!path.empty()");
    HDR_ENGINE_CHECK(radiance, "radiance");
}

SaveHDRFileCommand::~SaveHDRFileCommand() = default;

bool SaveHDRFileCommand::doImpl()
{
    const std::string target = StringUtils::uni2utf(m_filePath);
    std::string tempPath;
    FILE* file = openRgbeTempFile(target, tempPath);
    if (!file)
        return false;
    bool ok = writeRGBE(file, m_pHdrImage, m_pBaseLayer);
    ok = (std::fflush(file) == 0) && ok;
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(tempPath.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(tempPath.c_str());
    return false;
}

bool SaveHDRFileCommand::writeRGBE(FILE* file, BaseData<float> const* radiance, BaseData<float> const* baseLayer)
{
    if (!file || !radiance)
        return false;
    if (!writeRGBEHeader(file, radiance->width(), radiance->height(), nullptr, baseLayer != nullptr))
        return false;
    if (!writeRGBEPixels_RLE(file, radiance))
        return false;
    return !baseLayer || writeBaseLayer(file, radiance, baseLayer);
}

bool SaveHDRFileCommand::writeRGBEHeader(FILE* file, int width, int height, rgbe_header_info* /*info*/,
                                         bool withBaseLayer)
{
    if (std::fputs("#? \n", file) < 0)
        return false;
    if (withBaseLayer && std::fputs("# WITH THE BASE LAYER\n", file) < 0)
        return false;
    if (std::fputs("FORMAT=32-bit_rle_rgbe\n\n", file) < 0)
        return false;
    return std::fprintf(file, "-Y %d +X %d\n", height, width) > 0;
}

bool SaveHDRFileCommand::writeRGBEPixels_RLE(FILE* file, BaseData<float> const* radiance)
{
    const int width = radiance->width();
    const int height = radiance->height();
    const bool rle = width >= RgbeMinRleWidth && width <= RgbeMaxRleWidth;
    std::vector<unsigned char> scanline(std::size_t(width) * 4);
    for (int i = 0; i < height; ++i) {
        if (isStopped() || !reportProgress(unsigned(std::int64_t(90) * i / height)))
            return false;
        const float* row = radiance->data() + std::size_t(radiance->stride()) * std::size_t(i);
        if (!rle) {
            for (int x = 0; x < width; ++x)
                rgbeFromFloats(&scanline[std::size_t(x) * 4], row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            if (width > 0 && std::fwrite(scanline.data(), 4, std::size_t(width), file) != std::size_t(width))
                return false;
            continue;
        }
        // The four planes side by side: all red bytes, all green, all blue,
        // all exponents.
        unsigned char rgbe[4];
        for (int x = 0; x < width; ++x) {
            rgbeFromFloats(rgbe, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            for (int c = 0; c < 4; ++c)
                scanline[std::size_t(c) * std::size_t(width) + std::size_t(x)] = rgbe[c];
        }
        const unsigned char header[4] = {2, 2, static_cast<unsigned char>(width >> 8),
                                         static_cast<unsigned char>(width & 0xFF)};
        if (std::fwrite(header, 1, 4, file) != 4)
            return false;
        for (int c = 0; c < 4; ++c) {
            if (!writeRGBEBytes_RLE(file, &scanline[std::size_t(c) * std::size_t(width)], width))
                return false;
        }
    }
    if (!reportProgress(100))
        return false;
    return !isStopped();
}

bool SaveHDRFileCommand::writeRGBEBytes_RLE(FILE* file, unsigned char* bytes, int count)
{
    m_encoded.clear();
    m_encoded.reserve(std::size_t(count) + std::size_t(count) / RgbeMaxLiteral + 2);
    int cur = 0;
    while (cur < count) {
        // Find the next run of at least RgbeMinRun equal bytes.
        int beginRun = cur;
        int runCount = 0;
        int oldRunCount = 0;
        while (runCount < RgbeMinRun && beginRun < count) {
            beginRun += runCount;
            oldRunCount = runCount;
            runCount = 1;
            while (beginRun + runCount < count && runCount < RgbeMaxRun && bytes[beginRun] == bytes[beginRun + runCount])
                ++runCount;
        }
        // A short run that fills the whole gap is still cheaper as a run.
        if (oldRunCount > 1 && oldRunCount == beginRun - cur) {
            m_encoded.push_back(static_cast<unsigned char>(128 + oldRunCount));
            m_encoded.push_back(bytes[cur]);
            cur = beginRun;
        }
        while (cur < beginRun) {
            const int literal = std::min(RgbeMaxLiteral, beginRun - cur);
            m_encoded.push_back(static_cast<unsigned char>(literal));
            m_encoded.insert(m_encoded.end(), bytes + cur, bytes + cur + literal);
            cur += literal;
        }
        if (runCount >= RgbeMinRun) {
            m_encoded.push_back(static_cast<unsigned char>(128 + runCount));
            m_encoded.push_back(bytes[beginRun]);
            cur += runCount;
        }
    }
    return m_encoded.empty() || std::fwrite(m_encoded.data(), 1, m_encoded.size(), file) == m_encoded.size();
}

bool SaveHDRFileCommand::writeBaseLayer(FILE* file, BaseData<float> const* radiance, BaseData<float> const* baseLayer)
{
    // One float per pixel; a layer smaller than the map has rows missing.
    const int width = radiance->width();
    if (baseLayer->colorCount() != 1 || baseLayer->width() < width || baseLayer->height() < radiance->height())
        return false;
    for (int y = 0; y < radiance->height(); ++y) {
        const float* row = baseLayer->data() + std::size_t(baseLayer->stride()) * std::size_t(y);
        if (width > 0 && std::fwrite(row, sizeof(float), std::size_t(width), file) != std::size_t(width))
            return false;
    }
    return true;
}

} // namespace HDREngine
