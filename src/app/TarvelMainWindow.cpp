#include "app/TarvelMainWindow.h"

#include "app/CEHandler.h"
#include "core/state/Globals.h"
#include "core/state/StartupRules.h"
#include "ui/WaitForShutDownDialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QStatusBar>

TarvelMainWindow::TarvelMainWindow(std::function<bool()> haltAll) : m_haltAll(std::move(haltAll))
{
    setObjectName(QStringLiteral("m_theWindow"));
    setWindowTitle(QStringLiteral("Zandrel Pro"));
    auto* body = new QLabel(QStringLiteral("Zandrel Pro"), this);
    body->setAlignment(Qt::AlignCenter);
    setCentralWidget(body);
    statusBar();
    if (globals) {
        globals->mainWindow = this;
        globals->eventHandler = new CEHandler;
    }
}

TarvelMainWindow::~TarvelMainWindow()
{
    if (globals && globals->mainWindow == this)
        globals->mainWindow = nullptr;
}

void TarvelMainWindow::openSig(const QString& message)
{
    raise();
    activateWindow();
    qDebug().noquote() << QStringLiteral("Activate\t\"%1\"").arg(message);
    const QStringList files = StartupRules::filesFromMessage(message);
    // The file opener takes them once it is built; until then they are only
    // recorded.
    qDebug().noquote() << QStringLiteral("No file opener yet for: ") + files.join(QStringLiteral(", "));
}

void TarvelMainWindow::closeEvent(QCloseEvent* event)
{
    if (globals) {
        globals->settings.setValue(QStringLiteral("/theWindow/Geometry"), saveGeometry());
        globals->settings.setValue(QStringLiteral("/theWindow/State"), saveState(0));
    }
    // Taking every task slot at once succeeds at once when nothing runs;
    // otherwise wait (at most about 20 s) until it does. A second close
    // request meanwhile (a signal, the window manager) changes nothing.
    if (m_waiting) {
        event->ignore();
        return;
    }
    if (m_haltAll && !m_haltAll()) {
        qDebug("waiting...");
        m_waiting = true;
        auto* dialog = new WaitForShutDownDialog(m_haltAll, this);
        dialog->exec();
        delete dialog;
        m_waiting = false;
        qDebug("done waiting");
    }
    hide();
    m_closing = true;
    event->accept();
}
