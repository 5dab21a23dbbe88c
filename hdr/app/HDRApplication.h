// The application object of ZandrelHDR. run() brings up the environment
// (the files named on the command line), the interface language, the main
// frame around the mode's main widget and the first step's images, then runs
// the event loop. Every event passes the application-wide hook in notify():
// closing the frame cancels all background work, waits for the global pool
// and quits; an out-of-memory failure of a task is shown once and reaches
// the task's notifiee as a cancellation; exceptions escaping event handlers
// never end the program.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QVariant>

#include <atomic>

class EventNotifier;
class HDRFrame;
class QTranslator;

class HDRApplication : public QApplication
{
    Q_OBJECT
    // Read by the tasks' cancellation test; never written through the property.
    Q_PROPERTY(bool broadcastCancelled READ isBroadcastCancelled)
public:
    HDRApplication(int& argc, char** argv);
    ~HDRApplication() override;

    int run();
    bool notify(QObject* receiver, QEvent* event) override;
    virtual bool handleNotificationEvent(QString const& text, QVariant const& value);

    bool isBroadcastCancelled() const { return m_broadcastCancelled.load() == 1; }

    HDRFrame* mainFrame() const { return m_frame; }
    QTranslator* translator() const { return m_translator; }
    EventNotifier* eventNotifier() const { return m_notifier; }
    QStringList const& fileList() const { return m_fileList; }
    // Relative, as "./GettingStartedPage/EN".
    QString const& gettingStartedFolder() const { return m_gettingStartedFolder; }
    int languageArgumentIndex() const { return m_languageArgumentIndex; }

    // A support file's path: `relative` ("./CameraCurve", "./GettingStartedPage/EN/...")
    // under the support folder beside the executable.
    static QString supportPath(QString const& relative);
    // The support folder, or an empty text when there is none.
    static QString supportFolder();
    // The welcome page to show for the chosen language, falling back to the
    // English page where the language has none; empty without a page.
    QString welcomePagePath() const;

    void onInitEnv();
    void onInitAppFrame();

protected:
    // A close request posted to the application closes every top-level
    // window (Qt 5's application no longer does), which ends the program
    // through the frame's close.
    bool event(QEvent* event) override;
    virtual QWidget* onInitMainWidget() = 0;
    virtual QString welcomeHTMLRelativePath() const;
    virtual void onInitTranslator();
    virtual void onLoadImage();
    virtual void onQuit();
    // Shows the welcome page modally over the frame; the step windows
    // supply the dialog.
    virtual void execWelcomeDialog(QString const& page);

private:
    // Whether the shown step lets the program close (it may ask the user).
    bool frameMayClose() const;
    HDRFrame* m_frame = nullptr;
    QTranslator* m_translator = nullptr;
    QString m_gettingStartedFolder;
    QStringList m_fileList;
    EventNotifier* m_notifier = nullptr;
    int m_languageArgumentIndex = 2;
    std::atomic<int> m_broadcastCancelled{0};
    // While a close request posted to the application closes the windows.
    bool m_ownCloseRequest = false;
};

// Makes the shell's style sheets, images and translations available (they
// live in a static library, whose resources are not registered by themselves).
void initHDRResources();
