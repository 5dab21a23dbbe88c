#include "core/state/Globals.h"

#include "core/base/MessageLog.h"
#include "core/state/ProgramArguments.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTranslator>

Globals* globals = nullptr;

namespace {

QString s_sourceSupportFolder;

const char* const kDeveloperUnlockKey = "/Preferences/Devel/UnlockValue";
constexpr int kDefaultDeveloperUnlockValue = 829;

} // namespace

Globals::Globals(const Hooks& hooks)
    : settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Moxlet"),
               QStringLiteral("Zandrel Pro v%1").arg(2))
    , lateInitSteps(QStringLiteral("Late initialisation"))
    , m_hooks(hooks)
{
    MessageLog::setGlobalStatePresent(true);
    batchFlight = m_hooks.defaultBatchItems ? m_hooks.defaultBatchItems() : 1;

    userHome = settings.value(QStringLiteral("/Preferences/General/UserFolder"), defaultUserFolder()).toString();
    dbHome = settings.value(QStringLiteral("/Preferences/General/CatalogFolder"), defaultCatalogFolder()).toString();
    systemHome = supportFilesFolder(QCoreApplication::applicationDirPath());

    language = settings.value(QStringLiteral("/Preferences/General/Language"), langIDforName(QLocale::system().name()))
                   .toInt();
    if (language < 0 || language >= kLanguageCount)
        language = 0;

    initProgramArguments();

    if (developerMode())
        profilerMode = settings.value(QStringLiteral("/Preferences/Devel/profilerMode"), false).toBool();
}

Globals::~Globals()
{
    qDebug("delete globals");
    ModeSettings::saveAll(settings, modeSettings);
    delete eventHandler;
    eventHandler = nullptr;
    qDebug("delete mid globals");
    for (const std::function<void()>& cleanup : qAsConst(m_cleanups))
        cleanup();
    m_cleanups.clear();
    for (QTranslator* translator : qAsConst(translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    translators.clear();
    delete programArguments;
    programArguments = nullptr;
    qDebug("delete done globals");
    MessageLog::setGlobalStatePresent(false);
}

QString Globals::supportFilesFolder(const QString& applicationDir)
{
    const QString beside = QDir::cleanPath(applicationDir + QStringLiteral("/../share/zandrel"));
    if (QFileInfo(beside).isDir() || s_sourceSupportFolder.isEmpty())
        return beside;
    return s_sourceSupportFolder;
}

void Globals::setSourceSupportFolder(const QString& folder)
{
    s_sourceSupportFolder = QDir::cleanPath(folder);
}

QString Globals::defaultUserFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Globals::defaultCatalogFolder()
{
    return QDir::homePath() + QStringLiteral("/Pictures/Zandrel Catalog");
}

void Globals::initProgramArguments()
{
    delete programArguments;
    programArguments = new ProgramArguments(QCoreApplication::arguments());
}

bool Globals::developerMode()
{
    const int unlock = settings.value(QLatin1String(kDeveloperUnlockKey), kDefaultDeveloperUnlockValue).toInt();
    return settings.value(QStringLiteral("NoQuindleWishes"), 0).toInt() == unlock;
}

void Globals::readCrashFlags()
{
    const bool cleanExit = settings.value(QStringLiteral("CleanExit"), true).toBool();
    const bool dbError = settings.value(QStringLiteral("DbError"), false).toBool();
    const bool browsingFiles = settings.value(QStringLiteral("LastSelection/active"), QStringLiteral("Library"))
                                   .toString()
        == QLatin1String("FileSystem");
    lastRunCrashed = !cleanExit;
    resumeLastSelection = (dbError || !cleanExit) && browsingFiles;
    if (resumeLastSelection)
        rebuildCache = true;
    settings.setValue(QStringLiteral("CleanExit"), false);
    // On disk at once: a crash from here on must find it false.
    settings.sync();
}

void Globals::applyStartupOverrides(bool shift, bool control, bool alt)
{
    const bool nukeArgument = programArguments && programArguments->isNuke();
    if (nukeArgument || (shift && control))
        nuke = true;
    else if (shift)
        rebuildCache = true;
    if (alt) {
        qDebug("Forgetting last selection");
        settings.setValue(QStringLiteral("LastSelection/active"), QStringLiteral("Invalid"));
    }
}

void Globals::lateInit()
{
    lateInitSteps.run();
}

void Globals::addWindow(UberWindow* window)
{
    windows.append(window);
}

void Globals::removeWindow(UberWindow* window)
{
    windows.removeAll(window);
    // A window on its way out is nobody's active window any longer.
    if (activeWindow == window) {
        BLocker exclusive(&windowLock, true);
        activeWindow = nullptr;
    }
}

const QString* Globals::getTopWindowHash()
{
    BLocker shared(&windowLock, false);
    return nullptr;
}

void Globals::restartTarvel()
{
    UserPrompt::closeAllWindows();
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments{QStringLiteral("-restart")};
    const bool started = m_hooks.startDetached ? m_hooks.startDetached(program, arguments)
                                               : QProcess::startDetached(program, arguments);
    if (!started)
        qDebug().noquote() << QStringLiteral("restartTarvel: could not start %1").arg(program);
}

void Globals::earlyCleanup()
{
    delete eventHandler;
    eventHandler = nullptr;
}

namespace {
Globals::BatchQueueRules& batchQueueRules()
{
    static Globals::BatchQueueRules rules;
    return rules;
}
} // namespace

void Globals::installBatchQueueRules(const BatchQueueRules& rules)
{
    batchQueueRules() = rules;
}

void Globals::addBatchQueue(BatchQueue* queue)
{
    if (!queue)
        return;
    const BatchQueueRules& rules = batchQueueRules();
    QList<BatchQueue*> expired;
    {
        QMutexLocker locker(&m_batchQueueLock);
        if (rules.expired) {
            for (auto it = m_batchQueues.begin(); it != m_batchQueues.end();) {
                if (*it != queue && rules.expired(*it)) {
                    expired.append(*it);
                    it = m_batchQueues.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (!m_batchQueues.contains(queue))
            m_batchQueues.append(queue);
    }
    // A queue's destructor leaves the job-status hub, which must not find
    // the registry locked.
    for (BatchQueue* gone : qAsConst(expired)) {
        if (rules.dispose)
            rules.dispose(gone);
    }
}

bool Globals::removeBatchQueue(BatchQueue* queue)
{
    QMutexLocker locker(&m_batchQueueLock);
    return m_batchQueues.removeAll(queue) > 0;
}

QList<BatchQueue*> Globals::batchQueues() const
{
    QMutexLocker locker(&m_batchQueueLock);
    // A copy of its own: a shared one would be detached or freed later by
    // whichever thread changes the list, outside the lock.
    QList<BatchQueue*> snapshot = m_batchQueues;
    snapshot.detach();
    return snapshot;
}
