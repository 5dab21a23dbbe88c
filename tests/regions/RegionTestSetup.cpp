#include "RegionTestSetup.h"

#include "SettingsTestSupport.h"

#include "options/XmpNamespaces.h"
#include "regions/RegionKinds.h"
#include "settings/SettingsText.h"

#include <mutex>

namespace regionstest {

void ensureRegionKinds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        settingstest::ensureEnvironment();
        RegionKinds::install();
    });
}

QString storedField(const QString& text, const char* name)
{
    const QByteArray bytes = text.toUtf8();
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    meta.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
    XQString value;
    const QByteArray path = QByteArray("settings/jreg:") + name;
    if (!meta.GetProperty(kXmpNsTqx, path.constData(), &value, nullptr))
        return QStringLiteral("<absent>");
    return value;
}

} // namespace regionstest
