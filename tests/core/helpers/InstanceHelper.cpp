// A second process for the one-instance tests (built as its own program;
// the test executable compiles this file to nothing).
//
//   core_instance_helper hold <folder> <key> <ms>
//       claims the instance, prints "holding" (or "busy" when another process
//       holds it), prints "message:<text>" for each message and ends after ms.
//   core_instance_helper send <folder> <key> <message>
//       exits 0 when the running instance received the message, 1 when
//       sending failed, 2 when no instance was running.
#ifdef ZANDREL_INSTANCE_HELPER_MAIN

#include "core/state/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 64;
    SingleInstance instance(args.at(3), args.at(2));
    if (args.at(1) == QLatin1String("hold")) {
        if (instance.isRunning()) {
            say(QStringLiteral("busy"));
            return 3;
        }
        QObject::connect(&instance, &SingleInstance::messageReceived,
                         [](const QString& message) { say(QStringLiteral("message:") + message); });
        QTimer::singleShot(args.at(4).toInt(), &app, &QCoreApplication::quit);
        say(QStringLiteral("holding"));
        return app.exec();
    }
    if (args.at(1) == QLatin1String("send")) {
        if (!instance.isRunning())
            return 2;
        return instance.sendMessage(args.at(4), 5000) ? 0 : 1;
    }
    return 64;
}

#endif
