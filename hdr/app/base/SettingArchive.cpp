#include "app/base/SettingArchive.h"

#include "app/base/HDRException.h"

#include "core/files/BoundedRead.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings files this program writes hold a few dozen short values.
constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;

const QString& settingsProbeSuffix()
{
    static const QString suffix = QStringLiteral(".zandrel-probe");
    return suffix;
}

bool settingsReadNothing(QIODevice& /*device*/, QSettings::SettingsMap& /*map*/)
{
    return true;
}

bool settingsWriteNothing(QIODevice& /*device*/, const QSettings::SettingsMap& /*map*/)
{
    return true;
}

// A format with the default format's extension and a suffix no file has, so
// that a store in it names the files the real store would read, without
// opening any.
QSettings::Format settingsProbeFormat(QSettings::Format format)
{
    static const QSettings::Format native = QSettings::registerFormat(
        QStringLiteral("conf") + settingsProbeSuffix(), settingsReadNothing, settingsWriteNothing);
    static const QSettings::Format ini = QSettings::registerFormat(
        QStringLiteral("ini") + settingsProbeSuffix(), settingsReadNothing, settingsWriteNothing);
    return format == QSettings::IniFormat ? ini : native;
}

// A store over no file, for a refused one: values set live in memory only.
QSettings::Format settingsDetachedFormat()
{
    static const QSettings::Format detached =
        QSettings::registerFormat(QStringLiteral("zandrel-detached"), settingsReadNothing, settingsWriteNothing);
    return detached;
}

QStringList settingsStoreFiles(QSettings::Format format, QString const& organisation, QString const& application)
{
    QStringList files;
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        for (QString const& app : {application, QString()}) {
            QString name = QSettings(settingsProbeFormat(format), scope, organisation, app).fileName();
            name.chop(settingsProbeSuffix().size());
            files << name;
        }
    }
    return files;
}

// True when `path` is absent or a regular file within the cap; the file is
// looked at through one non-blocking open, never read.
bool settingsFileAcceptable(QString const& path, QString* reason)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    bool ok = false;
    if (::fstat(descriptor, &info) != 0)
        *reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        *reason = QStringLiteral("not a regular file");
    else if (info.st_size > kMaxSettingsFileBytes)
        *reason = QStringLiteral("larger than %1 bytes").arg(kMaxSettingsFileBytes);
    else
        ok = true;
    ::close(descriptor);
    return ok;
}

} // namespace

std::unique_ptr<QSettings> openSettingsStore(
    QSettings::Format format, QString const& organisation, QString const& application)
{
    for (QString const& file : settingsStoreFiles(format, organisation, application)) {
        QString reason;
        if (!settingsFileAcceptable(file, &reason)) {
            qWarning("openSettingsStore: %s refused: %s", qUtf8Printable(file), qUtf8Printable(reason));
            return std::make_unique<QSettings>(QString(), settingsDetachedFormat());
        }
    }
    return std::make_unique<QSettings>(format, QSettings::UserScope, organisation, application);
}

SettingArchive::SettingArchive(QSettings* settings) : m_settings(settings) {}

QString SettingArchive::archiveGroup() const
{
    return m_settings ? m_settings->group() : QString();
}

void SettingArchive::write(DataContractAttributes const& attributes, QString const& text)
{
    if (!m_settings)
        throw InvalidArgumentException(QStringLiteral("QSetting is null."));
    m_settings->setValue(attributes.m_name, text);
}

bool SettingArchive::read(DataContractAttributes const& attributes, QString& text) const
{
    if (!m_settings)
        throw InvalidArgumentException(QStringLiteral("QSetting is null."));
    if (!m_settings->contains(attributes.m_name)) {
        if (attributes.isRequired())
            throw InvalidArgumentException(QStringLiteral("There is no corresponding parameters."));
        return false;
    }
    text = m_settings->value(attributes.m_name).toString();
    return true;
}

QString SettingArchive::toText(double value)
{
    return QString::number(value, 'g', 6);
}

QString SettingArchive::toText(int value)
{
    return QString::number(value);
}

QString SettingArchive::toText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void SettingArchive::fromText(QString const& text, double& value)
{
    value = text.toDouble();
}

void SettingArchive::fromText(QString const& text, int& value)
{
    value = text.toInt(nullptr, 10);
}

void SettingArchive::fromText(QString const& text, bool& value)
{
    value = text == QLatin1String("1");
}

SettingsArchiveBuilder::SettingsArchiveBuilder(QString const& organisation, QString const& application)
    : m_organisation(organisation), m_application(application)
{
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
}

SettingsArchiveBuilder::~SettingsArchiveBuilder() = default;

SettingArchive SettingsArchiveBuilder::bulid(QString const& group)
{
    // One store per builder: a second build replaces (and writes back) the first.
    m_settings.reset();
    m_settings = openSettingsStore(QSettings::defaultFormat(), m_organisation, m_application);
    if (!group.isEmpty())
        m_settings->beginGroup(group);
    return SettingArchive(m_settings.get());
}
