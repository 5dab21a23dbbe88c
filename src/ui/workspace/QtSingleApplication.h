// A widget application that is the one running instance for its key (see
// SingleInstance): later processes find it running and hand it a text.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

class SingleInstance;

class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(const QString& id, int& argc, char** argv);
    ~QtSingleApplication() override;

    // True while another process is the instance; otherwise this process
    // claims it (and the answer is false). May be asked again.
    bool isRunning();
    bool sendMessage(const QString& message, int timeoutMs = 5000);
    QString id() const;

    // The window raised and activated on every message when
    // activateOnMessage is set.
    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const { return m_activationWindow; }

public slots:
    void activateWindow();

signals:
    void messageReceived(const QString& message);

private:
    SingleInstance* m_instance;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};
