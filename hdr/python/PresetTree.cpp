#include "python/PresetTree.h"

#include <charconv>
#include <cmath>

PythonParameterRepository* PresetTree::root(const QString& name)
{
    auto node = std::make_unique<PythonParameterRepository>(name.toStdWString());
    PythonParameterRepository* result = node.get();
    m_nodes.push_back(std::move(node));
    return result;
}

PythonParameterRepository* PresetTree::dictionary(PythonParameterRepository* parent, int id, const QString& name)
{
    PythonParameterRepository* node = root(name);
    parent->addChild(id, node);
    return node;
}

PythonParameterValue* PresetTree::leaf(PythonParameterRepository* parent, int id, PythonParameterValue::ValueType type,
                                       const QString& name, const QString& text)
{
    auto node = std::make_unique<PythonParameterValue>(type, name.toStdWString(), text.toStdWString());
    PythonParameterValue* result = node.get();
    m_nodes.push_back(std::move(node));
    parent->addChild(id, result);
    return result;
}

namespace {
// A scanner for the fixed point and rectangle patterns, read as the C
// library's scanf reads them in the "C" locale: a blank in the pattern
// matches any run of white space, and a number skips the space before it.
class Scanner
{
public:
    explicit Scanner(const QString& text) : m_text(text.toUtf8()), m_position(m_text.constData()) {}

    bool literal(char expected)
    {
        if (expected == ' ') {
            skipSpace();
            return true;
        }
        if (m_position < end() && *m_position == expected) {
            ++m_position;
            return true;
        }
        return false;
    }

    template <typename T>
    bool number(T& value)
    {
        skipSpace();
        if (m_position < end() && *m_position == '+')
            ++m_position;
        const auto result = std::from_chars(m_position, end(), value);
        if (result.ec != std::errc())
            return false;
        m_position = result.ptr;
        return true;
    }

private:
    const char* end() const { return m_text.constData() + m_text.size(); }
    void skipSpace()
    {
        while (m_position < end() && (*m_position == ' ' || (*m_position >= '\t' && *m_position <= '\r')))
            ++m_position;
    }

    QByteArray m_text;
    const char* m_position;
};
} // namespace

namespace PresetText {
QString text(const PythonParameterValue* node)
{
    return node ? QString::fromStdWString(node->value()) : QString();
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool toBool(const PythonParameterValue* node)
{
    return text(node).compare(QLatin1String("1"), Qt::CaseInsensitive) == 0;
}

int toInt(const PythonParameterValue* node)
{
    return text(node).toInt(nullptr, 10);
}

double toDouble(const PythonParameterValue* node)
{
    return text(node).toDouble();
}

namespace {
// The number of a leaf's text, read in the "C" locale; false off a number.
// "inf" and "nan", the texts of non-finite values, read as such.
bool presetNumber(const PythonParameterValue* node, double& number)
{
    const QByteArray bytes = text(node).trimmed().toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (begin < end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, number);
    return result.ec == std::errc() && result.ptr == end;
}
} // namespace

void readInt(const PythonParameterValue* node, int& value, int low, int high)
{
    bool whole = false;
    const int number = text(node).toInt(&whole, 10);
    if (whole) {
        if (number >= low && number <= high)
            value = number;
        return;
    }
    double decimal = 0.0;
    if (presetNumber(node, decimal) && (!std::isfinite(decimal) || decimal < low || decimal > high))
        return;
    value = 0;
}

void readDouble(const PythonParameterValue* node, double& value, double low, double high)
{
    double number = 0.0;
    if (presetNumber(node, number) && std::isfinite(number) && number >= low && number <= high)
        value = number;
}

QString pointText(const QPointF& point)
{
    return QLatin1Char('(') + QString::number(point.x(), 'g', 6) + QLatin1Char(',') + QString::number(point.y(), 'g', 6)
        + QLatin1Char(')');
}

bool readPoint(const QString& text, QPointF& point)
{
    Scanner scanner(text);
    double x = 0.0;
    double y = 0.0;
    if (!scanner.literal('(') || !scanner.number(x) || !scanner.literal(',') || !scanner.number(y))
        return false;
    for (const double coordinate : {x, y}) {
        if (!std::isfinite(coordinate) || std::fabs(coordinate) > kMaxCoordinate)
            return false;
    }
    point = QPointF(x, y);
    return true;
}

bool readRect(const QString& text, QRect& rect)
{
    Scanner scanner(text);
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    if (!scanner.literal('(') || !scanner.literal('(') || !scanner.number(left) || !scanner.literal(',')
        || !scanner.number(top) || !scanner.literal(')') || !scanner.literal(',') || !scanner.literal(' ')
        || !scanner.number(width) || !scanner.literal(',') || !scanner.literal(' ') || !scanner.number(height))
        return false;
    if (left < -kMaxCoordinate || left > kMaxCoordinate || top < -kMaxCoordinate || top > kMaxCoordinate
        || width < 0 || height < 0 || width > kMaxCoordinate || height > kMaxCoordinate)
        return false;
    rect = QRect(left, top, width, height);
    return true;
}
} // namespace PresetText
