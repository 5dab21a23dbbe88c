// The program's one rename engine: it turns naming templates such as
// "[vname][ext]" into the names of output files and folders, version names,
// gallery texts and imported file names, and owns the sequence counters that
// the templates' [seq], [cseq], [rseq], [jobseq] and [queueseq] take their
// numbers from.
//
// All naming is serialised by the rename session: sessionStart locks it,
// sessionEnd advances the counters the session used (once, however often
// they were used) and unlocks it. Everything else is called only by the
// thread that holds the session. Sessions do not nest; a second start on the
// holding thread is refused instead of hanging.
//
// Names made from metadata never leave their destination: token values lose
// control characters, a folder name is kept relative with "." and ".."
// components made "_", and a file name "." or ".." becomes "_". A file
// name template that climbs ("../../x_[vname]") names "x_<name>": its "."
// and ".." components are dropped, the others joined by "_", and a name
// that would start with "." (hidden) starts with "_" instead. Callers
// still join through tarvel::joinInside. A width wider than a name
// component can hold (kMaxNameBytes) is refused as an invalid width is, and
// the file and folder forms cut every component to kMaxNameBytes bytes,
// keeping the extension.
#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <atomic>
#include <mutex>

template <class T> class AssetPtr;
class BatchItem;
class ExifList;
class ImageMasterAsset;
class ProcessingSettings;
class Settings;
class VersionAsset;

class Rename
{
public:
    // What the engine reads of a batch item and of its output at an index;
    // the batch queue, built above this library, installs the reader.
    struct ItemFields
    {
        QString jobName;
        QString queueName;
        QString nameTemplate;   // the output's file-name template
        QString folderTemplate; // the output's subfolder template
        int fileFormat = -1;    // 0 JPEG, 1 and 2 TIFF, 3 and 4 PNG
    };
    // Fills `fields`; false when the item has no output at that index.
    using ItemReader = bool (*)(const BatchItem* item, int outputIndex, ItemFields& fields);
    // Installs `reader`, or removes the installed one with null.
    static void installItemReader(ItemReader reader);

    // What one expansion reads, as the asset forms find it.
    struct Subject
    {
        QString filePath;               // the master's absolute file path
        const ExifList* exif = nullptr; // the master's EXIF fields; null while not loaded
        const Settings* settings = nullptr;
    };

    // Counters in "sequences.txt" in the user folder (none without one).
    Rename();
    // Counters in `counterFile`.
    explicit Rename(const QString& counterFile);
    // Saves the counters.
    ~Rename();
    Rename(const Rename&) = delete;
    Rename& operator=(const Rename&) = delete;

    // Locks the session (waiting while another thread holds it). Every
    // caller passes false for `counterCreated`; a `preview` session yields
    // the numbers a real one would and advances nothing. False, with a log
    // line, when the calling thread holds the session already.
    bool sessionStart(bool counterCreated, bool preview);
    // Advances the counters the session used, unless it previewed, and
    // unlocks. Nothing is written to disk here.
    void sessionEnd();

    // Expands `format`, or without one the template of the item's output
    // (`folder`: its subfolder template), for one master. `settings` gives
    // metadata tokens and the capture date; `ext` is the text of [ext];
    // `versionName`, when given and not blank, the value of [vname].
    QString tokenize(const AssetPtr<ImageMasterAsset>& master, ProcessingSettings* settings, bool folder,
                     BatchItem* item, int outputIndex, char* ext, QString* format, QString* versionName);
    // The same for a subject whose data the caller already has.
    QString expand(const Subject& subject, bool folder, const BatchItem* item, int outputIndex, const char* ext,
                   const QString* format, const QString* versionName);

    // The file name of output `outputIndex` of a batch item, quoted as a
    // file name.
    QString generateFilename(AssetPtr<ImageMasterAsset> master, AssetPtr<VersionAsset> version, BatchItem* item,
                             int outputIndex, char* ext);
    // The name `format` gives the version; quoted as a file name when
    // `quote` is set.
    QString generateFilename(AssetPtr<ImageMasterAsset> master, AssetPtr<VersionAsset> version, QString* format,
                             char* ext, bool quote);
    // The subfolder of output `outputIndex` of a batch item: a relative
    // path that may nest folders.
    QString generateDirname(AssetPtr<ImageMasterAsset> master, AssetPtr<VersionAsset> version, BatchItem* item,
                            int outputIndex, char* ext);

    // An expanded name as a file name: quoted, "." or ".." made "_", cut to
    // kMaxNameBytes bytes.
    static QString asFileName(const QString& name);
    // An expanded name as a relative folder path: quoted with "/" kept,
    // empty, "." and ".." components dropped or made "_", each component
    // cut to kMaxNameBytes bytes.
    static QString asFolderName(const QString& name);

    // ---- counters; the session holder only ----
    // Reads the counter file (UTF-8) when it opens, then makes sure "seq",
    // "cseq" and "rseq" exist.
    void loadHash();
    // Writes every counter above 0; a file that cannot be written is left
    // as it was.
    void saveHash();
    // Creates the counter with 1 when absent.
    void initSequence(QString key);
    // Lowers the counter by one; a job counter ("job:...") below 1 is
    // removed. The new value.
    int decreaseSequence(QString key);
    QString counterFile() const { return m_counterFile; }
    // The counter file the engine uses in the user folder.
    static QString defaultCounterFile();
    // The counter file's lines: "key|||value", one a line. A key's line
    // breaks and "%" are written as %0A, %0D and %25; the value follows the
    // line's last "|||", so a key may hold the separator.
    static QHash<QString, int> readCounters(const QString& path, bool* opened);
    static bool writeCounters(const QString& path, const QMap<QString, int>& counters);

    // Lower-case token name to EXIF field id, and to option id.
    QMap<QString, qint32> exifTokens;
    QMap<QString, qint32> metadataTokens;
    // Key ("seq", "cseq", "rseq", "job:<name>", "queue:<name>") to the value
    // the next use yields.
    QHash<QString, qint32> counters;
    // The job of [jobname] and [jobseq] when no batch item is given.
    QString jobName;
    QString lastJobKey;
    QString lastQueueKey;
    bool seqUsed = false;
    bool cseqUsed = false;
    bool rseqUsed = false;
    bool counterCreated = false;
    bool preview = false;

private:
    struct Expansion;

    void fillTokenMaps();
    QString expandToken(Expansion& expansion, QString text);
    bool resolve(Expansion& expansion, const QString& name, QString& value);
    bool replaceWithSetting(Expansion& expansion, const QString& name, QString& value);
    bool resolveItemToken(Expansion& expansion, const QString& name, QString& value);
    bool resolveFileToken(Expansion& expansion, const QString& name, QString& value);
    bool useCounter(const QString& key, bool* used, QString& value);
    QString versionNameOf(const AssetPtr<ImageMasterAsset>& master, const AssetPtr<VersionAsset>& version);
    QString nameFor(const AssetPtr<ImageMasterAsset>& master, const AssetPtr<VersionAsset>& version, bool folder,
                    const BatchItem* item, int outputIndex, const char* ext, const QString* format,
                    bool withVersionName);

    QString m_counterFile;
    std::mutex sessionLock;
    // The thread holding the session; null when idle.
    std::atomic<void*> m_holder{nullptr};
};
