// "Getting Started": the program's own HTML page in a web view, shown at
// start, with a box that turns it off for good (the key "welcome" then
// reads "disabled").
//
// The page reaches the dialog as the script object "SubmitAction", whose
// only callable member is submit() (opening the online help). The page is
// confined to the folder of getting-started pages: the bridge is offered
// only while the main frame shows a page from there, navigation in any frame
// stays inside it (web links go to the system browser), and every other
// network request is refused.
#pragma once

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QWebPage>

#include <memory>

class Ui_WelcomeDialog;
class QCheckBox;
class QPushButton;
class QWebView;

class WelcomeDialog;

// The object the page's scripts see. Its meta-object is written by hand and
// has no QObject part, so a script finds submit() on it and nothing else:
// no deleteLater(), no signals, no objectName.
class WelcomeBridge : public QObject
{
public:
    explicit WelcomeBridge(WelcomeDialog* dialog);
    ~WelcomeBridge() override;

    QMetaObject const* metaObject() const override;
    void* qt_metacast(char const* name) override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

    void submit();

    static QMetaObject const scriptMetaObject;

private:
    QPointer<WelcomeDialog> m_dialog;
};

// Local files under the allowed folder only; all else fails at once.
class WelcomeNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    WelcomeNetworkAccessManager(QString const& root, QObject* parent = nullptr);
    ~WelcomeNetworkAccessManager() override;

protected:
    QNetworkReply* createRequest(Operation op, QNetworkRequest const& request, QIODevice* data) override;

private:
    QString m_root;
};

class WelcomePage : public QWebPage
{
    Q_OBJECT
public:
    WelcomePage(QString const& root, QObject* parent = nullptr);
    ~WelcomePage() override;

    // Whether `url` names a file inside the allowed folder.
    bool isInside(QUrl const& url) const;
    QString const& root() const { return m_root; }

protected:
    bool acceptNavigationRequest(QWebFrame* frame, QNetworkRequest const& request, NavigationType type) override;
    QWebPage* createWindow(WebWindowType type) override;

private:
    QString m_root;
};

class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    WelcomeDialog(QString const& page, QWidget* parent = nullptr);
    ~WelcomeDialog() override;

    QWebView* webView() const;
    QCheckBox* checkBox() const;
    QPushButton* closeButton() const;
    WelcomeBridge* bridge() const { return m_bridge; }

    // The folder of getting-started pages that holds `page` (the nearest
    // "GettingStartedPage" above it, else the page's own folder).
    static QString pagesRoot(QString const& page);

public slots:
    void submit();
    void populateJavaScriptWindowObject();

private slots:
    void onClose();

private:
    std::unique_ptr<Ui_WelcomeDialog> m_ui;
    WelcomeBridge* m_bridge;
};
