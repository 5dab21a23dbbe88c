#include "settings/SettingsText.h"

#include "options/BaseOptionList.h"
#include "options/XmpNamespaces.h"
#include "settings/Settings.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <cstring>

namespace {

thread_local OptionSlots* t_active = nullptr;

// A name no option or region field has: a text we are given that holds it
// goes the toolkit's way whole.
constexpr char kSlotName[] = "_textSlot";
constexpr char kSlotField[] = "jopt:_textSlot";
constexpr int kPrefixLength = 5; // "jopt:" and "jreg:"

constexpr XMP_OptionBits kTextForm = kXMP_OmitPacketWrapper | kXMP_UseCompactFormat;

QString settingsPath()
{
    return QStringLiteral("tqx:settings/");
}

// Namespaces stay registered for the life of the process: registered once,
// not on every text (sixteen calls into the toolkit each time).
void ensureRegistered()
{
    static const bool registered = [] {
        TXMPMeta<XQString> meta;
        return registerXMP(meta);
    }();
    Q_UNUSED(registered);
}

bool prefixIsOurs(const char* namespaceName, const char* prefix)
{
    ensureRegistered();
    XQString registered;
    return TXMPMeta<XQString>::GetNamespacePrefix(namespaceName, &registered)
           && registered == QLatin1String(prefix);
}

// The prefixes the toolkit gives our options and regions namespaces are the
// ones the text spells; a process that registered them otherwise leaves the
// text to the toolkit.
bool optionPrefixIsOurs()
{
    static const bool ours = prefixIsOurs(kXmpNsJopt, "jopt:");
    return ours;
}

bool regionPrefixIsOurs()
{
    static const bool ours = prefixIsOurs(kXmpNsJreg, "jreg:");
    return ours;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The prefix and a plain XML name: the toolkit takes it as it stands.
bool plainName(const QString& name, QLatin1String prefix)
{
    if (!name.startsWith(prefix) || name.size() == kPrefixLength)
        return false;
    for (int i = kPrefixLength; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool digitLike = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                               || c == QLatin1Char('-');
        if (!(isAsciiLetter(c) || c == QLatin1Char('_') || (i > kPrefixLength && digitLike)))
            return false;
    }
    return true;
}

// A value the toolkit stores as it is: the UTF-8 it is handed ends at a
// zero, a lone surrogate has no UTF-8 form, and U+FFFE and U+FFFF are
// refused.
bool plainValue(const QString& value)
{
    if (!value.isValidUtf16())
        return false;
    for (const QChar c : value) {
        if (c.unicode() == 0 || c.unicode() >= 0xFFFE)
            return false;
    }
    return true;
}

// The toolkit's escaping of an attribute value: tab, line feed and return
// as references, other control characters and delete as spaces.
void appendEscaped(QString& out, const QString& value)
{
    static const char hex[] = "0123456789ABCDEF";
    const auto special = [](QChar c) {
        const ushort u = c.unicode();
        return u < 0x20 || u == 0x7F || u == '"' || u == '&' || u == '<' || u == '>';
    };
    // Most values are numbers and names: taken whole.
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        out += value;
        return;
    }
    for (const QChar c : value) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            if (u == '\t' || u == '\n' || u == '\r') {
                out += QLatin1String("&#x");
                out += QLatin1Char(hex[u]);
                out += QLatin1Char(';');
            } else if (u < 0x20 || u == 0x7F) {
                out += QLatin1Char(' ');
            } else {
                out += c;
            }
        }
    }
}

bool carriable(const XmpOptionField& field, QLatin1String prefix)
{
    return plainName(field.name, prefix) && plainValue(field.value);
}

// ---- reading the text's own form ----

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Decodes an attribute value (the bytes between its quotes) as the toolkit
// would; false for anything it would normalise or refuse. Of the character
// references only those the writer uses are taken: the toolkit rewrites
// others before the XML parser sees them.
bool decodeValue(const char* data, int length, QString& value)
{
    const auto plain = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F && u != '&' && u != '<' && u != 0xEF;
    };
    // Most values are numbers and names: taken whole.
    if (std::all_of(data, data + length, plain)) {
        value = QString::fromUtf8(data, length);
        return true;
    }
    QByteArray bytes;
    bytes.reserve(length);
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c == 0x7F || c == '<')
            return false;
        // U+FFFE and U+FFFF are no XML characters.
        if (c == 0xEF && i + 2 < length && static_cast<unsigned char>(data[i + 1]) == 0xBF
            && static_cast<unsigned char>(data[i + 2]) >= 0xBE)
            return false;
        if (c != '&') {
            bytes.append(char(c));
            continue;
        }
        const char* semicolon = static_cast<const char*>(std::memchr(data + i, ';', size_t(length - i)));
        if (!semicolon)
            return false;
        const QByteArray entity(data + i + 1, int(semicolon - data) - i - 1);
        i = int(semicolon - data);
        if (entity == "amp")
            bytes.append('&');
        else if (entity == "lt")
            bytes.append('<');
        else if (entity == "gt")
            bytes.append('>');
        else if (entity == "quot")
            bytes.append('"');
        else if (entity == "apos")
            bytes.append('\'');
        else if (entity == "#x9")
            bytes.append('\t');
        else if (entity == "#xA")
            bytes.append('\n');
        else if (entity == "#xD")
            bytes.append('\r');
        else
            return false;
    }
    value = QString::fromUtf8(bytes);
    return true;
}

// Reads the attributes of the element whose name ends at `pos` up to its
// "/>". True when the element is an empty element whose attributes are all
// plain options; `end` is then the position of its "/>".
bool readOptionAttributes(const QByteArray& text, int pos, QVector<XmpOptionField>& fields, int& end)
{
    const char* data = text.constData();
    const int length = text.size();
    QHash<QString, int> seen;
    for (;;) {
        const int before = pos;
        while (pos < length && isXmlSpace(data[pos]))
            ++pos;
        if (pos + 1 < length && data[pos] == '/' && data[pos + 1] == '>') {
            end = pos;
            return !fields.isEmpty();
        }
        if (pos == before || pos >= length)
            return false;
        const int nameStart = pos;
        while (pos < length && data[pos] != '=' && !isXmlSpace(data[pos]) && data[pos] != '/' && data[pos] != '>')
            ++pos;
        if (pos + 1 >= length || data[pos] != '=' || data[pos + 1] != '"')
            return false;
        const QString name = QString::fromLatin1(data + nameStart, pos - nameStart);
        if (!plainName(name, QLatin1String("jopt:")) || seen.contains(name))
            return false;
        const int valueStart = pos + 2;
        const char* quote = static_cast<const char*>(std::memchr(data + valueStart, '"', size_t(length - valueStart)));
        if (!quote)
            return false;
        XmpOptionField field;
        field.name = name;
        if (!decodeValue(data + valueStart, int(quote - data) - valueStart, field.value))
            return false;
        seen.insert(name, fields.size());
        fields.append(field);
        pos = int(quote - data) + 1;
    }
}

// Whether a text holds comments, sections, declarations or instructions.
bool holdsMarkup(const QByteArray& text)
{
    const char* data = text.constData();
    const char* end = data + text.size();
    for (const char* at = data; (at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at))));) {
        if (++at < end && (*at == '!' || *at == '?'))
            return true;
    }
    return false;
}

// The namespace a prefix is declared for, when the text declares it once,
// with double quotes.
bool declaredOnceAs(const QByteArray& text, const char* prefix, const char* uri)
{
    const QByteArray declaration = QByteArray("xmlns:") + prefix + '=';
    const int first = text.indexOf(declaration);
    return first >= 0 && text.indexOf(declaration, first + 1) < 0
           && text.mid(first + declaration.size(), int(std::strlen(uri)) + 2) == '"' + QByteArray(uri) + '"';
}

} // namespace

OptionSlots::Use::Use(OptionSlots* inUse) : m_previous(t_active)
{
    t_active = inUse;
}

OptionSlots::Use::~Use()
{
    t_active = m_previous;
}

OptionSlots* OptionSlots::active()
{
    return t_active;
}

bool OptionSlots::store(BaseOptionList& options, const PreservedXmpOptions* preserved, TXMPMeta<XQString>& meta,
                        const QByteArray& ns, const QString& structPath)
{
    // The struct is new and empty: a name met again replaces the value in
    // its place, as the toolkit's setter does.
    QVector<XmpOptionField> fields;
    QHash<QString, int> index;
    for (XmpOptionField& field : options.xmpFields(preserved)) {
        if (!carriable(field, QLatin1String("jopt:"))) {
            m_usable = false;
            return false;
        }
        const auto found = index.constFind(field.name);
        if (found != index.cend()) {
            fields[found.value()].value = field.value;
            continue;
        }
        index.insert(field.name, fields.size());
        fields.append(std::move(field));
    }
    return place(fields, QLatin1String("jopt:"), meta, ns, structPath);
}

bool OptionSlots::storeRegion(const QVector<XmpOptionField>& fields, TXMPMeta<XQString>& meta,
                              const QByteArray& ns, const QString& itemPath)
{
    if (!regionPrefixIsOurs())
        return false;
    for (const XmpOptionField& field : fields) {
        if (!carriable(field, QLatin1String("jreg:"))) {
            m_usable = false;
            return false;
        }
    }
    return place(fields, QLatin1String("jreg:"), meta, ns, itemPath);
}

bool OptionSlots::place(const QVector<XmpOptionField>& fields, QLatin1String prefix, TXMPMeta<XQString>& meta,
                        const QByteArray& ns, const QString& structPath)
{
    if (fields.isEmpty())
        return true;
    const QByteArray path = (structPath + prefix + QLatin1String(kSlotName)).toUtf8();
    meta.SetProperty(ns.constData(), path.constData(), XQString(QString::number(m_lists.size())));
    m_lists.append(fields);
    return true;
}

const QVector<XmpOptionField>* OptionSlots::fieldsOf(const TXMPMeta<XQString>& meta, const QByteArray& ns,
                                                     const QString& structPath) const
{
    if (m_lists.isEmpty())
        return nullptr;
    const QByteArray path = (structPath + QLatin1String(kSlotField)).toUtf8();
    XQString text;
    if (!meta.GetProperty(ns.constData(), path.constData(), &text, nullptr))
        return nullptr;
    bool ok = false;
    const int k = text.toInt(&ok);
    return ok && k >= 0 && k < m_lists.size() ? &m_lists.at(k) : nullptr;
}

bool OptionSlots::expand(const QString& packet, QString& text) const
{
    const QString marker = QLatin1String(kSlotName) + QLatin1String("=\"");
    QVector<bool> placed(m_lists.size(), false);
    // Each property takes its name, its value and some twenty characters of
    // quotes, line break and indent: one allocation for the whole text.
    int size = packet.size();
    for (const QVector<XmpOptionField>& fields : m_lists) {
        for (const XmpOptionField& field : fields)
            size += field.name.size() + field.value.size() + 20;
    }
    text.clear();
    text.reserve(size);
    int from = 0;
    for (int found = packet.indexOf(marker); found >= 0; found = packet.indexOf(marker, from)) {
        const int at = found - kPrefixLength;
        if (at < 0)
            return false;
        const QStringRef prefix = packet.midRef(at, kPrefixLength);
        if (prefix != QLatin1String("jopt:") && prefix != QLatin1String("jreg:"))
            return false;
        const int lineStart = packet.lastIndexOf(QLatin1Char('\n'), at) + 1;
        const QStringRef indent = packet.midRef(lineStart, at - lineStart);
        if (!indent.trimmed().isEmpty())
            return false;
        const int digits = found + marker.size();
        const int close = packet.indexOf(QLatin1Char('"'), digits);
        bool ok = false;
        const int k = close < 0 ? -1 : packet.midRef(digits, close - digits).toInt(&ok);
        if (!ok || k < 0 || k >= m_lists.size() || placed.at(k))
            return false;
        placed[k] = true;
        // A property the struct got after the slot under a name the slot
        // holds would stand in the slot's place in the toolkit's text.
        const int tagEnd = packet.indexOf(QLatin1Char('>'), close);
        const QStringRef after = packet.midRef(close + 1, tagEnd < 0 ? -1 : tagEnd - close - 1);
        for (const XmpOptionField& field : m_lists.at(k)) {
            if (after.contains(field.name + QLatin1String("=\"")))
                return false;
        }
        text += packet.midRef(from, at - from);
        bool first = true;
        for (const XmpOptionField& field : m_lists.at(k)) {
            if (!first) {
                text += QLatin1Char('\n');
                text += indent;
            }
            first = false;
            text += field.name;
            text += QLatin1String("=\"");
            appendEscaped(text, field.value);
            text += QLatin1Char('"');
        }
        from = close + 1;
    }
    text += packet.midRef(from);
    return !placed.contains(false);
}

QByteArray OptionSlots::collapse(const QByteArray& text)
{
    m_lists.clear();
    // Comments, sections, declarations and instructions may hold anything;
    // a text holding the slot name already is none of ours.
    if (!optionPrefixIsOurs() || holdsMarkup(text) || text.contains(kSlotName)
        || !declaredOnceAs(text, "jopt", kXmpNsJopt) || !declaredOnceAs(text, "jlay", kXmpNsJlay))
        return text;
    static const QByteArray tag("<jlay:options");
    QByteArray packet;
    packet.reserve(text.size());
    int from = 0;
    for (int at = text.indexOf(tag); at >= 0; at = text.indexOf(tag, at + tag.size())) {
        const int attributes = at + tag.size();
        QVector<XmpOptionField> fields;
        int end = 0;
        if (!readOptionAttributes(text, attributes, fields, end))
            continue;
        packet.append(text.constData() + from, attributes - from);
        packet.append(" jopt:").append(kSlotName).append("=\"").append(QByteArray::number(m_lists.size())).append('"');
        m_lists.append(fields);
        from = end;
    }
    packet.append(text.constData() + from, text.size() - from);
    return packet;
}

namespace {

// The options go wherever the slots in use (if any) take them.
void exportSettings(const Settings& settings, XQString& packet)
{
    ensureRegistered();
    TXMPMeta<XQString> meta;
    settings.exportXMP(meta, settingsPath(), QString::fromLatin1(kXmpNsTqx));
    packet.clear();
    meta.SerializeToBuffer(&packet, kTextForm, 0);
}

bool importSettings(Settings& settings, const QByteArray& packet)
{
    try {
        ensureRegistered();
        TXMPMeta<XQString> meta;
        meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
        return settings.importXMP(meta, settingsPath(), QString::fromLatin1(kXmpNsTqx));
    } catch (const XMP_Error& error) {
        qDebug().noquote() << QStringLiteral("Settings::readFromString() XMP error : ")
                                  + QString::fromUtf8(error.GetErrMsg());
    } catch (...) {
    }
    return false;
}

} // namespace

namespace SettingsText {

bool writeThroughToolkit(const Settings& settings, XQString& text)
{
    if (settings.layers.isEmpty())
        return false;
    OptionSlots::Use none(nullptr);
    exportSettings(settings, text);
    return true;
}

bool write(const Settings& settings, XQString& text)
{
    if (settings.layers.isEmpty())
        return false;
    if (optionPrefixIsOurs()) {
        OptionSlots carried;
        XQString packet;
        {
            OptionSlots::Use use(&carried);
            exportSettings(settings, packet);
        }
        QString expanded;
        if (carried.usable() && carried.expand(packet, expanded)) {
            text = expanded;
            return true;
        }
    }
    return writeThroughToolkit(settings, text);
}

bool readThroughToolkit(Settings& settings, const QByteArray& bytes)
{
    OptionSlots::Use none(nullptr);
    return importSettings(settings, bytes);
}

bool read(Settings& settings, const XQString& text)
{
    OptionSlots carried;
    const QByteArray packet = carried.collapse(text.toUtf8());
    OptionSlots::Use use(&carried);
    return importSettings(settings, packet);
}

} // namespace SettingsText
