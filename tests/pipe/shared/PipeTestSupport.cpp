#include "PipeTestSupport.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

namespace pipetest {

namespace {
QTemporaryDir& settingsFolder()
{
    static QTemporaryDir dir;
    return dir;
}

QMutex s_messagesLock;
QStringList s_messages;
QtMessageHandler s_previous = nullptr;

void catchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker locker(&s_messagesLock);
        s_messages << text;
    }
    if (type != QtDebugMsg && s_previous)
        s_previous(type, context, text);
}
} // namespace

std::unique_ptr<QSettings> openCLSettings(bool enabled, int utilization)
{
    static int counter = 0;
    const QString path = settingsFolder().filePath(QStringLiteral("settings%1.ini").arg(++counter));
    auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    store->setValue(QStringLiteral("/Preferences/OpenCL/Enabled"), enabled);
    store->setValue(QStringLiteral("/Preferences/OpenCL/CLUtilization"), utilization);
    store->sync();
    return store;
}

CLManager::Preferences preferences(QSettings* store)
{
    CLManager::Preferences p = CLManager::Preferences::read(store);
    p.tileWidth = 512;
    p.pad = 4;
    return p;
}

QSettings* sharedSettings()
{
    static std::unique_ptr<QSettings> store = openCLSettings(true);
    return store.get();
}

CLManager* sharedManager()
{
    static CLManager* manager = new CLManager(preferences(sharedSettings()));
    return manager;
}

cl_program conversionProgram()
{
    static cl_program program =
        sharedManager()->createProgram(QStringLiteral(":/FormatConversionKernels.cl"), QString());
    return program;
}

MessageCatcher::MessageCatcher()
{
    QMutexLocker locker(&s_messagesLock);
    s_messages.clear();
    s_previous = qInstallMessageHandler(catchMessage);
}

MessageCatcher::~MessageCatcher()
{
    qInstallMessageHandler(s_previous);
}

QStringList MessageCatcher::messages() const
{
    QMutexLocker locker(&s_messagesLock);
    return s_messages;
}

int MessageCatcher::count(const QString& part) const
{
    int n = 0;
    for (const QString& message : messages())
        n += message.contains(part) ? 1 : 0;
    return n;
}

} // namespace pipetest
