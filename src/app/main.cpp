// Entry point of ZandrelPro. The start-up sequence grows with each subsystem;
// for now the program brings up its application object and event loop.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Moxlet"));
    QApplication::setApplicationName(QStringLiteral("Zandrel Pro v2"));
    QApplication::setApplicationVersion(QStringLiteral("2.1.2.10"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zandrel Pro"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
