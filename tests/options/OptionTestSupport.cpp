#include "OptionTestSupport.h"

#include "options/OptionList.h"

namespace optiontest {

namespace {

QStringList* g_messages = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_messages)
        g_messages->append(message);
}

QVariant filledFloats(double value)
{
    float2Array array(4, 1);
    for (int row = 0; row < 4; ++row)
        array.set(0, row, value);
    return QVariant::fromValue(array);
}

} // namespace

int2Array intArray(int rows, int cols, std::initializer_list<int> cells)
{
    int2Array array(rows, cols);
    int index = 0;
    for (int cell : cells) {
        array.set(index % cols, index / cols, static_cast<unsigned short>(cell));
        ++index;
    }
    return array;
}

void buildTables()
{
    static const bool built = [] {
        BaseOptionList::registerArrayTypes();
        OptionList::s_table = new OptionTable;
        OptionList::s_ZeroTable = new OptionTable;
        OptionList::madd(kOptionChanged, 0, "optionchanged", "optionchanged", "nogroup",
                         "Description", false, false, 0xc, QString());
        OptionList::madd(kVersion, 0, "version", "version", "nogroup", "Version",
                         double(8.2f), double(8.2f), 0x4004, QString());
        OptionList::madd(kKelvin, 0, "kelvin", "Temperature", "White Balance", "Kelvin", 5000,
                         0, 0x81800, "WhiteBalance");
        OptionList::madd(kExposure, 0, "exposureval", "Exposure", "Exposure", "Exposure", 0.0,
                         0.0, 0x1000, "Exposure");
        OptionList::madd(kHighlightRec, 0, "highlightrecval", "Recovery", "Exposure",
                         "Recovery", 0.0, 0.0, 0x1000, "Exposure");
        OptionList::madd(kNewSharpen, 0, "newsharpen", "Amount", "Sharpening", "Amount", 100, 0,
                         0x1000, "Sharpen");
        OptionList::madd(kSharpenOn, 0, "sharpenon", "Sharpen", "Sharpening", "On", false,
                         false, 0x1000, "Sharpen");
        OptionList::madd(kTitle, 0, "title", "Title", "IPTC", "dc:title", "", "", 0x12804,
                         QString());
        OptionList::madd(kKeywords, 0, "keywordlist", "Keywords", "Metadata", "dc:subject", "",
                         "", 0x72804, QString());
        OptionList::madd(kLens, 0, "lens", "Lens", "Metadata", "aux:Lens", "Lens", "", 0x52804,
                         QString());
        const QVariant points = QVariant::fromValue(intArray(4, 1, {2, 2, 2, 2}));
        OptionList::madd(kCurvePoints, 0, "curves_m_cn", "Points", "Curves", "Points", points,
                         points, 0x1000, "Curves");
        OptionList::madd(kCurveGamma, 0, "curves_m_imid", "Gamma", "Curves", "Gamma",
                         filledFloats(1.0), filledFloats(1.0), 0x1000, "Curves");
        OptionList::madd(kRating, 0, "rating", "Rating", "Metadata", "xap:Rating", 0, 0,
                         0x52804, QString());
        OptionList::s_table->finalize();
        OptionList::s_ZeroTable->finalize();
        return true;
    }();
    Q_UNUSED(built);
}

MessageLog::MessageLog()
{
    g_messages = new QStringList;
    m_previous = qInstallMessageHandler(collect);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    delete g_messages;
    g_messages = nullptr;
}

const QStringList& MessageLog::messages() const
{
    return *g_messages;
}

} // namespace optiontest
