#include "catalog/engine/CatalogVfs.h"

#include <QUrl>

#include <mutex>
#include <sqlite3.h>

namespace {

const char kName[] = "zandrel-catalog";

sqlite3_vfs* s_system = nullptr;
sqlite3_vfs s_vfs;

// Our file object, followed in memory by the system layer's.
struct File {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* file(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

sqlite3_file* real(sqlite3_file* f)
{
    return file(f)->real();
}

int xClose(sqlite3_file* f)
{
    sqlite3_file* r = real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file*, int)
{
    return SQLITE_OK;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* argument)
{
    const int result = real(f)->pMethods->xFileControl(real(f), op, argument);
    // A layer over another names itself before the one below.
    if (op == SQLITE_FCNTL_VFSNAME && result == SQLITE_OK) {
        char** names = static_cast<char**>(argument);
        *names = sqlite3_mprintf("%s/%z", kName, *names);
    }
    return result;
}
int xSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* pointer)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, pointer);
}

const sqlite3_io_methods s_methods = {
    3,        xClose,      xRead,      xWrite,          xTruncate,   xSync,
    xFileSize, xLock,      xUnlock,    xCheckReservedLock, xFileControl, xSectorSize,
    xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    sqlite3_file* r = real(f);
    f->pMethods = nullptr;
    const int rc = s_system->xOpen(s_system, name, r, flags, outFlags);
    // The system layer's methods are version 3 on this platform; with a
    // lower version the optional ones would be missing.
    if (r->pMethods && r->pMethods->iVersion >= 3)
        f->pMethods = &s_methods;
    else if (r->pMethods) {
        r->pMethods->xClose(r);
        return SQLITE_CANTOPEN;
    }
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int)
{
    return s_system->xDelete(s_system, name, 0);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return s_system->xAccess(s_system, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return s_system->xFullPathname(s_system, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return s_system->xDlOpen(s_system, name);
}
void xDlError(sqlite3_vfs*, int size, char* out)
{
    s_system->xDlError(s_system, size, out);
}
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return s_system->xDlSym(s_system, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle)
{
    s_system->xDlClose(s_system, handle);
}
int xRandomness(sqlite3_vfs*, int size, char* out)
{
    return s_system->xRandomness(s_system, size, out);
}
int xSleep(sqlite3_vfs*, int microseconds)
{
    return s_system->xSleep(s_system, microseconds);
}
int xCurrentTime(sqlite3_vfs*, double* out)
{
    return s_system->xCurrentTime(s_system, out);
}
int xGetLastError(sqlite3_vfs*, int size, char* out)
{
    return s_system->xGetLastError ? s_system->xGetLastError(s_system, size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return s_system->xCurrentTimeInt64(s_system, out);
}

void registerLayer()
{
    s_system = sqlite3_vfs_find(nullptr);
    s_vfs = sqlite3_vfs();
    s_vfs.iVersion = 2;
    s_vfs.szOsFile = int(sizeof(File)) + s_system->szOsFile;
    s_vfs.mxPathname = s_system->mxPathname;
    s_vfs.zName = kName;
    s_vfs.xOpen = xOpen;
    s_vfs.xDelete = xDelete;
    s_vfs.xAccess = xAccess;
    s_vfs.xFullPathname = xFullPathname;
    s_vfs.xDlOpen = xDlOpen;
    s_vfs.xDlError = xDlError;
    s_vfs.xDlSym = xDlSym;
    s_vfs.xDlClose = xDlClose;
    s_vfs.xRandomness = xRandomness;
    s_vfs.xSleep = xSleep;
    s_vfs.xCurrentTime = xCurrentTime;
    s_vfs.xGetLastError = xGetLastError;
    s_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&s_vfs, 0);
}

} // namespace

const char* CatalogVfs::name()
{
    static std::once_flag once;
    std::call_once(once, registerLayer);
    return kName;
}

QString CatalogVfs::uri(const QString& path, bool mayCreate)
{
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) + QStringLiteral("?vfs=")
        + QLatin1String(name()) + (mayCreate ? QString() : QStringLiteral("&mode=rw"));
}
