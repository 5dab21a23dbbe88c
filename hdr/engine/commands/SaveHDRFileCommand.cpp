#include "engine/commands/SaveHDRFileCommand.h"

#include "engine/colour/ColorUtils.h"
#include "engine/base/EngineCheck.h"
#include "engine/base/StringUtils.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/uio.h>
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

// Scanlines are encoded this many at a time, on the row threads, while the
// previous batch is being written.
constexpr int RgbeBatchRows = 256;
// Rows handed to the kernel per vectored write.
constexpr int RgbeVectorsPerWrite = std::min(256, IOV_MAX);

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

// Appends the run-length form of `count` bytes of one plane to `out`: runs of
// at least RgbeMinRun equal bytes as (128 + length, byte), the rest as
// (length, bytes...) literals of at most RgbeMaxLiteral.
void appendRgbeRuns(std::vector<unsigned char>& out, unsigned char const* bytes, int count)
{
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
            out.push_back(static_cast<unsigned char>(128 + oldRunCount));
            out.push_back(bytes[cur]);
            cur = beginRun;
        }
        while (cur < beginRun) {
            const int literal = std::min(RgbeMaxLiteral, beginRun - cur);
            out.push_back(static_cast<unsigned char>(literal));
            out.insert(out.end(), bytes + cur, bytes + cur + literal);
            cur += literal;
        }
        if (runCount >= RgbeMinRun) {
            out.push_back(static_cast<unsigned char>(128 + runCount));
            out.push_back(bytes[beginRun]);
            cur += runCount;
        }
    }
}

// One scanline as stored: flat RGBE pixels, or the run-length header and the
// four planes (all red bytes, all green, all blue, all exponents) encoded.
// `planes` is scratch space.
void encodeRgbeScanline(float const* row, int width, bool rle, std::vector<unsigned char>& planes,
                        std::vector<unsigned char>& out)
{
    out.clear();
    if (!rle) {
        out.resize(std::size_t(width) * 4);
        for (int x = 0; x < width; ++x)
            rgbeFromFloats(&out[std::size_t(x) * 4], row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        return;
    }
    planes.resize(std::size_t(width) * 4);
    unsigned char rgbe[4];
    for (int x = 0; x < width; ++x) {
        rgbeFromFloats(rgbe, row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        for (int c = 0; c < 4; ++c)
            planes[std::size_t(c) * std::size_t(width) + std::size_t(x)] = rgbe[c];
    }
    out.reserve(std::size_t(width) * 4 + std::size_t(width) / 32 + 8);
    const unsigned char header[4] = {2, 2, static_cast<unsigned char>(width >> 8),
                                     static_cast<unsigned char>(width & 0xFF)};
    out.insert(out.end(), header, header + 4);
    for (int c = 0; c < 4; ++c)
        appendRgbeRuns(out, &planes[std::size_t(c) * std::size_t(width)], width);
}

// Collects pieces of memory and writes them in order with few system calls,
// straight from where they lie. The stream must be flushed before the first
// piece; a stream without a descriptor gets the pieces through fwrite.
class RgbeVectorWriter
{
public:
    explicit RgbeVectorWriter(FILE* file) : m_file(file), m_fd(::fileno(file)) {}

    bool add(void const* data, std::size_t size)
    {
        if (size == 0)
            return true;
        m_vectors.push_back({const_cast<void*>(data), size});
        return int(m_vectors.size()) < RgbeVectorsPerWrite || flush();
    }

    bool flush()
    {
        bool ok = true;
        if (m_fd >= 0) {
            ok = writeAll(m_vectors.data(), int(m_vectors.size()));
        } else {
            for (iovec const& piece : m_vectors)
                ok = ok && std::fwrite(piece.iov_base, 1, piece.iov_len, m_file) == piece.iov_len;
        }
        m_vectors.clear();
        return ok;
    }

private:
    // Resumes after short writes and interrupted calls.
    bool writeAll(iovec* pieces, int count)
    {
        while (count > 0) {
            const ssize_t written = ::writev(m_fd, pieces, count);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (written == 0)
                return false;
            std::size_t left = std::size_t(written);
            while (count > 0 && left >= pieces->iov_len) {
                left -= pieces->iov_len;
                ++pieces;
                --count;
            }
            if (count > 0) {
                pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
                pieces->iov_len -= left;
            }
        }
        return true;
    }

    FILE* m_file;
    int m_fd;
    std::vector<iovec> m_vectors;
};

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
    bool ok = false;
    try {
        ok = writeRGBE(file, m_pHdrImage, m_pBaseLayer);
    } catch (...) {
        std::fclose(file);
        ::unlink(tempPath.c_str());
        throw;
    }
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
    // Readers of the format take the word after "#?" as the writing
    // program; without one they swallow the next header line.
    if (std::fputs("#?RADIANCE\n", file) < 0)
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
    if (std::fflush(file) != 0)
        return false;
    // Two batches of encoded rows: one is written while the row threads
    // encode the next into the other.
    std::vector<std::vector<unsigned char>> batches[2];
    for (auto& batch : batches)
        batch.resize(std::size_t(std::min(RgbeBatchRows, std::max(height, 0))));
    const auto rowsOf = [height](int batch) { return std::min(RgbeBatchRows, height - batch * RgbeBatchRows); };
    const auto encode = [&](int batch) {
        std::vector<std::vector<unsigned char>>& rows = batches[batch % 2];
        const int first = batch * RgbeBatchRows;
        Primitives::forEachRowBand(rowsOf(batch), [&](int begin, int end) {
            std::vector<unsigned char> planes;
            for (int i = begin; i < end; ++i)
                encodeRgbeScanline(radiance->data() + std::size_t(radiance->stride()) * std::size_t(first + i), width,
                                   rle, planes, rows[std::size_t(i)]);
        });
    };
    const int batchCount = height > 0 ? (height + RgbeBatchRows - 1) / RgbeBatchRows : 0;
    RgbeVectorWriter writer(file);
    // Declared last: leaving early waits here for the batch still encoding.
    std::future<void> ahead;
    if (batchCount > 0)
        ahead = std::async(std::launch::async, encode, 0);
    for (int batch = 0; batch < batchCount; ++batch) {
        ahead.get();
        if (batch + 1 < batchCount)
            ahead = std::async(std::launch::async, encode, batch + 1);
        std::vector<std::vector<unsigned char>> const& rows = batches[batch % 2];
        for (int i = 0; i < rowsOf(batch); ++i) {
            const int y = batch * RgbeBatchRows + i;
            if (isStopped() || !reportProgress(unsigned(std::int64_t(90) * y / height)))
                return false;
            if (!writer.add(rows[std::size_t(i)].data(), rows[std::size_t(i)].size()))
                return false;
        }
        if (!writer.flush())
            return false;
    }
    if (!reportProgress(100))
        return false;
    return !isStopped();
}

bool SaveHDRFileCommand::writeRGBEBytes_RLE(FILE* file, unsigned char* bytes, int count)
{
    m_encoded.clear();
    m_encoded.reserve(std::size_t(count) + std::size_t(count) / RgbeMaxLiteral + 2);
    appendRgbeRuns(m_encoded, bytes, count);
    return m_encoded.empty() || std::fwrite(m_encoded.data(), 1, m_encoded.size(), file) == m_encoded.size();
}

bool SaveHDRFileCommand::writeBaseLayer(FILE* file, BaseData<float> const* radiance, BaseData<float> const* baseLayer)
{
    // One float per pixel; a layer smaller than the map has rows missing.
    const int width = radiance->width();
    if (baseLayer->colorCount() != 1 || baseLayer->width() < width || baseLayer->height() < radiance->height())
        return false;
    if (std::fflush(file) != 0)
        return false;
    RgbeVectorWriter writer(file);
    for (int y = 0; y < radiance->height(); ++y) {
        const float* row = baseLayer->data() + std::size_t(baseLayer->stride()) * std::size_t(y);
        if (!writer.add(row, sizeof(float) * std::size_t(width)))
            return false;
    }
    return writer.flush();
}

} // namespace HDREngine
