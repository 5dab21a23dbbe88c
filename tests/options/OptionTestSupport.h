// A small factory table for the option-list tests and a capture of debug
// messages.
#pragma once

#include "options/Array2D.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace optiontest {

// Ids of the options in the test tables (owner 0), in registration order.
enum Id {
    kOptionChanged = 0, // bool
    kVersion = 4,       // double, default 8.2f
    kKelvin = 87,       // int 5000 (zero 0), "WhiteBalance", not layered
    kExposure = 46,     // double, "Exposure"
    kHighlightRec = 48, // double, "Exposure"
    kNewSharpen = 71,   // int 100 (zero 0), "Sharpen"
    kSharpenOn = 72,    // bool
    kTitle = 128,       // string, flags 0x12804, group "IPTC"
    kKeywords = 170,    // string, multi-value
    kLens = 207,        // string, default "Lens"
    kCurvePoints = 162, // int2Array 4 x 1 of 2, "Curves"
    kCurveGamma = 167,  // float2Array 4 x 1 of 1.0
    kRating = 171,      // int
};

// Builds OptionList::s_table and OptionList::s_ZeroTable once per process.
void buildTables();

int2Array intArray(int rows, int cols, std::initializer_list<int> cells);

// Collects the debug messages written while it lives.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const QStringList& messages() const;

private:
    QtMessageHandler m_previous;
};

} // namespace optiontest
