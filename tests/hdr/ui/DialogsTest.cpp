// The close dialog, and the welcome dialog with its page confined to the
// folder of getting-started pages.
#include "UITestSupport.h"

#include "ui/widgets/dialogs/CloseDialog.h"
#include "ui/WelcomeDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Catches what the program hands to the system browser.
class DialogUrlCatcher : public QObject
{
    Q_OBJECT
public:
    DialogUrlCatcher()
    {
        QDesktopServices::setUrlHandler("https", this, "openUrl");
        QDesktopServices::setUrlHandler("http", this, "openUrl");
    }
    ~DialogUrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    QList<QUrl> urls;

public slots:
    void openUrl(QUrl const& url) { urls << url; }
};

void setHelpAddress(QString const& address)
{
    QSettings settings("Moxlet", "Zandrel HDR");
    settings.setValue("HelpAddress", address);
    settings.sync();
}

QString storedWelcome()
{
    QSettings settings("Moxlet", "Zandrel HDR");
    return settings.value("welcome").toString();
}

void clearWelcome()
{
    QSettings settings("Moxlet", "Zandrel HDR");
    settings.remove("welcome");
    settings.sync();
}

// Runs `dialog` modally while `act` drives it from the event loop.
int execDialogWith(QDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, &dialog, std::move(act));
    return dialog.exec();
}

TEST(CloseDialogTest, ChoicesOfTheButtonsAndTheWindow)
{
    DialogUrlCatcher catcher;
    setHelpAddress("https://help.example/hdr/index.html");
    const struct {
        const char* button; // empty: the window is closed
        bool imageChecked;
        int result;
        int choice;
    } cases[] = {
        {"savePushButton", true, QDialog::Accepted, 0},  {"savePushButton", false, QDialog::Accepted, 1},
        {"closePushButton", true, QDialog::Accepted, 1}, {"cancelPushButton", true, QDialog::Accepted, 2},
        {"", true, QDialog::Rejected, 3},
    };
    for (auto const& c : cases) {
        CloseDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Close All Files");
        const int result = execDialogWith(dialog, [&] {
            dialog.imageCheckBox()->setChecked(c.imageChecked);
            if (*c.button)
                dialog.button(c.button)->click();
            else
                dialog.close();
        });
        EXPECT_EQ(result, c.result) << c.button;
        EXPECT_EQ(dialog.closeChoice, c.choice) << c.button << c.imageChecked;
        EXPECT_EQ(dialog.imageSelected, c.imageChecked);
    }
    EXPECT_TRUE(catcher.urls.isEmpty());
}

TEST(CloseDialogTest, HelpOpensThePageAndLeavesTheDialogOpen)
{
    DialogUrlCatcher catcher;
    setHelpAddress("https://help.example/hdr/index.html");
    CloseDialog dialog;
    EXPECT_EQ(dialog.getImageName(), "Image1");
    bool stillOpen = false;
    const int result = execDialogWith(dialog, [&] {
        dialog.button("cancelPushButton")->setFocus();
        dialog.closeChoice = 1;
        dialog.button("helpPushButton")->click();
        stillOpen = dialog.isVisible();
        uitest::saveShot(&dialog, "hdr_ui_close_dialog.png");
        dialog.close();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(dialog.closeChoice, 3);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].fragment(), "href=h1_Combining_bracketed_photos.html");
    EXPECT_TRUE(dialog.button("helpPushButton")->isDefault());
}

// A folder of getting-started pages of the test's own.
class WelcomeDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(pagesDir()));
        clearWelcome();
        setHelpAddress("https://help.example/hdr/index.html");
    }
    QString pagesDir() const { return dir.filePath("GettingStartedPage/EN/GettingStarted"); }
    QString writePage(QString const& name, QString const& html)
    {
        const QString path = pagesDir() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return path;
    }
    static bool waitLoaded(WelcomeDialog& dialog)
    {
        QSignalSpy loaded(dialog.webView(), &QWebView::loadFinished);
        return loaded.wait(10000);
    }
    static QVariant run(WelcomeDialog& dialog, QString const& script)
    {
        return dialog.webView()->page()->mainFrame()->evaluateJavaScript(script);
    }

    QTemporaryDir dir;
};

TEST_F(WelcomeDialogTest, CloseButtonStoresDisabledOnlyWhenChecked)
{
    const QString page = writePage("HDR.html", "<html><body><h2>Welcome</h2></body></html>");
    {
        WelcomeDialog dialog(page);
        EXPECT_EQ(execDialogWith(dialog, [&] { dialog.closeButton()->click(); }), QDialog::Accepted);
        EXPECT_EQ(storedWelcome(), QString());
    }
    {
        WelcomeDialog dialog(page);
        EXPECT_EQ(execDialogWith(dialog, [&] {
                      dialog.checkBox()->setChecked(true);
                      dialog.reject();
                  }),
                  QDialog::Rejected);
        EXPECT_EQ(storedWelcome(), QString()) << "a rejected dialog writes nothing";
    }
    {
        WelcomeDialog dialog(page);
        execDialogWith(dialog, [&] {
            dialog.checkBox()->setChecked(true);
            dialog.closeButton()->click();
        });
        EXPECT_EQ(storedWelcome(), "disabled");
    }
    clearWelcome();
}

TEST_F(WelcomeDialogTest, PageScriptReachesOnlySubmit)
{
    DialogUrlCatcher catcher;
    const QString page = writePage("HDR.html", "<html><body><h2>Merging bracketed photos</h2>"
                                               "<p><a id='help' href='#' onclick='SubmitAction.submit(); return false;'>"
                                               "Help</a></p></body></html>");
    WelcomeDialog dialog(page);
    dialog.show();
    ASSERT_TRUE(waitLoaded(dialog));
    EXPECT_EQ(run(dialog, "typeof SubmitAction.submit").toString(), "function");
    run(dialog, "document.getElementById('help').click()");
    QTest::qWait(50);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].fragment(), "href=h1_Combining_bracketed_photos.html");
    EXPECT_TRUE(dialog.isVisible());
    // Nothing of the dialog itself, and nothing on the bridge but submit.
    for (const QString member : {"accept", "reject", "close", "onClose", "populateJavaScriptWindowObject",
                                  "deleteLater", "setParent", "show", "exec", "done"})
        EXPECT_EQ(run(dialog, "typeof SubmitAction." + member).toString(), "undefined") << member.toStdString();
    const QStringList keys = run(dialog, "var k = []; for (var p in SubmitAction) "
                                         "if (typeof SubmitAction[p] == 'function') k.push(p); k")
                                 .toStringList();
    EXPECT_EQ(keys, QStringList{"submit()"}) << "the signature form of the same method";
    EXPECT_TRUE(uitest::saveShot(&dialog, "hdr_ui_welcome_dialog.png"));
}

TEST_F(WelcomeDialogTest, NothingLeavesForTheNetwork)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    DialogUrlCatcher catcher;
    const QString base = QString("http://127.0.0.1:%1").arg(server.serverPort());
    const QString outside = dir.filePath("outside.html");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>outside</body></html>");
    }
    QString html = R"(<html><head><meta http-equiv="refresh" content="0;url=BASE/meta"></head><body>
<a id="link" href="BASE/link">link</a>
<form id="form" action="BASE/form" method="post"><input name="a" value="b"></form>
<iframe src="BASE/iframe"></iframe>
<iframe src="OUTSIDE"></iframe>
<img src="BASE/img">
<link rel="stylesheet" href="BASE/style.css">
<script src="BASE/script.js"></script>
<script>
try { var x = new XMLHttpRequest(); x.open("GET", "BASE/xhr"); x.send(); } catch (e) {}
try { window.open("BASE/open"); } catch (e) {}
try { document.getElementById("link").click(); } catch (e) {}
try { document.getElementById("form").submit(); } catch (e) {}
</script></body></html>)";
    html.replace("BASE", base).replace("OUTSIDE", QUrl::fromLocalFile(outside).toString());
    const QString page = writePage("attack.html", html);
    WelcomeDialog dialog(page);
    dialog.show();
    waitLoaded(dialog);
    QTest::qWait(1500);
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(dialog.webView()->url(), QUrl::fromLocalFile(page)) << "the page stays where it is";
    for (QUrl const& url : catcher.urls)
        EXPECT_EQ(url.path(), "/link") << "only a followed link reaches the system browser";
    // A page outside the folder gets no bridge.
    QWebPage* webPage = dialog.webView()->page();
    EXPECT_FALSE(static_cast<WelcomePage*>(webPage)->isInside(QUrl::fromLocalFile(outside)));
    EXPECT_TRUE(static_cast<WelcomePage*>(webPage)->isInside(QUrl::fromLocalFile(page)));
    EXPECT_FALSE(static_cast<WelcomePage*>(webPage)->isInside(QUrl::fromLocalFile(pagesDir() + "/../../../outside.html")));
}

} // namespace

#include "DialogsTest.moc"
