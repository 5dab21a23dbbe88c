#include "RegionTestSetup.h"

#include "SettingsTestSupport.h"

#include "options/XmpNamespaces.h"
#include "regions/RegionKinds.h"
#include "settings/SettingsText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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

sidecartest::ToolRun exiftoolOfSidecar(const sidecartest::SidecarItem& item)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(item.name + QStringLiteral(".xmp"));
    sidecartest::writeMeta(path, sidecartest::buildSidecar({item}));
    const sidecartest::ToolRun check =
        sidecartest::runExiftool({QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("Warning"))) << check.output.toStdString();
    const sidecartest::ToolRun run = sidecartest::runExiftool({QStringLiteral("-a"), QStringLiteral("-X"), path});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return run;
}

} // namespace regionstest
