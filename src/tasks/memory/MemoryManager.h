// Decides how much the program may keep in memory and holds every allocator
// of the asset framework. The machine's physical memory (or an override from
// the environment) becomes one size factor that each allocator multiplies
// into its limits when it is created; nothing measures free memory at run
// time. Modules declare their allocators by registering creator functions
// during static initialisation; the memory manager runs them all once, when
// it is first used, and keeps the allocators by caption.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class Allocator;

class MemoryManager
{
public:
    using Creator = Allocator* (*)();

    // Gigabytes of memory after clamping and scaling; 1.0 until the memory
    // manager is created.
    static double s_size;
    // The user's scaling factor (ZDPMEMORY), 1.0 unless the environment sets it.
    static double s_sizePreference;
    // The share of the size factor that caching allocators use for caches.
    static double s_cachePreference;

    // Appends a creator; called from static initialisers. A creator
    // registered after the memory manager exists is never run.
    static void registerAllocator(Creator creator);
    // The creators not yet run. The framework's own "Asset" and "Heavy Asset"
    // allocators come first.
    static QList<Creator>& registrations();

    // Created on first use (safe from any thread): computes the size factor,
    // then creates every registered allocator. Lives until the process ends.
    static MemoryManager* instance();

    // The allocator registered under exactly that caption, or null.
    Allocator* getAllocatorByName(const QString& name) const;
    QList<Allocator*> allocators() const { return m_allocators.values(); }

    // Stores the preference and tells every allocator; the allocators keep
    // the cache sizes they computed when they were created.
    void setCachePreference(double preference);

    // The memory size in megabytes: MEMORY when set, else the physical size.
    static double detectMemorySize();
    // The physical memory in megabytes; 1024 when the system cannot tell.
    static double physicalMemorySize();

    struct Sizing
    {
        double size;           // the clamped size times the preference
        double sizePreference; // 1.0 unless ZDPMEMORY is given
    };
    // The factors for a memory size in megabytes and the text of ZDPMEMORY
    // (null when it is not set). Text that is not a number reads as 0.
    static Sizing sizingFor(double megabytes, const QByteArray* sizePreference);

private:
    MemoryManager();

    QMap<QString, Allocator*> m_allocators;
};
