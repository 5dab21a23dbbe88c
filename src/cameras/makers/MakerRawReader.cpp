#include "cameras/makers/MakerRawReader.h"

#include "cameras/jpeg/CBufferedJpegCompressor.h"
#include "cameras/base/CWbLut.h"
#include "core/base/ByteOrder.h"
#include "cameras/jpeg/LosslessJpegCommon.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "core/base/BError.h"
#include "core/base/IsolatedCall.h"
#include "core/files/JpegErrorExit.h"
#include "core/files/RawFrameBounds.h"
#include "exif/ExifList.h"
#include "exif/Tiffer.h"
#include "tasks/threads/TmTask.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <libraw.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// LibRaw's limit for the sensor data it allocates while unpacking.
constexpr unsigned kLibRawMemoryLimitMb = 1024;
// Bytes a decoder may ask for past the end of the file when its bit reader
// looks ahead; more means the sensor data is cut off.
constexpr quint64 kReadAheadSlack = 8;
// The longest Make or Model text the registry's file test reads.
constexpr int kMaxTagText = 128;
// How long LibRaw may take to read a file's headers in the child that tries
// them first; a valid file takes milliseconds.
constexpr int kOpenProbeTimeoutMs = 20000;
// Verdicts kept before the table starts again.
constexpr int kMaxOpenVerdicts = 4096;

void throwIfCancelled(TmTask* task)
{
    if (task && task->priority() < 0)
        THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
}

// A text of a LibRaw character array, up to its first zero, trimmed.
QString libRawText(const char* text, size_t capacity)
{
    return QString::fromLatin1(text, int(strnlen(text, capacity))).trimmed();
}

// ---- LibRaw sessions ----

void logLibRawMemoryError(void* data, const char* file, const char* where)
{
    qDebug() << "MakerRawReader: LibRaw could not allocate memory in" << (where ? where : "?") << "for"
             << (file ? file : static_cast<const char*>(data));
}

void logLibRawDataError(void* data, const char* file, const int offset)
{
    qDebug() << "MakerRawReader: LibRaw found corrupt data at offset" << offset << "of"
             << (file ? file : static_cast<const char*>(data));
}

int progressCallback(void* data, enum LibRaw_progress, int, int)
{
    const TmTask* task = static_cast<const TmTask*>(data);
    return task && task->priority() < 0 ? 1 : 0;
}

// What trying LibRaw's open of a file in a child found, by the file (path,
// device and inode, size, modification time) and the way it is opened (by
// path, or over its bytes in memory: LibRaw parses the two differently):
// each file is tried once per way while it stays the same.
class OpenVerdicts
{
public:
    static OpenVerdicts& instance()
    {
        static OpenVerdicts verdicts;
        return verdicts;
    }
    // The key of the file at `path`; empty when it cannot be looked at.
    static QByteArray keyOf(const QByteArray& path, quint64 bytes)
    {
        struct stat facts = {};
        if (stat(path.constData(), &facts) != 0)
            return QByteArray();
        return path + '\0' + QByteArray::number(quint64(facts.st_dev)) + ':' + QByteArray::number(quint64(facts.st_ino))
            + ':' + QByteArray::number(qint64(facts.st_size)) + ':' + QByteArray::number(qint64(facts.st_mtim.tv_sec))
            + '.' + QByteArray::number(qint64(facts.st_mtim.tv_nsec)) + ":bytes:" + QByteArray::number(bytes);
    }
    // 1 survived, 0 refused, -1 not tried.
    int find(const QByteArray& key)
    {
        QMutexLocker locker(&m_lock);
        return m_verdicts.value(key, -1);
    }
    void keep(const QByteArray& key, bool survived)
    {
        if (key.isEmpty())
            return;
        QMutexLocker locker(&m_lock);
        if (m_verdicts.size() >= kMaxOpenVerdicts)
            m_verdicts.clear();
        m_verdicts.insert(key, survived ? 1 : 0);
    }

private:
    QMutex m_lock;
    QHash<QByteArray, int> m_verdicts;
};

// The child reports nothing: its handlers must not log.
void quietLibRawMemoryError(void*, const char*, const char*) {}
void quietLibRawDataError(void*, const char*, const int) {}

// LibRaw's decoders are built with OpenMP: uncapped, every decode would
// start a thread per core on top of the task manager's workers, which
// already run one decode per core. A decode keeps to the thread it runs on.
// The cap is per thread (OpenMP keeps the setting for each thread that sets
// it) and is looked up at run time, so nothing changes where LibRaw comes
// without OpenMP.
void capLibRawThreads()
{
    using SetThreads = void (*)(int);
    static const auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    thread_local bool capped = false;
    if (setThreads && !capped) {
        setThreads(1);
        capped = true;
    }
}

// LibRaw's reader over the strips of a buffer, read in place: joining them
// for LibRaw would hold a second copy of the whole file during the decode.
class ChunkStream : public LibRaw_abstract_datastream
{
public:
    explicit ChunkStream(const TBufferedPointer<unsigned char>& buffer) : m_chunks(buffer) {}

    int valid() override { return 1; }
    int read(void* ptr, size_t itemSize, size_t count) override
    {
        if (itemSize == 0 || count == 0 || m_position >= m_chunks.total)
            return 0;
        const quint64 wanted = std::min<quint64>(quint64(itemSize) * quint64(count), m_chunks.total - m_position);
        copyOut(static_cast<unsigned char*>(ptr), wanted);
        return int((wanted + itemSize - 1) / itemSize);
    }
    int seek(INT64 offset, int whence) override
    {
        qint64 target = offset;
        if (whence == SEEK_CUR)
            target += qint64(m_position);
        else if (whence == SEEK_END)
            target += qint64(m_chunks.total);
        else if (whence != SEEK_SET)
            return -1;
        m_position = quint64(qBound<qint64>(0, target, qint64(m_chunks.total)));
        return 0;
    }
    INT64 tell() override { return INT64(m_position); }
    INT64 size() override { return INT64(m_chunks.total); }
    int get_char() override
    {
        if (m_position >= m_chunks.total)
            return -1;
        if (m_position - m_chunkStart >= m_chunkSize && !enter(m_position))
            return -1;
        return m_chunkData[m_position++ - m_chunkStart];
    }
    char* gets(char* text, int capacity) override
    {
        if (capacity <= 0 || m_position >= m_chunks.total)
            return nullptr;
        int n = 0;
        while (n < capacity - 1) {
            const int c = get_char();
            if (c < 0)
                break;
            text[n++] = char(c);
            if (c == '\n')
                break;
        }
        text[n] = 0;
        return text;
    }
    // One value of a text field: the scan starts at the position, which then
    // moves past the field (at most 24 bytes).
    int scanf_one(const char* format, void* value) override
    {
        if (m_position >= m_chunks.total)
            return 0;
        char field[32] = {};
        const quint64 n = std::min<quint64>(sizeof field - 1, m_chunks.total - m_position);
        const quint64 start = m_position;
        copyOut(reinterpret_cast<unsigned char*>(field), n);
        m_position = start;
        const int result = sscanf(field, format, value);
        if (result > 0) {
            int moved = 0;
            while (m_position < m_chunks.total) {
                ++m_position;
                ++moved;
                const quint64 at = m_position - start;
                const char c = at < n ? field[at] : 0;
                if (c == 0 || c == ' ' || c == '\t' || c == '\n' || moved > 24)
                    break;
            }
        }
        return result;
    }
    int eof() override { return m_position >= m_chunks.total ? 1 : 0; }
    void* make_jas_stream() override { return nullptr; }
    // libjpeg reads one contiguous block; only the few formats that hand
    // their data to libjpeg pay for a joined copy, made once.
    int jpeg_src(void* decompressor) override
    {
        if (m_position >= m_chunks.total)
            return -1;
        const int index = m_chunks.find(m_position);
        const unsigned char* data = nullptr;
        if (m_chunks.chunks.size() == 1 && index == 0) {
            data = m_chunks.chunks.front().data + m_position;
        } else {
            if (m_joined.empty()) {
                m_joined.resize(size_t(m_chunks.total));
                const quint64 here = m_position;
                m_position = 0;
                copyOut(m_joined.data(), m_chunks.total);
                m_position = here;
            }
            data = m_joined.data() + m_position;
        }
        jpeg_mem_src(static_cast<j_decompress_ptr>(decompressor), data, (unsigned long)(m_chunks.total - m_position));
        return 0;
    }

private:
    bool enter(quint64 position)
    {
        const int index = m_chunks.find(position);
        if (index < 0)
            return false;
        const ljpeg::ByteChunks::Chunk& chunk = m_chunks.chunks[size_t(index)];
        m_chunkData = chunk.data;
        m_chunkStart = chunk.offset;
        m_chunkSize = chunk.size;
        return true;
    }
    // Copies n bytes from the position on (the caller has bounded n) and
    // moves past them.
    void copyOut(unsigned char* to, quint64 n)
    {
        while (n > 0) {
            if (m_position - m_chunkStart >= m_chunkSize && !enter(m_position))
                return;
            const quint64 within = m_position - m_chunkStart;
            const quint64 run = std::min<quint64>(n, m_chunkSize - within);
            std::memcpy(to, m_chunkData + within, size_t(run));
            to += run;
            n -= run;
            m_position += run;
        }
    }

    const ljpeg::ByteChunks m_chunks;
    quint64 m_position = 0;
    const unsigned char* m_chunkData = nullptr;
    quint64 m_chunkStart = 0;
    quint64 m_chunkSize = 0;
    std::vector<unsigned char> m_joined;
};

// LibRaw's reader of a file held in memory, watching its task and counting
// the bytes decoders ask for beyond the end of the file: every byte their
// bit readers take there, and every block read that starts there. A block
// read that starts inside the file and runs over its end is not counted:
// decoders read fixed-size blocks and probe buffers that may pass the end
// of an intact file.
class WatchedStream : public ChunkStream
{
public:
    WatchedStream(const TBufferedPointer<unsigned char>& buffer, TmTask* task)
        : ChunkStream(buffer)
        , m_task(task)
    {
    }

    void watch(LibRaw* raw) { m_raw = raw; }
    void resetOverrun() { m_overrun = 0; }
    quint64 overrun() const { return m_overrun; }

    int read(void* ptr, size_t itemSize, size_t count) override
    {
        poll();
        if (tell() >= size() && itemSize > 0 && count > 0)
            m_overrun += quint64(itemSize) * quint64(count);
        return ChunkStream::read(ptr, itemSize, count);
    }
    int get_char() override
    {
        if ((++m_calls & 0xFFFF) == 0)
            poll();
        const int c = ChunkStream::get_char();
        if (c < 0)
            ++m_overrun;
        return c;
    }

private:
    // A cancelled task raises LibRaw's cancel flag, which its decoders test
    // between rows.
    void poll()
    {
        if (m_task && m_raw && m_task->priority() < 0)
            m_raw->setCancelFlag();
    }

    TmTask* m_task;
    LibRaw* m_raw = nullptr;
    quint64 m_overrun = 0;
    quint64 m_calls = 0;
};

// One LibRaw object for one call. The stream outlives the object that reads
// it (members are destroyed in reverse order).
class LibRawSession
{
    // First, so that the callbacks' data outlives the LibRaw object.
    QByteArray m_name;
    TmTask* m_task;

public:
    LibRawSession(const BString& path, TmTask* task)
        : m_name(path.local8Bit())
        , m_task(task)
    {
        capLibRawThreads();
        raw.reset(new LibRaw(LIBRAW_OPTIONS_NONE));
        raw->imgdata.params.max_raw_memory_mb = kLibRawMemoryLimitMb;
        raw->set_memerror_handler(logLibRawMemoryError, m_name.data());
        raw->set_dataerror_handler(logLibRawDataError, m_name.data());
        raw->set_progress_handler(progressCallback, task);
    }

    // Headers only, from the file itself.
    bool openFile()
    {
        // Opened by path in this process: the try in a child costs a fork
        // per file (8 ms in a small process, 80 ms with 2 GB in use), paid
        // by every file an import identifies, and the header crash known
        // comes only through the in-memory stream below.
        return check("open_file", [this] { return raw->open_file(m_name.constData()); });
    }
    // From the file's bytes in memory, read in place, watched by the task.
    bool openBuffer(const TBufferedPointer<unsigned char>& bytes)
    {
        if (!openSurvives(bytes))
            return false;
        stream.reset(new WatchedStream(bytes, m_task));
        stream->watch(raw.get());
        return check("open_datastream", [this] { return raw->open_datastream(stream.get()); });
    }
    // Unpacks the sensor data; false for a failure or sensor data that runs
    // past the end of the file.
    bool unpack()
    {
        if (stream)
            stream->resetOverrun();
        if (!check("unpack", [this] { return raw->unpack(); }))
            return false;
        if (stream && stream->overrun() > kReadAheadSlack) {
            qDebug() << "MakerRawReader: the sensor data of" << m_name << "runs past the end of the file ("
                     << stream->overrun() << "bytes missing)";
            return false;
        }
        if (raw->error_count() > 0)
            qDebug() << "MakerRawReader: LibRaw decoded" << m_name << "with" << raw->error_count() << "data errors";
        return true;
    }
    bool unpackThumb()
    {
        return check("unpack_thumb", [this] { return raw->unpack_thumb(); });
    }

    std::unique_ptr<WatchedStream> stream;
    std::unique_ptr<LibRaw> raw;

private:
    // LibRaw's header parsers crash on some damaged files read from memory,
    // and a crash there would end the whole program: such an open is tried
    // first in a child process over the same bytes, once per file.
    // False (logged) when the child died or hung: the file is refused.
    bool openSurvives(const TBufferedPointer<unsigned char>& bytes)
    {
        const QByteArray key = OpenVerdicts::keyOf(m_name, bytes.size());
        const int known = key.isEmpty() ? -1 : OpenVerdicts::instance().find(key);
        if (known >= 0)
            return known == 1;
        // Made before the fork: the child only reads it.
        std::unique_ptr<ChunkStream> probeStream(new ChunkStream(bytes));
        const isolated::Result tried = isolated::run(
            [&probeStream]() {
                std::unique_ptr<LibRaw> probe(new LibRaw(LIBRAW_OPTIONS_NONE));
                probe->imgdata.params.max_raw_memory_mb = kLibRawMemoryLimitMb;
                probe->set_memerror_handler(quietLibRawMemoryError, nullptr);
                probe->set_dataerror_handler(quietLibRawDataError, nullptr);
                const int result = probe->open_datastream(probeStream.get());
                return result == LIBRAW_SUCCESS ? 0 : 1;
            },
            kOpenProbeTimeoutMs);
        switch (tried.outcome) {
        case isolated::Outcome::Returned:
            OpenVerdicts::instance().keep(key, true);
            return true;
        case isolated::Outcome::Crashed:
            qWarning() << "MakerRawReader: LibRaw crashed (signal" << tried.signal << ") reading the headers of"
                       << m_name << "; the file is refused";
            OpenVerdicts::instance().keep(key, false);
            return false;
        case isolated::Outcome::TimedOut:
            qWarning() << "MakerRawReader: LibRaw did not finish reading the headers of" << m_name << "in"
                       << kOpenProbeTimeoutMs / 1000 << "s; the file is refused";
            OpenVerdicts::instance().keep(key, false);
            return false;
        case isolated::Outcome::Unavailable:
            break;
        }
        qWarning() << "MakerRawReader: no process could be started to read the headers of" << m_name
                   << "safely; the file is not opened now";
        return false;
    }

    // Runs a LibRaw call: 0 is success; a cancel throws BError 1013; any
    // other result, or an exception escaping LibRaw, is logged and false.
    template <class Call> bool check(const char* what, Call call)
    {
        int result = LIBRAW_UNSPECIFIED_ERROR;
        try {
            result = call();
        } catch (const std::bad_alloc&) {
            result = LIBRAW_UNSUFFICIENT_MEMORY;
        } catch (...) {
            result = LIBRAW_UNSPECIFIED_ERROR;
        }
        if (result == LIBRAW_CANCELLED_BY_CALLBACK || (m_task && m_task->priority() < 0))
            THROW_BERROR(QStringLiteral("decompressRawData cancelled"), BError::eCancelled);
        if (result != LIBRAW_SUCCESS) {
            qDebug() << "MakerRawReader: LibRaw" << what << "failed for" << m_name << ":" << libraw_strerror(result);
            return false;
        }
        return true;
    }
};

template <typename Field, typename Value>
void assignChanged(Field& field, Value value)
{
    if (field != Field(value))
        field = Field(value);
}

// ---- The maker written in a file ----

// Make and Model of the first directory of a TIFF structure at the start of
// the file (any of the magic numbers the makers use). False when the file
// has no readable first directory.
bool tiffMakeAndModel(QFile& file, const QByteArray& head, QString& make, QString& model)
{
    if (head.size() < 8)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(head.constData());
    bool big = false;
    if (h[0] == 'M' && h[1] == 'M')
        big = true;
    else if (!(h[0] == 'I' && h[1] == 'I'))
        return false;
    const quint16 magic = byteorder::get16(h + 2, !big);
    // TIFF, Panasonic, Olympus ("RO", "RS").
    if (magic != 42 && magic != 0x55 && magic != 0x4f52 && magic != 0x5352)
        return false;
    const quint32 ifd = byteorder::get32(h + 4, !big);
    if (ifd < 8 || !file.seek(ifd))
        return false;
    unsigned char countBytes[2];
    if (file.read(reinterpret_cast<char*>(countBytes), 2) != 2)
        return false;
    const int count = byteorder::get16(countBytes, !big);
    if (count == 0 || count > 1000)
        return false;
    const QByteArray entries = file.read(qint64(count) * 12);
    if (entries.size() != count * 12)
        return false;
    for (int i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const unsigned char*>(entries.constData()) + i * 12;
        const quint16 tag = byteorder::get16(e, !big);
        if ((tag != 271 && tag != 272) || byteorder::get16(e + 2, !big) != 2)
            continue;
        const quint32 length = std::min<quint32>(byteorder::get32(e + 4, !big), kMaxTagText);
        QByteArray text;
        if (length <= 4) {
            text = QByteArray(reinterpret_cast<const char*>(e + 8), int(length));
        } else {
            if (!file.seek(byteorder::get32(e + 8, !big)))
                continue;
            text = file.read(length);
        }
        const int end = text.indexOf('\0');
        (tag == 271 ? make : model) = QString::fromLatin1(end < 0 ? text : text.left(end)).trimmed();
    }
    return !make.isEmpty();
}

// ---- Levels and layout ----

// The smallest bit count from 8 up whose range reaches the white level.
int makerBitsForWhite(unsigned white)
{
    int bits = 8;
    while (bits < 16 && (1u << bits) < white)
        ++bits;
    return bits;
}

// Red and blue of multipliers (red, green, blue) relative to green; false
// when they are missing or implausible.
bool greenRelative(const float* multipliers, float& red, float& blue)
{
    if (!(multipliers[0] > 0.0f && multipliers[1] > 0.0f && multipliers[2] > 0.0f))
        return false;
    red = multipliers[0] / multipliers[1];
    blue = multipliers[2] / multipliers[1];
    const auto plausible = [](float v) { return std::isfinite(v) && v >= 1.0f / 64.0f && v <= 64.0f; };
    return plausible(red) && plausible(blue);
}

int positiveModulo(int value, int period)
{
    const int r = value % period;
    return r < 0 ? r + period : r;
}

// LibRaw's black level of a position of the visible image: the common level,
// the colour's level and the repeating pattern, where there is one.
unsigned blackAt(const libraw_colordata_t& color, int colour, int visibleRow, int visibleCol)
{
    qint64 black = qint64(color.black) + qint64(color.cblack[colour & 3]);
    const unsigned rows = color.cblack[4];
    const unsigned cols = color.cblack[5];
    if (rows > 0 && cols > 0 && quint64(rows) * cols <= LIBRAW_CBLACK_SIZE - 6)
        black += color.cblack[6 + positiveModulo(visibleRow, int(rows)) * int(cols)
                              + positiveModulo(visibleCol, int(cols))];
    return unsigned(std::min<qint64>(black, 0xffff));
}

// The CWbLut channel of a colour: 0 red, 1 green, 2 second green, 3 blue.
int channelOfColour(int colour)
{
    switch (colour) {
    case 0:
        return 0;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 1;
    }
}

// ---- Metadata texts ----

// Readings of a damaged file can be anything; these bounds keep the texts
// and conversions below defined.
constexpr float kMaxIso = 10000000.0f;
constexpr float kMaxReading = 100000.0f; // seconds, f-numbers, millimetres

// The value when it is positive and below the limit, else 0 (unknown).
float plausible(float value, float limit)
{
    return std::isfinite(value) && value > 0.0f && value < limit ? value : 0.0f;
}

QString rationalOf(double value, bool reciprocalBelowOne)
{
    if (reciprocalBelowOne && value < 1.0)
        return ExifList::ratString(1u, unsigned(std::lround(1.0 / value)));
    return ExifList::ratString(unsigned(std::lround(value * 10.0)), 10u);
}

int exifOrientation(int flip)
{
    switch (flip) {
    case 3:
        return 3;
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

// ---- Bitmap previews as JPEG ----

struct BitmapEncoder
{
    BitmapEncoder()
    {
        std::memset(&compressor, 0, sizeof(compressor));
        compressor.err = jpegErrorRecordInit(error);
    }
    ~BitmapEncoder() { jpeg_destroy_compress(&compressor); }
    BitmapEncoder(const BitmapEncoder&) = delete;
    BitmapEncoder& operator=(const BitmapEncoder&) = delete;

    jpeg_compress_struct compressor;
    JpegErrorRecord error;
    CBufferedJpegCompressor destination;
};

// libjpeg jumps back here on failure; nothing with a destructor lives in
// this function.
bool encodeBitmapRows(BitmapEncoder& e, const unsigned char* pixels, int width, int height, int components)
{
    if (setjmp(e.error.jump))
        return false;
    jpeg_create_compress(&e.compressor);
    e.destination.init(&e.compressor);
    e.compressor.image_width = JDIMENSION(width);
    e.compressor.image_height = JDIMENSION(height);
    e.compressor.input_components = components;
    e.compressor.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&e.compressor);
    jpeg_set_quality(&e.compressor, 90, TRUE);
    jpeg_start_compress(&e.compressor, TRUE);
    const size_t rowBytes = size_t(width) * size_t(components);
    while (e.compressor.next_scanline < e.compressor.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * e.compressor.next_scanline);
        jpeg_write_scanlines(&e.compressor, &row, 1);
    }
    jpeg_finish_compress(&e.compressor);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

MakerRawReader::MakerRawReader(const BString& path)
    : CameraReader(path)
{
}

MakerRawReader::~MakerRawReader() = default;

bool MakerRawReader::handlesExtension(const BString&)
{
    return false;
}

bool MakerRawReader::handlesFile(const BString&, const BString&, const BString&)
{
    return false;
}

bool MakerRawReader::extensionIn(const BString& extension, std::initializer_list<const char*> accepted)
{
    const QString text = extension.toQString();
    return std::any_of(accepted.begin(), accepted.end(),
                       [&text](const char* candidate) { return text == QLatin1String(candidate); });
}

MakerRawReader::FileHead MakerRawReader::fileHead(const BString& path)
{
    FileHead facts;
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    facts.head = file.read(16);
    if (!tiffMakeAndModel(file, facts.head, facts.make, facts.model)) {
        facts.make.clear();
        facts.model.clear();
    }
    return facts;
}

bool MakerRawReader::bitmapToJpeg(const unsigned char* pixels, int width, int height, int components,
                                  QByteArray& jpeg)
{
    if (!pixels || (components != 1 && components != 3) || width < 1 || height < 1 || width > 65500
        || height > 65500)
        return false;
    BitmapEncoder encoder;
    if (!encodeBitmapRows(encoder, pixels, width, height, components))
        return false;
    jpeg.resize(int(encoder.destination.size()));
    encoder.destination.serializeData(reinterpret_cast<unsigned char*>(jpeg.data()));
    return true;
}

int MakerRawReader::bayerColour(unsigned filters, int row, int col)
{
    // The word repeats every 8 rows and 2 columns.
    const int r = positiveModulo(row, 8);
    const int c = positiveModulo(col, 2);
    return int(filters >> (((r << 1) | c) << 1) & 3);
}

bool MakerRawReader::bayerPhase(unsigned filters, int top, int left, int& grx, int& gry)
{
    if (filters < 1000)
        return false;
    // A 2x2 pattern: every row pair repeats the first, and the two rows hold
    // red with green and green with blue.
    for (int r = 2; r < 8; ++r)
        for (int c = 0; c < 2; ++c)
            if (bayerColour(filters, r, c) != bayerColour(filters, r & 1, c))
                return false;
    int redRow = -1;
    int redCol = -1;
    int blueCount = 0;
    int greenCount = 0;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            const int colour = bayerColour(filters, r - top, c - left);
            if (colour == 0 && redRow < 0) {
                redRow = r;
                redCol = c;
            } else if (colour == 2) {
                ++blueCount;
            } else if (colour == 1 || colour == 3) {
                ++greenCount;
            }
        }
    }
    if (redRow < 0 || blueCount != 1 || greenCount != 2
        || bayerColour(filters, (redRow ^ 1) - top, (redCol ^ 1) - left) != 2)
        return false;
    gry = redRow;
    grx = redCol ^ 1;
    return true;
}

namespace {

// A DNG master keeps its own camera name, colour matrices, illuminants and
// neutral when it is exported again as DNG.
void takeDngExportFields(CameraReader& reader, LibRaw& raw)
{
    const unsigned version = raw.imgdata.idata.dng_version;
    if (version == 0)
        return;
    const libraw_colordata_t& color = raw.imgdata.color;
    for (int i = 0; i < 4; ++i)
        reader.dngVersion[i] = quint8(version >> (24 - 8 * i));
    const QString model = libRawText(color.UniqueCameraModel, sizeof(color.UniqueCameraModel));
    if (!model.isEmpty())
        reader.uniqueCameraModel = BString(model);
    for (int m = 0; m < 2; ++m) {
        // LibRaw does not flag every matrix it parsed: one that is all
        // zeros is none.
        const libraw_dng_color_t& dng = color.dng_color[m];
        QVector<float> matrix;
        bool any = false;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                matrix.append(dng.colormatrix[r][c]);
                any = any || dng.colormatrix[r][c] != 0.0f;
            }
        if (!any)
            continue;
        const quint32 illuminant = dng.illuminant;
        if (m == 0) {
            reader.colorMatrix1Rows = reader.colorMatrix1Cols = 3;
            reader.colorMatrix1 = matrix;
            reader.calibrationIlluminant1 = illuminant;
        } else {
            reader.colorMatrix2Rows = reader.colorMatrix2Cols = 3;
            reader.colorMatrix2 = matrix;
            reader.calibrationIlluminant2 = illuminant;
        }
    }
    const float* neutral = color.dng_levels.asshotneutral;
    if ((color.dng_levels.parsedfields & LIBRAW_DNGFM_ASSHOTNEUTRAL) && neutral[0] > 0.0f && neutral[1] > 0.0f
        && neutral[2] > 0.0f)
        std::copy(neutral, neutral + 3, reader.asShotNeutral);
}

} // namespace

bool MakerRawReader::takeDescription(LibRaw& raw)
{
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    const libraw_iparams_t& ip = raw.imgdata.idata;
    const libraw_colordata_t& color = raw.imgdata.color;
    const QString name = path.toQString();

    if (s.raw_width == 0 || s.raw_height == 0 || s.width == 0 || s.height == 0
        || int(s.top_margin) + int(s.height) > int(s.raw_height)
        || int(s.left_margin) + int(s.width) > int(s.raw_width)) {
        qDebug() << "MakerRawReader: no usable sensor size in" << name;
        return false;
    }
    if (ip.is_foveon || ip.colors != 3 || raw.is_fuji_rotated() || (ip.filters < 1000 && ip.filters != 9)) {
        qDebug() << "MakerRawReader: unsupported sensor layout in" << name << "(filters" << ip.filters << ", colours"
                 << ip.colors << ")";
        return false;
    }
    int phaseX = -1;
    int phaseY = -1;
    if (ip.filters != 9 && !bayerPhase(ip.filters, s.top_margin, s.left_margin, phaseX, phaseY)) {
        qDebug() << "MakerRawReader: unsupported colour filter pattern" << Qt::hex << ip.filters << "in" << name;
        return false;
    }
    if (color.maximum == 0 || color.maximum > 0xffff) {
        qDebug() << "MakerRawReader: no usable white level in" << name;
        return false;
    }

    // A decode describes the file again while tiles of an earlier decode
    // read the frame: a field is written only when its value changes.
    assignChanged(rawWidth, s.raw_width);
    assignChanged(rawHeight, s.raw_height);
    assignChanged(cropTop, s.top_margin);
    assignChanged(cropLeft, s.left_margin);
    assignChanged(cropBottom, s.top_margin + s.height - 1);
    assignChanged(cropRight, s.left_margin + s.width - 1);
    assignChanged(grx, phaseX);
    assignChanged(gry, phaseY);
    cfaFilters = ip.filters == 9 ? 0 : ip.filters;
    m_facts.filters = ip.filters;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            m_facts.xtrans[size_t(r)][size_t(c)] = ip.xtrans[r][c];
    m_facts.pixelAspect = s.pixel_aspect;
    xTrans = ip.filters == 9;

    whiteLevel = int(color.maximum);
    blackLevel = int(blackAt(color, 1, 0, 0));
    m_bitDepth = quint32(makerBitsForWhite(color.maximum));

    float red = 0.0f;
    float blue = 0.0f;
    if (greenRelative(color.cam_mul, red, blue)) {
        const float gains[4] = {red, 1.0f, 1.0f, blue};
        std::copy(gains, gains + 4, multipliers);
        asShotMultipliers[0] = 0.25f * red;
        asShotMultipliers[1] = 0.25f;
        asShotMultipliers[2] = 0.25f * blue;
        m_needsAutoWB = false;
    } else {
        std::fill(multipliers, multipliers + 4, 1.0f);
        m_needsAutoWB = true;
    }
    m_facts.hasReference = greenRelative(color.pre_mul, red, blue);
    if (m_facts.hasReference) {
        m_facts.reference[0] = 0.25f * red;
        m_facts.reference[1] = 0.25f;
        m_facts.reference[2] = 0.25f * blue;
    }
    m_facts.hasCameraMatrix = false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m_facts.cameraMatrix[r][c] = color.cam_xyz[r][c];
            m_facts.hasCameraMatrix = m_facts.hasCameraMatrix || color.cam_xyz[r][c] != 0.0f;
        }
    }
    m_facts.make = libRawText(ip.make, sizeof(ip.make));
    m_facts.model = libRawText(ip.model, sizeof(ip.model));
    if (plausible(raw.imgdata.other.iso_speed, kMaxIso) >= 1.0f)
        iso = int(raw.imgdata.other.iso_speed + 0.5f);
    takeLevels(raw);
    takeDngExportFields(*this, raw);
    cameraIdentified();
    return true;
}

void MakerRawReader::takeMetadata(LibRaw& raw)
{
    const libraw_imgother_t& other = raw.imgdata.other;
    const libraw_lensinfo_t& lens = raw.imgdata.lens;
    m_facts.iso = plausible(other.iso_speed, kMaxIso);
    m_facts.exposure = plausible(other.shutter, kMaxReading);
    m_facts.fNumber = plausible(other.aperture, kMaxReading);
    m_facts.focalLength = plausible(other.focal_len, kMaxReading);
    m_facts.timestamp = qint64(other.timestamp);
    m_facts.flip = raw.imgdata.sizes.flip;

    m_facts.lens = libRawText(lens.makernotes.Lens, sizeof(lens.makernotes.Lens));
    if (m_facts.lens.isEmpty())
        m_facts.lens = libRawText(lens.Lens, sizeof(lens.Lens));
    m_facts.lensId = lens.makernotes.LensID == LIBRAW_LENS_NOT_SET ? QString()
                                                                  : QString::number(lens.makernotes.LensID);
    const libraw_makernotes_lens_t& noted = lens.makernotes;
    m_facts.focalMin = plausible(noted.MinFocal > 0.0f ? noted.MinFocal : lens.MinFocal, kMaxReading);
    m_facts.focalMax = plausible(noted.MaxFocal > 0.0f ? noted.MaxFocal : lens.MaxFocal, kMaxReading);
    m_facts.maxAperture =
        plausible(lens.EXIF_MaxAp > 0.0f ? lens.EXIF_MaxAp : lens.makernotes.MaxAp4CurFocal, kMaxReading);
}

void MakerRawReader::fillList(ExifList& list)
{
    const auto lacks = [&list](int id) { return !list.contains(id, 0); };
    const Facts& f = m_facts;
    if (lacks(ExifList::kTIFFTAG_MAKE) && !f.make.isEmpty())
        list.setString(ExifList::kTIFFTAG_MAKE, 0, f.make, false);
    if (lacks(ExifList::kTIFFTAG_MODEL) && !f.model.isEmpty())
        list.setString(ExifList::kTIFFTAG_MODEL, 0, f.model, false);
    if (lacks(ExifList::kTIFFTAG_ISO) && f.iso >= 1.0f)
        list.setInt(ExifList::kTIFFTAG_ISO, 0, int(f.iso + 0.5f), false);
    if (lacks(ExifList::kTIFFTAG_EXPOSEURETIME) && f.exposure > 0.0f) {
        list.setDouble(ExifList::kTIFFTAG_EXPOSEURETIME, 0, f.exposure, false);
        list.setString(ExifList::kTIFFTAG_EXPOSEURETIMERAT, 0, rationalOf(f.exposure, true), false);
        if (lacks(ExifList::kTIFFTAG_SHUTTER))
            list.setDouble(ExifList::kTIFFTAG_SHUTTER, 0, double(float(-std::log2(double(f.exposure)))), false);
    }
    if (lacks(ExifList::kTIFFTAG_FNUMBER) && f.fNumber > 0.0f) {
        list.setDouble(ExifList::kTIFFTAG_FNUMBER, 0, f.fNumber, false);
        list.setString(ExifList::kTIFFTAG_FNUMBERRAT, 0, rationalOf(f.fNumber, false), false);
        if (lacks(ExifList::kTIFFTAG_APERTURE))
            list.setDouble(ExifList::kTIFFTAG_APERTURE, 0, double(float(2.0 * std::log2(double(f.fNumber)))), false);
    }
    if (lacks(ExifList::kTIFFTAG_FOCALLENGTH) && f.focalLength > 0.0f) {
        list.setDouble(ExifList::kTIFFTAG_FOCALLENGTH, 0, f.focalLength, false);
        list.setString(ExifList::kTIFFTAG_FOCALLENGTHRAT, 0, rationalOf(f.focalLength, false), false);
    }
    if (f.timestamp > 0) {
        const QString date =
            QDateTime::fromSecsSinceEpoch(f.timestamp).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        for (int id : {ExifList::kTIFFTAG_DATETIME, ExifList::kTIFFTAG_ORIGINALDATETIME,
                       ExifList::kTIFFTAG_DIGITZEDDATETIME})
            if (lacks(id))
                list.setString(id, 0, date, false);
    }
    if (lacks(ExifList::kTIFFTAG_ORIENTATION) && f.flip != 0)
        list.setInt(ExifList::kTIFFTAG_ORIENTATION, 0, exifOrientation(f.flip), false);
    // The directories' own sizes are those of thumbnails in most RAW files.
    list.setInt(ExifList::kTIFFTAG_IMAGEWIDTH, 0, cropRight - cropLeft + 1, false);
    list.setInt(ExifList::kTIFFTAG_IMAGELENGTH, 0, cropBottom - cropTop + 1, false);

    bool ok = false;
    if (!f.lens.isEmpty() && list.getString(ExifList::kTIFFTAG_LENS, 0, ok).isEmpty())
        list.setString(ExifList::kTIFFTAG_LENS, 0, f.lens, false);
    if (!f.lensId.isEmpty())
        list.setString(ExifList::kEL_TIFFTAG_LENSID, 0, f.lensId, false);
    if (lacks(ExifList::kTIFFTAG_FOCALMIN) && f.focalMin > 0.0f)
        list.setDouble(ExifList::kTIFFTAG_FOCALMIN, 0, f.focalMin, false);
    if (lacks(ExifList::kTIFFTAG_FOCALMAX) && f.focalMax > 0.0f)
        list.setDouble(ExifList::kTIFFTAG_FOCALMAX, 0, f.focalMax, false);
    if (lacks(ExifList::kTIFFTAG_MAXAPERTURE) && f.maxAperture > 0.0f)
        list.setDouble(ExifList::kTIFFTAG_MAXAPERTURE, 0,
                       double(float(2.0 * std::log2(double(f.maxAperture)))), false);
}

bool MakerRawReader::loadFileExif(ExifList& list)
{
    if (list.loadExif(path) == 0)
        return true;
    // Olympus and Panasonic files carry their own magic numbers, which
    // libtiff refuses; the program's parser reads them.
    return loadTifferExif(list, 0, "MakerRawReader");
}

bool MakerRawReader::loadTifferExif(ExifList& list, qint64 base, const char* readerName)
{
    QFile file(path.toQString());
    if (base < 0 || base > 0xffffffffLL || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to load EXIF for" << path.toQString() << "in" << readerName;
        return false;
    }
    try {
        Tiffer tiffer(file, unsigned(base));
        list.loadExif(tiffer);
        return true;
    } catch (const BError& error) {
        qDebug() << "Failed to load EXIF for" << path.toQString() << "in" << readerName;
        error.printMessage();
        return false;
    }
}

ExifList* MakerRawReader::readExif()
{
    std::unique_ptr<ExifList> list(new ExifList);
    // The file's own directories are read whatever LibRaw makes of the image:
    // a file it cannot decode keeps its metadata.
    const bool directoriesRead = loadFileExif(*list);
    if (!directoriesRead)
        qDebug() << "MakerRawReader: no EXIF directories read from" << path.toQString() << "; using LibRaw's metadata";
    if (parseMaker(list.get()) != 0) {
        if (!directoriesRead) {
            qDebug() << "Failed to load EXIF for" << path.toQString();
            return nullptr;
        }
        qDebug() << "MakerRawReader: the image of" << path.toQString()
                 << "cannot be decoded; its EXIF directories are kept";
    }
    return list.release();
}

int MakerRawReader::parseMaker(ExifList* list)
{
    if (!makerParsed) {
        try {
            LibRawSession session(path, nullptr);
            if (!session.openFile() || !takeDescription(*session.raw)) {
                imageUndecodable = true;
                return -1;
            }
            takeMetadata(*session.raw);
        } catch (const BError& error) {
            error.printMessage();
            return -1;
        } catch (const std::bad_alloc&) {
            qDebug() << "MakerRawReader: out of memory identifying" << path.toQString();
            return -1;
        }
        makerParsed = true;
    }
    if (list)
        fillList(*list);
    return 0;
}

bool MakerRawReader::extractRawData(TBufferedPointer<unsigned char>& raw)
{
    QFile file(path.toQString());
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Unable to open device for reading: " + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxFileBytes) {
        qDebug() << "MakerRawReader: unusable file size" << size << "of" << path.toQString();
        return false;
    }
    try {
        raw.deref();
        raw.allocate(quint64(size), -1);
        const qint64 got = raw.read(&file, 0, quint64(size), nullptr);
        if (got != size) {
            qDebug().noquote() << QStringLiteral("CameraReader: Expected %1 bytes, read %2 bytes. Possible corruption.")
                                      .arg(size)
                                      .arg(got);
            raw.deref();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        qDebug() << "MakerRawReader: no memory for the" << size << "bytes of" << path.toQString();
        raw.deref();
        return false;
    }
}

bool MakerRawReader::decompressRawData(TBufferedPointer<unsigned short>& out, TBufferedPointer<unsigned char>& raw,
                                       int* bits, TmTask* task)
{
    return guardedDecode(out, [&] {
        throwIfCancelled(task);
        if (raw.size() == 0) {
            qDebug() << "MakerRawReader: no raw data to decode for" << path.toQString();
            return false;
        }
        const int top = cropTop;
        const int left = cropLeft;
        const int bottom = cropBottom;
        const int right = cropRight;
        LibRawSession session(path, task);
        if (!session.openBuffer(raw) || !takeDescription(*session.raw) || !frameFitsBytes(*session.raw, raw.size())
            || !session.unpack() || !takeDescription(*session.raw))
            return false;
        if (makerParsed && (top != cropTop || left != cropLeft || bottom != cropBottom || right != cropRight))
            areaChanged = true;
        return decodeSensorData(*session.raw, out, bits, task);
    });
}

bool MakerRawReader::frameFitsBytes(LibRaw& raw, quint64 fileBytes) const
{
    // LibRaw sizes the sensor buffer by the frame the headers claim and fills
    // whatever its decoder cannot read: the claim is held against the bytes
    // from the sensor data's start to the end of the file. Flat data takes
    // its stored bits a sample, every other coding at least one. Tiles are
    // addressed one by one, and LibRaw's data offset is then no start of the
    // data: the whole file bounds them.
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    const unpacker_data_t& unpacker = raw.get_internal_data_pointer()->unpacker_data;
    const bool tiled = (unpacker.tile_width > 0 && unpacker.tile_width < s.raw_width)
        || (unpacker.tile_length > 0 && unpacker.tile_length < s.raw_height);
    const quint64 offset = !tiled && unpacker.data_offset > 0 ? quint64(unpacker.data_offset) : 0;
    const quint64 stored = offset < fileBytes ? fileBytes - offset : 0;
    const quint64 samples = quint64(s.raw_width) * quint64(s.raw_height);
    libraw_decoder_info_t decoder{};
    const bool flat = raw.get_decoder_info(&decoder) == LIBRAW_SUCCESS && (decoder.decoder_flags & LIBRAW_DECODER_FLATDATA)
        && unpacker.tiff_bps >= 1 && unpacker.tiff_bps <= 16;
    if (rawframe::bytesCanHold(stored, samples, flat ? unpacker.tiff_bps : 0))
        return true;
    qDebug().noquote() << QStringLiteral("MakerRawReader: \"%1\" refused: a frame of %2 x %3 samples cannot be held "
                                         "by the %4 bytes of sensor data the file has from offset %5")
                              .arg(path.toQString())
                              .arg(s.raw_width)
                              .arg(s.raw_height)
                              .arg(stored)
                              .arg(offset);
    return false;
}

bool MakerRawReader::guardedDecode(TBufferedPointer<unsigned short>& out, const std::function<bool()>& decode)
{
    try {
        if (!decode()) {
            out.deref();
            return false;
        }
        decoded();
        return true;
    } catch (const BError& error) {
        out.deref();
        if (error.type() == BError::eCancelled)
            throw;
        error.printMessage();
        return false;
    } catch (const std::bad_alloc&) {
        out.deref();
        throw;
    }
}

void MakerRawReader::takeLevels(LibRaw& raw)
{
    const libraw_colordata_t& color = raw.imgdata.color;
    // The table channel of each position of one period of the pattern, in
    // stored-data coordinates, and each channel's black level.
    Levels& levels = m_levels;
    const bool xtransLayout = m_facts.filters == 9;
    levels.period = xtransLayout ? 6 : 2;
    bool seen[4] = {false, false, false, false};
    for (int r = 0; r < levels.period; ++r) {
        int first = 0;
        int second = 0;
        if (!xtransLayout)
            ljpeg::cfaTables(r, gry, grx, first, second);
        for (int c = 0; c < levels.period; ++c) {
            const int visibleRow = r - cropTop;
            const int visibleCol = c - cropLeft;
            int colour;
            int channel;
            if (xtransLayout) {
                colour = m_facts.xtrans[size_t(positiveModulo(visibleRow, 6))][size_t(positiveModulo(visibleCol, 6))];
                channel = channelOfColour(colour);
            } else {
                colour = bayerColour(m_facts.filters, visibleRow, visibleCol);
                channel = (c & 1) ? second : first;
            }
            levels.channelAt[r][c] = channel;
            if (!seen[channel]) {
                seen[channel] = true;
                levels.black[channel] = blackAt(color, colour, visibleRow, visibleCol);
            }
        }
    }
    for (int channel = 0; channel < 4; ++channel)
        if (!seen[channel])
            levels.black[channel] = levels.black[1];
    levels.white = color.maximum;
}

bool MakerRawReader::decodeThroughTables(TBufferedPointer<unsigned short>& out, int* bits,
                                         const std::function<bool(const CWbLut&)>& fill)
{
    const Levels& levels = m_levels;
    const int tableBits = makerBitsForWhite(levels.white);
    const quint64 samples = quint64(rawWidth) * quint64(rawHeight);
    if (!rawOutputFits(samples)) {
        qDebug() << "MakerRawReader: a raw image of" << rawWidth << "x" << rawHeight << "exceeds the memory of"
                 << path.toQString();
        return false;
    }
    const auto decodeWith = [&](const float* gains) -> bool {
        CWbLut lut;
        if (!lut.init(tableBits, levels.black, int(levels.white), gains)) {
            qDebug() << "MakerRawReader: unusable levels in" << path.toQString() << ": white" << levels.white
                     << ", black" << levels.black[0] << levels.black[1] << levels.black[2] << levels.black[3];
            return false;
        }
        return fill(lut);
    };

    out.deref();
    out.allocate(samples, rawWidth);
    if (!decodeWith(multipliers))
        return false;
    // Without as-shot multipliers the gains are measured on the data decoded
    // with unit gains, and the data is decoded again with them.
    if (m_needsAutoWB && m_facts.filters != 9 && measureAutoWhiteBalance(out) && CWbLut::switches().applyGains) {
        if (!decodeWith(multipliers))
            return false;
    }

    whiteLevel = int(levels.white);
    blackLevel = int(levels.black[1]);
    m_bitDepth = quint32(tableBits);
    if (bits)
        *bits = tableBits;
    return true;
}

bool MakerRawReader::decodeSensorData(LibRaw& raw, TBufferedPointer<unsigned short>& out, int* bits, TmTask* task)
{
    const libraw_image_sizes_t& s = raw.imgdata.sizes;
    const unsigned short* image = raw.imgdata.rawdata.raw_image;
    const size_t pitch = s.raw_pitch / 2;
    if (!image || pitch < s.raw_width || int(s.raw_width) != rawWidth || int(s.raw_height) != rawHeight) {
        qDebug() << "MakerRawReader: LibRaw gave no single-channel sensor data for" << path.toQString();
        return false;
    }
    const Levels& levels = m_levels;
    const int width = rawWidth;
    const int height = rawHeight;
    return decodeThroughTables(out, bits, [&](const CWbLut& lut) {
        const unsigned last = unsigned(lut.size - 1);
        for (int r = 0; r < height; ++r) {
            if ((r & 255) == 0)
                throwIfCancelled(task);
            const quint16* tables[6];
            for (int c = 0; c < levels.period; ++c)
                tables[c] = lut.channel(levels.channelAt[r % levels.period][c]);
            const unsigned short* src = image + size_t(r) * pitch;
            const quint64 index = quint64(r) * quint64(width);
            const auto* strip = out.strips().at(index - index % out.stripSize());
            quint16* dst = strip->data + (index - strip->offset);
            int k = 0;
            for (int c = 0; c < width; ++c) {
                dst[c] = tables[k][std::min<unsigned>(src[c], last)];
                if (++k == levels.period)
                    k = 0;
            }
        }
        return true;
    });
}

bool MakerRawReader::measureAutoWhiteBalance(TBufferedPointer<unsigned short>& out)
{
    float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    calculateAutoWB(out, gains);
    const auto usable = [](float v) { return std::isfinite(v) && v >= 1.0f / 64.0f && v <= 64.0f; };
    if (!usable(gains[0]) || !usable(gains[3]))
        return false;
    multipliers[0] = gains[0];
    multipliers[1] = 1.0f;
    multipliers[2] = 1.0f;
    multipliers[3] = gains[3];
    asShotMultipliers[0] = 0.25f * gains[0];
    asShotMultipliers[1] = 0.25f;
    asShotMultipliers[2] = 0.25f * gains[3];
    calcTemp(asShotMultipliers[0], asShotMultipliers[1], asShotMultipliers[2], nullptr, nullptr);
    return true;
}

bool MakerRawReader::extractJpegPreview(char** data, int* length)
{
    if (!data || !length)
        return false;
    try {
        LibRawSession session(path, nullptr);
        if (!session.openFile())
            return false;
        // A preview takes bytes of the file: a size the file cannot hold is
        // refused before LibRaw allocates for it.
        const libraw_thumbnail_t& declared = session.raw->imgdata.thumbnail;
        const quint64 fileSize = quint64(std::max<qint64>(QFileInfo(path.toQString()).size(), 0));
        if (!rawframe::previewFits(fileSize, declared.tlength, declared.tformat == LIBRAW_THUMBNAIL_BITMAP,
                                   declared.twidth, declared.theight)) {
            qDebug() << "MakerRawReader: the preview of" << path.toQString() << "claims" << declared.twidth << "x"
                     << declared.theight << "pixels in" << declared.tlength << "bytes of a file of" << fileSize
                     << "bytes";
            return false;
        }
        if (!session.unpackThumb())
            return false;
        const libraw_thumbnail_t& thumb = session.raw->imgdata.thumbnail;
        if (!thumb.thumb || thumb.tlength == 0 || thumb.tlength > unsigned(kMaxFileBytes))
            return false;
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(thumb.thumb);
            if (thumb.tlength < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
                qDebug() << "MakerRawReader: the embedded preview of" << path.toQString() << "is no JPEG";
                return false;
            }
            std::unique_ptr<char[]> copy(new char[thumb.tlength]);
            std::memcpy(copy.get(), thumb.thumb, thumb.tlength);
            *data = copy.release();
            *length = int(thumb.tlength);
            return true;
        }
        if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
            QByteArray jpeg;
            if (thumb.tcolors < 1 || quint64(thumb.twidth) * thumb.theight * quint64(thumb.tcolors) > thumb.tlength
                || !bitmapToJpeg(reinterpret_cast<const unsigned char*>(thumb.thumb), thumb.twidth, thumb.theight,
                                 thumb.tcolors, jpeg))
                return false;
            std::unique_ptr<char[]> copy(new char[size_t(jpeg.size())]);
            std::memcpy(copy.get(), jpeg.constData(), size_t(jpeg.size()));
            *data = copy.release();
            *length = jpeg.size();
            return true;
        }
        qDebug() << "MakerRawReader: unsupported preview format" << int(thumb.tformat) << "in" << path.toQString();
        return false;
    } catch (const BError& error) {
        error.printMessage();
        return false;
    } catch (const std::bad_alloc&) {
        qDebug() << "MakerRawReader: out of memory reading the preview of" << path.toQString();
        return false;
    }
}

void MakerRawReader::getOWB(float& red, float& green, float& blue)
{
    if (m_facts.hasReference) {
        red = m_facts.reference[0];
        green = m_facts.reference[1];
        blue = m_facts.reference[2];
    } else if (asShotMultipliers[0] > 0.0f) {
        red = asShotMultipliers[0];
        green = asShotMultipliers[1];
        blue = asShotMultipliers[2];
    } else {
        red = green = blue = 0.25f;
    }
}

void MakerRawReader::getWB(float& red, float& green, float& blue, int mode)
{
    static const double kPresetKelvin[6] = {3000, 4200, 5200, 6000, 7000, 5400};
    if (mode >= eIncandescent && mode <= eFlash && m_facts.hasCameraMatrix) {
        // createWb works in the space of the camera data scaled by the
        // reference multipliers.
        float reference[3];
        getOWB(reference[0], reference[1], reference[2]);
        cmsMAT3 xyzToScaled;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                xyzToScaled.v[r].n[c] = double(reference[r]) * double(m_facts.cameraMatrix[r][c]);
        const WbValues preset = createWb(xyzToScaled, kPresetKelvin[mode]);
        if (std::isfinite(preset.red) && std::isfinite(preset.blue) && preset.red > 0.0f && preset.blue > 0.0f) {
            red = preset.red;
            green = preset.green;
            blue = preset.blue;
            return;
        }
    }
    if (mode >= eIncandescent && mode <= eAsShot && mode != eClickWhite && mode != eCustomKelvin
        && asShotMultipliers[0] > 0.0f) {
        red = asShotMultipliers[0];
        green = asShotMultipliers[1];
        blue = asShotMultipliers[2];
        return;
    }
    red = green = blue = 0.25f;
}

int MakerRawReader::getRawRGB(int row, int col)
{
    if (!xTrans)
        return CameraReader::getRawRGB(row, col);
    const int r = ((row % 6) + 6) % 6;
    const int c = ((col % 6) + 6) % 6;
    return m_facts.xtrans[size_t(r)][size_t(c)];
}

XTransSensor MakerRawReader::xTransSensor() const
{
    XTransSensor sensor;
    static_cast<RawFrame&>(sensor) = rawFrame();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            sensor.pattern[size_t(r)][size_t(c)] = m_facts.xtrans[size_t(r)][size_t(c)];
    return sensor;
}

bool MakerRawReader::runBin(AssetPtr<UnCompressedRawDataAsset> const& data, StackTile* tile)
{
    if (!xTrans)
        return CameraReader::runBin(data, tile);
    const XTransSensor sensor = xTransSensor();
    return withSensorRows(data, tile, [&sensor](const BinRowReader& readRow, BinTile& target) {
        return xTransBinTile(sensor, readRow, target);
    });
}

bool MakerRawReader::runDemosaic(StackTile* tile)
{
    const RawDataAccessor accessor = rawDataAccessor();
    if (!xTrans || !accessor || !tile)
        return false;
    const XTransSensor sensor = xTransSensor();
    return withSensorRows(accessor(tile), tile, [&sensor](const BinRowReader& readRow, BinTile& target) {
        return xTransDemosaicTile(sensor, readRow, target);
    });
}
