#include "ui/print/FixedSizeData.h"

#include "core/state/Globals.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace {

// A sizes file is a few dozen short lines; anything far larger is not one.
constexpr qint64 kMaxSizesFileBytes = 1 << 20;

double sizeNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

bool FixedSizeData::fromString(QString& line)
{
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() < 4)
        return false;
    name = parts.at(0);
    units = parts.at(1).trimmed().toUpper() == QLatin1String("MM") ? eMillimetres : eInches;
    width = sizeNumber(parts.at(2));
    height = sizeNumber(parts.at(3));
    return true;
}

FixedSizeDataController::~FixedSizeDataController()
{
    clear();
}

void FixedSizeDataController::clear()
{
    qDeleteAll(m_sizes);
    m_sizes.clear();
}

QString FixedSizeDataController::sizesFile()
{
    if (!globals)
        return QString();
    return globals->userHome.toQString() + QStringLiteral("/locale/") + Globals::nameForLanguage(globals->language)
           + QStringLiteral("/printFixedSizes.txt");
}

bool FixedSizeDataController::loadData()
{
    clear();
    const QString path = sizesFile();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug("Couldn't open %s for reading", QFile::encodeName(path).constData());
        return false;
    }
    if (file.size() > kMaxSizesFileBytes) {
        qWarning().noquote() << QStringLiteral("FixedSizeDataController::loadData: %1 holds %2 bytes; not read")
                                    .arg(path)
                                    .arg(file.size());
        return false;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        QString line = stream.readLine();
        if (line.trimmed().isEmpty())
            continue;
        auto* entry = new FixedSizeData;
        if (entry->fromString(line))
            m_sizes.append(entry);
        else
            delete entry;
    }
    return true;
}

FixedSizeData* FixedSizeDataController::findByName(const QString& name) const
{
    for (FixedSizeData* entry : m_sizes) {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}
