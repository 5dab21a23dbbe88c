#include "library/output/RenameFormats.h"

#include "core/state/Globals.h"
#include "library/output/LineEscape.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QString kRenameFormatSeparator = QStringLiteral("|||");

void logFailure(const QString& path)
{
    qWarning().noquote() << QStringLiteral("Failed to open rename formats file: \"%1\"").arg(path);
}

} // namespace

RenameFormats::RenameFormats()
{
    load();
}

QString RenameFormats::fileName()
{
    if (!globals || globals->userHome.isEmpty())
        return QString();
    return QDir(globals->userHome.toQString())
        .filePath(QStringLiteral("locale/%1/rename.txt").arg(Globals::nameForLanguage(globals->language)));
}

void RenameFormats::load()
{
    const QString path = fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logFailure(path);
        return;
    }
    formats.clear();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int at = line.indexOf(kRenameFormatSeparator);
        if (at >= 0)
            add(lineescape::unescaped(line.left(at)), lineescape::unescaped(line.mid(at + kRenameFormatSeparator.size())),
                false);
    }
}

QString RenameFormats::format(const QString& name) const
{
    return formats.value(name.trimmed());
}

void RenameFormats::add(const QString& name, const QString& format, bool save)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return;
    formats.insert(key, format.trimmed());
    if (save)
        this->save();
}

void RenameFormats::remove(const QString& name, bool save)
{
    const QString key = name.trimmed();
    if (formats.value(key).isEmpty())
        return;
    formats.remove(key);
    if (save)
        this->save();
}

void RenameFormats::save()
{
    const QString path = fileName();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logFailure(path);
        return;
    }
    QByteArray text;
    for (auto it = formats.constBegin(); it != formats.constEnd(); ++it)
        text += (lineescape::escaped(it.key(), true) + kRenameFormatSeparator + lineescape::escaped(it.value())
                 + QLatin1Char('\n'))
                    .toUtf8();
    file.write(text);
    if (!file.commit())
        qWarning().noquote() << QStringLiteral("RenameFormats::save: could not write \"%1\"").arg(path);
}
