#include "cameras/base/CWbLut.h"

#include "core/state/Globals.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

std::atomic<bool> CWbLut::s_subtractBlack{true};
std::atomic<bool> CWbLut::s_scaleInput{true};
std::atomic<bool> CWbLut::s_applyGains{true};

CWbLut::Switches CWbLut::switches()
{
    if (globals)
        return {globals->blackSub.load(), globals->inputScale.load(), globals->applyGains.load()};
    return {s_subtractBlack.load(), s_scaleInput.load(), s_applyGains.load()};
}

CWbLut::CWbLut()
{
    clear();
}

CWbLut::~CWbLut() = default;

void CWbLut::clear()
{
    table.reset();
    std::memset(channelOffset, 0, sizeof(channelOffset));
    std::memset(black, 0, sizeof(black));
    std::memset(gains, 0, sizeof(gains));
    white = 0;
    bits = 0;
    maxValue = 0;
    size = 0;
}

bool CWbLut::init(int bitCount, int blackLevel, int whiteLevel, const float* channelGains)
{
    // A negative level reaches the table as the unsigned value it is stored as.
    const unsigned int levels[4] = {unsigned(blackLevel), unsigned(blackLevel), unsigned(blackLevel),
                                    unsigned(blackLevel)};
    return init(bitCount, levels, whiteLevel, channelGains);
}

bool CWbLut::init(int bitCount, const unsigned int* blackLevels, int whiteLevel, const float* channelGains)
{
    clear();
    if (!blackLevels || !channelGains || bitCount < 1 || bitCount > 16) {
        qDebug() << "CWbLut::init: unusable bit depth or levels, bits =" << bitCount;
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        if (qint64(whiteLevel) <= qint64(blackLevels[c])) {
            qDebug() << "CWbLut::init: white level" << whiteLevel << "is not above the black level"
                     << blackLevels[c] << "of channel" << c;
            return false;
        }
    }

    bits = bitCount;
    maxValue = (1 << bits) - 1;
    size = 1 << (bits + 1);
    white = whiteLevel;
    for (int c = 0; c < 4; ++c) {
        black[c] = blackLevels[c];
        gains[c] = channelGains[c];
    }
    // Levels of at most 4095 for deeper data were given on a 12-bit scale.
    if (bits > 12 && white <= 4095) {
        const int shift = bits - 12;
        white <<= shift;
        for (quint32& level : black)
            level <<= shift;
    }

    float slope[4];
    for (int c = 0; c < 4; ++c)
        slope[c] = float(maxValue) / float(white - qint32(black[c]));

    const Switches active = switches();
    if (!active.subtractBlack)
        std::fill(std::begin(black), std::end(black), 0u);
    if (!active.scaleInput) {
        white = maxValue;
        std::fill(std::begin(slope), std::end(slope), 1.0f);
    }
    const bool applyGains = active.applyGains;

    table.reset(new quint16[size_t(size) * 4]);
    for (int c = 0; c < 4; ++c) {
        channelOffset[c] = quint32(c) * quint32(size);
        float gain = applyGains ? gains[c] : 1.0f;
        // Negative or undefined gains give black; beyond 65536 every entry
        // saturates anyway, and the limit keeps the products representable.
        if (!(gain >= 0.0f))
            gain = 0.0f;
        gain = std::min(gain, 65536.0f);
        const float slopeGain = slope[c] * gain;
        const float clip = float(maxValue) * gain;
        quint16* entries = table.get() + channelOffset[c];
        for (int v = 0; v < size; ++v) {
            const qint64 above = std::max<qint64>(qint64(v) - qint64(black[c]), 0);
            float scaled = slopeGain * float(above);
            // Clipping before truncation gives the same integer as truncating
            // first and comparing with the clip point.
            if (scaled > clip)
                scaled = clip;
            qint64 d = qint64(scaled);
            if (bits <= 14)
                d <<= 14 - bits;
            else
                d >>= bits - 14;
            entries[v] = quint16(std::min<qint64>(d, 65535));
        }
    }
    return true;
}
