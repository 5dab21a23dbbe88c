#include "../StartupTestSupport.h"

#include "core/state/SystemInfo.h"

#include <gtest/gtest.h>

using namespace SystemInfo;

TEST(SystemInfoTest, ProcessorSpeeds)
{
    const struct {
        double megahertz;
        const char* text;
    } cases[] = {
        {800, "800 MHz"},      {1000, "1000 MHz"},  {999.7, "1000 MHz"}, {1001, "1.001 GHz"},
        {2660, "2.66 GHz"},    {2660.4, "2.66 GHz"}, {3000, "3 GHz"},     {0, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speedText(c.megahertz), QLatin1String(c.text)) << c.megahertz;
}

TEST(SystemInfoTest, OperatingSystemAndArchitecture)
{
    const struct {
        const char* release;
        const char* version;
    } releases[] = {{"6.1.0-18-amd64", "6.1.0"}, {"5.15.153.1-microsoft", "5.15.153"}, {"6.8", "Unknown"}, {"", "Unknown"}};
    for (const auto& c : releases)
        EXPECT_EQ(osVersionText(QLatin1String(c.release)), QLatin1String(c.version)) << c.release;

    const struct {
        const char* machine;
        const char* architecture;
    } machines[] = {{"x86_64", "Intel"}, {"i686", "Intel"}, {"ppc64le", "PowerPC"}, {"aarch64", "Unknown"}, {"", "Unknown"}};
    for (const auto& c : machines)
        EXPECT_EQ(architectureText(QLatin1String(c.machine)), QLatin1String(c.architecture)) << c.machine;
}

TEST(SystemInfoTest, PluginBlock)
{
    const QString open = QStringLiteral("====================  Plugins  =====================\n");
    const QString close = QStringLiteral("====================================================\n");
    EXPECT_EQ(pluginBlock({}, QStringLiteral("/u"), QStringLiteral("/s")), open + close);

    const QList<PluginDescription> plugins{
        {QStringLiteral("Mine"), QStringLiteral("org.x.mine"), QStringLiteral("1.2.3"), QStringLiteral("/Data/User/Plugins/mine.qmplugin")},
        {QStringLiteral("Shipped"), QStringLiteral("org.x.ship"), QStringLiteral("2.0.0"), QStringLiteral("/opt/z/share/Plugins/s.qmplugin")},
        {QStringLiteral("Beside"), QStringLiteral("org.x.beside"), QStringLiteral("0.1.0"), QStringLiteral("/data/user2/b.qmplugin")},
    };
    EXPECT_EQ(pluginBlock(plugins, QStringLiteral("/data/user"), QStringLiteral("/opt/z/share")),
              open
                  + QStringLiteral("      Name: Mine\nIdentifier: org.x.mine\n   Version: 1.2.3\n"
                                   "      Path: <User Home>/Plugins/mine.qmplugin\n\n\n"
                                   "      Name: Shipped\nIdentifier: org.x.ship\n   Version: 2.0.0\n"
                                   "      Path: <System Home>/Plugins/s.qmplugin\n\n\n"
                                   "      Name: Beside\nIdentifier: org.x.beside\n   Version: 0.1.0\n"
                                   "      Path: /data/user2/b.qmplugin\n\n\n")
                  + close);
}

using SystemInfoReportTest = GlobalsFixture;

TEST_F(SystemInfoReportTest, FactsWithoutASourceReadUnknown)
{
    globals = &make();
    install(Sources());
    const QString withoutSources = SystemInfo::report();
    EXPECT_TRUE(withoutSources.contains(QStringLiteral("\nCPU Threads:  Unknown\nI/O Threads:  Unknown\n")));
    EXPECT_TRUE(withoutSources.contains(QStringLiteral("\nRAM:          Unknown\nSIMD Version: Unknown\n")));
    EXPECT_TRUE(withoutSources.contains(QStringLiteral("\nPlatform:     Linux\n")));

    Sources sources;
    sources.cpuThreads = [] { return 8; };
    sources.ioThreads = [] { return 1; };
    sources.memoryMegabytes = [] { return 16383.9; };
    sources.simdVersion = [] { return 2; };
    install(sources);
    const QString report = SystemInfo::report();
    EXPECT_TRUE(report.startsWith(QStringLiteral("Application vers.: ")));
    EXPECT_TRUE(report.contains(QStringLiteral("\nCPU Threads:  8\nI/O Threads:  1\nB. In-flight: 1\n"
                                               "RAM:          16383 MB\nSIMD Version: SSE2\nBuild Mode:   Release\n")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\n\n\n") + SystemInfo::pluginInfo()));
    install(Sources());
    globals = nullptr;
}
