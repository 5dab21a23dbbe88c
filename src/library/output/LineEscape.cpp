#include "library/output/LineEscape.h"

namespace lineescape {

QString escaped(const QString& text, bool bars)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("%0A");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("%0D");
        else if (bars && c == QLatin1Char('|'))
            out += QLatin1String("%7C");
        else
            out += c;
    }
    return out;
}

QString unescaped(const QString& text)
{
    static const struct
    {
        const char* code;
        char c;
    } kCodes[] = {{"25", '%'}, {"0A", '\n'}, {"0D", '\r'}, {"7C", '|'}};
    QString out;
    out.reserve(text.size());
    for (int k = 0; k < text.size(); ++k) {
        bool decoded = false;
        if (text[k] == QLatin1Char('%')) {
            const QStringRef code = text.midRef(k + 1, 2);
            for (const auto& known : kCodes) {
                if (code.compare(QLatin1String(known.code), Qt::CaseInsensitive) == 0) {
                    out += QLatin1Char(known.c);
                    k += 2;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += text[k];
    }
    return out;
}

} // namespace lineescape
