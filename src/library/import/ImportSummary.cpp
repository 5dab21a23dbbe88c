#include "library/import/ImportSummary.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QStringList>

namespace {

// Files named per group; the rest are counted.
constexpr int kSummaryNamedFiles = 10;

QString summaryHeading(ImportSummary::Group group, int count)
{
    switch (group) {
    case ImportSummary::NotReadable:
        return QCoreApplication::translate("ImportSummary", "Not readable as an image: %1").arg(count);
    case ImportSummary::RefusedName:
        return QCoreApplication::translate("ImportSummary", "Refused names: %1").arg(count);
    case ImportSummary::SkippedLink:
        return QCoreApplication::translate("ImportSummary", "Links skipped: %1").arg(count);
    case ImportSummary::SkippedMetadata:
        return QCoreApplication::translate("ImportSummary", "Imported without the metadata of a sidecar or packet: %1")
            .arg(count);
    case ImportSummary::NotTransferred:
        return QCoreApplication::translate("ImportSummary", "Not copied or moved into the library: %1").arg(count);
    case ImportSummary::GroupCount:
        break;
    }
    return QString();
}

} // namespace

void ImportSummary::addImported()
{
    QMutexLocker locker(&m_lock);
    ++m_imported;
}

void ImportSummary::addAlreadyThere()
{
    QMutexLocker locker(&m_lock);
    ++m_alreadyThere;
}

void ImportSummary::add(Group group, const QString& file, const QString& reason)
{
    QMutexLocker locker(&m_lock);
    m_entries[group].append({file, reason});
}

void ImportSummary::setStopped(const QString& why)
{
    QMutexLocker locker(&m_lock);
    if (m_stopped.isEmpty())
        m_stopped = why;
}

int ImportSummary::imported() const
{
    QMutexLocker locker(&m_lock);
    return m_imported;
}

int ImportSummary::alreadyThere() const
{
    QMutexLocker locker(&m_lock);
    return m_alreadyThere;
}

QList<ImportSummary::Entry> ImportSummary::entries(Group group) const
{
    QMutexLocker locker(&m_lock);
    return m_entries[group];
}

QString ImportSummary::stopped() const
{
    QMutexLocker locker(&m_lock);
    return m_stopped;
}

bool ImportSummary::leftOut() const
{
    QMutexLocker locker(&m_lock);
    if (!m_stopped.isEmpty())
        return true;
    for (const QList<Entry>& group : m_entries) {
        if (!group.isEmpty())
            return true;
    }
    return false;
}

QString ImportSummary::text() const
{
    QMutexLocker locker(&m_lock);
    QStringList lines;
    if (!m_stopped.isEmpty())
        lines << m_stopped << QString();
    lines << QCoreApplication::translate("ImportSummary", "Imported: %1").arg(m_imported)
          << QCoreApplication::translate("ImportSummary", "Already in the catalog: %1").arg(m_alreadyThere);
    for (int group = 0; group < GroupCount; ++group) {
        const QList<Entry>& entries = m_entries[group];
        if (entries.isEmpty())
            continue;
        lines << QString() << summaryHeading(Group(group), entries.size());
        for (int i = 0; i < entries.size() && i < kSummaryNamedFiles; ++i)
            lines << QStringLiteral("  %1: %2").arg(entries.at(i).file, entries.at(i).reason);
        if (entries.size() > kSummaryNamedFiles)
            lines << QCoreApplication::translate("ImportSummary", "  and %1 more").arg(entries.size() - kSummaryNamedFiles);
    }
    return lines.join(QLatin1Char('\n'));
}
