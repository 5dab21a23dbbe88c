#include "plugins/PluginFileData.h"

#include "core/files/BoundedRead.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "plugins/PathWithin.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

} // namespace

PluginFileData::PluginFileData() = default;

bool PluginFileData::loadBundle(QString const& folder)
{
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !folderInfo.isDir())
        return false;
    const QString manifest = QDir(folderInfo.absoluteFilePath()).filePath(QLatin1String(kManifestName));
    if (!QFileInfo(manifest).isFile())
        return false;
    // One open of a regular file: what is under the name may change between
    // the look and the read.
    QByteArray bytes;
    QString error;
    if (!bounded::readRegularFile(manifest, kMaxManifestBytes, &bytes, &error)) {
        qDebug().noquote() << QStringLiteral("PluginFileData::loadBundle: cannot read %1: %2").arg(manifest, error);
        return false;
    }
    QBuffer buffer(&bytes);
    return readManifest(&buffer, folder);
}

bool PluginFileData::load(QIODevice* device)
{
    return readManifest(device, QString());
}

bool PluginFileData::readManifest(QIODevice* device, QString const& bundlePath)
{
    if (!device)
        return false;
    CXMLVurivodiDiziru scribe;
    if (!scribe.loadDocument(device))
        return false;
    PluginFileData fresh;
    if (!scribe.importXML(&fresh))
        return false;
    if (fresh.dataVersion() > kDataVersion) {
        qDebug().noquote() << QStringLiteral("Data version is newer than I expected: %1, Expected: %2")
                                  .arg(fresh.dataVersion())
                                  .arg(kDataVersion);
        return false;
    }
    copy(&fresh);
    m_bundlePath = bundlePath;
    emit dataChanged();
    return true;
}

QString PluginFileData::containedPath(QString const& entry, bool resolveLinks) const
{
    if (entry.isEmpty() || QDir::isAbsolutePath(entry))
        return QString();
    const QString clean = QDir::cleanPath(entry);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return QString();
    const QString base = m_bundlePath.isEmpty() ? QDir::currentPath() : QFileInfo(m_bundlePath).absoluteFilePath();
    const QString path = QDir(base).absoluteFilePath(clean);
    if (!resolveLinks)
        return path;
    // A link anywhere on the way may lead out; only what exists can be
    // followed, and a missing file cannot be reached through anything.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (canonical.isEmpty() || canonicalBase.isEmpty() || !isPathWithin(canonical, canonicalBase))
        return QString();
    return path;
}

bool PluginFileData::checkContained(QString const& entry, QStringList& problems) const
{
    if (!containedPath(entry, true).isEmpty())
        return true;
    problems.append(tr("File entry is outside the plugin bundle: %1").arg(entry));
    return false;
}

bool PluginFileData::isValid(QStringList& problems) const
{
    const int before = problems.size();
    if (m_name.isEmpty())
        problems.append(tr("Plugin Name is empty."));
    if (m_identifier.isEmpty())
        problems.append(tr("Plugin Identifier is empty."));
    if (!m_resourcesPath.isEmpty() && checkContained(m_resourcesPath, problems)
        && !QFileInfo(containedPath(m_resourcesPath, true)).isDir())
        problems.append(tr("Resources folder does not exist or is not a folder: %1").arg(m_resourcesPath));
    for (const QString& entry : m_uiFiles) {
        if (checkContained(entry, problems) && !QFileInfo(containedPath(entry, true)).isFile())
            problems.append(tr("UI file missing: %1").arg(entry));
    }
    for (const QString& entry : m_localeFiles) {
        if (checkContained(entry, problems) && !QFileInfo(containedPath(entry, true)).isFile())
            problems.append(tr("Locale file missing: %1").arg(entry));
    }
    for (const QString& entry : {m_macLibFile, m_linuxLibFile, m_windowsLibFile}) {
        if (!entry.isEmpty() && checkContained(entry, problems) && !QFileInfo(containedPath(entry, true)).isFile())
            problems.append(tr("Library file missing: %1").arg(entry));
    }
    return problems.size() == before;
}

QString PluginFileData::libFile() const
{
    return m_linuxLibFile;
}

QString PluginFileData::absolutePath(QString const& entry) const
{
    return containedPath(entry, true);
}

QStringList PluginFileData::absoluteUiFiles() const
{
    QStringList paths;
    for (const QString& entry : m_uiFiles)
        paths.append(absolutePath(entry));
    return paths;
}

QStringList PluginFileData::absoluteLocaleFiles() const
{
    QStringList paths;
    for (const QString& entry : m_localeFiles)
        paths.append(absolutePath(entry));
    return paths;
}

QString PluginFileData::displayableVersion() const
{
    return QStringLiteral("%1.%2.%3").arg(m_majorVersion).arg(m_minorVersion).arg(m_bugfixVersion);
}

bool PluginFileData::isNewerVersionThan(PluginFileData const& other) const
{
    if (m_majorVersion != other.m_majorVersion)
        return m_majorVersion > other.m_majorVersion;
    if (m_minorVersion != other.m_minorVersion)
        return m_minorVersion > other.m_minorVersion;
    return m_bugfixVersion > other.m_bugfixVersion;
}

QString PluginFileData::dialogInfoString() const
{
    QString text;
    if (!m_name.isEmpty())
        text += tr("Name:\t%1\n").arg(m_name);
    if (!m_author.isEmpty())
        text += tr("Author:\t%1\n").arg(m_author);
    if (!m_website.isEmpty())
        text += tr("Website:\t%1\n").arg(m_website);
    text += tr("Version:\t%1\n").arg(displayableVersion());
    return text;
}

void PluginFileData::deleteFiles()
{
    if (m_bundlePath.isEmpty())
        return;
    const QFileInfo bundle(m_bundlePath);
    if (!bundle.isDir())
        throw tr("Plugin bundle does not exist: %1").arg(m_bundlePath);
    if (!QFile::remove(QDir(bundle.absoluteFilePath()).filePath(QLatin1String(kManifestName))))
        throw tr("Unable to delete Info.qmpxml file: %1").arg(m_bundlePath);

    QStringList entries = m_uiFiles + m_localeFiles;
    for (const QString& entry : {m_macLibFile, m_linuxLibFile, m_windowsLibFile}) {
        if (!entry.isEmpty())
            entries.append(entry);
    }
    const QString canonicalBase = bundle.canonicalFilePath();
    for (const QString& entry : qAsConst(entries)) {
        // The file itself is removed by name (a link, not its target); the
        // folder that holds it must really be inside the bundle.
        const QString path = containedPath(entry, false);
        const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        const bool inside = !canonicalFolder.isEmpty() && isPathWithin(canonicalFolder, canonicalBase);
        if (!inside || !QFile::remove(path))
            throw tr("Unable to delete %1").arg(path.isEmpty() ? entry : path);
    }
}

void PluginFileData::copy(PluginFileData const* other)
{
    if (!other || other == this)
        return;
    m_name = other->m_name;
    m_identifier = other->m_identifier;
    m_author = other->m_author;
    m_website = other->m_website;
    m_resourcesPath = other->m_resourcesPath;
    m_majorVersion = other->m_majorVersion;
    m_minorVersion = other->m_minorVersion;
    m_bugfixVersion = other->m_bugfixVersion;
    m_sdkVersion = other->m_sdkVersion;
    m_uiFiles = other->m_uiFiles;
    m_localeFiles = other->m_localeFiles;
    m_macLibFile = other->m_macLibFile;
    m_linuxLibFile = other->m_linuxLibFile;
    m_windowsLibFile = other->m_windowsLibFile;
    m_dataVersion = other->m_dataVersion;
    m_bundlePath = other->m_bundlePath;
}

#define ZANDREL_PLUGIN_SETTER(setter, member, Type)                                                                    \
    void PluginFileData::setter(Type value)                                                                            \
    {                                                                                                                  \
        member = value;                                                                                                \
        emit dataChanged();                                                                                            \
    }

ZANDREL_PLUGIN_SETTER(setName, m_name, QString const&)
ZANDREL_PLUGIN_SETTER(setIdentifier, m_identifier, QString const&)
ZANDREL_PLUGIN_SETTER(setAuthor, m_author, QString const&)
ZANDREL_PLUGIN_SETTER(setWebsite, m_website, QString const&)
ZANDREL_PLUGIN_SETTER(setResourcesPath, m_resourcesPath, QString const&)
ZANDREL_PLUGIN_SETTER(setMajorVersion, m_majorVersion, int)
ZANDREL_PLUGIN_SETTER(setMinorVersion, m_minorVersion, int)
ZANDREL_PLUGIN_SETTER(setBugfixVersion, m_bugfixVersion, int)
ZANDREL_PLUGIN_SETTER(setSdkVersion, m_sdkVersion, int)
ZANDREL_PLUGIN_SETTER(setUiFiles, m_uiFiles, QStringList const&)
ZANDREL_PLUGIN_SETTER(setLocaleFiles, m_localeFiles, QStringList const&)
ZANDREL_PLUGIN_SETTER(setMacLibFile, m_macLibFile, QString const&)
ZANDREL_PLUGIN_SETTER(setLinuxLibFile, m_linuxLibFile, QString const&)
ZANDREL_PLUGIN_SETTER(setWindowsLibFile, m_windowsLibFile, QString const&)
ZANDREL_PLUGIN_SETTER(setDataVersion, m_dataVersion, int)

#undef ZANDREL_PLUGIN_SETTER
