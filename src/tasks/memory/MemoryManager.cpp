#include "tasks/memory/MemoryManager.h"

#include "tasks/assets/Allocator.h"
#include "tasks/memory/AssetAllocatorRegistration.h"

#include <QDebug>

#include <unistd.h>

#include <cstdlib>

double MemoryManager::s_size = 1.0;
double MemoryManager::s_sizePreference = 1.0;
double MemoryManager::s_cachePreference = 0.5;

namespace {

const char* const kSeparator = "====================================================";

// atof's reading: leading decimal number, 0 for anything else.
double readNumber(const QByteArray& text)
{
    return std::atof(text.constData());
}

} // namespace

void MemoryManager::registerAllocator(Creator creator)
{
    registrations().append(creator);
}

QList<MemoryManager::Creator>& MemoryManager::registrations()
{
    static QList<Creator> list{&AssetAllocatorRegistration::createAllocator,
                               &AssetAllocatorRegistration::createHeavyAllocator};
    return list;
}

MemoryManager* MemoryManager::instance()
{
    static MemoryManager* manager = new MemoryManager;
    return manager;
}

double MemoryManager::physicalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 1024.0;
    return double(pages) * double(pageSize) / (1024.0 * 1024.0);
}

double MemoryManager::detectMemorySize()
{
    if (qEnvironmentVariableIsSet("MEMORY")) {
        const QByteArray text = qgetenv("MEMORY");
        qDebug("MEMORY=%s", text.constData());
        return readNumber(text);
    }
    return physicalMemorySize();
}

MemoryManager::Sizing MemoryManager::sizingFor(double megabytes, const QByteArray* sizePreference)
{
    Sizing sizing{megabytes / 1024.0, 1.0};
    if (sizePreference)
        sizing.sizePreference = readNumber(*sizePreference);
    if (sizing.size < 0.5)
        sizing.size = 0.5;
    else if (sizing.size > 3.0)
        sizing.size = 3.0;
    sizing.size *= sizing.sizePreference;
    return sizing;
}

MemoryManager::MemoryManager()
{
    const double megabytes = detectMemorySize();
    QByteArray preference;
    const bool hasPreference = qEnvironmentVariableIsSet("ZDPMEMORY");
    if (hasPreference) {
        preference = qgetenv("ZDPMEMORY");
        qDebug("MEMORY=%s", preference.constData());
    }
    const Sizing sizing = sizingFor(megabytes, hasPreference ? &preference : nullptr);
    s_sizePreference = sizing.sizePreference;
    s_size = sizing.size;
    qDebug() << "Memory: " << s_size;
    qDebug("%s", kSeparator);

    QList<Creator>& list = registrations();
    for (Creator creator : qAsConst(list)) {
        Allocator* allocator = creator();
        m_allocators.insert(allocator->caption(), allocator);
        qDebug("%s", kSeparator);
    }
    list.clear();
}

Allocator* MemoryManager::getAllocatorByName(const QString& name) const
{
    return m_allocators.value(name, nullptr);
}

void MemoryManager::setCachePreference(double preference)
{
    s_cachePreference = preference;
    for (Allocator* allocator : qAsConst(m_allocators))
        allocator->sizeFactorChanged();
}
