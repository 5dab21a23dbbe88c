#include "core/state/StartupRules.h"

#include "core/state/ProgramArguments.h"
#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QThread>

namespace StartupRules {

QString splashImageFor(int desktopHeight)
{
    if (desktopHeight >= 2560)
        return QStringLiteral(":/images/SplashScreenLarge2560.png");
    if (desktopHeight >= 1080)
        return QStringLiteral(":/images/SplashScreenLarge1080.png");
    return QStringLiteral(":/images/SplashScreen.png");
}

bool waitForOtherInstance(const std::function<bool()>& isRunning, const RestartTiming& timing,
                          const std::function<void(int)>& sleepMs)
{
    const auto sleep = [&sleepMs](int ms) {
        if (sleepMs)
            sleepMs(ms);
        else
            QThread::msleep(ulong(ms));
    };
    qDebug("Zandrel beginning restart...");
    for (int check = 0; check < timing.checks; ++check) {
        sleep(timing.intervalMs);
        qDebug("sleep...");
        if (!isRunning()) {
            sleep(timing.settleMs);
            qDebug("Zandrel restarting.");
            return true;
        }
    }
    qDebug("Zandrel was trying to restart. Other instance never quit so aborted restart.");
    return false;
}

bool handleOtherInstance(const ProgramArguments& arguments, const std::function<bool()>& isRunning,
                         const std::function<bool(const QString&, int)>& sendMessage, const RestartTiming& timing)
{
    qDebug("Zandrel is already Running? true");
    if (arguments.isRestart())
        return waitForOtherInstance(isRunning, timing);

    const QStringList files = arguments.filenamesList();
    if (!files.isEmpty()) {
        qDebug("Zandrel has filenames from the commandline");
        QStringList paths;
        for (const QString& file : files)
            paths.append(QFileInfo(file).absoluteFilePath());
        const QString message = paths.join(QStringLiteral("||"));
        if (sendMessage(message, 5000)) {
            qDebug().noquote() << QStringLiteral("send command line to the other process \"%1\"").arg(message);
            return false;
        }
    } else if (arguments.hasUnsupportedFile()) {
        return false;
    }

    qDebug("Zandrel 2 is already running. Only one instance allowed at a time");
    UserPrompt::show(UserPrompt::Information, QCoreApplication::translate("QObject", "Zandrel 2 is already running"),
                     QCoreApplication::translate("QObject", "Only one instance of Zandrel can run a time."));
    return false;
}

QStringList filesFromMessage(const QString& message)
{
    return message.split(QStringLiteral("||"));
}

} // namespace StartupRules
