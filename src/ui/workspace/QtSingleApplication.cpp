#include "ui/workspace/QtSingleApplication.h"

#include "core/state/SingleInstance.h"

#include <QWidget>

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv), m_instance(new SingleInstance(id, QString(), this))
{
    connect(m_instance, &SingleInstance::messageReceived, this, &QtSingleApplication::messageReceived);
}

QtSingleApplication::~QtSingleApplication() = default;

bool QtSingleApplication::isRunning()
{
    return m_instance->isRunning();
}

bool QtSingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    return m_instance->sendMessage(message, timeoutMs);
}

QString QtSingleApplication::id() const
{
    return m_instance->key();
}

void QtSingleApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    if (m_activateOnMessage)
        disconnect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::activateWindow);
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
    if (m_activateOnMessage)
        connect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::activateWindow);
}

void QtSingleApplication::activateWindow()
{
    if (!m_activationWindow)
        return;
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}
