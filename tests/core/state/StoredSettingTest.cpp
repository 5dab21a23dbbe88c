// Preference writes that leave the file alone when the value is already
// stored: what the settings file holds, read back as text by a later start,
// counts as the same value only when it is, and every real change still
// reaches the file.
#include "core/state/StoredSetting.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The file's inode: QSettings replaces the whole file on every rewrite.
ino_t fileIdentity(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

struct StoreCase
{
    const char* name;
    QVariant stored; // invalid: the key is absent
    QVariant value;
    bool rewrites;
};

TEST(StoredSettingTest, WritesOnlyWhatDiffersFromTheFileAndKeepsEveryChange)
{
    // Saved window geometry: binary, with bytes that look like the file's
    // own escapes.
    static const char kGeometry[] = "\x01\xd9\xd0\xcb\x00\x03@ByteArray(\x00)";
    const QByteArray geometry(kGeometry, sizeof kGeometry - 1);
    QByteArray moved = geometry;
    moved[4] = '\x07';
    const StoreCase cases[] = {
        {"same number", 3, 3, false},
        {"other number", 3, 4, true},
        {"same flag", true, true, false},
        {"other flag", true, false, true},
        {"\"1\" is not taken for true", QStringLiteral("1"), true, true},
        {"\"03\" is not taken for 3", QStringLiteral("03"), 3, true},
        {"text that is no number", QStringLiteral("abc"), 0, true},
        {"same fraction", 0.5, 0.5, false},
        {"same bytes", geometry, geometry, false},
        {"other bytes", geometry, moved, true},
        {"same empty text", QString(""), QString(""), false},
        {"same list", QStringList{"a", "b"}, QStringList{"a", "b"}, false},
        {"absent key, empty text", QVariant(), QString(""), true},
        {"absent key, number", QVariant(), 0, true},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("prefs.conf"));
        const QString key = QStringLiteral("/Group/key");
        {
            QSettings writer(path, QSettings::IniFormat);
            writer.setValue(QStringLiteral("/Group/other"), 1);
            if (c.stored.isValid())
                writer.setValue(key, c.stored);
        }
        const ino_t before = fileIdentity(path);
        ASSERT_NE(before, ino_t(0));
        {
            // A later start: what it reads comes from the file.
            QSettings settings(path, QSettings::IniFormat);
            EXPECT_EQ(storeSetting(settings, key, c.value), c.rewrites);
            settings.sync();
            EXPECT_EQ(settings.status(), QSettings::NoError);
        }
        EXPECT_EQ(fileIdentity(path) != before, c.rewrites) << "the file was rewritten: " << (fileIdentity(path) != before);
        QSettings reader(path, QSettings::IniFormat);
        ASSERT_TRUE(reader.contains(key));
        QVariant read = reader.value(key);
        ASSERT_TRUE(read.convert(c.value.userType()));
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(reader.value(QStringLiteral("/Group/other")).toInt(), 1);
    }
}

TEST(StoredSettingTest, AValueWrittenThisSessionIsNotWrittenAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.conf"));
    QSettings settings(path, QSettings::IniFormat);
    const QString key = QStringLiteral("LastRun/CursorMode");
    EXPECT_TRUE(storeSetting(settings, key, 2));
    settings.sync();
    const ino_t written = fileIdentity(path);
    EXPECT_FALSE(storeSetting(settings, key, 2));
    settings.sync();
    EXPECT_EQ(fileIdentity(path), written);
    // Within an open group the key is the group's, as with setValue.
    settings.beginGroup(QStringLiteral("LastRun"));
    EXPECT_FALSE(storeSetting(settings, QStringLiteral("CursorMode"), 2));
    EXPECT_TRUE(storeSetting(settings, QStringLiteral("CursorMode"), 1));
    settings.endGroup();
    settings.sync();
    EXPECT_NE(fileIdentity(path), written);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(key).toInt(), 1);
}

} // namespace
