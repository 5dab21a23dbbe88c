#include "../StartupTestSupport.h"

#include "core/state/CheckForUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A self-signed certificate for 127.0.0.1, made by the openssl tool once per
// test process.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

const TestCertificate& testCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate result;
        static QTemporaryDir dir;
        const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
        const QString certificateFile = dir.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certificateFile, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            result.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
            return result;
        }
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificateFile);
        QFile keyData(keyFile);
        if (certificates.isEmpty() || !keyData.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("cannot read the test certificate");
            return result;
        }
        result.certificate = certificates.first();
        result.key = QSslKey(keyData.readAll(), QSsl::Ec);
        return result;
    }();
    return made;
}

// A tiny HTTPS server: each path answers with a status, an optional
// Location and a body; every request's path and query is recorded.
class TestServer : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray location;
        QByteArray body;
    };

    bool start()
    {
        return listen(QHostAddress::LocalHost);
    }
    QString url(const QString& path, const QString& scheme = QStringLiteral("https")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(serverPort()).arg(path);
    }

    QHash<QString, Answer> answers;
    QStringList requests;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(testCertificate().certificate);
        socket->setPrivateKey(testCertificate().key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void serve(QSslSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QString target = requestLine.value(1).isEmpty() ? QStringLiteral("/") : QString::fromLatin1(requestLine.value(1));
        requests.append(target);
        const Answer answer = answers.value(QUrl(target).path(), Answer{404, QByteArray(), "missing"});
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        response += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(answer.body.size())
            + "\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QHash<QSslSocket*, QByteArray> m_pending;
};

// Records what a check shows instead of opening a window.
class FakeDisplay : public UpdateDisplay
{
public:
    explicit FakeDisplay(QList<FakeDisplay*>* made) : m_made(made) { m_made->append(this); }
    void showText(const QString& text) override { texts.append(text); }
    void setTitle(const QString& text) override { title = text; }
    void present() override { ++presented; }
    void dispose() override
    {
        disposed = true;
        m_made->removeOne(this);
        delete this;
    }
    void pressOk()
    {
        if (okClicked)
            okClicked();
    }

    QStringList texts;
    QString title;
    int presented = 0;
    bool disposed = false;

private:
    QList<FakeDisplay*>* m_made;
};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class UpdateCheckTest : public GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(testCertificate().error.isEmpty()) << testCertificate().error.toStdString();
        m_savedSsl = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = m_savedSsl;
        trusting.setCaCertificates({testCertificate().certificate});
        QSslConfiguration::setDefaultConfiguration(trusting);
        ASSERT_TRUE(m_server.start());
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.2.10"));

        globals = &make();
        globals->settings.setValue(QStringLiteral("/Preferences/Network/UpdateURL"), m_server.url(QStringLiteral("/redirect")));
        m_check.setDisplayFactory([this] { return new FakeDisplay(&m_displays); });
    }
    void TearDown() override
    {
        globals = nullptr;
        QSslConfiguration::setDefaultConfiguration(m_savedSsl);
        GlobalsFixture::TearDown();
    }

    void answer(const QString& path, int status, const QByteArray& body, const QByteArray& location = QByteArray())
    {
        m_server.answers.insert(path, TestServer::Answer{status, location, body});
    }
    bool runCheck(bool interactive)
    {
        m_check.Check(interactive);
        return waitUntil([this] { return !m_check.isBusy(); });
    }
    FakeDisplay* display() const { return m_displays.isEmpty() ? nullptr : m_displays.last(); }
    QString shown() const { return display() && !display()->texts.isEmpty() ? display()->texts.last() : QString(); }

    QSslConfiguration m_savedSsl;
    TestServer m_server;
    QList<FakeDisplay*> m_displays;
    CheckForUpdate m_check;
};

const QString kUnreachable = QStringLiteral("Unable to connect to the server. Please try again later.");

} // namespace

TEST_F(UpdateCheckTest, InteractiveCheckSendsTheQueryAndShowsTheAnswerAsText)
{
    globals->language = 5;
    answer(QStringLiteral("/redirect"), 200,
           "<html><body><p>Zandrel 2.2 is out:&nbsp;<a href=\"https://example.org/dl\">Download</a></p>"
           "<script>steal()</script><img src=\"file:///etc/passwd\">Enjoy &amp; more</body></html>");
    ASSERT_TRUE(runCheck(true));

    ASSERT_EQ(m_server.requests.size(), 1);
    EXPECT_EQ(QUrl(m_server.requests.first()).query(),
              QStringLiteral("_redirect=command&function=updates&app=Zandrel&lang=JP&passprms=true"
                             "&productversion=2.1.2.10&language=5&isuser=1&OS=linux"));
    ASSERT_NE(display(), nullptr);
    EXPECT_EQ(display()->presented, 1);
    EXPECT_EQ(shown(), QStringLiteral("Zandrel 2.2 is out: Download (https://example.org/dl)\nEnjoy & more"));

    // OK after the answer removes the dialog.
    display()->pressOk();
    EXPECT_TRUE(m_displays.isEmpty());
}

TEST_F(UpdateCheckTest, EmptyAnswerMeansUpToDateAndASilentCheckShowsNothing)
{
    answer(QStringLiteral("/redirect"), 200, "");
    ASSERT_TRUE(runCheck(false));
    EXPECT_EQ(m_server.requests.size(), 1);
    EXPECT_TRUE(QUrl(m_server.requests.first()).query().contains(QStringLiteral("isuser=0")));
    EXPECT_TRUE(m_displays.isEmpty());

    ASSERT_TRUE(runCheck(true));
    EXPECT_EQ(shown(), QStringLiteral("You have the latest version"));
}

TEST_F(UpdateCheckTest, SilentCheckShowsANonEmptyAnswer)
{
    answer(QStringLiteral("/redirect"), 200, "A new version is available.");
    ASSERT_TRUE(runCheck(false));
    ASSERT_NE(display(), nullptr);
    EXPECT_EQ(display()->presented, 1);
    EXPECT_EQ(shown(), QStringLiteral("A new version is available."));
}

TEST_F(UpdateCheckTest, RedirectsAreFollowedOnlyToHttpsAndOnlySoFar)
{
    answer(QStringLiteral("/redirect"), 302, "", "/moved");
    answer(QStringLiteral("/moved"), 301, "", m_server.url(QStringLiteral("/final")).toLatin1());
    answer(QStringLiteral("/final"), 200, "Version 3");
    ASSERT_TRUE(runCheck(true));
    EXPECT_EQ(shown(), QStringLiteral("Version 3"));
    EXPECT_EQ(m_server.requests.size(), 3);

    // A redirect to plain http is not followed.
    m_server.requests.clear();
    answer(QStringLiteral("/redirect"), 302, "", m_server.url(QStringLiteral("/final"), QStringLiteral("http")).toLatin1());
    ASSERT_TRUE(runCheck(true));
    EXPECT_EQ(shown(), kUnreachable);
    EXPECT_EQ(m_server.requests.size(), 1);

    // A loop between two addresses ends after the redirect limit.
    m_server.requests.clear();
    answer(QStringLiteral("/redirect"), 302, "", "/b");
    answer(QStringLiteral("/b"), 302, "", "/redirect");
    ASSERT_TRUE(runCheck(true));
    EXPECT_EQ(shown(), kUnreachable);
    EXPECT_EQ(m_server.requests.size(), CheckForUpdate::kMaxRedirects + 1);
}

TEST_F(UpdateCheckTest, OnlyVerifiedHttpsServersAreAsked)
{
    answer(QStringLiteral("/redirect"), 200, "Version 3");

    // A plain http address is never asked.
    globals->settings.setValue(QStringLiteral("/Preferences/Network/UpdateURL"),
                               m_server.url(QStringLiteral("/redirect"), QStringLiteral("http")));
    ASSERT_TRUE(runCheck(true));
    EXPECT_EQ(shown(), kUnreachable);
    EXPECT_TRUE(m_server.requests.isEmpty());

    // A certificate the system does not trust ends the check.
    globals->settings.setValue(QStringLiteral("/Preferences/Network/UpdateURL"), m_server.url(QStringLiteral("/redirect")));
    QSslConfiguration::setDefaultConfiguration(m_savedSsl);
    ASSERT_TRUE(runCheck(true));
    EXPECT_EQ(shown(), kUnreachable);
    EXPECT_TRUE(m_server.requests.isEmpty());

    // A silent check that fails stays silent.
    display()->pressOk();
    ASSERT_TRUE(m_displays.isEmpty());
    ASSERT_TRUE(runCheck(false));
    EXPECT_TRUE(m_displays.isEmpty());
}

TEST_F(UpdateCheckTest, OversizedAnswerIsRefused)
{
    answer(QStringLiteral("/redirect"), 200, QByteArray(int(CheckForUpdate::kMaxAnswerBytes) + 4096, 'x'));
    ASSERT_TRUE(runCheck(true));
    // Compared in part: a failure must not print the whole answer.
    EXPECT_EQ(shown().left(100), kUnreachable);
}

TEST_F(UpdateCheckTest, SecondCheckWhileBusyOnlyBringsTheDialogForward)
{
    answer(QStringLiteral("/redirect"), 200, "Version 3");
    m_check.Check(false);
    ASSERT_TRUE(m_check.isBusy());
    EXPECT_TRUE(m_displays.isEmpty());

    // The user asks while the silent check runs: the answer comes to the dialog.
    m_check.Check(true);
    m_check.Check(true);
    ASSERT_NE(display(), nullptr);
    EXPECT_EQ(display()->presented, 2);
    // OK while waiting only hides: the answer still arrives.
    display()->pressOk();
    ASSERT_EQ(m_displays.size(), 1);
    ASSERT_TRUE(waitUntil([this] { return !m_check.isBusy(); }));
    EXPECT_EQ(m_server.requests.size(), 1);
    EXPECT_EQ(shown(), QStringLiteral("Version 3"));
    EXPECT_EQ(display()->presented, 2);
}

TEST(UpdateTextTest, ServerAnswersBecomePlainText)
{
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"", ""},
        {"Plain <b>bold</b> text", "Plain bold text"},
        {"one<br>two<br/>three</p>four", "one\ntwo\nthree\nfour"},
        {"<a href='https://x.org/a?b=1&amp;c=2'>get it</a>", "get it (https://x.org/a?b=1&c=2)"},
        {"<a href=\"https://x.org\">https://x.org</a>", "https://x.org"},
        {"<a href=\"javascript:run()\">click</a>", "click"},
        {"<style>p{}</style><script type=x>a<b</script>kept<!-- note -->", "kept"},
        {"&lt;tag&gt; &#65;&#x42; &bogus;", "<tag> AB &bogus;"},
        {"  spaced \t out  \n\n\n\nend ", "spaced out\n\nend"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateText::plainAnswer(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(UpdateTextTest, OnlyHttpLinksAreLinkedOrOpened)
{
    EXPECT_EQ(UpdateText::linkified(QStringLiteral("<b> see https://x.org/a&b\nfile:///etc javascript:x")),
              QStringLiteral("&lt;b&gt; see <a href=\"https://x.org/a&amp;b\">https://x.org/a&amp;b</a><br>"
                             "file:///etc javascript:x"));
    for (const char* url : {"https://x.org", "http://x.org/a"})
        EXPECT_TRUE(UpdateText::isOpenableLink(QUrl(QLatin1String(url)))) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.org", "https://", "relative/page"})
        EXPECT_FALSE(UpdateText::isOpenableLink(QUrl(QLatin1String(url)))) << url;
}

// ---- help ----

class GetHelpTest : public UpdateCheckTest
{
protected:
    void SetUp() override
    {
        UpdateCheckTest::SetUp();
        m_help.setDisplayFactory([this] { return new FakeDisplay(&m_displays); });
        m_help.setUrlOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
        globals->systemHome = path(QStringLiteral("support"));
        globals->settings.setValue(QStringLiteral("/Preferences/Network/HelpURL"),
                                   QStringLiteral("https://help.example.org/RedirectServer/default.aspx"));
    }
    bool openHelp()
    {
        m_help.Check(QStringLiteral("detail_tools.html#lenscor"));
        return waitUntil([this] { return !m_help.isBusy(); });
    }

    GetHelp m_help;
    QList<QUrl> m_opened;
};

TEST_F(GetHelpTest, OnlineHelpWhenTheHomePageAnswers)
{
    globals->language = 5;
    answer(QStringLiteral("/"), 200, "home");
    globals->settings.setValue(QStringLiteral("/Preferences/Network/HomePageURL"), m_server.url(QStringLiteral("/")));
    ASSERT_TRUE(openHelp());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first().toString(),
              QStringLiteral("https://help.example.org/RedirectServer/default.aspx?PROD=130&type=help&Lang=jpn&Build=20325&Extend1=Pro"));
    EXPECT_EQ(m_help.requestedPage(), QStringLiteral("detail_tools.html#lenscor"));
    // The wait notice goes once the help is open.
    EXPECT_TRUE(m_displays.isEmpty());
}

TEST_F(GetHelpTest, LocalHelpWhenTheNetworkIsDown)
{
    globals->language = 5;
    answer(QStringLiteral("/"), 200, "home");
    const QString url = m_server.url(QStringLiteral("/"));
    m_server.close();
    globals->settings.setValue(QStringLiteral("/Preferences/Network/HomePageURL"), url);
    ASSERT_TRUE(openHelp());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened.first(), QUrl::fromLocalFile(path(QStringLiteral("support/webhelp/ja/index.html"))));
}

TEST(GetHelpAddressTest, LanguageCodes)
{
    const QUrl server(QStringLiteral("https://h.example/r"));
    const struct {
        int language;
        const char* code;
    } cases[] = {{0, "enu"}, {1, "deu"}, {2, "fra"}, {3, "ita"}, {4, "nld"}, {5, "jpn"}, {9, "enu"}};
    for (const auto& c : cases)
        EXPECT_EQ(QUrlQuery(GetHelp::onlineHelpUrl(server, c.language)).queryItemValue(QStringLiteral("Lang")),
                  QLatin1String(c.code))
            << c.language;
    EXPECT_EQ(GetHelp::localHelpUrl(QStringLiteral("/opt/z"), 1), QUrl(QStringLiteral("file:///opt/z/webhelp/de/index.html")));
}
