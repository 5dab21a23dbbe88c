// The update check and the online help: two process-wide objects that ask
// the maker's web services and show what they learn in a small dialog.
//
// The addresses are preferences (the maker's hosts are not built in):
//   "/Preferences/Network/UpdateURL"   the update redirect endpoint
//   "/Preferences/Network/HomePageURL" the page probed before opening help
//   "/Preferences/Network/HelpURL"     the help redirect server
// Only https addresses are used, with the system's certificate checks; an
// address of any other scheme, or an empty one, counts as unreachable.
// Redirects are followed by hand, only to https and at most
// kMaxRedirects times. The server's answer is shown as plain text (links
// become their text and address), and only http(s) links are opened.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// What shows a check's progress and answer: the dialog, or a test's fake.
class UpdateDisplay
{
public:
    virtual ~UpdateDisplay();
    // Replaces the shown text by `text` (plain text).
    virtual void showText(const QString& text) = 0;
    virtual void setTitle(const QString& title) = 0;
    // Shows, raises and activates the display.
    virtual void present() = 0;
    // Destroys the display (deferred: it may be the sender of a signal).
    virtual void dispose() = 0;

    // Called by the display after it hid itself because the user pressed OK.
    std::function<void()> okClicked;
};

namespace UpdateText {
// The server's HTML answer as plain text: scripts and styles dropped, line
// breaks kept, a link as its text followed by its http(s) address in
// parentheses, entities decoded, blank runs collapsed.
QString plainAnswer(const QString& html);
// Plain text as HTML for the dialog: escaped, with the http(s) addresses in
// it made links.
QString linkified(const QString& plain);
// Whether the dialog may open a link: http and https only.
bool isOpenableLink(const QUrl& url);
} // namespace UpdateText

class CheckForUpdate : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 10;
    // A larger answer ends the check as if the server were unreachable.
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;

    using DisplayFactory = std::function<UpdateDisplay*()>;

    // The program's instance, created on first use and destroyed with the
    // application object.
    static CheckForUpdate* instance();

    explicit CheckForUpdate(QObject* parent = nullptr);
    ~CheckForUpdate() override;

    // Starts a check, or, while one is running, only brings the dialog
    // forward when `interactive`. A silent check shows a window only for a
    // non-empty answer.
    void Check(bool interactive);

    // The next redirect to follow: `possibleRedirect` when it is not empty
    // and differs from `previous`, else an empty URL.
    QUrl redirectUrl(const QUrl& possibleRedirect, const QUrl& previous) const;

    // The update query: the endpoint with the keys _redirect, function, app,
    // lang, passprms, productversion, language, isuser and OS.
    static QUrl updateQuery(const QUrl& endpoint, int language, const QString& version, bool interactive);

    bool isBusy() const { return m_busy; }
    UpdateDisplay* display() const { return m_display; }
    // Replaces the dialog maker (tests).
    void setDisplayFactory(DisplayFactory factory);

public slots:
    void CheckForUpdateFinished(QNetworkReply* reply);

private:
    void send(const QUrl& url);
    void finish(const QString& answer, bool failed);
    UpdateDisplay* ensureDisplay();
    void displayOk();

    QNetworkAccessManager* m_network;
    QNetworkReply* m_lastReply = nullptr;
    UpdateDisplay* m_display = nullptr;
    DisplayFactory m_displayFactory;
    QUrl m_redirect;
    int m_redirects = 0;
    bool m_busy = false;
    bool m_interactive = false;
};

class GetHelp : public QObject
{
    Q_OBJECT

public:
    using DisplayFactory = CheckForUpdate::DisplayFactory;
    using UrlOpener = std::function<bool(const QUrl&)>;

    static GetHelp* instance();

    explicit GetHelp(QObject* parent = nullptr);
    ~GetHelp() override;

    // Opens the user guide: online when the maker's home page answers, else
    // the copy among the support files. `page` is kept; the guide opens at
    // its start page.
    void Check(const QString& page);

    // The help redirect server's address with PROD, type, Lang, Build and
    // Extend1 for the language.
    static QUrl onlineHelpUrl(const QUrl& helpServer, int language);
    // The local start page of the language under the support files.
    static QUrl localHelpUrl(const QString& systemHome, int language);

    bool isBusy() const { return m_busy; }
    QString requestedPage() const { return m_page; }
    void setDisplayFactory(DisplayFactory factory);
    // Replaces the desktop's URL handler (tests).
    void setUrlOpener(UrlOpener opener);

public slots:
    void GetHelpFinished(QNetworkReply* reply);

private:
    void open(bool reachable);

    QNetworkAccessManager* m_network;
    QNetworkReply* m_lastReply = nullptr;
    UpdateDisplay* m_display = nullptr;
    DisplayFactory m_displayFactory;
    UrlOpener m_opener;
    QString m_page;
    bool m_busy = false;
};
