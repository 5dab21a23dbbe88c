#include "core/base/XMPToolkit.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace zandrel_xmp {
namespace detail {

namespace {

// Exempi prints the toolkit's message and keeps only a number, so the texts
// of our errors come from this table.
const char* messageFor(int id)
{
    switch (id) {
    case kXMPErr_Unknown: return "Unknown XMP error";
    case kXMPErr_TBD: return "XMP feature not yet implemented";
    case kXMPErr_Unavailable: return "XMP feature unavailable";
    case kXMPErr_BadObject: return "Invalid XMP object";
    case kXMPErr_BadParam: return "Invalid parameter";
    case kXMPErr_BadValue: return "Invalid value";
    case kXMPErr_AssertFailure: return "XMP assertion failure";
    case kXMPErr_EnforceFailure: return "XMP enforcement failure";
    case kXMPErr_Unimplemented: return "XMP feature not implemented";
    case kXMPErr_InternalFailure: return "XMP internal failure";
    case kXMPErr_Deprecated: return "Deprecated XMP feature";
    case kXMPErr_ExternalFailure: return "XMP external failure";
    case kXMPErr_UserAbort: return "XMP operation aborted";
    case kXMPErr_StdException: return "Standard exception inside the XMP library";
    case kXMPErr_UnknownException: return "Unknown exception inside the XMP library";
    case kXMPErr_NoMemory: return "Out of memory in the XMP library";
    case kXMPErr_BadSchema: return "Empty or unregistered schema namespace";
    case kXMPErr_BadXPath: return "Invalid property path";
    case kXMPErr_BadOptions: return "Invalid or inconsistent options";
    case kXMPErr_BadIndex: return "Array index out of bounds";
    case kXMPErr_BadIterPosition: return "Invalid iterator position";
    case kXMPErr_BadParse: return "XMP parsing failure";
    case kXMPErr_BadSerialize: return "XMP serialization failure";
    case kXMPErr_BadFileFormat: return "Invalid file format";
    case kXMPErr_NoFileHandler: return "No file handler";
    case kXMPErr_TooLargeForJPEG: return "XMP too large for JPEG";
    case kXMPErr_BadXML: return "XML parsing failure";
    case kXMPErr_BadRDF: return "Invalid RDF";
    case kXMPErr_BadXMP: return "Invalid XMP";
    case kXMPErr_EmptyIterator: return "Empty iterator";
    case kXMPErr_BadUnicode: return "Invalid Unicode";
    case kXMPErr_BadTIFF: return "Invalid TIFF";
    case kXMPErr_BadJPEG: return "Invalid JPEG";
    case kXMPErr_BadPSD: return "Invalid PSD";
    case kXMPErr_BadPSIR: return "Invalid PSIR";
    case kXMPErr_BadIPTC: return "Invalid IPTC";
    case kXMPErr_BadMPEG: return "Invalid MPEG";
    default: return "XMP error";
    }
}

[[noreturn]] void fail(int id, const char* message = nullptr)
{
    throw XMP_Error(id, message ? message : messageFor(id));
}

// Exempi reports errors as negated toolkit numbers in a per-thread value
// that each call resets; it is read right after the call that failed.
int lastErrorId()
{
    const int code = xmp_get_error();
    return code < 0 ? -code : code;
}

[[noreturn]] void failWithLastError(int fallbackId)
{
    const int id = lastErrorId();
    fail(id != 0 ? id : fallbackId);
}

// A lookup answers false both for "absent" and for an error.
bool checkedLookup(bool found)
{
    if (!found) {
        const int id = lastErrorId();
        if (id != 0)
            fail(id);
    }
    return found;
}

void checkedChange(bool done)
{
    if (!done)
        failWithLastError(kXMPErr_Unknown);
}

const char* text(const char* s)
{
    return s ? s : "";
}

// The toolkit's implied array forms: alt-text is an alternative, an
// alternative is ordered, an ordered array is an array. Exempi decides on
// the unnormalised bits whether a value is for a composite.
XMP_OptionBits impliedForm(XMP_OptionBits options)
{
    if (options & kXMP_PropArrayIsAltText)
        options |= kXMP_PropArrayIsAlternate;
    if (options & kXMP_PropArrayIsAlternate)
        options |= kXMP_PropArrayIsOrdered;
    if (options & kXMP_PropArrayIsOrdered)
        options |= kXMP_PropValueIsArray;
    return options;
}

class XmpText
{
public:
    XmpText() : m_string(xmp_string_new())
    {
        if (!m_string)
            throw std::bad_alloc();
    }
    ~XmpText() { xmp_string_free(m_string); }
    XmpText(const XmpText&) = delete;
    XmpText& operator=(const XmpText&) = delete;

    operator XmpStringPtr() const { return m_string; }
    std::string str() const { return std::string(xmp_string_cstr(m_string), xmp_string_len(m_string)); }

private:
    XmpStringPtr m_string;
};

void ensureInitialized()
{
    if (!initialize())
        fail(kXMPErr_InternalFailure, "The XMP library could not be initialised");
}

// A packet comes from files and other programs. Exempi takes any depth, but
// serialising a deeply nested packet costs time and memory that grow with the
// square of its depth (a 1 MB packet of 20,000 nested structs serialises to
// hundreds of megabytes), so packets deeper than any real one are refused
// before Exempi sees them. One struct level takes one or two elements.
constexpr int kMaxElementDepth = 200;

// Skips from `pos` past the next occurrence of `end`; false when it is missing.
bool skipPast(const char* data, size_t length, size_t& pos, const char* end)
{
    const size_t endLength = std::strlen(end);
    for (; pos + endLength <= length; ++pos) {
        if (std::memcmp(data + pos, end, endLength) == 0) {
            pos += endLength;
            return true;
        }
    }
    pos = length;
    return false;
}

// The deepest element nesting of an XML text, counted without parsing it:
// comments, processing instructions, CDATA and declarations are skipped, and
// a '>' inside a quoted attribute value does not end a tag. Malformed text is
// left for Exempi to reject.
int elementDepth(const char* data, size_t length)
{
    int depth = 0;
    int deepest = 0;
    size_t pos = 0;
    while (pos < length) {
        const char* lt = static_cast<const char*>(std::memchr(data + pos, '<', length - pos));
        if (!lt)
            break;
        pos = size_t(lt - data) + 1;
        if (pos >= length)
            break;
        if (length - pos >= 3 && std::memcmp(data + pos, "!--", 3) == 0) {
            skipPast(data, length, pos, "-->");
        } else if (length - pos >= 8 && std::memcmp(data + pos, "![CDATA[", 8) == 0) {
            skipPast(data, length, pos, "]]>");
        } else if (data[pos] == '?') {
            skipPast(data, length, pos, "?>");
        } else if (data[pos] == '!') {
            skipPast(data, length, pos, ">");
        } else if (data[pos] == '/') {
            skipPast(data, length, pos, ">");
            if (depth > 0)
                --depth;
        } else {
            char quote = 0;
            char last = 0;
            for (; pos < length; ++pos) {
                const char c = data[pos];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    last = c;
                }
            }
            ++pos;
            if (last != '/')
                deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

XmpPtr newPacket(XMP_StringPtr buffer, XMP_StringLen size)
{
    ensureInitialized();
    if (!buffer) {
        if (size != 0 && size != kXMP_UseNullTermination)
            fail(kXMPErr_BadParam, "Null parse buffer");
        buffer = "";
        size = 0;
    }
    const size_t length = size == kXMP_UseNullTermination ? std::strlen(buffer) : size;
    if (elementDepth(buffer, length) > kMaxElementDepth)
        fail(kXMPErr_BadXML, "XMP packet nested too deeply");
    XmpPtr packet = xmp_new(buffer, length);
    if (!packet)
        failWithLastError(kXMPErr_BadXML);
    return packet;
}

} // namespace

// One Exempi object. Iterators hold on to the object they walk, so a parse
// that replaces the content of a handle never frees a tree being walked.
struct Packet
{
    explicit Packet(XmpPtr p) : ptr(p) {}
    ~Packet() { xmp_free(ptr); }
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    XmpPtr ptr;
};

// What the copies of one TXMPMeta share. The mutex guards every call on the
// packet, so copies may be used from several threads.
struct Handle
{
    std::mutex mutex;
    std::shared_ptr<Packet> packet;
};

namespace {

class Locked
{
public:
    explicit Locked(const std::shared_ptr<Handle>& handle) : m_lock(handle->mutex), m_packet(handle->packet->ptr) {}
    XmpPtr get() const { return m_packet; }

private:
    std::lock_guard<std::mutex> m_lock;
    XmpPtr m_packet;
};

} // namespace

bool initialize()
{
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] { initialized = xmp_init(); });
    return initialized;
}

void versionInfo(XMP_VersionInfo* info)
{
    static std::once_flag once;
    static XMP_VersionInfo version;
    static std::string message;
    std::call_once(once, [] {
        // The library has no version call; its serializer names itself in
        // the x:xmptk attribute, e.g. "Exempi + XMP Core 6.0.0".
        const std::string packet = Document().serialize(kXMP_OmitPacketWrapper, 0, "", "", 0);
        const std::string key = "x:xmptk=\"";
        const size_t start = packet.find(key);
        if (start != std::string::npos) {
            const size_t end = packet.find('"', start + key.size());
            message = packet.substr(start + key.size(), end - start - key.size());
        }
        size_t digits = message.size();
        while (digits > 0 && (std::isdigit(static_cast<unsigned char>(message[digits - 1])) || message[digits - 1] == '.'))
            --digits;
        unsigned parts[3] = {0, 0, 0};
        std::sscanf(message.c_str() + digits, "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
        version.major = static_cast<XMP_Uns8>(parts[0]);
        version.minor = static_cast<XMP_Uns8>(parts[1]);
        version.micro = static_cast<XMP_Uns8>(parts[2]);
        version.message = message.c_str();
    });
    if (info)
        *info = version;
}

bool registerNamespace(XMP_StringPtr uri, XMP_StringPtr suggestedPrefix, std::string* registeredPrefix)
{
    ensureInitialized();
    if (!uri || !*uri)
        fail(kXMPErr_BadSchema, "Empty namespace URI");
    if (!suggestedPrefix || !*suggestedPrefix)
        fail(kXMPErr_BadSchema, "Empty suggested prefix");
    XmpText prefix;
    // False without an error: the URI was registered before or the prefix
    // was taken; the namespace is usable under the returned prefix.
    const bool matched = xmp_register_namespace(uri, suggestedPrefix, prefix);
    if (!matched && lastErrorId() != 0)
        failWithLastError(kXMPErr_BadSchema);
    if (registeredPrefix)
        *registeredPrefix = prefix.str();
    return matched;
}

bool namespacePrefix(XMP_StringPtr uri, std::string* prefix)
{
    ensureInitialized();
    if (!uri || !*uri)
        fail(kXMPErr_BadSchema, "Empty namespace URI");
    XmpText result;
    if (!xmp_namespace_prefix(uri, result))
        return false;
    if (prefix)
        *prefix = result.str();
    return true;
}

namespace {

void requireRegistered(XMP_StringPtr ns, std::string* prefix = nullptr)
{
    if (!ns || !*ns)
        fail(kXMPErr_BadSchema, "Empty schema namespace URI");
    if (!namespacePrefix(ns, prefix))
        fail(kXMPErr_BadSchema, "Unregistered schema namespace URI");
}

} // namespace

std::string composeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex)
{
    requireRegistered(schemaNS);
    if (!arrayName || !*arrayName)
        fail(kXMPErr_BadXPath, "Empty array name");
    if (itemIndex == kXMP_ArrayLastItem)
        return std::string(arrayName) + "[last()]";
    if (itemIndex < 1)
        fail(kXMPErr_BadIndex, "Array index out of bounds");
    return std::string(arrayName) + '[' + std::to_string(itemIndex) + ']';
}

std::string composeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                   XMP_StringPtr fieldName)
{
    requireRegistered(schemaNS);
    if (!structName || !*structName)
        fail(kXMPErr_BadXPath, "Empty struct name");
    std::string prefix;
    requireRegistered(fieldNS, &prefix);
    if (!fieldName || !*fieldName)
        fail(kXMPErr_BadXPath, "Empty field name");
    const std::string field(fieldName);
    if (field.find_first_of("/[]?@*=\"' ") != std::string::npos)
        fail(kXMPErr_BadXPath, "The field name must be simple");
    const size_t colon = field.find(':');
    if (colon == std::string::npos)
        return std::string(structName) + '/' + prefix + field;
    if (field.compare(0, colon + 1, prefix) != 0)
        fail(kXMPErr_BadSchema, "Field name prefix does not match the field namespace");
    return std::string(structName) + '/' + field;
}

std::string convertFromInt(XMP_Int32 value, XMP_StringPtr format)
{
    const std::string spec = (format && *format) ? format : "%d";
    // Exactly one integer conversion; anything else could read arguments
    // that are not there.
    int conversions = 0;
    for (size_t i = 0; i < spec.size(); ++i) {
        if (spec[i] != '%')
            continue;
        if (i + 1 < spec.size() && spec[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < spec.size() && std::strchr("-+ #0", spec[j]))
            ++j;
        while (j < spec.size() && std::isdigit(static_cast<unsigned char>(spec[j])))
            ++j;
        if (j < spec.size() && spec[j] == '.') {
            ++j;
            while (j < spec.size() && std::isdigit(static_cast<unsigned char>(spec[j])))
                ++j;
        }
        if (j >= spec.size() || !std::strchr("dioxX", spec[j]))
            fail(kXMPErr_BadParam, "Unsupported integer format");
        ++conversions;
        i = j;
    }
    if (conversions != 1)
        fail(kXMPErr_BadParam, "Unsupported integer format");
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length < 0)
        fail(kXMPErr_BadParam, "Unsupported integer format");
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

Document::Document() : m_handle(std::make_shared<Handle>())
{
    ensureInitialized();
    XmpPtr packet = xmp_new_empty();
    if (!packet)
        failWithLastError(kXMPErr_NoMemory);
    m_handle->packet = std::make_shared<Packet>(packet);
}

Document::Document(XMP_StringPtr buffer, XMP_StringLen size)
    : m_handle(std::make_shared<Handle>())
{
    m_handle->packet = std::make_shared<Packet>(newPacket(buffer, size));
}

void Document::parse(XMP_StringPtr buffer, XMP_StringLen size, XMP_OptionBits options)
{
    if (options != 0)
        fail(kXMPErr_BadOptions, "Unsupported parse options");
    // Parsed into a fresh object first: a packet that fails to parse leaves
    // the current content as it was.
    auto parsed = std::make_shared<Packet>(newPacket(buffer, size));
    std::lock_guard<std::mutex> lock(m_handle->mutex);
    m_handle->packet.swap(parsed);
}

std::string Document::serialize(XMP_OptionBits options, XMP_StringLen padding, XMP_StringPtr newline,
                                XMP_StringPtr indent, XMP_Index baseIndent) const
{
    Locked packet(m_handle);
    XmpText result;
    checkedChange(xmp_serialize_and_format(packet.get(), result, options, padding, text(newline), text(indent),
                                           baseIndent));
    return result.str();
}

bool Document::getProperty(XMP_StringPtr ns, XMP_StringPtr path, std::string* value, XMP_OptionBits* options) const
{
    Locked packet(m_handle);
    XmpText result;
    uint32_t bits = 0;
    if (!checkedLookup(xmp_get_property(packet.get(), text(ns), text(path), result, &bits)))
        return false;
    if (value)
        *value = result.str();
    if (options)
        *options = bits;
    return true;
}

bool Document::getArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index, std::string* value,
                            XMP_OptionBits* options) const
{
    Locked packet(m_handle);
    XmpText result;
    uint32_t bits = 0;
    if (!checkedLookup(xmp_get_array_item(packet.get(), text(ns), text(arrayName), index, result, &bits)))
        return false;
    if (value)
        *value = result.str();
    if (options)
        *options = bits;
    return true;
}

bool Document::getLocalizedText(XMP_StringPtr ns, XMP_StringPtr name, XMP_StringPtr genericLang,
                                 XMP_StringPtr specificLang, std::string* actualLang, std::string* value,
                                 XMP_OptionBits* options) const
{
    Locked packet(m_handle);
    XmpText language;
    XmpText result;
    uint32_t bits = 0;
    if (!checkedLookup(xmp_get_localized_text(packet.get(), text(ns), text(name), text(genericLang),
                                              text(specificLang), language, result, &bits)))
        return false;
    if (actualLang)
        *actualLang = language.str();
    if (value)
        *value = result.str();
    if (options)
        *options = bits;
    return true;
}

namespace {

// The typed getters of Exempi write their value unconditionally, so they
// get a local and the caller's variable changes only when found.
template <class T, class Getter>
bool typedLookup(const std::shared_ptr<Handle>& handle, XMP_StringPtr ns, XMP_StringPtr path, T* value,
                 XMP_OptionBits* options, Getter getter)
{
    Locked packet(handle);
    T result{};
    uint32_t bits = 0;
    if (!checkedLookup(getter(packet.get(), text(ns), text(path), &result, &bits)))
        return false;
    if (value)
        *value = result;
    if (options)
        *options = bits;
    return true;
}

} // namespace

bool Document::getBool(XMP_StringPtr ns, XMP_StringPtr path, bool* value, XMP_OptionBits* options) const
{
    return typedLookup(m_handle, ns, path, value, options, xmp_get_property_bool);
}

bool Document::getInt(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int32* value, XMP_OptionBits* options) const
{
    return typedLookup(m_handle, ns, path, value, options, xmp_get_property_int32);
}

bool Document::getInt64(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int64* value, XMP_OptionBits* options) const
{
    return typedLookup(m_handle, ns, path, value, options, xmp_get_property_int64);
}

// The toolkit converts floats under a temporary process-wide locale switch
// (setlocale), which races with any other thread doing the same: float
// conversions take turns.
static std::mutex& floatConversionLock()
{
    static std::mutex lock;
    return lock;
}

bool Document::getFloat(XMP_StringPtr ns, XMP_StringPtr path, double* value, XMP_OptionBits* options) const
{
    std::lock_guard<std::mutex> locker(floatConversionLock());
    return typedLookup(m_handle, ns, path, value, options, xmp_get_property_float);
}

bool Document::exists(XMP_StringPtr ns, XMP_StringPtr path) const
{
    Locked packet(m_handle);
    return checkedLookup(xmp_has_property(packet.get(), text(ns), text(path)));
}

XMP_Index Document::countArrayItems(XMP_StringPtr ns, XMP_StringPtr arrayName) const
{
    Locked packet(m_handle);
    XmpText value;
    uint32_t bits = 0;
    if (!checkedLookup(xmp_get_property(packet.get(), text(ns), text(arrayName), value, &bits)))
        return 0;
    if (!(bits & kXMP_PropValueIsArray))
        fail(kXMPErr_BadXPath, "The named property is not an array");

    // No count call exists: probe "name[n]", doubling n until an item is
    // missing, then bisect between the last present and the first missing.
    const std::string base(arrayName);
    auto present = [&](XMP_Index index) {
        const std::string path = base + '[' + std::to_string(index) + ']';
        return checkedLookup(xmp_has_property(packet.get(), text(ns), path.c_str()));
    };
    XMP_Index found = 0;
    XMP_Index missing = 1;
    while (present(missing)) {
        found = missing;
        if (missing > std::numeric_limits<XMP_Index>::max() / 2)
            return found;
        missing *= 2;
    }
    while (missing - found > 1) {
        const XMP_Index middle = found + (missing - found) / 2;
        if (present(middle))
            found = middle;
        else
            missing = middle;
    }
    return found;
}

void Document::setProperty(XMP_StringPtr ns, XMP_StringPtr path, XMP_StringPtr value, XMP_OptionBits options)
{
    Locked packet(m_handle);
    // Never a null value: Exempi reads it to decide whether a struct or array
    // is meant, and turns "" into "no value" for those itself.
    checkedChange(xmp_set_property(packet.get(), text(ns), text(path), text(value), impliedForm(options)));
}

void Document::setBool(XMP_StringPtr ns, XMP_StringPtr path, bool value, XMP_OptionBits options)
{
    Locked packet(m_handle);
    checkedChange(xmp_set_property_bool(packet.get(), text(ns), text(path), value, options));
}

void Document::setInt(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int32 value, XMP_OptionBits options)
{
    Locked packet(m_handle);
    checkedChange(xmp_set_property_int32(packet.get(), text(ns), text(path), value, options));
}

void Document::setInt64(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int64 value, XMP_OptionBits options)
{
    Locked packet(m_handle);
    checkedChange(xmp_set_property_int64(packet.get(), text(ns), text(path), value, options));
}

void Document::setFloat(XMP_StringPtr ns, XMP_StringPtr path, double value, XMP_OptionBits options)
{
    std::lock_guard<std::mutex> locker(floatConversionLock());
    Locked packet(m_handle);
    checkedChange(xmp_set_property_float(packet.get(), text(ns), text(path), value, options));
}

void Document::appendArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                               XMP_StringPtr value, XMP_OptionBits itemOptions)
{
    itemOptions = impliedForm(itemOptions);
    // A struct or array item is appended with a null value; Exempi passes
    // the value through as it is, and the toolkit refuses "" for those.
    if (itemOptions & kXMP_PropCompositeMask) {
        if (value && !*value)
            value = nullptr;
    } else {
        value = text(value);
    }
    Locked packet(m_handle);
    checkedChange(xmp_append_array_item(packet.get(), text(ns), text(arrayName), impliedForm(arrayOptions), value,
                                        itemOptions));
}

void Document::setLocalizedText(XMP_StringPtr ns, XMP_StringPtr name, XMP_StringPtr genericLang,
                                XMP_StringPtr specificLang, XMP_StringPtr value, XMP_OptionBits options)
{
    Locked packet(m_handle);
    checkedChange(xmp_set_localized_text(packet.get(), text(ns), text(name), text(genericLang), text(specificLang),
                                         text(value), options));
}

void Document::deleteProperty(XMP_StringPtr ns, XMP_StringPtr path)
{
    Locked packet(m_handle);
    checkedChange(xmp_delete_property(packet.get(), text(ns), text(path)));
}

struct Iteration::State
{
    std::shared_ptr<Handle> handle;
    std::shared_ptr<Packet> packet;
    XmpIteratorPtr iterator = nullptr;
    // Kept for the whole walk: three fresh strings a step cost as much as
    // the step itself.
    XmpText schema;
    XmpText path;
    XmpText value;
};

Iteration::Iteration(const Document& document, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                     XMP_OptionBits options)
    : m_state(std::make_unique<State>())
{
    m_state->handle = document.handle();
    std::lock_guard<std::mutex> lock(m_state->handle->mutex);
    m_state->packet = m_state->handle->packet;
    try {
        m_state->iterator = xmp_iterator_new(m_state->packet->ptr, text(schemaNS), text(propName),
                                             static_cast<XmpIterOptions>(options));
    } catch (...) {
        fail(kXMPErr_UnknownException);
    }
    if (!m_state->iterator)
        failWithLastError(kXMPErr_BadParam);
}

Iteration::~Iteration()
{
    std::lock_guard<std::mutex> lock(m_state->handle->mutex);
    xmp_iterator_free(m_state->iterator);
}

bool Iteration::next(std::string* schemaNS, std::string* propPath, std::string* propValue, XMP_OptionBits* options)
{
    std::lock_guard<std::mutex> lock(m_state->handle->mutex);
    const XmpText& schema = m_state->schema;
    const XmpText& path = m_state->path;
    const XmpText& value = m_state->value;
    uint32_t bits = 0;
    bool more = false;
    // Exempi lets the toolkit's exceptions out of this call.
    try {
        more = xmp_iterator_next(m_state->iterator, schema, path, value, &bits);
    } catch (...) {
        fail(kXMPErr_UnknownException);
    }
    if (!checkedLookup(more))
        return false;
    if (schemaNS)
        *schemaNS = schema.str();
    if (propPath)
        *propPath = path.str();
    if (propValue)
        *propValue = value.str();
    if (options)
        *options = bits;
    return true;
}

} // namespace detail
} // namespace zandrel_xmp
