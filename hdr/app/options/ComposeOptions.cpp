#include "app/options/ComposeOptions.h"

#include "app/base/HDRException.h"
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

namespace {

void writePath(wchar_t (&target)[260], QString const& path)
{
    const std::wstring wide = path.toStdWString();
    if (wide.size() > 259)
        throw LogicException(QStringLiteral("CCF too long"));
    std::fill(std::begin(target), std::end(target), L'\0');
    std::copy(wide.begin(), wide.end(), target);
}

} // namespace

ComposeOptionsData::ComposeOptionsData()
{
    setDefaultCCFPath();
}

void ComposeOptionsData::setDefaultCCFPath()
{
    const std::wstring wide = ComposeOptions::defaultCCFFile().toStdWString();
    std::fill(std::begin(m_ccfFile), std::end(m_ccfFile), L'\0');
    if (wide.size() <= 259)
        std::copy(wide.begin(), wide.end(), m_ccfFile);
}

ComposeOptions::ComposeOptions() = default;
ComposeOptions::ComposeOptions(ComposeOptions const& other) = default;
ComposeOptions& ComposeOptions::operator=(ComposeOptions const& other) = default;
ComposeOptions::~ComposeOptions() = default;

QString ComposeOptions::curveFolder()
{
    return QDir::cleanPath(Globals::supportFilesFolder(QCoreApplication::applicationDirPath()) +
                           QStringLiteral("/CameraCurve"));
}

QString ComposeOptions::defaultCCFFile()
{
    return curveFolder() + QStringLiteral("/Canon.CCF");
}

ComposeOptionsData& ComposeOptions::record()
{
    if (!m_data)
        m_data = new ComposeOptionsData();
    return *m_data;  // detaches a shared record
}

float ComposeOptions::fStop() const
{
    return m_data ? m_data->m_fStop : 1.0f;
}

ComposeOptions& ComposeOptions::setFStop(float step)
{
    record().m_fStop = step;
    return *this;
}

QString ComposeOptions::getCCFFile() const
{
    return m_data ? QString::fromWCharArray(m_data->m_ccfFile) : defaultCCFFile();
}

ComposeOptions& ComposeOptions::setDefaultCCFFile()
{
    storePath(defaultCCFFile());
    return *this;
}

void ComposeOptions::storePath(QString const& path)
{
    wchar_t buffer[260];
    writePath(buffer, path);
    std::copy(std::begin(buffer), std::end(buffer), record().m_ccfFile);
}

ComposeOptions& ComposeOptions::setCCFFile(QString const& name)
{
    if (name.size() > 259)
        throw LogicException(QStringLiteral("CCF too long"));
    // The name may come from a source's camera make: it must not reach files
    // outside the curve folder, nor anything but a regular file.
    const QString folder = curveFolder();
    QString path;
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))) {
        QString file = name;
        if (!file.endsWith(QStringLiteral(".CCF"), Qt::CaseInsensitive))
            file += QStringLiteral(".CCF");
        path = QDir(folder).absoluteFilePath(file);
    } else {
        path = QDir(folder).absoluteFilePath(name);
    }
    if (path.size() > 259)
        throw LogicException(QStringLiteral("CCF too long"));
    qDebug().noquote() << "[HDR]CCF file for composing:" << path;
    const QFileInfo info(path);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    const bool inside = !path.isEmpty() && !canonical.isEmpty() && !canonicalFolder.isEmpty() &&
                        canonical.startsWith(canonicalFolder + QLatin1Char('/')) &&
                        canonical.endsWith(QStringLiteral(".CCF"), Qt::CaseInsensitive);
    struct stat status;
    const bool regular = inside && ::stat(QFile::encodeName(canonical).constData(), &status) == 0 &&
                         S_ISREG(status.st_mode);
    storePath(regular ? canonical : defaultCCFFile());
    return *this;
}

ComposeOptions& ComposeOptions::setComposeRect(QRect const& r)
{
    record().m_composeRect = {r.top(), r.left(), r.bottom() + 1, r.right() + 1};
    return *this;
}
