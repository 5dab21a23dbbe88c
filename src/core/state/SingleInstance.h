// One running instance per user for a key, and a message channel to it.
//
// The instance is whoever holds a lock file for the key in the user's runtime
// folder (XDG_RUNTIME_DIR, private to the user). The holder listens on a
// local socket next to it, created for the user only; a message is accepted
// only from a peer of the same user (checked with the socket's credentials)
// and only up to 1 MiB. The lock of a process that died is taken over, so a
// crash never locks the program out.
//
// Frames are a 4-byte big-endian length and that many bytes of UTF-8; the
// receiver answers one byte as soon as it has read the whole message.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    // `folder`: where the lock and the socket live; empty for the user's
    // runtime folder.
    explicit SingleInstance(const QString& key, const QString& folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True while another process holds the instance. When no one holds it,
    // this object claims it and starts listening, and the answer is false;
    // it can be asked again at any time (a restart waits for the old
    // instance this way).
    bool isRunning();
    // Delivers `message` to the running instance; true when it was received
    // within `timeoutMs`.
    bool sendMessage(const QString& message, int timeoutMs);

    bool isPrimary() const { return m_server != nullptr; }
    QString key() const { return m_key; }
    QString lockPath() const;
    QString socketPath() const;

    // The per-user runtime folder used when no folder is given.
    static QString defaultFolder();

signals:
    void messageReceived(const QString& message);

private slots:
    void acceptConnection();

private:
    void readFrame(QLocalSocket* socket);

    QString m_key;
    QString m_folder;
    QString m_baseName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    bool m_lockUnusable = false;
};
