#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using XmpToolkitMeta = TXMPMeta<XQString>;
using Iterator = TXMPIterator<XQString>;
using Utils = TXMPUtils<XQString>;

const char* const kNS = "http://zandrel.test/xmp/1.0/";
const char* const kFieldNS = "http://zandrel.test/field/1.0/";
const char* const kXmpBasicNS = "http://ns.adobe.com/xap/1.0/";

class XmpToolkitTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(XmpToolkitMeta::Initialize());
        XmpToolkitMeta::RegisterNamespace(kNS, "zt");
        XmpToolkitMeta::RegisterNamespace(kFieldNS, "zf");
    }
};

QString text(const XmpToolkitMeta& meta, const char* path)
{
    XQString value;
    if (!meta.GetProperty(kNS, path, &value, nullptr))
        return QStringLiteral("<absent>");
    return value;
}

// The id of the XMP_Error the call throws, -1 when it throws none.
int thrownId(const std::function<void()>& call)
{
    try {
        call();
    } catch (const XMP_Error& e) {
        EXPECT_STRNE(e.GetErrMsg(), "");
        return e.GetID();
    }
    return -1;
}

std::string serialize(const XmpToolkitMeta& meta, XMP_OptionBits options = kXMP_OmitPacketWrapper | kXMP_UseCompactFormat,
                      XMP_StringLen padding = 0)
{
    XQString packet;
    meta.SerializeToBuffer(&packet, options, padding);
    return packet.toStdString();
}

XmpToolkitMeta parsed(const std::string& packet)
{
    return XmpToolkitMeta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
}

TEST_F(XmpToolkitTest, RegistrationAnswersThePrefixInUse)
{
    XQString prefix;
    EXPECT_TRUE(XmpToolkitMeta::RegisterNamespace("http://zandrel.test/reg-a/", "zra", &prefix));
    EXPECT_EQ(QString(prefix), QStringLiteral("zra:"));

    // Registered before: no error, the first prefix stays.
    EXPECT_FALSE(XmpToolkitMeta::RegisterNamespace("http://zandrel.test/reg-a/", "zrb", &prefix));
    EXPECT_EQ(QString(prefix), QStringLiteral("zra:"));

    // A prefix taken by another namespace: that namespace gets another one.
    EXPECT_FALSE(XmpToolkitMeta::RegisterNamespace("http://zandrel.test/reg-b/", "zra", &prefix));
    EXPECT_NE(QString(prefix), QStringLiteral("zra:"));
    XQString lookedUp;
    ASSERT_TRUE(XmpToolkitMeta::GetNamespacePrefix("http://zandrel.test/reg-b/", &lookedUp));
    EXPECT_EQ(QString(lookedUp), QString(prefix));

    // "xap" is already the basic schema's "xmp:", which counts as success.
    EXPECT_FALSE(XmpToolkitMeta::RegisterNamespace(kXmpBasicNS, "xap", &prefix));
    EXPECT_EQ(QString(prefix), QStringLiteral("xmp:"));
    XmpToolkitMeta meta;
    meta.SetProperty(kXmpBasicNS, "Rating", "3");
    EXPECT_TRUE(meta.DoesPropertyExist(kXmpBasicNS, "xmp:Rating"));

    XQString untouched("before");
    EXPECT_FALSE(XmpToolkitMeta::GetNamespacePrefix("http://zandrel.test/never-registered/", &untouched));
    EXPECT_EQ(QString(untouched), QStringLiteral("before"));
}

TEST_F(XmpToolkitTest, CopiesWriteIntoOnePacket)
{
    XmpToolkitMeta original;
    XmpToolkitMeta copy(original);
    copy.SetProperty(kNS, "fromCopy", "1");
    EXPECT_EQ(text(original, "fromCopy"), QStringLiteral("1"));

    XmpToolkitMeta assigned;
    assigned.SetProperty(kNS, "lost", "x");
    assigned = original;
    EXPECT_FALSE(assigned.DoesPropertyExist(kNS, "lost"));
    assigned.DeleteProperty(kNS, "fromCopy");
    EXPECT_FALSE(original.DoesPropertyExist(kNS, "fromCopy"));

    // A parse through one copy replaces the content every copy sees.
    XmpToolkitMeta source;
    source.SetProperty(kNS, "parsed", "yes");
    copy.ParseFromBuffer(serialize(source).c_str(), kXMP_UseNullTermination);
    EXPECT_EQ(text(original, "parsed"), QStringLiteral("yes"));

    // Copies passed by value (as layers and regions receive them) write back.
    auto writeThroughValue = [](XmpToolkitMeta meta) { meta.SetProperty(kNS, "byValue", "v"); };
    writeThroughValue(original);
    EXPECT_EQ(text(copy, "byValue"), QStringLiteral("v"));

    XmpToolkitMeta independent;
    EXPECT_FALSE(independent.DoesPropertyExist(kNS, "byValue"));
}

// Each way of hitting Exempi's traps, done as the callers do it.
TEST_F(XmpToolkitTest, StructAndArrayCreationAvoidsExempiTraps)
{
    struct Case {
        const char* what;
        std::function<void(XmpToolkitMeta&)> create;
        const char* path;
        XMP_OptionBits form;
    };
    const Case cases[] = {
        {"struct with no value", [](XmpToolkitMeta& m) { m.SetProperty(kNS, "p", nullptr, kXMP_PropValueIsStruct); }, "p",
         kXMP_PropValueIsStruct},
        {"struct with empty value", [](XmpToolkitMeta& m) { m.SetProperty(kNS, "p", "", kXMP_PropValueIsStruct); }, "p",
         kXMP_PropValueIsStruct},
        {"ordered array named by its ordered bit alone",
         [](XmpToolkitMeta& m) { m.SetProperty(kNS, "p", nullptr, kXMP_PropArrayIsOrdered); }, "p",
         kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered},
        {"struct item appended with no value",
         [](XmpToolkitMeta& m) {
             m.AppendArrayItem(kNS, "p", kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered, nullptr,
                               kXMP_PropValueIsStruct);
         },
         "p[1]", kXMP_PropValueIsStruct},
        {"struct item appended with empty value",
         [](XmpToolkitMeta& m) { m.AppendArrayItem(kNS, "p", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct); }, "p[1]",
         kXMP_PropValueIsStruct},
        {"struct made by its first field",
         [](XmpToolkitMeta& m) { m.SetStructField(kNS, "p", kFieldNS, "f", "v"); }, "p", kXMP_PropValueIsStruct},
        {"nested struct field with no value",
         [](XmpToolkitMeta& m) { m.SetStructField(kNS, "p", kFieldNS, "inner", nullptr, kXMP_PropValueIsStruct); },
         "p/zf:inner", kXMP_PropValueIsStruct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmpToolkitMeta meta;
        c.create(meta);
        XMP_OptionBits options = 0;
        ASSERT_TRUE(meta.GetProperty(kNS, c.path, nullptr, &options));
        EXPECT_EQ(options & kXMP_PropCompositeMask, c.form);
    }
}

// The start-up self-check's shape: an array whose first item holds a text
// and a nested array, whose first item holds two texts and an ordered array.
TEST_F(XmpToolkitTest, NestedArraysOfStructsSurviveARoundTrip)
{
    const XMP_OptionBits ordered = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
    XmpToolkitMeta meta;
    meta.SetProperty(kNS, "zt:tree", nullptr, ordered);
    meta.AppendArrayItem(kNS, "zt:tree", ordered, nullptr, kXMP_PropValueIsStruct);
    meta.AppendArrayItem(kNS, "zt:tree", ordered, nullptr, kXMP_PropValueIsStruct);

    XQString item;
    Utils::ComposeArrayItemPath(kNS, "zt:tree", 1, &item);
    meta.SetStructField(kNS, item.c_str(), kFieldNS, "label", XQString(QString::fromUtf8("Ébène")));
    const std::string kids = item.toStdString() + "/zf:kids";
    meta.AppendArrayItem(kNS, kids.c_str(), ordered, nullptr, kXMP_PropValueIsStruct);
    const std::string kid = kids + "[1]";
    meta.SetStructField(kNS, kid.c_str(), kFieldNS, "first", "one");
    meta.SetStructField(kNS, kid.c_str(), kFieldNS, "second", "two");
    const std::string words = kid + "/zf:words";
    meta.AppendArrayItem(kNS, words.c_str(), kXMP_PropArrayIsOrdered, "alpha");
    meta.AppendArrayItem(kNS, words.c_str(), kXMP_PropArrayIsOrdered, "beta");

    const XmpToolkitMeta back = parsed(serialize(meta));
    EXPECT_EQ(back.CountArrayItems(kNS, "zt:tree"), 2);
    EXPECT_EQ(back.CountArrayItems(kNS, kids.c_str()), 1);
    EXPECT_EQ(back.CountArrayItems(kNS, words.c_str()), 2);

    XQString value;
    ASSERT_TRUE(back.GetStructField(kNS, item.c_str(), kFieldNS, "zf:label", &value, nullptr));
    EXPECT_EQ(QString(value), QString::fromUtf8("Ébène"));
    ASSERT_TRUE(back.GetStructField(kNS, kid.c_str(), kFieldNS, "second", &value, nullptr));
    EXPECT_EQ(QString(value), QStringLiteral("two"));
    XMP_OptionBits options = 0;
    ASSERT_TRUE(back.GetArrayItem(kNS, words.c_str(), kXMP_ArrayLastItem, &value, &options));
    EXPECT_EQ(QString(value), QStringLiteral("beta"));
    ASSERT_TRUE(back.GetProperty(kNS, words.c_str(), nullptr, &options));
    EXPECT_EQ(options & kXMP_PropArrayFormMask, ordered);
    EXPECT_FALSE(back.GetStructField(kNS, kid.c_str(), kFieldNS, "third", &value, nullptr));

    // Setting an existing array or struct again empties it.
    meta.SetProperty(kNS, "zt:tree", nullptr, ordered);
    EXPECT_EQ(meta.CountArrayItems(kNS, "zt:tree"), 0);
    EXPECT_TRUE(meta.DoesPropertyExist(kNS, "zt:tree"));
}

TEST_F(XmpToolkitTest, CountArrayItemsFindsEveryLength)
{
    for (int length : {0, 1, 2, 3, 7, 8, 9, 100}) {
        SCOPED_TRACE(length);
        XmpToolkitMeta meta;
        for (int i = 1; i <= length; ++i)
            meta.AppendArrayItem(kNS, "bag", kXMP_PropValueIsArray, std::to_string(i).c_str());
        ASSERT_EQ(meta.CountArrayItems(kNS, "bag"), length);
        if (length > 0) {
            XQString last;
            ASSERT_TRUE(meta.GetArrayItem(kNS, "bag", length, &last, nullptr));
            EXPECT_EQ(QString(last), QString::number(length));
            EXPECT_FALSE(meta.GetArrayItem(kNS, "bag", length + 1, &last, nullptr));
        }
    }
}

TEST_F(XmpToolkitTest, LocalizedTextFallsBackAsTheToolkitDoes)
{
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:zt='http://zandrel.test/xmp/1.0/'><zt:title><rdf:Alt>"
        "<rdf:li xml:lang='fr-FR'>Titre</rdf:li>"
        "<rdf:li xml:lang='x-default'>Default</rdf:li>"
        "<rdf:li xml:lang='de-DE'>Grüße</rdf:li>"
        "</rdf:Alt></zt:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    const XmpToolkitMeta meta = parsed(packet);

    struct Case { const char* generic; const char* specific; const char* language; const char* value; };
    const Case cases[] = {
        {"fr", "fr-FR", "fr-FR", "Titre"},
        {"de", "de-CH", "de-DE", "Grüße"},       // the generic language's item
        {"en", "en-US", "x-default", "Default"},  // then x-default
        {nullptr, "it-IT", "x-default", "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specific);
        XQString language;
        XQString value;
        XMP_OptionBits options = 0;
        ASSERT_TRUE(meta.GetLocalizedText(kNS, "title", c.generic, c.specific, &language, &value, &options));
        EXPECT_EQ(QString(language), QString::fromUtf8(c.language));
        EXPECT_EQ(QString(value), QString::fromUtf8(c.value));
        EXPECT_TRUE(options & kXMP_PropHasLang);
    }
    XQString value("untouched");
    EXPECT_FALSE(meta.GetLocalizedText(kNS, "subject", "", "x-default", nullptr, &value, nullptr));
    EXPECT_EQ(QString(value), QStringLiteral("untouched"));

    // Setting a language on a new property makes an alt-text array whose
    // x-default item carries the same text.
    XmpToolkitMeta written;
    written.SetLocalizedText(kNS, "title", nullptr, "de-DE", XQString(QString::fromUtf8("Grüße")));
    XMP_OptionBits options = 0;
    ASSERT_TRUE(written.GetProperty(kNS, "title", nullptr, &options));
    EXPECT_TRUE(options & kXMP_PropArrayIsAltText);
    XQString language;
    ASSERT_TRUE(written.GetLocalizedText(kNS, "title", "", "x-default", &language, &value, nullptr));
    EXPECT_EQ(QString(language), QStringLiteral("x-default"));
    EXPECT_EQ(QString(value), QString::fromUtf8("Grüße"));
    ASSERT_TRUE(written.GetLocalizedText(kNS, "title", "", "de-DE", &language, &value, nullptr));
    EXPECT_EQ(QString(language), QStringLiteral("de-DE"));
}

TEST_F(XmpToolkitTest, SerializationHonoursOptionsAndPadding)
{
    XmpToolkitMeta meta;
    meta.SetProperty(kNS, "name", XQString(QString::fromUtf8("Köln – 東京")));

    const std::string compact = serialize(meta);
    EXPECT_EQ(compact.find("<?xpacket"), std::string::npos);
    EXPECT_NE(compact.find("zt:name=\""), std::string::npos) << compact;

    const std::string wrapped = serialize(meta, 0, 100);
    const std::string padded = serialize(meta, 0, 4100);
    EXPECT_NE(wrapped.find("<?xpacket begin="), std::string::npos);
    EXPECT_NE(wrapped.find("<?xpacket end=\"w\"?>"), std::string::npos);
    EXPECT_EQ(padded.size(), wrapped.size() + 4000);

    const std::string exact = serialize(meta, kXMP_ExactPacketLength, 8192);
    EXPECT_EQ(exact.size(), 8192u);

    for (const std::string& packet : {compact, wrapped, padded}) {
        const XmpToolkitMeta back = parsed(packet);
        EXPECT_EQ(text(back, "name"), QString::fromUtf8("Köln – 東京"));
    }

    // A packet without the x:xmpmeta element parses too.
    const std::string bare = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                             "<rdf:Description rdf:about='' xmlns:zt='http://zandrel.test/xmp/1.0/' zt:a='1'/>"
                             "</rdf:RDF>";
    EXPECT_EQ(text(parsed(bare), "a"), QStringLiteral("1"));
    EXPECT_FALSE(parsed("").DoesPropertyExist(kNS, "a"));
}

TEST_F(XmpToolkitTest, TypedValuesConvertAsTheToolkitDoes)
{
    XmpToolkitMeta meta;
    meta.SetProperty_Bool(kNS, "flag", true);
    meta.SetProperty_Int(kNS, "int", -42);
    meta.SetProperty_Int64(kNS, "big", 1234567890123LL);
    meta.SetProperty_Float(kNS, "real", 0.5);
    EXPECT_EQ(text(meta, "flag"), QStringLiteral("True"));
    EXPECT_EQ(text(meta, "int"), QStringLiteral("-42"));
    EXPECT_EQ(text(meta, "big"), QStringLiteral("1234567890123"));

    XMP_Int32 integer = 0;
    XMP_Int64 big = 0;
    double real = 0;
    bool flag = false;
    ASSERT_TRUE(meta.GetProperty_Int(kNS, "int", &integer, nullptr));
    ASSERT_TRUE(meta.GetProperty_Int64(kNS, "big", &big, nullptr));
    ASSERT_TRUE(meta.GetProperty_Float(kNS, "real", &real, nullptr));
    ASSERT_TRUE(meta.GetProperty_Bool(kNS, "flag", &flag, nullptr));
    EXPECT_EQ(integer, -42);
    EXPECT_EQ(big, 1234567890123LL);
    EXPECT_EQ(real, 0.5);
    EXPECT_TRUE(flag);

    struct BoolCase { const char* text; bool value; };
    for (const BoolCase& c : {BoolCase{"TRUE", true}, BoolCase{"false", false}, BoolCase{"1", true}}) {
        meta.SetProperty(kNS, "flag", c.text);
        ASSERT_TRUE(meta.GetProperty_Bool(kNS, "flag", &flag, nullptr)) << c.text;
        EXPECT_EQ(flag, c.value) << c.text;
    }

    integer = 7;
    EXPECT_FALSE(meta.GetProperty_Int(kNS, "absent", &integer, nullptr));
    EXPECT_EQ(integer, 7);
    EXPECT_TRUE(meta.GetProperty_Int(kNS, "int", nullptr, nullptr));
}

TEST_F(XmpToolkitTest, ErrorsCarryTheToolkitsNumbers)
{
    XmpToolkitMeta meta;
    meta.SetProperty(kNS, "simple", "text");
    meta.SetProperty(kNS, "number", "12abc");

    struct Case { const char* what; std::function<void()> call; int id; };
    const Case cases[] = {
        {"truncated packet", [] { parsed("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"); }, kXMPErr_BadXML},
        {"not XML", [] { parsed("garbage"); }, kXMPErr_BadXML},
        {"unregistered schema", [&] { meta.GetProperty("http://zandrel.test/nowhere/", "a", nullptr, nullptr); },
         kXMPErr_BadSchema},
        {"index on a simple property", [&] { meta.DoesPropertyExist(kNS, "simple[1]"); }, kXMPErr_BadXPath},
        {"append to a simple property", [&] { meta.AppendArrayItem(kNS, "simple", kXMP_PropValueIsArray, "x"); },
         kXMPErr_BadXPath},
        {"count a simple property", [&] { meta.CountArrayItems(kNS, "simple"); }, kXMPErr_BadXPath},
        {"prefix of another schema", [&] { meta.SetProperty(kNS, "zf:x", "1"); }, kXMPErr_BadSchema},
        {"value for a struct", [&] { meta.SetProperty(kNS, "s", "v", kXMP_PropValueIsStruct); },
         kXMPErr_BadOptions},
        {"integer that is none", [&] { meta.GetProperty_Int(kNS, "number", nullptr, nullptr); },
         kXMPErr_BadParam},
        {"empty language", [&] { meta.SetLocalizedText(kNS, "t", "", "", "v"); }, kXMPErr_BadParam},
        {"packet too small", [&] { serialize(meta, kXMP_ExactPacketLength, 10); }, kXMPErr_BadSerialize},
        {"read-only without wrapper",
         [&] { serialize(meta, kXMP_OmitPacketWrapper | kXMP_ReadOnlyPacket); }, kXMPErr_BadOptions},
        {"parse options", [&] { meta.ParseFromBuffer("", 0, 1); }, kXMPErr_BadOptions},
        {"null buffer with a length", [&] { meta.ParseFromBuffer(nullptr, 5); }, kXMPErr_BadParam},
        {"empty namespace", [] { XmpToolkitMeta::RegisterNamespace("", "x"); }, kXMPErr_BadSchema},
        {"iterate unregistered schema", [&] { Iterator(meta, "http://zandrel.test/nowhere/", "a"); },
         kXMPErr_BadSchema},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownId(c.call), c.id) << c.what;

    // A packet that fails to parse leaves the content as it was.
    EXPECT_EQ(text(meta, "simple"), QStringLiteral("text"));
}

// A packet whose property "zt:s" holds `levels` structs, each nested in the one before.
std::string nestedStructs(int levels, const std::string& noise = std::string())
{
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                         "<rdf:Description rdf:about='' xmlns:zt='http://zandrel.test/xmp/1.0/'>"
                         "<zt:s rdf:parseType='Resource'>";
    for (int i = 0; i < levels; ++i)
        packet += "<zt:f rdf:parseType='Resource'>" + noise;
    packet += "<zt:leaf>v</zt:leaf>";
    for (int i = 0; i < levels; ++i)
        packet += "</zt:f>";
    packet += "</zt:s></rdf:Description></rdf:RDF></x:xmpmeta>";
    return packet;
}

TEST_F(XmpToolkitTest, DeeplyNestedPacketsAreRefusedBeforeParsing)
{
    // Real packets nest a few levels; 90 structs still parse and serialise.
    XmpToolkitMeta deep = parsed(nestedStructs(90));
    EXPECT_NE(serialize(deep).find("zt:leaf"), std::string::npos);

    // Comments, self-closing tags and '>' or '/' inside quoted values do not
    // count as levels: this packet nests no deeper than the one above.
    const std::string noise = "<!-- <a><b><c> --><zt:e zt:q='a>b' zt:r=\"c/\"/><?pi <x><y>?>";
    XmpToolkitMeta noisy = parsed(nestedStructs(90, noise));
    EXPECT_TRUE(noisy.DoesPropertyExist(kNS, "s/zt:f/zt:f/zt:f"));

    // 20,000 nested structs (about a megabyte) are refused with an XMP error,
    // from the constructor and from ParseFromBuffer, leaving the content as it was.
    const std::string bomb = nestedStructs(20000);
    EXPECT_EQ(thrownId([&] { parsed(bomb); }), kXMPErr_BadXML);
    XmpToolkitMeta meta;
    meta.SetProperty(kNS, "simple", "kept");
    EXPECT_EQ(thrownId([&] { meta.ParseFromBuffer(bomb.data(), XMP_StringLen(bomb.size())); }), kXMPErr_BadXML);
    EXPECT_EQ(text(meta, "simple"), QStringLiteral("kept"));
    EXPECT_EQ(thrownId([&] { parsed(nestedStructs(250)); }), kXMPErr_BadXML);
}

TEST_F(XmpToolkitTest, UtilsComposePathsAndFormatIntegers)
{
    XQString path;
    Utils::ComposeArrayItemPath(kNS, "zt:list", 3, &path);
    EXPECT_EQ(QString(path), QStringLiteral("zt:list[3]"));
    Utils::ComposeArrayItemPath(kNS, "zt:list", kXMP_ArrayLastItem, &path);
    EXPECT_EQ(QString(path), QStringLiteral("zt:list[last()]"));
    Utils::ComposeStructFieldPath(kNS, "zt:list[2]/zt:info", kFieldNS, "city", &path);
    EXPECT_EQ(QString(path), QStringLiteral("zt:list[2]/zt:info/zf:city"));
    Utils::ComposeStructFieldPath(kNS, "zt:info", kFieldNS, "zf:city", &path);
    EXPECT_EQ(QString(path), QStringLiteral("zt:info/zf:city"));

    struct Failure { const char* what; std::function<void()> call; int id; };
    const Failure failures[] = {
        {"index 0", [&] { Utils::ComposeArrayItemPath(kNS, "zt:list", 0, &path); }, kXMPErr_BadIndex},
        {"index -2", [&] { Utils::ComposeArrayItemPath(kNS, "zt:list", -2, &path); }, kXMPErr_BadIndex},
        {"unregistered field namespace",
         [&] { Utils::ComposeStructFieldPath(kNS, "zt:info", "http://zandrel.test/nowhere/", "c", &path); },
         kXMPErr_BadSchema},
        {"field prefix of another namespace",
         [&] { Utils::ComposeStructFieldPath(kNS, "zt:info", kFieldNS, "zt:city", &path); }, kXMPErr_BadSchema},
        {"field that is a path",
         [&] { Utils::ComposeStructFieldPath(kNS, "zt:info", kFieldNS, "a/zf:b", &path); }, kXMPErr_BadXPath},
        {"string format", [&] { Utils::ConvertFromInt(1, "%s", &path); }, kXMPErr_BadParam},
        {"two conversions", [&] { Utils::ConvertFromInt(1, "%d%d", &path); }, kXMPErr_BadParam},
    };
    for (const Failure& f : failures)
        EXPECT_EQ(thrownId(f.call), f.id) << f.what;

    struct Format { XMP_Int32 value; const char* format; const char* expected; };
    const Format formats[] = {
        {65535, "%d", "65535"}, {-1, "", "-1"}, {255, "%04X", "00FF"}, {7, "n=%d%%", "n=7%"},
    };
    for (const Format& f : formats)
        EXPECT_EQ(QString(Utils::ConvertFromInt(f.value, f.format)), QString::fromUtf8(f.expected)) << f.format;
}

TEST_F(XmpToolkitTest, IteratorWalksChildrenLeavesAndQualifiers)
{
    XmpToolkitMeta meta;
    meta.SetStructField(kNS, "zt:st", kNS, "a", "1");
    meta.SetStructField(kNS, "zt:st", kNS, "sub", nullptr, kXMP_PropValueIsStruct);
    meta.SetStructField(kNS, "zt:st/zt:sub", kNS, "c", "3");
    meta.SetStructField(kNS, "zt:st", kNS, "d", "4");
    meta.SetProperty(kNS, "zt:st/zt:d/?zt:q", "qualifier");

    auto walk = [&](const char* property, XMP_OptionBits options) {
        QStringList seen;
        Iterator it(meta, kNS, property, options);
        XQString schema;
        XQString path;
        XQString value;
        XMP_OptionBits bits = 0;
        while (it.Next(&schema, &path, &value, &bits)) {
            EXPECT_EQ(QString(schema), QString::fromUtf8(kNS));
            seen << QStringLiteral("%1=%2/%3").arg(path, value).arg(bits, 0, 16);
        }
        return seen;
    };

    EXPECT_EQ(walk("zt:st", kXMP_IterJustChildren | kXMP_IterJustLeafName),
              QStringList({"zt:a=1/0", "zt:sub=/100", "zt:d=4/10"}));
    EXPECT_EQ(walk("zt:st", kXMP_IterJustLeafNodes),
              QStringList({"zt:st/zt:a=1/0", "zt:st/zt:sub/zt:c=3/0", "zt:st/zt:d=4/10",
                           "zt:st/zt:d/?zt:q=qualifier/20"}));
    EXPECT_EQ(walk("zt:st", kXMP_IterJustLeafNodes | kXMP_IterOmitQualifiers),
              QStringList({"zt:st/zt:a=1/0", "zt:st/zt:sub/zt:c=3/0", "zt:st/zt:d=4/10"}));
    EXPECT_TRUE(walk("zt:absent", kXMP_IterJustChildren).isEmpty());

    meta.AppendArrayItem(kNS, "zt:words", kXMP_PropValueIsArray, "x");
    meta.AppendArrayItem(kNS, "zt:words", kXMP_PropValueIsArray, "y");
    EXPECT_EQ(walk("zt:words", kXMP_IterJustLeafNodes), QStringList({"zt:words[1]=x/0", "zt:words[2]=y/0"}));

    // An iterator keeps walking the content it started on when the packet
    // is replaced under it.
    Iterator it(meta, kNS, "zt:words", kXMP_IterJustLeafNodes);
    XQString value;
    ASSERT_TRUE(it.Next(nullptr, nullptr, &value));
    meta.ParseFromBuffer("", 0);
    ASSERT_TRUE(it.Next(nullptr, nullptr, &value));
    EXPECT_EQ(QString(value), QStringLiteral("y"));
    EXPECT_FALSE(it.Next());
    EXPECT_FALSE(meta.DoesPropertyExist(kNS, "zt:words"));
}

TEST_F(XmpToolkitTest, InitializeOnceAndNamespacesOutliveTerminate)
{
    EXPECT_TRUE(XmpToolkitMeta::Initialize());
    XmpToolkitMeta::Terminate();
    EXPECT_TRUE(XmpToolkitMeta::Initialize());
    XQString prefix;
    ASSERT_TRUE(XmpToolkitMeta::GetNamespacePrefix(kNS, &prefix));
    EXPECT_EQ(QString(prefix), QStringLiteral("zt:"));
    XmpToolkitMeta meta;
    meta.SetProperty(kNS, "after", "1");
    EXPECT_EQ(text(parsed(serialize(meta)), "after"), QStringLiteral("1"));

    XMP_VersionInfo version;
    XmpToolkitMeta::GetVersionInfo(&version);
    EXPECT_NE(std::string(version.message).find("XMP Core"), std::string::npos) << version.message;
    EXPECT_GT(version.major, 0);
}

// Sidecar writers build packets on several threads at once; some of them
// hand copies of one packet around.
TEST_F(XmpToolkitTest, PacketsAndSharedCopiesWorkFromManyThreads)
{
    constexpr int kThreads = 8;
    constexpr int kItems = 60;
    XmpToolkitMeta shared;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, shared, &failures] {
            XmpToolkitMeta mine = shared; // a copy: writes land in the shared packet
            const std::string uri = "http://zandrel.test/thread/" + std::to_string(t) + "/";
            XmpToolkitMeta::RegisterNamespace(uri.c_str(), ("th" + std::to_string(t)).c_str());
            for (int i = 0; i < kItems; ++i) {
                XmpToolkitMeta own;
                own.SetProperty(uri.c_str(), "value", std::to_string(i).c_str());
                const XmpToolkitMeta back = parsed(serialize(own));
                XQString value;
                if (!back.GetProperty(uri.c_str(), "value", &value, nullptr) || value != QString::number(i))
                    ++failures[t];
                // Each thread's failure must report its own error number.
                const int expected = (i % 2) ? kXMPErr_BadXPath : kXMPErr_BadSchema;
                const int id = thrownId([&] {
                    if (i % 2)
                        own.DoesPropertyExist(uri.c_str(), "value[1]");
                    else
                        own.DoesPropertyExist("http://zandrel.test/nowhere/", "v");
                });
                if (id != expected)
                    ++failures[t];
                mine.AppendArrayItem(kNS, "zt:log", kXMP_PropValueIsArray, std::to_string(t).c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(shared.CountArrayItems(kNS, "zt:log"), kThreads * kItems);
}

} // namespace
