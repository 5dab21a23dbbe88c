#include "core/state/SystemInfo.h"

#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <sys/utsname.h>

namespace SystemInfo {

namespace {

Sources& installedSources()
{
    static Sources s_sources;
    return s_sources;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.read(1 << 20)).trimmed();
}

// The value of the first "<field> : value" line of /proc/cpuinfo.
QString cpuInfoField(const QString& field)
{
    const QString info = readText(QStringLiteral("/proc/cpuinfo"));
    for (const QString& line : info.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == field)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// `path` is `folder` or lies in it ("/a/bc" does not lie in "/a/b").
bool isInsideFolderNoCase(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || !path.startsWith(folder, Qt::CaseInsensitive))
        return false;
    return path.length() == folder.length() || path.at(folder.length()) == QLatin1Char('/');
}

} // namespace

void install(const Sources& sources)
{
    installedSources() = sources;
}

const Sources& sources()
{
    return installedSources();
}

QString speedText(double megahertz)
{
    const qint64 mhz = qint64(megahertz + 0.5);
    if (mhz <= 0)
        return QStringLiteral("Unknown");
    if (mhz <= 1000)
        return QStringLiteral("%1 MHz").arg(mhz);
    return QStringLiteral("%1 GHz").arg(QString::number(double(mhz) / 1000.0, 'g', 6));
}

QString osVersionText(const QString& release)
{
    static const QRegularExpression version(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = version.match(release);
    if (!match.hasMatch())
        return QStringLiteral("Unknown");
    return QStringLiteral("%1.%2.%3").arg(match.captured(1), match.captured(2), match.captured(3));
}

QString architectureText(const QString& machine)
{
    static const QRegularExpression intel(QStringLiteral("^(x86_64|amd64|i[3-6]86)$"));
    static const QRegularExpression powerPC(QStringLiteral("^(ppc|powerpc)"));
    if (intel.match(machine).hasMatch())
        return QStringLiteral("Intel");
    if (powerPC.match(machine).hasMatch())
        return QStringLiteral("PowerPC");
    return QStringLiteral("Unknown");
}

double nominalSpeedMHz()
{
    bool ok = false;
    const double khz = readText(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")).toDouble(&ok);
    if (ok && khz > 0)
        return khz / 1000.0;
    // "... CPU @ 2.66GHz" in the processor's name.
    static const QRegularExpression rated(QStringLiteral("@\\s*([0-9.]+)\\s*GHz"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = rated.match(cpuInfoField(QStringLiteral("model name")));
    const double ghz = match.hasMatch() ? match.captured(1).toDouble(&ok) : 0.0;
    return ok ? ghz * 1000.0 : 0.0;
}

double currentSpeedMHz()
{
    bool ok = false;
    const double mhz = cpuInfoField(QStringLiteral("cpu MHz")).toDouble(&ok);
    if (ok && mhz > 0)
        return mhz;
    const double khz = readText(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq")).toDouble(&ok);
    return ok ? khz / 1000.0 : 0.0;
}

QString kernelRelease()
{
    utsname names{};
    return ::uname(&names) == 0 ? QString::fromLocal8Bit(names.release) : QString();
}

QString machine()
{
    utsname names{};
    return ::uname(&names) == 0 ? QString::fromLocal8Bit(names.machine) : QString();
}

QString hardwareModel()
{
    const QString model = readText(QStringLiteral("/sys/class/dmi/id/product_name"));
    return model.isEmpty() ? QStringLiteral("Unknown") : model;
}

QString pluginBlock(const QList<PluginDescription>& plugins, const QString& userHome, const QString& systemHome)
{
    const QString user = canonicalFolder(userHome);
    const QString system = canonicalFolder(systemHome);
    QString block = QStringLiteral("====================  Plugins  =====================\n");
    for (const PluginDescription& plugin : plugins) {
        QString path = canonicalFolder(plugin.path);
        if (isInsideFolderNoCase(path, user))
            path = QStringLiteral("<User Home>") + path.mid(user.length());
        else if (isInsideFolderNoCase(path, system))
            path = QStringLiteral("<System Home>") + path.mid(system.length());
        block += QStringLiteral("      Name: %1\n").arg(plugin.name);
        block += QStringLiteral("Identifier: %1\n").arg(plugin.identifier);
        block += QStringLiteral("   Version: %1\n").arg(plugin.version);
        block += QStringLiteral("      Path: %1\n").arg(path);
        block += QStringLiteral("\n\n");
    }
    block += QStringLiteral("====================================================\n");
    return block;
}

QString buildDate()
{
    // __DATE__ is "Mmm dd yyyy" in English, whatever the locale.
    const QString text = QString::fromLatin1(__DATE__).simplified();
    const QDate date = QLocale::c().toDate(text, QStringLiteral("MMM d yyyy"));
    return date.isValid() ? date.toString(Qt::TextDate) : text;
}

namespace {

const QString kUnknown = QStringLiteral("Unknown");

QString numberOrUnknown(const std::function<int()>& source)
{
    const int value = source ? source() : 0;
    return value > 0 ? QString::number(value) : kUnknown;
}

// The report's lines on the operating system and the hardware.
QString machineLines()
{
    QString text;
    text += QStringLiteral("OS Version:   %1\n").arg(osVersionText(kernelRelease()));
    text += QStringLiteral("Architecture: %1\n").arg(architectureText(machine()));
    text += QStringLiteral("CPU Speed:    %1\n").arg(speedText(nominalSpeedMHz()));
    text += QStringLiteral("Curr. Speed:  %1\n").arg(speedText(currentSpeedMHz()));
    text += QStringLiteral("HW Model:     %1\n").arg(hardwareModel());
    const QString hardwareClass = machine();
    text += QStringLiteral("HW Class:     %1\n").arg(hardwareClass.isEmpty() ? kUnknown : hardwareClass);
    return text;
}

} // namespace

QString report()
{
    const Sources& installed = sources();
    const int language = globals ? globals->language : 0;
    const QString systemHome = globals ? globals->systemHome.toQString() : QString();
    const QString userHome = globals ? globals->userHome.toQString() : QString();
    const int processors = QThread::idealThreadCount();

    QString text;
    text += QStringLiteral("Application vers.: %1\n").arg(QCoreApplication::applicationVersion());
    text += QStringLiteral("Built on:     %1\n").arg(buildDate());
    text += QStringLiteral("Platform:     Linux\n");
    text += QStringLiteral("Language:     %1\n").arg(Globals::nameForLanguage(language));
    text += QStringLiteral("App Path:     %1\n").arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    text += QStringLiteral("System Home:  %1\n").arg(QDir::toNativeSeparators(systemHome));
    text += QStringLiteral("User Home:    %1\n").arg(QDir::toNativeSeparators(userHome));
    text += QStringLiteral("Prefs Home:   %1\n").arg(globals ? globals->settings.fileName() : kUnknown);
    text += QStringLiteral("Processors:   %1\n").arg(processors < 1 ? kUnknown : QString::number(processors));
    text += QStringLiteral("CPU Threads:  %1\n").arg(numberOrUnknown(installed.cpuThreads));
    text += QStringLiteral("I/O Threads:  %1\n").arg(numberOrUnknown(installed.ioThreads));
    text += QStringLiteral("B. In-flight: %1\n").arg(globals ? QString::number(globals->batchFlight) : kUnknown);
    text += QStringLiteral("RAM:          %1\n")
                .arg(installed.memoryMegabytes ? QStringLiteral("%1 MB").arg(qint64(installed.memoryMegabytes())) : kUnknown);
    text += QStringLiteral("SIMD Version: %1\n")
                .arg(installed.simdVersion ? QStringLiteral("SSE%1").arg(installed.simdVersion()) : kUnknown);
    text += QStringLiteral("Build Mode:   Release\n");
    text += machineLines();
    text += QStringLiteral("\n\n");
    text += pluginInfo();
    return text;
}

QString pluginInfo()
{
    const Sources& installed = sources();
    return pluginBlock(installed.plugins ? installed.plugins() : QList<PluginDescription>(),
                       globals ? globals->userHome.toQString() : QString(),
                       globals ? globals->systemHome.toQString() : QString());
}

} // namespace SystemInfo
