#include "core/state/CheckForUpdate.h"

#include "core/state/UserPrompt.h"
#include "core/state/Globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

const char* const kUpdateUrlKey = "/Preferences/Network/UpdateURL";
const char* const kHomePageUrlKey = "/Preferences/Network/HomePageURL";
const char* const kHelpUrlKey = "/Preferences/Network/HelpURL";

QUrl preferenceUrl(const char* key)
{
    if (!globals)
        return QUrl();
    return QUrl(globals->settings.value(QLatin1String(key)).toString());
}

int currentLanguage()
{
    return globals ? globals->language : 0;
}

bool isSecure(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed by hand, so each hop is checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

const char* const kTooLargeProperty = "zandrelTooLarge";
const char* const kLimitProperty = "zandrelLimit";

// A reply that grows past `limit` bytes is aborted (and marked), so a server
// cannot fill the memory with its answer.
void limitDownload(QNetworkReply* reply, qint64 limit)
{
    reply->setProperty(kLimitProperty, limit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received <= limit)
            return;
        reply->setProperty(kTooLargeProperty, true);
        if (reply->isRunning())
            reply->abort();
    });
}

// Also true for an answer that arrived whole before its progress was told.
bool tooLarge(const QNetworkReply* reply)
{
    return reply->property(kTooLargeProperty).toBool()
        || reply->bytesAvailable() > reply->property(kLimitProperty).toLongLong();
}

UpdateDisplay* makeDialog()
{
    return UserPrompt::makeUpdateDisplay();
}

QString decodeEntities(const QString& text)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    QString result;
    int last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.midRef(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        QString replacement = match.captured(0);
        if (name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)) {
            bool ok = false;
            const uint code = name.mid(2).toUInt(&ok, 16);
            if (ok && code > 0 && code <= 0x10FFFF)
                replacement = QString::fromUcs4(&code, 1);
        } else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF)
                replacement = QString::fromUcs4(&code, 1);
        } else {
            static const QHash<QString, QString> named{
                {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
                {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
                {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
            };
            replacement = named.value(name.toLower(), replacement);
        }
        result += replacement;
        last = match.capturedEnd();
    }
    result += text.midRef(last);
    return result;
}

} // namespace

UpdateDisplay::~UpdateDisplay() = default;

namespace UpdateText {

QString plainAnswer(const QString& html)
{
    QString text = html;
    static const QRegularExpression hidden(QStringLiteral("<(script|style)\\b[^>]*>.*?</\\1\\s*>|<!--.*?-->"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    text.remove(hidden);
    static const QRegularExpression link(QStringLiteral("<a\\b[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))[^>]*>(.*?)</a\\s*>"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    QString linked;
    int last = 0;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        linked += text.midRef(last, match.capturedStart() - last);
        const QString address = decodeEntities(match.captured(1) + match.captured(2) + match.captured(3)).trimmed();
        const QString label = match.captured(4);
        linked += label;
        if (isOpenableLink(QUrl(address)) && decodeEntities(label).trimmed() != address)
            linked += QStringLiteral(" (") + address + QLatin1Char(')');
        last = match.capturedEnd();
    }
    linked += text.midRef(last);
    text = linked;

    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?>|</(p|div|li|tr|h[1-6])\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    text.replace(breaks, QStringLiteral("\n"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.remove(tags);
    text = decodeEntities(text);

    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.append(line.simplified());
    text = lines.join(QLatin1Char('\n'));
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    text.replace(blankRuns, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString linkified(const QString& plain)
{
    static const QRegularExpression address(QStringLiteral("https?://[^\\s<>\"()]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString html;
    int last = 0;
    auto it = address.globalMatch(plain);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        html += plain.mid(last, match.capturedStart() - last).toHtmlEscaped();
        const QString escaped = match.captured(0).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
        last = match.capturedEnd();
    }
    html += plain.mid(last).toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

bool isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace UpdateText

// ---- CheckForUpdate ----

CheckForUpdate* CheckForUpdate::instance()
{
    static CheckForUpdate* const s_instance = new CheckForUpdate(QCoreApplication::instance());
    return s_instance;
}

CheckForUpdate::CheckForUpdate(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_displayFactory(makeDialog)
{
    connect(m_network, &QNetworkAccessManager::finished, this, &CheckForUpdate::CheckForUpdateFinished);
}

CheckForUpdate::~CheckForUpdate()
{
    if (m_display)
        m_display->dispose();
}

void CheckForUpdate::setDisplayFactory(DisplayFactory factory)
{
    m_displayFactory = std::move(factory);
}

QUrl CheckForUpdate::updateQuery(const QUrl& endpoint, int language, const QString& version, bool interactive)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("_redirect"), QStringLiteral("command"));
    query.addQueryItem(QStringLiteral("function"), QStringLiteral("updates"));
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("Zandrel"));
    query.addQueryItem(QStringLiteral("lang"), Globals::nameForHDRLanguage(language).toUpper());
    query.addQueryItem(QStringLiteral("passprms"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("productversion"), version);
    query.addQueryItem(QStringLiteral("language"), QString::number(language));
    query.addQueryItem(QStringLiteral("isuser"), interactive ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("OS"), QStringLiteral("linux"));
    QUrl url = endpoint;
    url.setQuery(query);
    return url;
}

QUrl CheckForUpdate::redirectUrl(const QUrl& possibleRedirect, const QUrl& previous) const
{
    if (possibleRedirect.isEmpty() || possibleRedirect == previous)
        return QUrl();
    return possibleRedirect;
}

UpdateDisplay* CheckForUpdate::ensureDisplay()
{
    if (!m_display && m_displayFactory) {
        m_display = m_displayFactory();
        if (m_display)
            m_display->okClicked = [this] { displayOk(); };
    }
    return m_display;
}

void CheckForUpdate::displayOk()
{
    // While a check runs the dialog is only hidden: the answer still
    // goes into it.
    if (m_busy || !m_display)
        return;
    m_display->dispose();
    m_display = nullptr;
}

void CheckForUpdate::Check(bool interactive)
{
    m_interactive = interactive;
    if (m_busy) {
        if (interactive && ensureDisplay())
            m_display->present();
        return;
    }
    if (interactive) {
        // A dialog the user closed by its title bar still exists: show it
        // again, with the progress text, rather than answer into nothing.
        const bool reused = m_display != nullptr;
        if (ensureDisplay()) {
            if (reused)
                m_display->showText(tr("Connecting to the server. Please wait..."));
            m_display->present();
        }
    }

    m_busy = true;
    m_redirect = QUrl();
    m_redirects = 0;
    const QUrl endpoint = preferenceUrl(kUpdateUrlKey);
    if (!isSecure(endpoint)) {
        qDebug().noquote() << QStringLiteral("Update check: no https update address configured (%1)")
                                  .arg(endpoint.toDisplayString());
        finish(QString(), true);
        return;
    }
    send(updateQuery(endpoint, currentLanguage(), QCoreApplication::applicationVersion(), interactive));
}

void CheckForUpdate::send(const QUrl& url)
{
    m_lastReply = m_network->get(request(url));
    limitDownload(m_lastReply, kMaxAnswerBytes);
}

void CheckForUpdate::CheckForUpdateFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_lastReply)
        return;
    m_lastReply = nullptr;

    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isEmpty()) {
        m_redirect = redirectUrl(reply->url().resolved(target), m_redirect);
        if (!m_redirect.isEmpty()) {
            if (!isSecure(m_redirect)) {
                qDebug().noquote() << QStringLiteral("Update check: refused a redirect to %1")
                                          .arg(m_redirect.toDisplayString());
                finish(QString(), true);
            } else if (++m_redirects > kMaxRedirects) {
                qDebug("Update check: more than %d redirects", kMaxRedirects);
                finish(QString(), true);
            } else {
                send(m_redirect);
            }
            return;
        }
    }

    if (tooLarge(reply)) {
        qDebug("Update check: the answer is larger than %lld bytes", kMaxAnswerBytes);
        finish(QString(), true);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("Update check: %1").arg(reply->errorString());
        finish(QString(), true);
        return;
    }
    finish(QString::fromUtf8(reply->readAll()), false);
}

void CheckForUpdate::finish(const QString& answer, bool failed)
{
    m_busy = false;
    QString text;
    if (failed) {
        if (m_interactive)
            text = tr("Unable to connect to the server. Please try again later.");
    } else {
        text = UpdateText::plainAnswer(answer);
    }

    if (m_interactive) {
        if (ensureDisplay())
            m_display->showText(text.isEmpty() ? tr("You have the latest version") : text);
    } else if (!text.isEmpty() && ensureDisplay()) {
        m_display->showText(text);
        m_display->present();
    }
}

// ---- GetHelp ----

GetHelp* GetHelp::instance()
{
    static GetHelp* const s_instance = new GetHelp(QCoreApplication::instance());
    return s_instance;
}

GetHelp::GetHelp(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_displayFactory(makeDialog)
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    connect(m_network, &QNetworkAccessManager::finished, this, &GetHelp::GetHelpFinished);
}

GetHelp::~GetHelp()
{
    if (m_display)
        m_display->dispose();
}

void GetHelp::setDisplayFactory(DisplayFactory factory)
{
    m_displayFactory = std::move(factory);
}

void GetHelp::setUrlOpener(UrlOpener opener)
{
    m_opener = std::move(opener);
}

QUrl GetHelp::onlineHelpUrl(const QUrl& helpServer, int language)
{
    static const char* const codes[] = {"enu", "deu", "fra", "ita", "nld", "jpn"};
    const bool known = language >= 0 && language < Globals::kLanguageCount;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("PROD"), QStringLiteral("130"));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("help"));
    query.addQueryItem(QStringLiteral("Lang"), QLatin1String(known ? codes[language] : codes[0]));
    query.addQueryItem(QStringLiteral("Build"), QStringLiteral("20325"));
    query.addQueryItem(QStringLiteral("Extend1"), QStringLiteral("Pro"));
    QUrl url = helpServer;
    url.setQuery(query);
    return url;
}

QUrl GetHelp::localHelpUrl(const QString& systemHome, int language)
{
    const QString page = systemHome + QStringLiteral("/webhelp/") + Globals::nameForLanguage(language)
        + QStringLiteral("/index.html");
    return QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
}

void GetHelp::Check(const QString& page)
{
    if (m_busy) {
        if (m_display)
            m_display->present();
        return;
    }
    m_page = page;
    if (!m_display && m_displayFactory) {
        m_display = m_displayFactory();
        if (m_display) {
            m_display->showText(tr("Loading help, please wait."));
            m_display->setTitle(tr("Zandrel 2"));
            m_display->present();
        }
    }
    m_busy = true;
    const QUrl probe = preferenceUrl(kHomePageUrlKey);
    if (!isSecure(probe)) {
        open(false);
        return;
    }
    m_lastReply = m_network->get(request(probe));
    limitDownload(m_lastReply, CheckForUpdate::kMaxAnswerBytes);
}

void GetHelp::GetHelpFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_lastReply)
        return;
    m_lastReply = nullptr;
    // Only whether the page answers without error counts: a page cut off
    // for its size answered when its status was a success.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    open(tooLarge(reply) ? status >= 200 && status < 400 : reply->error() == QNetworkReply::NoError);
}

void GetHelp::open(bool reachable)
{
    m_busy = false;
    const QUrl server = preferenceUrl(kHelpUrlKey);
    QUrl target;
    if (reachable && isSecure(server)) {
        target = onlineHelpUrl(server, currentLanguage());
    } else {
        target = localHelpUrl(globals ? globals->systemHome.toQString() : QString(), currentLanguage());
        qDebug("Help : %s", target.toEncoded().constData());
    }
    qDebug("Help url : %s", target.toEncoded().constData());
    if (!m_opener || !m_opener(target))
        qDebug("loading help failed");
    if (m_display) {
        m_display->dispose();
        m_display = nullptr;
    }
}
