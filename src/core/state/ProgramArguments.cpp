#include "core/state/ProgramArguments.h"

#include "core/files/ImageUtils.h"

#include <QDebug>
#include <QFileInfo>

namespace {

bool acceptedFile(const QFileInfo& file)
{
    if (file.isDir())
        return false;
    const QString suffix = file.suffix();
    return suffix.compare(QLatin1String("work"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("qmzplug"), Qt::CaseInsensitive) == 0
        || supportedImageExtension(file);
}

} // namespace

ProgramArguments::ProgramArguments(const QStringList& arguments)
    : m_arguments(arguments)
{
    qDebug() << "Tarvel program arguments" << m_arguments;

    QStringList rest = arguments;
    if (!rest.isEmpty())
        rest.removeFirst();
    m_nuke = rest.removeAll(QStringLiteral("-nuke")) > 0;
    m_restart = rest.removeAll(QStringLiteral("-restart")) > 0;

    for (const QString& argument : qAsConst(rest)) {
        const QFileInfo file(argument);
        if (!acceptedFile(file)) {
            qDebug().nospace() << "Unsupported file " << file.absoluteFilePath();
            m_unsupportedFile = true;
        } else if (!file.exists()) {
            qDebug().nospace() << "Commandline processing - File doesn't exist: " << argument;
        } else {
            m_filenames.append(file.absoluteFilePath());
        }
    }
}

ProgramArguments::~ProgramArguments() = default;
