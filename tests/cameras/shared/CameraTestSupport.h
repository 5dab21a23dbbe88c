// Helpers of the camera reader tests: a reader with settable answers, a
// profile source with settable profiles, a task whose priority a test sets,
// captured debug lines, and small TIFF and JPEG files made on the fly.
#pragma once

#include "cameras/base/CameraProfileSource.h"
#include "cameras/base/CameraReader.h"
#include "tasks/threads/TMReturnStatus.h"
#include "tasks/threads/TmTask.h"

#include <QMutex>
#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace cameratest {

// A reader whose camera table, reference multipliers and profile name the
// test sets.
class TestReader : public CameraReader
{
public:
    explicit TestReader(const BString& path = BString("test.raw"))
        : CameraReader(path)
    {
    }
    const CameraEntry* cameras() override { return table; }
    void getOWB(float& red, float& green, float& blue) override
    {
        red = reference[0];
        green = reference[1];
        blue = reference[2];
    }
    BString getCameraProfileNew(int) override { return profile; }
    int getRawRGB(int row, int col) override
    {
        if (onColour)
            onColour(row, col);
        return CameraReader::getRawRGB(row, col);
    }

    const CameraEntry* table = nullptr;
    float reference[3] = {1.0f, 1.0f, 1.0f};
    BString profile;
    std::function<void(int, int)> onColour;
};

// A task whose priority is what the test asks for.
class PriorityTask : public TmTask
{
public:
    TMResource* resource() const override { return nullptr; }
    int waitListPriority() override { return m_wanted; }
    TMReturnStatus run() override { return TMReturnStatus(1, nullptr); }
    QList<TMWaitList*> waitLists() override { return {}; }
    void setPriority(int priority)
    {
        m_wanted = priority;
        updatePriority();
    }

private:
    int m_wanted = 0;
};

// A Little CMS profile with, optionally, an XYZ-to-RGB matrix.
class TestProfile : public CameraProfileSource::Profile
{
public:
    explicit TestProfile(cmsHPROFILE handle)
        : m_handle(handle)
    {
    }
    ~TestProfile() override;
    void lock() override { ++locks; }
    void unlock() override { ++unlocks; }
    cmsHPROFILE handle() override { return m_handle; }
    bool xyzToRgb(cmsMAT3& matrix) override
    {
        if (hasMatrix)
            matrix = xyzToRgbMatrix;
        return hasMatrix;
    }

    bool hasMatrix = false;
    cmsMAT3 xyzToRgbMatrix = {};
    int locks = 0;
    int unlocks = 0;

private:
    cmsHPROFILE m_handle;
};

// Installed while it lives; answers the profiles added by name.
class TestProfileSource : public CameraProfileSource
{
public:
    TestProfileSource() { install(this); }
    ~TestProfileSource() override { install(nullptr); }
    QSharedPointer<Profile> getProfile(const BString& name) override
    {
        requested << name.toQString();
        return profiles.value(name.toQString());
    }

    QMap<QString, QSharedPointer<Profile>> profiles;
    QStringList requested;
};

// A matrix profile with the sRGB primaries and D65 white, without tone
// curves.
cmsHPROFILE createSrgbPrimariesProfile();

// Collects the debug lines written while it lives.
class DebugLines
{
public:
    DebugLines();
    ~DebugLines();
    // Messages come from whichever thread logs them: every access takes the lock.
    QStringList lines() const;
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text);
    static QStringList s_lines;
    static QMutex s_lock;
    QtMessageHandler m_previous;
};

// One directory entry of a hand-made TIFF: values of a SHORT (3) or LONG
// (4) tag, or ASCII (2) text. A LONG value naming kSubDirectory is replaced
// by the offset of the sub-directory.
struct TiffEntry
{
    quint16 tag;
    quint16 type;
    QVector<quint32> values;
    QByteArray text;
};
constexpr quint32 kSubDirectory = 0xFFFFFFFF;

// A TIFF with one 8 x 8 RGB 8-bit strip, the given extra IFD0 entries and,
// when `subEntries` is not empty, a sub-directory (pointed to by the IFD0
// entry whose value is kSubDirectory). Little- or big-endian.
QByteArray makeTiff(const QVector<TiffEntry>& extra, const QVector<TiffEntry>& subEntries = {},
                    bool bigEndian = false);

// A baseline JPEG of the size, RGB, a smooth pattern, quality 90.
QByteArray makeJpeg(int width, int height);
// The size of a JPEG, or an invalid size when it does not decode.
QSize jpegSize(const QByteArray& jpeg);

// A file of the bytes in a folder that lives as long as the test
// executable; returns its path.
QString writeTempFile(const QString& name, const QByteArray& bytes);

} // namespace cameratest
