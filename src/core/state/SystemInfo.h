// The facts of the system information report: the program, its folders,
// the machine and the loaded plug-ins. Facts owned by subsystems above this
// library (worker counts, memory size, SSE level, plug-ins) come through
// sources the program installs at start-up; a fact that cannot be read is
// reported as "Unknown".
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace SystemInfo {

struct PluginDescription
{
    QString name;
    QString identifier;
    QString version; // "major.minor.patch"
    QString path;    // the plug-in's bundle
};

struct Sources
{
    std::function<int()> cpuThreads;
    std::function<int()> ioThreads;
    std::function<double()> memoryMegabytes;
    std::function<int()> simdVersion;
    std::function<QList<PluginDescription>()> plugins;
};

void install(const Sources& sources);
const Sources& sources();

// A processor speed in MHz: up to 1000 as whole MHz ("1000 MHz"), above in
// GHz in the shortest form ("2.66 GHz", "3 GHz"); "Unknown" for 0 or less.
QString speedText(double megahertz);
// "major.minor.patch" of a kernel release such as "6.1.0-18-amd64";
// "Unknown" unless all three numbers are there.
QString osVersionText(const QString& release);
// "Intel" for x86 machines, "PowerPC" for ppc ones, else "Unknown".
QString architectureText(const QString& machine);

// The machine as this system reports it.
double nominalSpeedMHz();  // 0 when unknown
double currentSpeedMHz();  // 0 when unknown
QString kernelRelease();
QString machine();
QString hardwareModel();   // "Unknown" when unknown

// The plug-in block of the report: a separator line, five lines per plug-in
// (name, identifier, version, path, and two blank lines after), and a
// closing line. Paths in the user folder start with "<User Home>", in the
// support files with "<System Home>" (compared without regard to case).
QString pluginBlock(const QList<PluginDescription>& plugins, const QString& userHome, const QString& systemHome);

// The date this program was built, as QDate::toString gives it.
QString buildDate();

// The whole report, one line per fact, then two blank lines and the
// plug-in block of the loaded plug-ins (also written to the log at start-up).
QString report();
QString pluginInfo();

} // namespace SystemInfo
