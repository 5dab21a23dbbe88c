#include "LosslessJpegEncoder.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace ljpegtest {

namespace {

int extraLuma(const EncoderOptions& o)
{
    return ((o.sampling >> 4) * (o.sampling & 0x0F) - 1) & 3;
}

int tableIdFor(const EncoderOptions& o, int sample, int largestId)
{
    if (sample < int(o.slotTables.size()))
        return o.slotTables[size_t(sample)];
    return std::min(sample, largestId);
}

class BitWriter
{
public:
    explicit BitWriter(QByteArray& out) : m_out(out) {}
    void put(quint32 bits, int count)
    {
        if (count == 0)
            return;
        m_bits = (m_bits << count) | (bits & ((quint64(1) << count) - 1));
        m_used += count;
        while (m_used >= 8) {
            m_used -= 8;
            const char byte = char((m_bits >> m_used) & 0xFF);
            m_out.append(byte);
            if (byte == char(0xFF))
                m_out.append(char(0));
        }
    }
    // Pads the last byte with 1-bits.
    void align()
    {
        if (m_used > 0)
            put((1u << (8 - m_used)) - 1, 8 - m_used);
    }

private:
    QByteArray& m_out;
    quint64 m_bits = 0;
    int m_used = 0; // bits of m_bits not yet written
};

void putWord(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void putSegment(QByteArray& out, int marker, const QByteArray& payload)
{
    putWord(out, marker);
    putWord(out, payload.size() + 2);
    out.append(payload);
}

bool isIntervalStart(const EncoderOptions& o, int line)
{
    return o.restartInterval > 0 && line > 0 && (qint64(line) * o.width) % o.restartInterval == 0;
}

// Walks the samples in decoding order, handing each one's prediction to `f`
// (sample index, prediction, the sample), which answers the value the
// decoders reconstruct; keeps the decoders' state from those values.
template <class F> void walkPredictions(const EncoderOptions& o, const std::vector<quint16>& samples, F f)
{
    const int s = samplesPerMcu(o);
    const int e = extraLuma(o);
    const int half = 1 << (o.precision - 1);
    std::vector<int> predictors(size_t(s), half);
    for (int line = 0; line < o.height; ++line) {
        if (isIntervalStart(o, line))
            std::fill(predictors.begin(), predictors.end(), half);
        const quint16* current = samples.data() + size_t(line) * size_t(o.width * s);
        const quint16* previous = line > 0 ? current - o.width * s : nullptr;
        int luma = 0;
        for (int m = 0; m < o.width; ++m) {
            for (int i = 0; i < s; ++i) {
                const int k = m * s + i;
                int p;
                bool first = false;
                if (e > 0 && i <= e && (m > 0 || i > 0))
                    p = luma;
                else if (m > 0)
                    p = current[k - s];
                else {
                    p = predictors[size_t(i)];
                    first = true;
                }
                if (line > 0 && m > 0) {
                    const int b = previous[k];
                    const int c = previous[k - s];
                    switch (o.predictor) {
                    case 1: break;
                    case 2: p = b; break;
                    case 3: p = c; break;
                    case 4: p = p + b - c; break;
                    case 5: p = p + ((b - c) >> 1); break;
                    case 6: p = b + ((p - c) >> 1); break;
                    case 7: p = (p + b) >> 1; break;
                    default: p = 0; break;
                    }
                }
                const int value = f(i, p, int(current[k]));
                if (first)
                    predictors[size_t(i)] = value;
                if (i <= e)
                    luma = value;
            }
        }
    }
}

} // namespace

int samplesPerMcu(const EncoderOptions& options)
{
    return options.components + extraLuma(options);
}

int categoryOf(int difference)
{
    if (difference == 0)
        return 0;
    if (difference == -32768)
        return 16;
    int magnitude = difference < 0 ? -difference : difference;
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

std::vector<int> differencesOf(const EncoderOptions& options, const std::vector<quint16>& samples)
{
    const size_t expected = size_t(options.height) * size_t(options.width) * size_t(samplesPerMcu(options));
    if (samples.size() != expected)
        throw std::invalid_argument("sample count does not match the frame");
    std::vector<int> differences;
    differences.reserve(samples.size());
    walkPredictions(options, samples, [&](int, int p, int x) {
        // The difference modulo 2^16; the decoders add it to the prediction
        // without wrapping, and keep only a negative 16-bit sum modulo 2^16.
        const int d = ((x - p + 32768) & 0xFFFF) - 32768;
        const int value = p + d;
        const bool kept = value == x || (options.precision == 16 && value < 0 && (value & 0xFFFF) == x);
        if (!kept)
            throw std::invalid_argument("a sample lies too far from its prediction");
        differences.push_back(d);
        return value;
    });
    return differences;
}

HuffTableDef optimalTable(int id, const std::array<quint64, 17>& frequencies)
{
    // Code lengths by merging the two least frequent entries, a reserved
    // entry of frequency 1 keeping the all-ones code unused; then lengths
    // above 16 are folded back.
    constexpr int kReserved = 17;
    quint64 freq[18];
    int codeSize[18] = {};
    int others[18];
    for (int i = 0; i < 17; ++i)
        freq[i] = frequencies[size_t(i)];
    freq[kReserved] = 1;
    std::fill(std::begin(others), std::end(others), -1);
    for (;;) {
        int v1 = -1;
        int v2 = -1;
        for (int i = 0; i < 18; ++i) {
            if (freq[i] == 0)
                continue;
            if (v1 < 0 || freq[i] <= freq[v1])
                v1 = i;
        }
        for (int i = 0; i < 18; ++i) {
            if (freq[i] == 0 || i == v1)
                continue;
            if (v2 < 0 || freq[i] <= freq[v2])
                v2 = i;
        }
        if (v2 < 0)
            break;
        freq[v1] += freq[v2];
        freq[v2] = 0;
        for (int v = v1;; v = others[v]) {
            ++codeSize[v];
            if (others[v] < 0) {
                others[v] = v2;
                break;
            }
        }
        for (int v = v2; v >= 0; v = others[v])
            ++codeSize[v];
    }
    int bits[40] = {};
    for (int i = 0; i < 18; ++i) {
        if (codeSize[i] > 0)
            ++bits[codeSize[i]];
    }
    for (int i = 39; i > 16;) {
        if (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        } else {
            --i;
        }
    }
    int longest = 16;
    while (longest > 0 && bits[longest] == 0)
        --longest;
    if (longest > 0)
        --bits[longest];

    HuffTableDef def;
    def.id = id;
    for (int length = 1; length <= 16; ++length)
        def.counts[size_t(length - 1)] = (unsigned char)bits[length];
    for (int size = 1; size < 40; ++size) {
        for (int i = 0; i < 17; ++i) {
            if (codeSize[i] == size)
                def.symbols.push_back((unsigned char)i);
        }
    }
    return def;
}

QByteArray encodeDifferences(const EncoderOptions& options, const std::vector<int>& differences)
{
    const int s = samplesPerMcu(options);
    std::vector<HuffTableDef> tables = options.tables;
    int largestId = 0;
    if (tables.empty()) {
        std::map<int, std::array<quint64, 17>> frequencies;
        for (int i = 0; i < s; ++i)
            frequencies[tableIdFor(options, i, 3)].fill(0);
        for (size_t k = 0; k < differences.size(); ++k)
            ++frequencies[tableIdFor(options, int(k % size_t(s)), 3)][size_t(categoryOf(differences[k]))];
        for (const auto& entry : frequencies)
            tables.push_back(optimalTable(entry.first, entry.second));
    }
    for (const HuffTableDef& t : tables)
        largestId = std::max(largestId, t.id & 0x0F);

    // Canonical codes of each table: symbol -> (code, length).
    std::map<int, std::map<int, std::pair<quint32, int>>> codes;
    for (const HuffTableDef& t : tables) {
        auto& table = codes[t.id];
        table.clear();
        quint32 code = 0;
        size_t symbol = 0;
        for (int length = 1; length <= 16; ++length) {
            for (int k = 0; k < t.counts[size_t(length - 1)]; ++k, ++code, ++symbol) {
                if (symbol < t.symbols.size() && !table.count(t.symbols[symbol]))
                    table[t.symbols[symbol]] = {code, length};
            }
            code <<= 1;
        }
    }

    QByteArray out;
    putWord(out, 0xFFD8);
    for (int left = options.headerPadding; left > 0;) {
        const int segment = std::min(left, 4098);
        if (segment < 4)
            throw std::invalid_argument("header padding below 4 bytes cannot be a segment");
        const int rest = left - segment;
        const int take = (rest > 0 && rest < 4) ? segment - 4 : segment;
        putSegment(out, 0xFFE1, QByteArray(take - 4, char(0x5A)));
        left -= take;
    }
    QByteArray dht;
    for (const HuffTableDef& t : tables) {
        dht.append(char(t.id));
        for (unsigned char c : t.counts)
            dht.append(char(c));
        for (unsigned char v : t.symbols)
            dht.append(char(v));
        if (options.separateDht) {
            putSegment(out, 0xFFC4, dht);
            dht.clear();
        }
    }
    if (!dht.isEmpty())
        putSegment(out, 0xFFC4, dht);
    QByteArray sof;
    sof.append(char(options.precision + options.pointTransform));
    putWord(sof, options.height);
    putWord(sof, options.width);
    sof.append(char(options.components));
    for (int c = 0; c < options.components; ++c) {
        sof.append(char(c + 1));
        sof.append(char(c == 0 ? options.sampling : 0x11));
        sof.append(char(0));
    }
    putSegment(out, 0xFFC3, sof);
    if (options.restartInterval > 0) {
        QByteArray dri;
        putWord(dri, options.restartInterval);
        putSegment(out, 0xFFDD, dri);
    }
    if (!options.writeScan)
        return out;
    QByteArray sos;
    sos.append(char(options.components));
    for (int c = 0; c < options.components; ++c) {
        sos.append(char(c + 1));
        sos.append(char((std::min(c, largestId) << 4) | std::min(c, largestId)));
    }
    sos.append(char(options.predictor));
    sos.append(char(0));
    sos.append(char(options.pointTransform));
    putSegment(out, 0xFFDA, sos);

    BitWriter writer(out);
    int marker = 0;
    const size_t perLine = size_t(options.width) * size_t(s);
    for (size_t k = 0; k < differences.size(); ++k) {
        const int line = perLine ? int(k / perLine) : 0;
        if (perLine && k % perLine == 0 && isIntervalStart(options, line)) {
            writer.align();
            putWord(out, 0xFFD0 + (marker++ & 7));
        }
        const int d = differences[k];
        const int category = categoryOf(d);
        const auto& table = codes[tableIdFor(options, int(k % size_t(s)), largestId)];
        auto it = table.find(category);
        if (it == table.end())
            throw std::invalid_argument("category " + std::to_string(category) + " has no code");
        writer.put(it->second.first, it->second.second);
        if (category > 0 && category < 16) {
            const quint32 bits = d > 0 ? quint32(d) : quint32(d + (1 << category) - 1);
            writer.put(bits, category);
        }
    }
    writer.align();
    if (options.writeEoi)
        putWord(out, 0xFFD9);
    return out;
}

QByteArray encodeLosslessJpeg(const EncoderOptions& options, const std::vector<quint16>& samples)
{
    return encodeDifferences(options, differencesOf(options, samples));
}

} // namespace ljpegtest
