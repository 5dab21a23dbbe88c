// A temporary home (whose Documents hold the user's presets and brush tips)
// and a temporary support folder (the program's "Presets" and "Brushes")
// for as long as it lives; the former home, folder variables and support
// folder come back afterwards.
#pragma once

#include "core/state/Globals.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace uitest {

class ScopedToolFolders
{
public:
    ScopedToolFolders()
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")), m_documents(qgetenv("XDG_DOCUMENTS_DIR")),
          m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
          m_hadDocuments(qEnvironmentVariableIsSet("XDG_DOCUMENTS_DIR"))
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        Globals::setSourceSupportFolder(support.path());
        QDir(support.path()).mkpath(QStringLiteral("Presets"));
        QDir(support.path()).mkpath(QStringLiteral("Brushes"));
    }
    ~ScopedToolFolders()
    {
        Globals::setSourceSupportFolder(QStringLiteral(ZANDREL_TEST_RESOURCES));
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        if (m_hadDocuments)
            qputenv("XDG_DOCUMENTS_DIR", m_documents);
    }
    ScopedToolFolders(ScopedToolFolders const&) = delete;
    ScopedToolFolders& operator=(ScopedToolFolders const&) = delete;

    QTemporaryDir home;
    QTemporaryDir support;

private:
    QByteArray m_home;
    QByteArray m_config;
    QByteArray m_documents;
    bool m_hadConfig;
    bool m_hadDocuments;
};

} // namespace uitest
