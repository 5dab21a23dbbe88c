// The widget fixture with private XDG application folders and recording
// programs: each records its arguments, one per item, where the test reads
// them back.
#pragma once

#include "../UiTestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace uitest {

class ExternalEditorFixture : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        m_oldHome = qgetenv("XDG_DATA_HOME");
        m_oldDirs = qgetenv("XDG_DATA_DIRS");
        m_hadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_hadDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
        m_dataHome = m_dir.filePath(QStringLiteral("home/applications"));
        m_dataDir = m_dir.filePath(QStringLiteral("system/applications"));
        QDir().mkpath(m_dataHome);
        QDir().mkpath(m_dataDir);
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("files")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("system"))));
    }
    void TearDown() override
    {
        if (m_hadHome)
            qputenv("XDG_DATA_HOME", m_oldHome);
        else
            qunsetenv("XDG_DATA_HOME");
        if (m_hadDirs)
            qputenv("XDG_DATA_DIRS", m_oldDirs);
        else
            qunsetenv("XDG_DATA_DIRS");
        UiFixture::TearDown();
    }

    // An executable named `name` in the fixture's bin folder that writes its
    // arguments, each ended by a NUL byte, to "<itself>.args".
    QString makeRecorder(const QString& name)
    {
        const QString path = m_dir.filePath(QStringLiteral("bin/") + name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The arguments of the recorder's last run (waiting up to 10 s for it),
    // then forgets them; empty when it did not run.
    QStringList recordedArguments(const QString& recorder)
    {
        const QString file = recorder + QStringLiteral(".args");
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(file) && clock.elapsed() < 10000)
            QThread::msleep(10);
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        QByteArray all = in.readAll();
        in.close();
        QFile::remove(file);
        QStringList words;
        if (all.endsWith('\0'))
            all.chop(1);
        else if (all.isEmpty())
            return words;
        for (const QByteArray& word : all.split('\0'))
            words << QString::fromUtf8(word);
        return words;
    }
    // A desktop entry `id` in `folder`.
    void writeEntry(const QString& folder, const QString& id, const QString& name, const QString& exec)
    {
        QFile entry(folder + QLatin1Char('/') + id);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8() +
                    "\n\n[Desktop Action New]\nName=Not this\nExec=/bin/false\n");
    }
    // An empty file `name` in the fixture's files folder.
    QString makeFile(const QString& name)
    {
        const QString path = m_dir.filePath(QStringLiteral("files/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QString m_dataHome;
    QString m_dataDir;

private:
    QByteArray m_oldHome, m_oldDirs;
    bool m_hadHome = false, m_hadDirs = false;
};

} // namespace uitest
