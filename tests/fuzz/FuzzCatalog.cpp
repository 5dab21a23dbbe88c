// Catalog folders as a user opens them (copied from another machine, left
// by a crash, damaged on disk): one of the four files of a good catalog
// damaged as the input says, the folder opened through the open-catalog
// path. A refused catalog keeps every byte of every file; an opened one
// answers the reads the program starts with, and closes.
//
// The input: a byte naming the file (its low two bits) and whether it is
// cut at the place (bit 2) or replaced by the rest of the input (bit 3);
// four bytes of the place (little-endian, modulo the file's size); the
// rest XORed into the file from there. SQLite is not instrumented, so the
// damage is made to a real catalog file rather than left to grow from
// nothing.
#include "FuzzSupport.h"

#include "catalog/engine/BSqlQuery.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/MasterTable.h"
#include "catalog/tables/AssetDB.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <memory>

namespace {

const char* const kCatalogFiles[] = {"base", "settings", "meta", "thumbs"};

// Says no to every question; what it is told goes to the log.
class CatalogFuzzPrompt : public UserPrompt
{
public:
    void inform(Severity, const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "catalog fuzz told: %s | %s\n", qPrintable(title), qPrintable(text));
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
};

QString catalogScratch(const QString& name)
{
    return QFileInfo(fuzz::writeTemp(QStringLiteral("catalog-scratch"), QByteArray())).absolutePath() + QLatin1Char('/')
           + name;
}

QByteArray catalogFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of the folder with a hash of its bytes.
QStringList catalogFolderState(const QString& folder)
{
    QStringList state;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        state.append(name + QLatin1Char('=')
                     + QString::fromLatin1(
                         QCryptographicHash::hash(catalogFileBytes(dir.filePath(name)), QCryptographicHash::Sha1)
                             .toHex()));
    return state;
}

// The program's state for catalogs, and one good catalog with a master, its
// settings and a thumbnail, made once: its files' bytes.
const std::vector<QByteArray>& goodCatalog()
{
    static std::vector<QByteArray> files;
    if (!files.empty())
        return files;
    static CatalogFuzzPrompt prompt;
    UserPrompt::install(&prompt);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, catalogScratch(QStringLiteral("config")));
    static Globals state;
    globals = &state;
    globals->userHome = catalogScratch(QStringLiteral("user"));
    globals->dbHome = catalogScratch(QStringLiteral("catalogs"));
    QDir().mkpath(globals->userHome.toQString());
    QDir().mkpath(globals->dbHome.toQString());
    AssetDB::s_removeImports = false;
    static DbManager::Replacement manager;
    const QString folder = catalogScratch(QStringLiteral("good"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const DbIndex index = DbManager::instance()->open(QStringLiteral("Good"), QStringLiteral("Good"),
                                                      BUuid::createUuid(), folder, true, false, true);
    fuzz::check(index != 0, "the good catalog cannot be made");
    {
        BSqlQuery query(index, true);
        for (const char* sql :
             {"insert into MasterFile values (900, 'a.CR2', 1, '', '', 0, '')",
              "insert into Master (id, exifID, thumbID, iptcID, previewID, fileWidth, fileHeight, camera, "
              "masterVersionHID, reference, dirty, date, remove, undecodable) values (900, 0, 0, 0, 0, 6000, 4000, "
              "'NefReader', 0, 0, 0, '', 0, 1)",
              "insert into NewSettings values (7, 0, 'Exposure', '1.5', 0)",
              "insert into thumbDb.Thumb values (5, 0, x'00')"})
            fuzz::check(query.exec(QLatin1String(sql)), sql);
    }
    DbManager::instance()->unmount(index);
    for (const char* name : kCatalogFiles)
        files.push_back(catalogFileBytes(folder + QLatin1Char('/') + QLatin1String(name)));
    return files;
}

// The damaged file an input describes.
QByteArray damagedCatalogFile(const QByteArray& good, const uint8_t* data, size_t size)
{
    if (data[0] & 8)
        return fuzz::bytesOf(data + 1, size - 1);
    quint32 place = 0;
    for (size_t i = 0; i < 4 && 1 + i < size; ++i)
        place |= quint32(data[1 + i]) << (8 * i);
    QByteArray bytes = good;
    if (bytes.isEmpty())
        return bytes;
    const int at = int(place % quint32(bytes.size()));
    if (data[0] & 4)
        bytes.truncate(at);
    for (size_t i = 5; i < size && at + int(i - 5) < bytes.size(); ++i)
        bytes[at + int(i - 5)] = char(bytes[at + int(i - 5)] ^ char(data[i]));
    return bytes;
}

QByteArray catalogSeed(int file, quint32 place, const QByteArray& damage, bool cut = false)
{
    QByteArray seed(1, char(file | (cut ? 4 : 0)));
    for (int i = 0; i < 4; ++i)
        seed.append(char((place >> (8 * i)) & 0xff));
    return seed + damage;
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    goodCatalog();
    // Each file whole, its header and its first page damaged, each cut in
    // the middle; the base file replaced by garbage.
    std::vector<QByteArray> seeds;
    for (int k = 0; k < 4; ++k) {
        seeds.push_back(catalogSeed(k, 0, QByteArray()));
        seeds.push_back(catalogSeed(k, 16, QByteArray("\x10\x00\x01\x01", 4)));
        seeds.push_back(catalogSeed(k, 4096 + 8, QByteArray(8, '\x5a')));
        seeds.push_back(catalogSeed(k, 0x7fffffff, QByteArray(), true));
    }
    seeds.push_back(QByteArray(1, char(8)) + QByteArray(512, 'g'));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray>& files = goodCatalog();
    if (size < 1)
        return 0;
    const size_t damaged = data[0] & 3;
    const QString folder = catalogScratch(QStringLiteral("opened"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (size_t k = 0; k < files.size(); ++k) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(kCatalogFiles[k]));
        const QByteArray bytes = k == damaged ? damagedCatalogFile(files[k], data, size) : files[k];
        fuzz::check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), "cannot write a catalog file");
    }
    const QStringList before = catalogFolderState(folder);
    DbManager* manager = DbManager::instance();
    const DbIndex index = manager->open(BString(folder), true);
    if (index == 0) {
        fuzz::check(catalogFolderState(folder) == before, "a refused catalog was changed");
        return 0;
    }
    // What the program reads first of an opened catalog: its masters and
    // their files, settings, thumbnails.
    {
        BSqlQuery query(index, false);
        QList<quint64> masters;
        if (query.exec(QStringLiteral("SELECT id FROM MasterFile LIMIT 64"))) {
            while (query.next())
                masters.append(query.value(0).toULongLong());
        }
        for (const quint64 id : masters)
            CatalogTables::instance().masterTable().getItem(DbID(index, id));
        for (const char* sql : {"SELECT count(*) FROM NewSettings", "SELECT count(*) FROM thumbDb.Thumb",
                                "SELECT count(*) FROM Container", "SELECT key, value FROM Info"}) {
            if (query.exec(QLatin1String(sql))) {
                while (query.next()) {
                }
            }
        }
    }
    manager->unmount(index);
    return 0;
}
