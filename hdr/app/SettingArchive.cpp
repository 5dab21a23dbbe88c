#include "app/SettingArchive.h"

#include "app/HDRException.h"

#include <QCoreApplication>
#include <QSettings>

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
{
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
}

SettingsArchiveBuilder::~SettingsArchiveBuilder()
{
    delete m_settings;
}

SettingArchive SettingsArchiveBuilder::bulid(QString const& group)
{
    // One store per builder: a second build replaces (and writes back) the first.
    delete m_settings;
    m_settings = new QSettings;
    if (!group.isEmpty())
        m_settings->beginGroup(group);
    return SettingArchive(m_settings);
}
