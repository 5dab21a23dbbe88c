// One loaded plug-in bundle: its shared library, its manifest, its ids and
// the plug-in object its factory made. The built-in plug-in is a library
// without a file, under the path "##builtin##".
#pragma once

#include "plugins/PluginFileData.h"

#include <QLibrary>
#include <QString>

#include <functional>

class Plugin_0;

class PluginLibrary
{
public:
    static const QString kBuiltinPath;

    // `builtin` makes the built-in plug-in for the "##builtin##" path.
    explicit PluginLibrary(QString const& path, std::function<Plugin_0*()> builtin = {});
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Reads and checks the bundle and runs the factory; false with the
    // reason in lastError().
    bool init();

    // Keeps the shared library mapped after this object is gone: a plug-in
    // whose init() has run may have left connections behind.
    void keepLoaded() { m_keepLoaded = true; }

    QLibrary& library() { return m_library; }
    PluginFileData& fileData() { return m_fileData; }
    PluginFileData const& fileData() const { return m_fileData; }
    QString path() const { return m_path; }
    int libraryId() const { return m_libraryId; }
    void setLibraryId(int id) { m_libraryId = id; }
    int groupId() const { return m_groupId; }
    void setGroupId(int id) { m_groupId = id; }
    QString lastError() const { return m_lastError; }
    void setLastError(QString const& text) { m_lastError = text; }
    Plugin_0* plugin() const { return m_plugin; }

private:
    QLibrary m_library;
    PluginFileData m_fileData;
    QString m_path;
    int m_libraryId = -1;
    int m_groupId = -1;
    QString m_lastError;
    Plugin_0* m_plugin = nullptr;
    std::function<Plugin_0*()> m_builtin;
    bool m_keepLoaded = false;
};
