// The user's list of soft-proofing profiles: one entry per output profile,
// kept in "softProofProfiles.xml" in the user data folder. The global state
// owns the one controller, made at start-up after the preferences are read;
// the preferences page hands it new lists. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class SoftProofingData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString profileFullPath READ profileFullPath WRITE setProfileFullPath STORED true)

public:
    explicit SoftProofingData(const QString& path = QString());
    explicit SoftProofingData(const SoftProofingData* other);

    void copy(const SoftProofingData* other);
    QString profileFullPath() const { return m_profileFullPath; }
    void setProfileFullPath(const QString& path) { m_profileFullPath = path; }
    // The file-name part of the path.
    QString profileFileName() const;

    // An entry with an empty path: the factory the list file is read with.
    static SoftProofingData* createSoftProofingData();

private:
    QString m_profileFullPath;
};

class SoftProofingDataController : public QObject
{
    Q_OBJECT

public:
    // Loads the list; a current soft-proofing profile that is not in it is
    // cleared and soft proofing switched off.
    SoftProofingDataController();
    ~SoftProofingDataController() override;

    // Reads the list file. Entries whose file is gone are looked for by name
    // in the support folder's "Profiles" and dropped when not there either.
    // False (list empty) when the file cannot be read.
    virtual bool load();

    // Replaces the list (taking the non-null entries, paths cleaned) and
    // saves it; false when the file could not be written (the list in
    // memory is the new one all the same).
    bool addData(QList<SoftProofingData*>* entries);
    bool containsProfile(const QString& path) const;
    // The first entry whose path equals the cleaned path; null for none.
    SoftProofingData* findProfile(const QString& path) const;
    QStringList profileList() const;
    int count() const { return profiles.size(); }
    SoftProofingData* getData(int i) const;

    // The list file.
    static QString listFile();

public slots:
    // Writes the list file; false (logged) when it cannot be written, the
    // list in memory unchanged.
    virtual bool save();

private:
    QList<SoftProofingData*> profiles;
};

// Start-up: the global state's controller.
void initSoftProofingDataController();
