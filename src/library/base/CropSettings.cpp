#include "library/base/CropSettings.h"

#include "core/state/Globals.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

const char* const CropSettings::kCustomText = "Custom;0;0;1;Size";

QString CropSettings::toString() const
{
    return name
           + QStringLiteral(";%1;%2;%3;%4")
                 .arg(width, 0, 'g', 6)
                 .arg(height, 0, 'g', 6)
                 .arg(double(pixelsPerUnit), 0, 'g', 6)
                 .arg(aspect ? QStringLiteral("Aspect") : QStringLiteral("Size"));
}

bool CropSettings::fromString(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (fields.size() != 5)
        return false;
    name = fields[0];
    width = double(fields[1].toFloat());
    height = double(fields[2].toFloat());
    pixelsPerUnit = fields[3].toFloat();
    aspect = fields[4] == QLatin1String("Aspect");
    pixels = aspect ? 0 : 1;
    return true;
}

bool CropSettings::nameAllowed(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char(';')) && !name.contains(QLatin1Char('\n'))
           && !name.contains(QLatin1Char('\r'));
}

namespace CropPresetFile
{
QString path(const QString& userFolder, int language)
{
    return userFolder + QStringLiteral("/locale/") + Globals::nameForLanguage(language) + QStringLiteral("/cropsize.txt");
}

QList<CropSettings> read(const QString& path)
{
    QList<CropSettings> presets;
    QFile file(path);
    if (!file.exists())
        return presets;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Couldn't open %s for reading", path.toLocal8Bit().constData());
        return presets;
    }
    if (file.size() > kMaxBytes)
        qDebug().noquote() << QStringLiteral("CropPresetFile::read: \"%1\" holds %2 bytes; only the first %3 are read")
                                  .arg(path)
                                  .arg(file.size())
                                  .arg(kMaxBytes);
    qint64 consumed = 0;
    while (consumed < kMaxBytes && !file.atEnd()) {
        QByteArray bytes = file.readLine(kMaxLineLength + 2);
        if (bytes.isEmpty())
            break;
        consumed += bytes.size();
        if (!bytes.endsWith('\n') && !file.atEnd()) {
            // A line longer than any preset: skip the rest of it.
            qDebug().noquote() << QStringLiteral("CropPresetFile::read: a line of \"%1\" is longer than %2 bytes and is skipped")
                                      .arg(path)
                                      .arg(kMaxLineLength);
            while (consumed < kMaxBytes && !file.atEnd()) {
                const QByteArray rest = file.readLine(kMaxLineLength + 2);
                consumed += rest.size();
                if (rest.isEmpty() || rest.endsWith('\n'))
                    break;
            }
            continue;
        }
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        if (line.trimmed().isEmpty())
            continue;
        CropSettings preset;
        if (!preset.fromString(line)) {
            qDebug().noquote() << QStringLiteral("Error parsing line \"%1\" in cropsize.txt").arg(line);
            continue;
        }
        if (presets.size() == kMaxPresets) {
            qDebug().noquote() << QStringLiteral("CropPresetFile::read: \"%1\" holds more than %2 presets; the rest are not read")
                                      .arg(path)
                                      .arg(kMaxPresets);
            break;
        }
        presets.append(preset);
    }
    return presets;
}

bool write(const QString& path, const QList<CropSettings>& presets)
{
    const QString folder = QFileInfo(path).absolutePath();
    QSaveFile file(path);
    bool written = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (!written) {
        qDebug("Couldn't open %s for writing", path.toLocal8Bit().constData());
        return false;
    }
    for (const CropSettings& preset : presets) {
        const QByteArray line = (preset.toString() + QLatin1Char('\n')).toUtf8();
        written = written && file.write(line) == line.size();
    }
    if (!written || !file.commit()) {
        qDebug().noquote() << QStringLiteral("CropPresetFile::write: \"%1\" could not be written (%2); it is left as it was")
                                  .arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
} // namespace CropPresetFile
