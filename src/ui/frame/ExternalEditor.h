// The one external image editor of the round trip: which program it is, the
// output settings of the files sent to it, the application-wide edit action
// that names it, and the starts of the editor and of ZandrelHDR.
//
// An editor is known by an identifier: a freedesktop desktop id such as
// "gimp.desktop" (looked up in the XDG application folders), or, for a program
// without an entry, the program's path itself. The state lives in the
// preferences group "ExternalEditor".
//
// Every start passes its arguments as a list, one per item: a file name or a
// stored parameter text never reaches a shell and is never re-split.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QSettings;

class ExternalEditor : public QObject
{
    Q_OBJECT

public:
    struct EditorData
    {
        QString applicationPath; // the program; derived from the identifier on load
        QString identifier;      // desktop id, or the program path for a program without an entry
        QString appParams;       // arguments placed once before all files
        QString fileParams;      // arguments placed before each file

        bool isEmpty() const
        {
            return applicationPath.isEmpty() && identifier.isEmpty() && appParams.isEmpty() && fileParams.isEmpty();
        }
        // The arguments for one file: the file parameters, then the file's
        // native path as one argument.
        QStringList createFileParam(const QString& file) const;
        // The arguments of one start: the entry's fixed Exec arguments, the
        // application parameters once, then createFileParam of each file.
        QStringList createParam(const QString& file) const;
        QStringList createParam(const QStringList& files) const;
    };

    struct EditorSettings
    {
        int fileFormat = 2; // 1: 8-bit TIFF, 2: 16-bit TIFF
        int colorSpace = 1; // row of the working colour space tables
        int dpi = 150;
    };

    // What a desktop entry says about its program.
    struct DesktopEntry
    {
        QString file;          // the entry's path; empty when none was found
        QString name;          // its Name
        QString program;       // the Exec program resolved on PATH; empty when not found
        QStringList fixedArgs; // the Exec arguments after the program, field codes dropped
    };

    // The registry of the program, created (and loaded from the global
    // preferences) on first use; it lives until the program exits.
    static ExternalEditor& instance();

    // A registry loaded from `settings` (the global preferences when null);
    // the program uses instance(), tests make their own.
    explicit ExternalEditor(QSettings* settings = nullptr, QObject* parent = nullptr);
    ~ExternalEditor() override;

    // Copies of the current records, consistent even while another thread
    // replaces them.
    EditorData editor() const;
    EditorSettings settings() const;
    void setEditor(const EditorData& editor);
    void setSettings(const EditorSettings& settings);

    // Writes both records to the group "ExternalEditor", hands the settings
    // to the round-trip receiver and renames the action.
    void saveEditor();
    // "Edit with %1..." with the editor's name, or "External Editor" without one.
    QString actionText() const;
    QAction* action() const { return m_action; }

    // The program of an identifier; the identifier itself when no entry or
    // program is found (an identifier that is a path comes back as that path).
    static QString pathFromIdentifier(const QString& identifier);
    // The desktop id of the entry whose program is `path` (or of the
    // ".desktop" file `path` when it lies in an application folder); else `path`.
    static QString identifierFromPath(const QString& path);
    // The entry an identifier names: a desktop id in the application
    // folders, or a ".desktop" file path.
    static DesktopEntry desktopEntry(const QString& identifier);
    // The name the user knows the editor by: its entry's Name, else the
    // complete base name of its program path.
    static QString displayName(const EditorData& editor);

    // The installed ones among the well-known editors, found once per run
    // (by initDefaultEditors on the first call).
    static QList<EditorData> defaultEditors();
    static QList<EditorData> initDefaultEditors();

    // Where the round-trip queue receives the settings on load and save; it
    // lives in a layer above this one and installs itself.
    using SettingsReceiver = std::function<void(const EditorSettings&)>;
    static void setSettingsReceiver(SettingsReceiver receiver);

    // How a start reaches the system (tarvel::launchProcess unless replaced,
    // so a test can watch starts overlap).
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void setLauncher(Launcher launcher);

    // The executable of ZandrelHDR: the one beside ours.
    static QString hdrProgramPath();

public slots:
    // Start the editor with one existing file, or with several files.
    void open(const QString& sPath);
    void open(const QStringList& lstFiles);
    // Start ZandrelHDR in `hdrMode` ("-h", "-a", "-b" or empty) with the
    // files, in the current interface language.
    static void openHDR(const QString& hdrMode, const QStringList& lstFiles);
    static void openHDR(const QString& hdrMode);
    static void openHDR();
    // Sends the selected versions on the round trip.
    void editSelectedImages();

private:
    void load(QSettings& settings);
    static void startLocked(const QString& program, const QStringList& arguments, const QString& logged);

    mutable QMutex m_recordLock;
    EditorData m_editor;
    EditorSettings m_settings;
    QAction* m_action = nullptr;
};
