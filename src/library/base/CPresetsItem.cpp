#include "library/base/CPresetsItem.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/files/BoundedRead.h"
#include "core/files/BoundedXmp.h"
#include "library/base/LocaleMapper.h"
#include "library/base/PresetsHome.h"
#include "library/base/SettingsPacket.h"
#include "settings/Settings.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

CPresetsItem::CPresetsItem(const QString& name, CPresetsItem* parent, Settings* settings)
    : m_settings(settings), m_name(name), m_parent(parent)
{
}

CPresetsItem::~CPresetsItem()
{
    delete m_settings;
    delete m_localeMapper;
    qDeleteAll(m_children);
}

void CPresetsItem::addChild(CPresetsItem* child)
{
    m_children.append(child);
    setFolder(true);
}

void CPresetsItem::setFolder(bool folder)
{
    if (folder == m_folder)
        return;
    delete m_localeMapper;
    m_folder = folder;
    m_localeMapper = new LocaleMapper(filePath(), QStringLiteral("xmp"));
}

int CPresetsItem::row() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<CPresetsItem*>(this)) : 0;
}

QString CPresetsItem::path() const
{
    return m_parent ? m_parent->path() + QLatin1Char('/') + m_name : PresetsHome::folder();
}

QString CPresetsItem::filePath() const
{
    return m_folder ? path() : path() + QStringLiteral(".xmp");
}

QString CPresetsItem::fileName() const
{
    return m_folder ? m_name : m_name + QStringLiteral(".xmp");
}

QString CPresetsItem::relativePath() const
{
    const QString user = QFileInfo(PresetsHome::folder()).path() + QLatin1Char('/');
    return path().remove(user, Qt::CaseSensitive);
}

LocaleMapper* CPresetsItem::localeMapper() const
{
    for (const CPresetsItem* item = this; item; item = item->m_parent) {
        if (item->m_localeMapper)
            return item->m_localeMapper;
    }
    return nullptr;
}

QString CPresetsItem::displayName() const
{
    const LocaleMapper* mapper = localeMapper();
    return mapper ? mapper->translate(m_name) : m_name;
}

Settings* CPresetsItem::settings()
{
    if (m_folder)
        return nullptr;
    if (!m_settings)
        m_settings = loadSettings(path());
    return m_settings;
}

Settings* CPresetsItem::loadSettings(const QString& path)
{
    auto* settings = new Settings(false);
    const QString filePath = path + QStringLiteral(".xmp");
    // Presets are exchanged between users: a FIFO or a huge file under a
    // preset's name is refused before a byte is parsed.
    QByteArray bytes;
    QString error;
    if (!bounded::readRegularFile(filePath, boundedxmp::defaultLimits().maxBytes, &bytes, &error)) {
        qDebug().noquote() << QStringLiteral("CPresetsItem::loadSettings - File could not be read (%1): %2")
                                  .arg(error, filePath);
        delete settings;
        return nullptr;
    }
    bool valid = false;
    if (bytes.isEmpty()) {
        qDebug().noquote() << "CPresetsItem::loadSettings - Error reading Presets: " + filePath;
    } else {
        try {
            valid = readSettingsPacket(*settings, bytes) == SettingsPacketRead::Imported;
        } catch (const XMP_Error& error) {
            qDebug().noquote() << QStringLiteral("CPresetsItem::loadSettings - XMP Error: %1, %2 (%3)")
                                      .arg(error.GetID())
                                      .arg(QString::fromUtf8(error.GetErrMsg()), filePath);
        } catch (...) {
            qDebug().noquote() << "CPresetsItem::loadSettings - Unknown XMP Error. " + filePath;
        }
        if (!valid)
            qDebug().noquote() << "CPresetsItem::loadSettings - Error no settings in preset: " + filePath;
    }
    if (!valid) {
        delete settings;
        return nullptr;
    }
    return settings;
}

bool CPresetsItem::saveSettings()
{
    if (!m_settings)
        return false;
    XQString text;
    if (!m_settings->writeToString(text))
        return false;
    const QString target = path() + QStringLiteral(".xmp");
    // Written beside the old file and renamed over it: a failed save keeps
    // the old preset whole.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << "CPresetsItem::saveSettings - Could not open file: " + target;
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        qDebug().noquote() << "CPresetsItem::saveSettings - Error writing new Preset: " + target;
    delete m_settings;
    m_settings = nullptr;
    return written;
}

bool CPresetsItem::createFolder()
{
    const QString parentPath = m_parent ? m_parent->path() : QFileInfo(path()).path();
    QDir parentDir(parentPath);
    if (!parentDir.exists())
        return false;
    if (!parentDir.mkdir(m_name)) {
        qDebug().noquote() << "CPresetsItem::createFolder - Error making folder: " + parentDir.filePath(m_name);
        return false;
    }
    setFolder(true);
    return true;
}
