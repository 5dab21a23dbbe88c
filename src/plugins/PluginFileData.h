// A plug-in bundle's manifest ("Info.qmpxml") in memory: read from a bundle
// folder or from a stream (an archive entry), checked against the files of
// the bundle, and used to find, describe, compare and delete them.
//
// File entries are paths relative to the bundle folder. A manifest comes
// from outside the program, so entries that are absolute or lead out of the
// bundle (through "..", or through a link) never name a file here: they fail
// validation, resolve to nothing and are never deleted.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;

class PluginFileData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY dataChanged)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY dataChanged)
    Q_PROPERTY(QString author READ author WRITE setAuthor NOTIFY dataChanged)
    Q_PROPERTY(QString website READ website WRITE setWebsite NOTIFY dataChanged)
    Q_PROPERTY(QString resourcesPath READ resourcesPath WRITE setResourcesPath NOTIFY dataChanged)
    Q_PROPERTY(int majorVersion READ majorVersion WRITE setMajorVersion NOTIFY dataChanged)
    Q_PROPERTY(int minorVersion READ minorVersion WRITE setMinorVersion NOTIFY dataChanged)
    Q_PROPERTY(int bugfixVersion READ bugfixVersion WRITE setBugfixVersion NOTIFY dataChanged)
    Q_PROPERTY(int sdkVersion READ sdkVersion WRITE setSdkVersion NOTIFY dataChanged)
    Q_PROPERTY(QStringList uiFiles READ uiFiles WRITE setUiFiles NOTIFY dataChanged)
    Q_PROPERTY(QStringList localeFiles READ localeFiles WRITE setLocaleFiles NOTIFY dataChanged)
    Q_PROPERTY(QString macLibFile READ macLibFile WRITE setMacLibFile NOTIFY dataChanged)
    Q_PROPERTY(QString linuxLibFile READ linuxLibFile WRITE setLinuxLibFile NOTIFY dataChanged)
    Q_PROPERTY(QString windowsLibFile READ windowsLibFile WRITE setWindowsLibFile NOTIFY dataChanged)
    Q_PROPERTY(int dataVersion READ dataVersion WRITE setDataVersion NOTIFY dataChanged)

public:
    static constexpr const char* kManifestName = "Info.qmpxml";
    // A manifest larger than this is refused, in a bundle or an archive.
    static constexpr qint64 kMaxManifestBytes = 1 << 20;
    // The newest manifest format this program reads.
    static constexpr int kDataVersion = 1;

    PluginFileData();

    bool loadBundle(QString const& folder);
    bool load(QIODevice* device);
    // Appends one text per problem; true when there is none.
    bool isValid(QStringList& problems) const;
    // The library entry of the running platform.
    QString libFile() const;
    // The absolute path of a file entry; empty for an entry that is absolute
    // or leads out of the bundle.
    QString absolutePath(QString const& entry) const;
    QStringList absoluteUiFiles() const;
    QStringList absoluteLocaleFiles() const;
    QString displayableVersion() const;
    bool isNewerVersionThan(PluginFileData const& other) const;
    QString dialogInfoString() const;
    // Removes the manifest and the listed files (a listed link itself, never
    // what it points to); throws the reason as a QString and stops at the
    // first failure. Folders and unlisted files stay.
    void deleteFiles();
    void copy(PluginFileData const* other);

    QString bundlePath() const { return m_bundlePath; }

    QString name() const { return m_name; }
    QString identifier() const { return m_identifier; }
    QString author() const { return m_author; }
    QString website() const { return m_website; }
    QString resourcesPath() const { return m_resourcesPath; }
    int majorVersion() const { return m_majorVersion; }
    int minorVersion() const { return m_minorVersion; }
    int bugfixVersion() const { return m_bugfixVersion; }
    int sdkVersion() const { return m_sdkVersion; }
    QStringList uiFiles() const { return m_uiFiles; }
    QStringList localeFiles() const { return m_localeFiles; }
    QString macLibFile() const { return m_macLibFile; }
    QString linuxLibFile() const { return m_linuxLibFile; }
    QString windowsLibFile() const { return m_windowsLibFile; }
    int dataVersion() const { return m_dataVersion; }

    void setName(QString const& value);
    void setIdentifier(QString const& value);
    void setAuthor(QString const& value);
    void setWebsite(QString const& value);
    void setResourcesPath(QString const& value);
    void setMajorVersion(int value);
    void setMinorVersion(int value);
    void setBugfixVersion(int value);
    void setSdkVersion(int value);
    void setUiFiles(QStringList const& value);
    void setLocaleFiles(QStringList const& value);
    void setMacLibFile(QString const& value);
    void setLinuxLibFile(QString const& value);
    void setWindowsLibFile(QString const& value);
    void setDataVersion(int value);

signals:
    void dataChanged();

private:
    bool readManifest(QIODevice* device, QString const& bundlePath);
    // The entry inside the bundle (links resolved when `existing`), or empty.
    QString containedPath(QString const& entry, bool resolveLinks) const;
    // True when the entry stays inside the bundle; else adds `problem`.
    bool checkContained(QString const& entry, QStringList& problems) const;

    QString m_name;
    QString m_identifier;
    QString m_author;
    QString m_website;
    QString m_resourcesPath;
    int m_majorVersion = 1;
    int m_minorVersion = 0;
    int m_bugfixVersion = 0;
    int m_sdkVersion = 8;
    QStringList m_uiFiles;
    QStringList m_localeFiles;
    QString m_macLibFile;
    QString m_linuxLibFile;
    QString m_windowsLibFile;
    int m_dataVersion = 1;
    QString m_bundlePath;
};
