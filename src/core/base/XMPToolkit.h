// The XMP toolkit's client interface (TXMPMeta, TXMPIterator, TXMPUtils,
// XMP_Error and the kXMP_ option constants) over Exempi's C API.
//
// The templates are instantiated on the program's string type (XQString); the
// string type needs only assign(const char*, size_t) and c_str().
//
// A TXMPMeta is a handle: copies and assignments refer to one packet, so a
// copy passed down to a layer or region writes into the caller's packet.
// Every packet has its own lock, so different packets may be used from
// different threads at the same time, and the copies of one packet may be
// used from several threads as well. The namespace registry is process-wide.
//
// Errors are thrown as XMP_Error with the toolkit's (positive) error numbers
// and a message of our own, wherever the toolkit throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using XMP_Int32 = std::int32_t;
using XMP_Int64 = std::int64_t;
using XMP_Uns8 = std::uint8_t;
using XMP_Uns32 = std::uint32_t;
using XMP_Bool = XMP_Uns8;
using XMP_StringPtr = const char*;
using XMP_StringLen = XMP_Uns32;
using XMP_Index = XMP_Int32;
using XMP_OptionBits = XMP_Uns32;

constexpr XMP_OptionBits kXMP_NoOptions = 0;
constexpr XMP_Index kXMP_ArrayLastItem = -1;
// Buffer length meaning "up to the terminating zero".
constexpr XMP_StringLen kXMP_UseNullTermination = 0xFFFFFFFFu;

// Property options (given to the setters, returned by the getters).
constexpr XMP_OptionBits kXMP_PropValueIsURI = 0x00000002u;
constexpr XMP_OptionBits kXMP_PropHasQualifiers = 0x00000010u;
constexpr XMP_OptionBits kXMP_PropIsQualifier = 0x00000020u;
constexpr XMP_OptionBits kXMP_PropHasLang = 0x00000040u;
constexpr XMP_OptionBits kXMP_PropHasType = 0x00000080u;
constexpr XMP_OptionBits kXMP_PropValueIsStruct = 0x00000100u;
constexpr XMP_OptionBits kXMP_PropValueIsArray = 0x00000200u;
constexpr XMP_OptionBits kXMP_PropArrayIsUnordered = kXMP_PropValueIsArray;
constexpr XMP_OptionBits kXMP_PropArrayIsOrdered = 0x00000400u;
constexpr XMP_OptionBits kXMP_PropArrayIsAlternate = 0x00000800u;
constexpr XMP_OptionBits kXMP_PropArrayIsAltText = 0x00001000u;
constexpr XMP_OptionBits kXMP_PropIsAlias = 0x00010000u;
constexpr XMP_OptionBits kXMP_PropHasAliases = 0x00020000u;
constexpr XMP_OptionBits kXMP_PropIsInternal = 0x00040000u;
constexpr XMP_OptionBits kXMP_PropIsStable = 0x00100000u;
constexpr XMP_OptionBits kXMP_PropIsDerived = 0x00200000u;
constexpr XMP_OptionBits kXMP_PropArrayFormMask = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered
    | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;
constexpr XMP_OptionBits kXMP_PropCompositeMask = kXMP_PropValueIsStruct | kXMP_PropArrayFormMask;
// Set on the schema nodes an iterator returns.
constexpr XMP_OptionBits kXMP_SchemaNode = 0x80000000u;

// Serialization options.
constexpr XMP_OptionBits kXMP_OmitPacketWrapper = 0x0010u;
constexpr XMP_OptionBits kXMP_ReadOnlyPacket = 0x0020u;
constexpr XMP_OptionBits kXMP_UseCompactFormat = 0x0040u;
constexpr XMP_OptionBits kXMP_IncludeThumbnailPad = 0x0100u;
constexpr XMP_OptionBits kXMP_ExactPacketLength = 0x0200u;
constexpr XMP_OptionBits kXMP_OmitAllFormatting = 0x0800u;
constexpr XMP_OptionBits kXMP_EncodeUTF8 = 0x0000u;

// Iteration options.
constexpr XMP_OptionBits kXMP_IterProperties = 0x0000u;
constexpr XMP_OptionBits kXMP_IterJustChildren = 0x0100u;
constexpr XMP_OptionBits kXMP_IterJustLeafNodes = 0x0200u;
constexpr XMP_OptionBits kXMP_IterJustLeafName = 0x0400u;
constexpr XMP_OptionBits kXMP_IterOmitQualifiers = 0x1000u;

// Error numbers of XMP_Error::GetID().
enum {
    kXMPErr_Unknown = 0,
    kXMPErr_TBD = 1,
    kXMPErr_Unavailable = 2,
    kXMPErr_BadObject = 3,
    kXMPErr_BadParam = 4,
    kXMPErr_BadValue = 5,
    kXMPErr_AssertFailure = 6,
    kXMPErr_EnforceFailure = 7,
    kXMPErr_Unimplemented = 8,
    kXMPErr_InternalFailure = 9,
    kXMPErr_Deprecated = 10,
    kXMPErr_ExternalFailure = 11,
    kXMPErr_UserAbort = 12,
    kXMPErr_StdException = 13,
    kXMPErr_UnknownException = 14,
    kXMPErr_NoMemory = 15,
    kXMPErr_BadSchema = 101,
    kXMPErr_BadXPath = 102,
    kXMPErr_BadOptions = 103,
    kXMPErr_BadIndex = 104,
    kXMPErr_BadIterPosition = 105,
    kXMPErr_BadParse = 106,
    kXMPErr_BadSerialize = 107,
    kXMPErr_BadFileFormat = 108,
    kXMPErr_NoFileHandler = 109,
    kXMPErr_TooLargeForJPEG = 110,
    kXMPErr_BadXML = 201,
    kXMPErr_BadRDF = 202,
    kXMPErr_BadXMP = 203,
    kXMPErr_EmptyIterator = 204,
    kXMPErr_BadUnicode = 205,
    kXMPErr_BadTIFF = 206,
    kXMPErr_BadJPEG = 207,
    kXMPErr_BadPSD = 208,
    kXMPErr_BadPSIR = 209,
    kXMPErr_BadIPTC = 210,
    kXMPErr_BadMPEG = 211,
};

struct XMP_VersionInfo
{
    XMP_Uns8 major = 0;
    XMP_Uns8 minor = 0;
    XMP_Uns8 micro = 0;
    XMP_Bool isDebug = 0;
    XMP_Uns32 build = 0;
    XMP_Uns32 flags = 0;
    XMP_StringPtr message = "";
};

// The classes live in a namespace of their own: the library carries a C++
// exception class of the same plain name internally, and exception matching
// compares type names, so a global XMP_Error here could be confused with it.
namespace zandrel_xmp {

class XMP_Error
{
public:
    XMP_Error(XMP_Int32 id, XMP_StringPtr message) : m_id(id), m_message(message ? message : "") {}

    XMP_Int32 GetID() const { return m_id; }
    XMP_StringPtr GetErrMsg() const { return m_message.c_str(); }

private:
    XMP_Int32 m_id;
    std::string m_message;
};

namespace detail {

// Process-wide toolkit state and the namespace registry.
bool initialize();
void versionInfo(XMP_VersionInfo* info);
bool registerNamespace(XMP_StringPtr uri, XMP_StringPtr suggestedPrefix, std::string* registeredPrefix);
bool namespacePrefix(XMP_StringPtr uri, std::string* prefix);
std::string composeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex);
std::string composeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                   XMP_StringPtr fieldNS, XMP_StringPtr fieldName);
std::string convertFromInt(XMP_Int32 value, XMP_StringPtr format);

struct Handle;

// The string-type independent part of TXMPMeta: one shared handle to a packet.
class Document
{
public:
    Document();
    Document(XMP_StringPtr buffer, XMP_StringLen size);

    void parse(XMP_StringPtr buffer, XMP_StringLen size, XMP_OptionBits options);
    std::string serialize(XMP_OptionBits options, XMP_StringLen padding, XMP_StringPtr newline,
                          XMP_StringPtr indent, XMP_Index baseIndent) const;

    bool getProperty(XMP_StringPtr ns, XMP_StringPtr path, std::string* value, XMP_OptionBits* options) const;
    bool getArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_Index index, std::string* value,
                      XMP_OptionBits* options) const;
    bool getLocalizedText(XMP_StringPtr ns, XMP_StringPtr name, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, std::string* actualLang, std::string* value,
                          XMP_OptionBits* options) const;
    bool getBool(XMP_StringPtr ns, XMP_StringPtr path, bool* value, XMP_OptionBits* options) const;
    bool getInt(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int32* value, XMP_OptionBits* options) const;
    bool getInt64(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int64* value, XMP_OptionBits* options) const;
    bool getFloat(XMP_StringPtr ns, XMP_StringPtr path, double* value, XMP_OptionBits* options) const;
    bool exists(XMP_StringPtr ns, XMP_StringPtr path) const;
    XMP_Index countArrayItems(XMP_StringPtr ns, XMP_StringPtr arrayName) const;

    void setProperty(XMP_StringPtr ns, XMP_StringPtr path, XMP_StringPtr value, XMP_OptionBits options);
    void setBool(XMP_StringPtr ns, XMP_StringPtr path, bool value, XMP_OptionBits options);
    void setInt(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int32 value, XMP_OptionBits options);
    void setInt64(XMP_StringPtr ns, XMP_StringPtr path, XMP_Int64 value, XMP_OptionBits options);
    void setFloat(XMP_StringPtr ns, XMP_StringPtr path, double value, XMP_OptionBits options);
    void appendArrayItem(XMP_StringPtr ns, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                         XMP_StringPtr value, XMP_OptionBits itemOptions);
    void setLocalizedText(XMP_StringPtr ns, XMP_StringPtr name, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, XMP_StringPtr value, XMP_OptionBits options);
    void deleteProperty(XMP_StringPtr ns, XMP_StringPtr path);

    const std::shared_ptr<Handle>& handle() const { return m_handle; }

private:
    std::shared_ptr<Handle> m_handle;
};

// The string-type independent part of TXMPIterator.
class Iteration
{
public:
    Iteration(const Document& document, XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_OptionBits options);
    ~Iteration();
    Iteration(const Iteration&) = delete;
    Iteration& operator=(const Iteration&) = delete;

    bool next(std::string* schemaNS, std::string* propPath, std::string* propValue, XMP_OptionBits* options);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

template <class tStringObj>
void assignTo(const std::string& text, tStringObj* target)
{
    if (target)
        target->assign(text.data(), text.size());
}

} // namespace detail

template <class tStringObj>
class TXMPIterator;

template <class tStringObj>
class TXMPMeta
{
public:
    static void GetVersionInfo(XMP_VersionInfo* info) { detail::versionInfo(info); }
    // Initialises the library once per process; later calls answer the same.
    static bool Initialize() { return detail::initialize(); }
    // The library stays initialised until the process ends: packets may
    // still be destroyed afterwards (static objects), and a later Initialize
    // must find the namespaces registered before.
    static void Terminate() {}

    // True when the namespace now has the suggested prefix. False is no
    // failure: the namespace was registered before (e.g. "xap" is "xmp:") or
    // the prefix was taken, and registeredPrefix tells the prefix in use.
    // Prefixes are returned with their colon ("xmp:").
    static bool RegisterNamespace(XMP_StringPtr namespaceURI, XMP_StringPtr suggestedPrefix,
                                  tStringObj* registeredPrefix = nullptr)
    {
        std::string prefix;
        const bool matched = detail::registerNamespace(namespaceURI, suggestedPrefix, &prefix);
        detail::assignTo(prefix, registeredPrefix);
        return matched;
    }

    static bool GetNamespacePrefix(XMP_StringPtr namespaceURI, tStringObj* namespacePrefix)
    {
        std::string prefix;
        const bool found = detail::namespacePrefix(namespaceURI, &prefix);
        if (found)
            detail::assignTo(prefix, namespacePrefix);
        return found;
    }

    TXMPMeta() = default;
    // Parses the packet in the buffer (see ParseFromBuffer).
    TXMPMeta(XMP_StringPtr buffer, XMP_StringLen xmpSize) : m_document(buffer, xmpSize) {}
    TXMPMeta(const TXMPMeta&) = default;
    TXMPMeta& operator=(const TXMPMeta&) = default;
    virtual ~TXMPMeta() = default;

    // Replaces the whole content by the parsed packet (for every copy of this
    // handle). Only the default options (0) are supported.
    void ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen bufferSize, XMP_OptionBits options = 0)
    {
        m_document.parse(buffer, bufferSize, options);
    }

    // newline and indent empty: the toolkit's defaults.
    void SerializeToBuffer(tStringObj* rdfString, XMP_OptionBits options = 0, XMP_StringLen padding = 0,
                           XMP_StringPtr newline = "", XMP_StringPtr indent = "", XMP_Index baseIndent = 0) const
    {
        detail::assignTo(m_document.serialize(options, padding, newline, indent, baseIndent), rdfString);
    }

    bool GetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, tStringObj* propValue,
                     XMP_OptionBits* options) const
    {
        std::string value;
        const bool found = m_document.getProperty(schemaNS, propName, &value, options);
        if (found)
            detail::assignTo(value, propValue);
        return found;
    }

    bool GetArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex, tStringObj* itemValue,
                      XMP_OptionBits* options) const
    {
        std::string value;
        const bool found = m_document.getArrayItem(schemaNS, arrayName, itemIndex, &value, options);
        if (found)
            detail::assignTo(value, itemValue);
        return found;
    }

    bool GetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                        XMP_StringPtr fieldName, tStringObj* fieldValue, XMP_OptionBits* options) const
    {
        const std::string path = detail::composeStructFieldPath(schemaNS, structName, fieldNS, fieldName);
        return GetProperty(schemaNS, path.c_str(), fieldValue, options);
    }

    // Prefers the specific language, then the generic one, then "x-default",
    // then the first item.
    bool GetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, tStringObj* actualLang, tStringObj* itemValue,
                          XMP_OptionBits* options) const
    {
        std::string language;
        std::string value;
        const bool found = m_document.getLocalizedText(schemaNS, altTextName, genericLang, specificLang, &language,
                                                       &value, options);
        if (found) {
            detail::assignTo(language, actualLang);
            detail::assignTo(value, itemValue);
        }
        return found;
    }

    // The typed getters convert as the toolkit does and throw for a text
    // they cannot convert; the value is untouched when the property is absent.
    bool GetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool* propValue,
                          XMP_OptionBits* options) const
    {
        return m_document.getBool(schemaNS, propName, propValue, options);
    }
    bool GetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32* propValue,
                         XMP_OptionBits* options) const
    {
        return m_document.getInt(schemaNS, propName, propValue, options);
    }
    bool GetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64* propValue,
                           XMP_OptionBits* options) const
    {
        return m_document.getInt64(schemaNS, propName, propValue, options);
    }
    bool GetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double* propValue,
                           XMP_OptionBits* options) const
    {
        return m_document.getFloat(schemaNS, propName, propValue, options);
    }

    bool DoesPropertyExist(XMP_StringPtr schemaNS, XMP_StringPtr propName) const
    {
        return m_document.exists(schemaNS, propName);
    }

    // 0 for an absent array; throws when the property is not an array.
    XMP_Index CountArrayItems(XMP_StringPtr schemaNS, XMP_StringPtr arrayName) const
    {
        return m_document.countArrayItems(schemaNS, arrayName);
    }

    // With no value and kXMP_PropValueIsStruct or an array form the property
    // becomes an empty struct or array (an existing one is emptied).
    void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_StringPtr propValue,
                     XMP_OptionBits options = 0)
    {
        m_document.setProperty(schemaNS, propName, propValue, options);
    }
    void SetProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName, const tStringObj& propValue,
                     XMP_OptionBits options = 0)
    {
        m_document.setProperty(schemaNS, propName, propValue.c_str(), options);
    }

    void SetProperty_Bool(XMP_StringPtr schemaNS, XMP_StringPtr propName, bool propValue, XMP_OptionBits options = 0)
    {
        m_document.setBool(schemaNS, propName, propValue, options);
    }
    void SetProperty_Int(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int32 propValue,
                         XMP_OptionBits options = 0)
    {
        m_document.setInt(schemaNS, propName, propValue, options);
    }
    void SetProperty_Int64(XMP_StringPtr schemaNS, XMP_StringPtr propName, XMP_Int64 propValue,
                           XMP_OptionBits options = 0)
    {
        m_document.setInt64(schemaNS, propName, propValue, options);
    }
    void SetProperty_Float(XMP_StringPtr schemaNS, XMP_StringPtr propName, double propValue,
                           XMP_OptionBits options = 0)
    {
        m_document.setFloat(schemaNS, propName, propValue, options);
    }

    // Creates the array (with arrayOptions) on the first append. An item
    // with no value and kXMP_PropValueIsStruct is an empty struct.
    void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                         XMP_StringPtr itemValue, XMP_OptionBits itemOptions = 0)
    {
        m_document.appendArrayItem(schemaNS, arrayName, arrayOptions, itemValue, itemOptions);
    }
    void AppendArrayItem(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_OptionBits arrayOptions,
                         const tStringObj& itemValue, XMP_OptionBits itemOptions = 0)
    {
        m_document.appendArrayItem(schemaNS, arrayName, arrayOptions, itemValue.c_str(), itemOptions);
    }

    // Creates the struct when it does not exist yet.
    void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                        XMP_StringPtr fieldName, XMP_StringPtr fieldValue, XMP_OptionBits options = 0)
    {
        const std::string path = detail::composeStructFieldPath(schemaNS, structName, fieldNS, fieldName);
        m_document.setProperty(schemaNS, path.c_str(), fieldValue, options);
    }
    void SetStructField(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                        XMP_StringPtr fieldName, const tStringObj& fieldValue, XMP_OptionBits options = 0)
    {
        SetStructField(schemaNS, structName, fieldNS, fieldName, fieldValue.c_str(), options);
    }

    // genericLang may be null or empty.
    void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, XMP_StringPtr itemValue, XMP_OptionBits options = 0)
    {
        m_document.setLocalizedText(schemaNS, altTextName, genericLang, specificLang, itemValue, options);
    }
    void SetLocalizedText(XMP_StringPtr schemaNS, XMP_StringPtr altTextName, XMP_StringPtr genericLang,
                          XMP_StringPtr specificLang, const tStringObj& itemValue, XMP_OptionBits options = 0)
    {
        m_document.setLocalizedText(schemaNS, altTextName, genericLang, specificLang, itemValue.c_str(), options);
    }

    // Deleting an absent property does nothing.
    void DeleteProperty(XMP_StringPtr schemaNS, XMP_StringPtr propName)
    {
        m_document.deleteProperty(schemaNS, propName);
    }

private:
    friend class TXMPIterator<tStringObj>;
    detail::Document m_document;
};

template <class tStringObj>
class TXMPIterator
{
public:
    // Walks the subtree of one property (propName empty: of the schema;
    // schemaNS empty as well: of the whole packet). The iterator keeps the
    // packet it walks alive.
    TXMPIterator(const TXMPMeta<tStringObj>& xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr propName,
                 XMP_OptionBits options = 0)
        : m_iteration(xmpObj.m_document, schemaNS, propName, options)
    {
    }

    // False once the walk is done; the outputs are then left as they were.
    bool Next(tStringObj* schemaNS = nullptr, tStringObj* propPath = nullptr, tStringObj* propValue = nullptr,
              XMP_OptionBits* options = nullptr)
    {
        std::string schema;
        std::string path;
        std::string value;
        if (!m_iteration.next(schemaNS ? &schema : nullptr, propPath ? &path : nullptr,
                              propValue ? &value : nullptr, options))
            return false;
        detail::assignTo(schema, schemaNS);
        detail::assignTo(path, propPath);
        detail::assignTo(value, propValue);
        return true;
    }

private:
    detail::Iteration m_iteration;
};

template <class tStringObj>
class TXMPUtils
{
public:
    // "Array[n]", or "Array[last()]" for kXMP_ArrayLastItem.
    static void ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName, XMP_Index itemIndex,
                                     tStringObj* fullPath)
    {
        detail::assignTo(detail::composeArrayItemPath(schemaNS, arrayName, itemIndex), fullPath);
    }

    // "Struct/prefix:Field", the prefix being the one registered for fieldNS.
    static void ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName, XMP_StringPtr fieldNS,
                                       XMP_StringPtr fieldName, tStringObj* fullPath)
    {
        detail::assignTo(detail::composeStructFieldPath(schemaNS, structName, fieldNS, fieldName), fullPath);
    }

    // format: one printf integer conversion (null or empty: "%d").
    static void ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format, tStringObj* strValue)
    {
        detail::assignTo(detail::convertFromInt(binValue, format), strValue);
    }
    static tStringObj ConvertFromInt(XMP_Int32 binValue, XMP_StringPtr format = "")
    {
        tStringObj text;
        ConvertFromInt(binValue, format, &text);
        return text;
    }
};

} // namespace zandrel_xmp

using zandrel_xmp::TXMPIterator;
using zandrel_xmp::TXMPMeta;
using zandrel_xmp::TXMPUtils;
using zandrel_xmp::XMP_Error;
