// The per-colour lookup table through which every raw decoder turns sensor
// values into the pipe's linear 14-bit scale: one lookup per sample subtracts
// the channel's black level, stretches the range up to the white level,
// applies the channel's white-balance gain, clips, and brings the result to
// 14 bits (white lands near 16383; gains above 1 may reach up to 65535).
//
// Channels follow the colour-filter pattern in the order the readers keep
// their multipliers: 0 red and 1 green (the green-red row), 2 second green and
// 3 blue (the green-blue row). A decoder looks a value v of channel c up at
// table[channelOffset[c] + v], after limiting v to what its data can hold;
// each channel has room for values up to twice the nominal range.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

class CWbLut
{
public:
    CWbLut();
    ~CWbLut();
    CWbLut(const CWbLut&) = delete;
    CWbLut& operator=(const CWbLut&) = delete;

    // The same black level for all four channels.
    bool init(int bits, int black, int white, const float* gains);
    // Builds the table from four black levels, the white level and four
    // gains, replacing an earlier one. With more than 12 bits and a white
    // level of at most 4095, the levels are taken as 12-bit values and
    // shifted up. False, without a table, when the bit depth is outside 1..16
    // or the white level is not above every channel's black level (the slope
    // would divide by zero or turn negative). Memory exhaustion passes on as
    // std::bad_alloc.
    bool init(int bits, const unsigned int* black, int white, const float* gains);

    // The entries of one channel; valid while the table lives.
    const quint16* channel(int c) const { return table.get() + channelOffset[c]; }

    std::unique_ptr<quint16[]> table;
    quint32 channelOffset[4];
    quint32 black[4];
    qint32 white;
    qint32 bits;
    qint32 maxValue;
    qint32 size;
    float gains[4];

    // The developer switches of the raw statistics panel, all on by default:
    // black subtraction (off: black levels become 0, slopes stay), input
    // scaling (off: white = maxValue, slopes 1) and gains (off: every gain
    // is 1). What counts are the global state's raw-decoding flags
    // (blackSub, inputScale, applyGains); without a global state object
    // (tools, tests) the stand-ins below count. A table reads them once,
    // when it is built; any thread may.
    struct Switches
    {
        bool subtractBlack;
        bool scaleInput;
        bool applyGains;
    };
    static Switches switches();
    static std::atomic<bool> s_subtractBlack;
    static std::atomic<bool> s_scaleInput;
    static std::atomic<bool> s_applyGains;

private:
    void clear();
};
