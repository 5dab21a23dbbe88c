// Sidecar fixtures: masters over JPEGs with named versions whose settings
// the test sets, sidecars built by hand (items of the program or of other
// programs, any count), the parsed files read back, and exiftool runs.
#pragma once

#include "VersionFixture.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "settings/Settings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class SettingsAsset;

namespace sidecartest {

struct SidecarItem
{
    QString name;
    Settings settings{true};
    QString software = QStringLiteral("tarvel");
    QString softwareVersion = QStringLiteral("2008.1");
};

// Settings with a base layer whose exposure is `value`.
Settings exposureSettings(double value);
// The own-sidecar document of these items; count -1: the number of items.
TXMPMeta<XQString> buildSidecar(const QList<SidecarItem>& items, qint64 count = -1);
void writeMeta(const QString& path, const TXMPMeta<XQString>& meta);
TXMPMeta<XQString> parseFile(const QString& path);
// A simple property's text; empty when absent.
QString property(const TXMPMeta<XQString>& meta, const char* ns, const QString& path);
// The path of the base layer's option struct in item n (found by the
// exposure property the settings writer puts there); empty when none.
QString optionsStructPath(const TXMPMeta<XQString>& meta, int item);
// The exposure of item n's settings as the settings reader gives it.
double exposureIn(const TXMPMeta<XQString>& meta, int item);
// A preset settings file with one base-layer option.
void writePreset(const QString& path, const QString& option, double value);
void copyFile(const QString& from, const QString& to);
// Writes a file at any path (replacing what is there).
void writeFileAt(const QString& path, const QByteArray& bytes);

struct ToolRun
{
    int exitCode = -1;
    QString output; // standard output and error
};
ToolRun runExiftool(const QStringList& arguments);

// Runs the event loop until `done` answers true or `ms` have passed; the
// last answer.
bool pumpUntil(const std::function<bool()>& done, int ms);

// Sets the exposure of the settings asset's base layer (under its lock).
void setExposure(const AssetPtr<SettingsAsset>& settings, double value);

class SidecarFixture : public VersionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a small JPEG under that name into the image folder; the name.
    QString jpeg(const QString& name);
    // A new version of the master with that name, loaded, its exposure set.
    Version addNamedVersion(const Master& m, const QString& name, double exposure);
    Version findVersion(const DbID& id) { return find(id); }
    // The container of the image folder (made on first use).
    DbID folderContainer();
    // Makes this catalog know another image folder; master() then looks
    // there.
    void useFolder(const QString& folder);
    // A version's stored settings, read from its catalog rows.
    Settings storedSettings(const DbID& version);
    double numberOfVersion(const DbID& version, const QString& option);
    double exposureOfVersion(const DbID& version) { return numberOfVersion(version, QStringLiteral("exposureval")); }
    QString optionOfVersion(const DbID& version, const QString& option);

private:
    DbID m_container;
};

} // namespace sidecartest
