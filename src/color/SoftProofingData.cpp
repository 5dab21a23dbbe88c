#include "color/SoftProofingData.h"

#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/state/Globals.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

SoftProofingData::SoftProofingData(const QString& path) : m_profileFullPath(path) {}

SoftProofingData::SoftProofingData(const SoftProofingData* other)
{
    copy(other);
}

void SoftProofingData::copy(const SoftProofingData* other)
{
    if (other)
        m_profileFullPath = other->m_profileFullPath;
}

QString SoftProofingData::profileFileName() const
{
    return QFileInfo(m_profileFullPath).fileName();
}

SoftProofingData* SoftProofingData::createSoftProofingData()
{
    return new SoftProofingData;
}

SoftProofingDataController::SoftProofingDataController()
{
    load();
    if (globals && !containsProfile(globals->softProofingProfile.toQString())) {
        globals->setSoftProofingProfile(BString());
        globals->setUseSoftProofing(false);
    }
}

SoftProofingDataController::~SoftProofingDataController()
{
    qDeleteAll(profiles);
}

QString SoftProofingDataController::listFile()
{
    return (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/softProofProfiles.xml");
}

bool SoftProofingDataController::load()
{
    CXMLVurivodiDiziru scribe;
    const bool read = scribe.loadDocument(listFile());
    qDeleteAll(profiles);
    profiles.clear();
    QList<QObject*> objects;
    if (!read || !scribe.importXML(objects, [] { return static_cast<QObject*>(SoftProofingData::createSoftProofingData()); })) {
        qDeleteAll(objects);
        qDebug("SoftProofingDataController::load - Error loading softProofing");
        return false;
    }
    const QString supportProfiles =
        (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/Profiles/");
    for (QObject* object : objects) {
        auto* entry = qobject_cast<SoftProofingData*>(object);
        if (!entry) {
            delete object;
            continue;
        }
        const QString path = QDir::cleanPath(entry->profileFullPath());
        if (QFileInfo(path).isFile()) {
            entry->setProfileFullPath(QFileInfo(path).absoluteFilePath());
        } else {
            // A profile moved into the support folder is found there by name.
            const QFileInfo moved(supportProfiles + QFileInfo(path).fileName());
            if (QFileInfo(path).fileName().isEmpty() || !moved.isFile()) {
                delete entry;
                continue;
            }
            entry->setProfileFullPath(moved.absoluteFilePath());
        }
        profiles.append(entry);
    }
    return true;
}

bool SoftProofingDataController::save()
{
    CXMLVurivodiDiziru scribe;
    QList<QObject*> objects;
    for (SoftProofingData* entry : profiles)
        objects.append(entry);
    if (scribe.exportXML(objects) && scribe.saveDocument(listFile()))
        return true;
    qDebug("SoftProofingDataController::save - Error saving softProofing");
    return false;
}

bool SoftProofingDataController::addData(QList<SoftProofingData*>* entries)
{
    qDeleteAll(profiles);
    profiles.clear();
    if (entries) {
        for (SoftProofingData* entry : *entries) {
            if (!entry)
                continue;
            entry->setProfileFullPath(QDir::cleanPath(entry->profileFullPath()));
            entry->setParent(nullptr);
            profiles.append(entry);
        }
    }
    return save();
}

bool SoftProofingDataController::containsProfile(const QString& path) const
{
    return !profiles.isEmpty() && findProfile(path);
}

SoftProofingData* SoftProofingDataController::findProfile(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    for (SoftProofingData* entry : profiles)
        if (entry->profileFullPath() == clean)
            return entry;
    return nullptr;
}

QStringList SoftProofingDataController::profileList() const
{
    QStringList paths;
    for (SoftProofingData* entry : profiles)
        paths << entry->profileFullPath();
    return paths;
}

SoftProofingData* SoftProofingDataController::getData(int i) const
{
    return i >= 0 && i < profiles.size() ? profiles[i] : nullptr;
}

void initSoftProofingDataController()
{
    if (globals && !globals->softProofingDataController)
        globals->adopt(globals->softProofingDataController, new SoftProofingDataController);
}
