// The fine-tune window's status bar: a status text (tool and panel tips, or
// "Press ESC to Abort" while a task runs), a progress bar and the image
// information. StatusBarNotifier lets tool bars and panels write to it
// without owning it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <QString>

class QLabel;
class QProgressBar;
class QShortcut;

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    ~StatusBar() override;

    QLabel* statusLabel() const { return m_status; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* imageInfoLabel() const { return m_imageInfo; }

public slots:
    void notifyActionStarted(QString actionDesc, int initProgress);
    void notifyProgressValueChanged(int value);
    void notifyActionEnd();
    void updateStatus(QString statusDesc);
    void updateImageInfo(QString info);

signals:
    // Escape pressed anywhere in the window holding the bar.
    void cancelled();

private:
    QLabel* m_status;
    QProgressBar* m_progress;
    QLabel* m_imageInfo;
    QShortcut* m_cancel;
};

class StatusBarNotifier : public QObject
{
    Q_OBJECT
public:
    explicit StatusBarNotifier(StatusBar* bar = nullptr, QObject* parent = nullptr);
    ~StatusBarNotifier() override;

    // Shown when the pointer rests on nothing that has a tip of its own.
    QString const& idleText() const { return m_idleText; }
    // The control panel makes the open group's or tool's help its idle text.
    void setIdleText(QString const& text) { m_idleText = text; }
    // Null once the bar is destroyed.
    StatusBar* statusBar() const { return m_bar; }
    void setStatusBar(StatusBar* bar) { m_bar = bar; }

private:
    QString m_idleText;
    QPointer<StatusBar> m_bar;
};
