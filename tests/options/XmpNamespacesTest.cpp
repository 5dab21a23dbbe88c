#include "XmpTestSupport.h"

#include "options/XmpNamespaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace xmptest;

namespace {

QMap<QString, QString> schemas()
{
    QMap<QString, QString> copy;
    for (auto it = g_schemas.constBegin(); it != g_schemas.constEnd(); ++it)
        copy.insert(it.key().toQString(), it.value().toQString());
    return copy;
}

} // namespace

TEST(XmpNamespacesTest, RegistrationIsRepeatableAndFillsTheSchemaMapOnce)
{
    initXmp();
    const QMap<QString, QString> first = schemas();
    Meta meta;
    EXPECT_TRUE(registerXMP(meta));
    EXPECT_EQ(schemas(), first);
    EXPECT_EQ(first.keys(), (QStringList{"Iptc4xmpCore", "dc", "exif", "lr", "photoshop", "tiff",
                                         "xap", "xmpRights"}));
    // exif is predefined by the toolkit and never registered here.
    EXPECT_EQ(first.value("exif"), QString("http://ns.adobe.com/exif/1.0/"));
    EXPECT_EQ(xmpSchemaForPrefix("dc"), QString("http://purl.org/dc/elements/1.1/"));
    EXPECT_EQ(xmpSchemaForPrefix("jopt"), QString());
}

TEST(XmpNamespacesTest, OwnPrefixesAreTheRegisteredOnes)
{
    initXmp();
    const std::pair<const char*, const char*> own[] = {
        {kXmpNsDmf, "dmf:"},   {kXmpNsCprops, "cprops:"}, {kXmpNsDmfVersion, "dmfversion:"},
        {kXmpNsTqx, "tqx:"},   {kXmpNsTqxp, "tqxp:"},     {kXmpNsJset, "jset:"},
        {kXmpNsJopt, "jopt:"}, {kXmpNsJlay, "jlay:"},     {kXmpNsJreg, "jreg:"},
        {kXmpNsJhis, "jhis:"}, {kXmpNsLr, "lr:"},         {kXmpNsIptcCore, "Iptc4xmpCore:"}};
    for (const auto& [ns, prefix] : own) {
        XQString registered;
        ASSERT_TRUE(Meta::GetNamespacePrefix(ns, &registered)) << ns;
        EXPECT_EQ(registered, QString(prefix));
    }
    // XMP basic was known before under its usual prefix.
    XQString basic;
    ASSERT_TRUE(Meta::GetNamespacePrefix(kXmpNsXmpBasic, &basic));
    EXPECT_EQ(basic, QString("xmp:"));
}

TEST(XmpNamespacesTest, LiteralOwnPrefixesInPathsResolveToTheirNamespaces)
{
    initXmp();
    Meta meta;
    meta.SetProperty(kXmpNsTqx, "tqx:settings/jset:layers/jopt:exposureval", "0.5");
    // A reader composes the same path from the namespace of the options.
    XQString composed;
    TXMPUtils<XQString>::ComposeStructFieldPath(kXmpNsTqx, "tqx:settings/jset:layers", kXmpNsJopt,
                                                "exposureval", &composed);
    EXPECT_EQ(QString(composed), QString("tqx:settings/jset:layers/jopt:exposureval"));
    EXPECT_EQ(property(meta, kXmpNsTqx, composed.c_str()), QString("0.5"));
    EXPECT_TRUE(serialize(meta).contains("xmlns:jopt=\"http://ns.zandrel.org/TarvelOpt/5.0/\""));
}

TEST(XmpNamespacesTest, FirstCallsFromSeveralThreadsSeeTheWholeMap)
{
    ASSERT_TRUE(Meta::Initialize());
    std::atomic<int> complete{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&complete] {
            Meta meta;
            registerXMP(meta);
            if (g_schemas.size() == 8 && !xmpSchemaForPrefix("xmpRights").isEmpty())
                ++complete;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(complete.load(), 8);
}
