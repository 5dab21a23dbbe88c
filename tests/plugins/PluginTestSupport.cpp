#include "PluginTestSupport.h"

#include "core/scribe/CXMLVurivodiDiziru.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <zlib.h>

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QString testPluginFile(const QString& target)
{
    return QStringLiteral(ZANDREL_TEST_PLUGIN_DIR "/") + target + QStringLiteral(".so");
}

QByteArray manifestText(const QMap<QString, QVariant>& properties)
{
    // The scribe writes every property; those left out are removed again.
    PluginFileData data;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        data.setProperty(it.key().toLatin1().constData(), it.value());
    CXMLVurivodiDiziru scribe;
    scribe.exportXML(&data);
    QDomElement element = scribe.domDocument()->documentElement().firstChildElement();
    const QStringList all{"name", "identifier", "author", "website", "resourcesPath", "majorVersion", "minorVersion",
                          "bugfixVersion", "sdkVersion", "macLibFile", "linuxLibFile", "windowsLibFile", "dataVersion"};
    for (const QString& name : all) {
        if (!properties.contains(name))
            element.removeAttribute(name);
    }
    return scribe.toByteArray(4);
}

QString makeBundle(const QString& folder, const QString& bundle, const QString& identifier, const QString& libTarget,
                   QMap<QString, QVariant> properties)
{
    const QString path = folder + '/' + bundle;
    QDir().mkpath(path);
    if (!properties.contains("name"))
        properties.insert("name", bundle.section('.', 0, 0));
    if (!identifier.isEmpty())
        properties.insert("identifier", identifier);
    if (!libTarget.isEmpty()) {
        QDir().mkpath(path + "/lib");
        const QString lib = "lib/" + libTarget + ".so";
        QFile::copy(testPluginFile(libTarget), path + '/' + lib);
        properties.insert("linuxLibFile", lib);
    }
    QFile file(path + "/Info.qmpxml");
    file.open(QIODevice::WriteOnly);
    file.write(manifestText(properties));
    return path;
}

static bool lieAbout(const ZipEntry& entry)
{
    return entry.declaredSize >= 0;
}

bool writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        if (lieAbout(entry))
            info.uncompressedSize = ulong(entry.declaredSize);
        if (entry.kind == ZipEntry::Link)
            info.externalAttr = quint32(0120777) << 16;
        QuaZipFile file(&zip);
        const bool lie = lieAbout(entry);
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), entry.data.size()));
        const bool opened = lie ? file.open(QIODevice::WriteOnly, info, nullptr, crc, 0, 0, true)
                                : file.open(QIODevice::WriteOnly, info);
        if (!opened)
            return false;
        if (file.write(entry.data) != entry.data.size())
            return false;
        file.close();
        if (file.getZipError() != 0)
            return false;
    }
    zip.close();
    return zip.getZipError() == 0;
}

namespace {
QMutex s_logLock;
QString s_log;
QtMessageHandler s_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&s_logLock);
        s_log += message + '\n';
    }
    if (s_previous)
        s_previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker locker(&s_logLock);
    s_log.clear();
    s_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(s_previous);
}

QString LogCapture::text() const
{
    QMutexLocker locker(&s_logLock);
    return s_log;
}
