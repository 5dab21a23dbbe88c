#include "plugins/PluginLibrary.h"

#include "plugins/api/Plugin_0.h"

#include <QDebug>
#include <QDir>

const QString PluginLibrary::kBuiltinPath = QStringLiteral("##builtin##");

PluginLibrary::PluginLibrary(QString const& path, std::function<Plugin_0*()> builtin)
    : m_path(path), m_builtin(std::move(builtin))
{
}

PluginLibrary::~PluginLibrary()
{
    if (m_library.isLoaded() && !m_keepLoaded)
        m_library.unload();
}

bool PluginLibrary::init()
{
    if (m_path == kBuiltinPath) {
        m_plugin = m_builtin ? m_builtin() : nullptr;
        return true;
    }
    QString failure;
    if (!m_fileData.loadBundle(m_path)) {
        failure = QObject::tr("Error reading plugin manifest (Info.qmpxml).");
    } else {
        QStringList problems;
        if (!m_fileData.isValid(problems)) {
            failure = QObject::tr("Plugin did not validate: \n");
            for (const QString& problem : qAsConst(problems))
                failure += QStringLiteral("\t%1\n").arg(problem);
        } else {
            const QString file = m_fileData.absolutePath(m_fileData.libFile());
            if (!QLibrary::isLibrary(file)) {
                failure = QObject::tr("Plugin lib file is not a library: %1").arg(file);
            } else {
                m_library.setFileName(file);
                auto factory = reinterpret_cast<T5PluginFactory>(m_library.resolve("t5plugin"));
                if (factory)
                    m_plugin = factory();
                else
                    qDebug().noquote() << m_library.errorString();
            }
        }
    }
    if (failure.isEmpty())
        return true;
    m_lastError = failure;
    qDebug() << QStringLiteral("Error initializing plugin: %1").arg(m_path);
    qDebug() << failure;
    qDebug() << "";
    return false;
}
