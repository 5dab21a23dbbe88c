#include "options/XmpNamespaces.h"

#include <mutex>

QMap<BString, BString> g_schemas;

namespace {

struct Namespace
{
    const char* uri;
    const char* prefix;
};

// In registration order.
const Namespace kNamespaces[] = {
    {kXmpNsDmf, "dmf"},
    {kXmpNsCprops, "cprops"},
    {kXmpNsDmfVersion, "dmfversion"},
    {kXmpNsTqx, "tqx"},
    {kXmpNsTqxp, "tqxp"},
    {kXmpNsJset, "jset"},
    {kXmpNsJopt, "jopt"},
    {kXmpNsJlay, "jlay"},
    {kXmpNsJreg, "jreg"},
    {kXmpNsJhis, "jhis"},
    {kXmpNsIptcCore, "Iptc4xmpCore"},
    {kXmpNsXmpBasic, "xap"},
    {kXmpNsPhotoshop, "photoshop"},
    {kXmpNsDublinCore, "dc"},
    {kXmpNsLr, "lr"},
    {kXmpNsXmpRights, "xmpRights"},
};

// exif and tiff are predefined by the toolkit and only looked up here.
const Namespace kSchemas[] = {
    {kXmpNsIptcCore, "Iptc4xmpCore"},
    {kXmpNsXmpBasic, "xap"},
    {kXmpNsPhotoshop, "photoshop"},
    {kXmpNsDublinCore, "dc"},
    {kXmpNsExif, "exif"},
    {kXmpNsTiff, "tiff"},
    {kXmpNsLr, "lr"},
    {kXmpNsXmpRights, "xmpRights"},
};

} // namespace

bool registerXMP(TXMPMeta<XQString>& meta)
{
    Q_UNUSED(meta);
    // A namespace registered before keeps its prefix (xap is "xmp:"): the
    // toolkit answers false then, which is no failure.
    for (const Namespace& ns : kNamespaces)
        TXMPMeta<XQString>::RegisterNamespace(ns.uri, ns.prefix);

    static std::once_flag filled;
    std::call_once(filled, [] {
        for (const Namespace& ns : kSchemas)
            g_schemas.insert(BString(ns.prefix), BString(ns.uri));
    });
    return true;
}

QString xmpSchemaForPrefix(const QString& prefix)
{
    const auto found = g_schemas.constFind(BString(prefix));
    return found == g_schemas.constEnd() ? QString() : found.value().toQString();
}
