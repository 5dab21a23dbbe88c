#include "core/files/FileNameComponent.h"

#include <QByteArray>

#include <algorithm>

namespace filename {

namespace {

constexpr int kMaxComponentBytes = 255;

bool controlCharacter(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
}

bool separator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool representable(const QString& text)
{
    // Lone surrogates have no UTF-8 form: the name on disk would differ.
    return QString::fromUtf8(text.toUtf8()) == text;
}

bool escapedInComponent(QChar c, bool first)
{
    return controlCharacter(c) || separator(c) || c == QLatin1Char('=') || c == QLatin1Char('%')
        || (first && c == QLatin1Char('.'));
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

bool isPlainComponent(const QString& name, const QString& suffix)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !representable(name))
        return false;
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return controlCharacter(c) || separator(c); }))
        return false;
    return (name + suffix).toUtf8().size() <= kMaxComponentBytes;
}

QString component(const QString& text, const QString& suffix)
{
    if (text.isEmpty() || !representable(text))
        return QString();
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (escapedInComponent(c, i == 0))
            out += QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    if ((out + suffix).toUtf8().size() > kMaxComponentBytes)
        return QString();
    return out;
}

QString textOf(const QString& component)
{
    QString out;
    out.reserve(component.size());
    for (int i = 0; i < component.size(); ++i) {
        const QChar c = component.at(i);
        if (c == QLatin1Char('%') && i + 2 < component.size() && hexValue(component.at(i + 1)) >= 0
            && hexValue(component.at(i + 2)) >= 0) {
            out += QChar(ushort(hexValue(component.at(i + 1)) * 16 + hexValue(component.at(i + 2))));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace filename
