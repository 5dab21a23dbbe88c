// The process-wide allocator of image memory. The develop pipe allocates and
// frees tile-sized buffers at a high rate from many worker threads; the pool
// serves them from one arena of equal blocks, each sized for one padded pipe
// tile, and splits blocks into halves, quarters and eighths for smaller
// requests (a buddy scheme with four levels). Requests that fit no level go to
// the system allocator. When the OpenCL device shares memory with the host,
// whole blocks are OpenCL buffers instead, so an image can be handed to a
// kernel without copying.
//
// Every piece starts with a 64-byte head tag (the caller's memory begins right
// after it) and, except OpenCL whole blocks, ends with a 20-byte tail tag.
// Memory is never cleared.
//
// Any thread may allocate and free. Each thread keeps a small cache of free
// whole blocks and pieces of every level, so the usual allocate/free pair of
// a worker touches no shared state. A cache is refilled from and drained to
// the shared pool in batches under the pool's mutex; only there are pieces
// split, and only there do two free halves merge back into their parent (a
// cached piece counts as in use to its buddy). Refills take the lowest free
// pieces and the most recently freed blocks; a cache hands out what it got
// last. When the pool has nothing left for a request, it first takes back
// what every thread's cache holds, so requests reach the system allocator
// only when the arena is truly used up. A thread's cache goes back to the
// pool when the thread ends. Requests for the system allocator take no lock.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <mutex>
#include <set>
#include <vector>

struct CLBuffer;
class CLBufferManager;

namespace imagepool {
struct ThreadCache;
class ThreadCacheList;
}

class BImagePool
{
public:
    static constexpr quint32 kMagicFree = 0xFEEDF00D; // whole block, or free sub-block
    static constexpr quint32 kMagicUsed = 0xBEEFEEEE; // sub-block handed out or split
    static constexpr quint32 kMagicSystem = 0xFA11BACC; // memory from the system allocator
    static constexpr int kHeadBytes = 64;
    static constexpr int kTailBytes = 20;
    static constexpr int kTagBytes = kHeadBytes + kTailBytes;
    static constexpr int kLevels = 4;

    // The head tag of a piece; 64 bytes, the caller's memory follows. Pieces
    // start at any 4-byte boundary, so the tag is packed: its pointer fields
    // may sit off their natural alignment.
    struct __attribute__((packed, aligned(4))) TagHead
    {
        quint32 magic;
        quint32 level;      // 0 whole block, 1 half, 2 quarter, 3 eighth
        char* buddy;        // head of the other half of the same parent
        CLBuffer* clBuffer; // OpenCL buffer holding the block
        char* tail;         // this piece's tail tag; null for OpenCL blocks
        char* innerGuard;   // guard words right after the requested bytes
        quint32 requested;  // bytes requested for a handed-out sub-block
        quint32 guard[5];
    };

    // The pool, created on first use from the tile size, the memory manager's
    // size factors and the OpenCL manager (when one is installed).
    static BImagePool* instance();

    // blockSize: the payload of a whole block. With OpenCL the blocks come
    // from `manager` (the installed OpenCL manager when null) and there is no
    // arena. Otherwise an arena of `count` blocks is allocated; when that
    // fails the count is lowered by 100 until it succeeds.
    BImagePool(quint32 blockSize, quint32 count, bool useOpenCL, CLBufferManager* manager = nullptr);
    // Only pools made for a purpose are destroyed; every piece must be back.
    ~BImagePool();
    BImagePool(const BImagePool&) = delete;
    BImagePool& operator=(const BImagePool&) = delete;

    // Memory of at least `size` bytes, or null when the system allocator
    // fails. `clBufferOut`, when given, receives the OpenCL buffer holding the
    // memory (null for arena and system memory).
    void* allocate_p(size_t size, CLBuffer** clBufferOut = nullptr);
    // Returns memory obtained from allocate_p; null is ignored.
    void free_p(void* p);

    // Block size and count the pool would be created with now.
    static quint32 defaultBlockSize();
    static quint32 defaultBlockCount(quint32 blockSize);

    quint32 blockSize() const { return m_blockSize; }
    quint32 stride() const { return m_stride; }
    quint32 blockCount() const { return m_blockCount; }
    bool useOpenCL() const { return m_useOpenCL; }
    // Bytes a piece of the level spans, tags included (level 0: the stride).
    quint32 span(int level) const;
    // The caller's bytes in a piece of the level.
    quint32 payload(int level) const { return span(level) - kTagBytes; }

    // Diagnostics: free whole blocks on the stack, free pieces of a level,
    // OpenCL blocks in use. Each first takes back every thread's cache, so
    // the figures are those of a pool that merges free halves at once.
    int freeBlocks();
    int freePieces(int level);
    int openCLBlocks();
    // Returns the calling thread's cached blocks and pieces to the pool.
    void releaseThreadCache();
    // The head tag of memory from allocate_p (also for system memory).
    static const TagHead* head(const void* p);

private:
    using ThreadCache = imagepool::ThreadCache;
    friend class imagepool::ThreadCacheList;
    // The free pieces of one level, ordered by address: arena pieces as bits
    // (block index << level | position in the block), the rare pieces of
    // blocks outside the arena in a set.
    struct FreeLevel
    {
        std::vector<quint64> bits;
        size_t lowestWord = 0; // no set bit below this word
        int count = 0;
        std::set<char*> outside;
    };

    void* allocateSystem(size_t size);
    // Inline, so that every cached allocation and free makes no call: a
    // function of a position-independent library is never inlined
    // otherwise, since another one may stand in for it at run time.
    inline void* handOut(char* head, size_t size, CLBuffer** clBufferOut);
    inline bool cacheable(const char* head) const;
    inline ThreadCache* threadCache();
    ThreadCache* otherThreadCache();
    char* refill(ThreadCache* cache, int level);
    void returnCache(ThreadCache* cache, bool lockPool);
    bool hasFreeLocked(int level) const;
    char* takeLocked(int level);
    void reclaimCachesLocked();
    // Tells the caches' owners that another thread is about to use them.
    void wantCachesLocked(const std::vector<ThreadCache*>& caches);
    char* allocateWholeLocked(CLBuffer** clBufferOut);
    void makeAvailableLocked(int level);
    char* takeLowestLocked(int level);
    void insertFreeLocked(int level, char* head);
    void eraseFreeLocked(int level, char* head);
    size_t bitIndex(int level, const char* head) const;
    char* headAt(int level, size_t index) const;
    void freeLocked(char* head);
    inline bool inArena(const char* p) const;
    void writeHead(char* head, quint32 magic, int level, char* buddy, CLBuffer* cl, char* tail);
    static inline void writeGuard(char* at);

    quint32 m_blockSize;
    quint32 m_stride;
    quint32 m_blockCount;
    char* m_arena = nullptr;
    size_t m_arenaBytes = 0;
    bool m_useOpenCL;
    CLBufferManager* m_manager = nullptr;
    quint32 m_spans[kLevels] = {};
    quint64 m_strideReciprocal = 0;

    const quint64 m_id; // tells a thread's caches apart when pools share an address
    std::mutex m_mutex;
    std::vector<ThreadCache*> m_caches; // of every thread that used the pool
    std::vector<char*> m_freeStack;
    FreeLevel m_freeLevels[kLevels];
    std::set<char*> m_clBlocks;
};
