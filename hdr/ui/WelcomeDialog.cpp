#include "ui/WelcomeDialog.h"

#include "app/base/DesktopService.h"
#include "app/HDRFrame.h"
#include "app/base/SettingArchive.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

#include <cstddef>
#include <cstring>

#include <memory>

namespace {

// A reply that fails at once, for every request the page may not make.
class WelcomeRefusedReply : public QNetworkReply
{
public:
    WelcomeRefusedReply(QNetworkAccessManager::Operation op, QNetworkRequest const& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("refused"));
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

bool welcomePathInside(QString const& root, QString const& path)
{
    if (root.isEmpty())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical.startsWith(root + QLatin1Char('/'));
}

} // namespace

class Ui_WelcomeDialog
{
public:
    QVBoxLayout* verticalLayout;
    QWebView* webView;
    QFrame* line;
    QHBoxLayout* horizontalLayout;
    QCheckBox* checkBox;
    QPushButton* closePushButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("WelcomeDialog"));
        dialog->setFixedSize(913, 707);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog->setModal(true);
        dialog->setWindowTitle(QDialog::tr("Getting Started"));
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        webView = new QWebView(dialog);
        webView->setObjectName(QStringLiteral("webView"));
        webView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        verticalLayout->addWidget(webView);
        line = new QFrame(dialog);
        line->setObjectName(QStringLiteral("line"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(10);
        verticalLayout->addWidget(line);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(10, 10, 10, 10);
        checkBox = new QCheckBox(QDialog::tr("Don't show this window again"), dialog);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        horizontalLayout->addWidget(checkBox);
        closePushButton = new QPushButton(QDialog::tr("Close"), dialog);
        closePushButton->setObjectName(QStringLiteral("closePushButton"));
        closePushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        closePushButton->setFixedWidth(120);
        horizontalLayout->addWidget(closePushButton);
        verticalLayout->addLayout(horizontalLayout);
    }
};

// --- WelcomeBridge ----------------------------------------------------------

namespace {

// The bridge's meta-object data in the layout moc writes (revision 8): the
// class name and one public method, "submit()", without arguments.
struct WelcomeBridgeMetaStrings
{
    QByteArrayData data[3];
    char text[22];
};

#define WELCOME_BRIDGE_LITERAL(index, offset, length)                                                                \
    Q_STATIC_BYTE_ARRAY_DATA_HEADER_INITIALIZER_WITH_OFFSET(                                                        \
        length, qptrdiff(offsetof(WelcomeBridgeMetaStrings, text) + offset - index * sizeof(QByteArrayData)))
const WelcomeBridgeMetaStrings welcomeBridgeMetaStrings = {
    {WELCOME_BRIDGE_LITERAL(0, 0, 13), WELCOME_BRIDGE_LITERAL(1, 14, 6), WELCOME_BRIDGE_LITERAL(2, 21, 0)},
    "WelcomeBridge\0submit\0"};
#undef WELCOME_BRIDGE_LITERAL

const uint welcomeBridgeMetaData[] = {
    // revision, class name, class info, methods, properties, enums, constructors, flags, signals
    8, 0, 0, 0, 1, 14, 0, 0, 0, 0, 0, 0, 0, 0,
    // method: name, argument count, parameters, tag, flags (public method)
    1, 0, 19, 2, 0x02,
    // its return type
    QMetaType::Void,
    0};

void welcomeBridgeStaticMetacall(QObject* object, QMetaObject::Call call, int id, void**)
{
    if (call == QMetaObject::InvokeMetaMethod && id == 0)
        static_cast<WelcomeBridge*>(object)->submit();
}

} // namespace

QMetaObject const WelcomeBridge::scriptMetaObject = {
    {nullptr, welcomeBridgeMetaStrings.data, welcomeBridgeMetaData, welcomeBridgeStaticMetacall, nullptr, nullptr}};

WelcomeBridge::WelcomeBridge(WelcomeDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

WelcomeBridge::~WelcomeBridge() = default;

QMetaObject const* WelcomeBridge::metaObject() const
{
    return &scriptMetaObject;
}

void* WelcomeBridge::qt_metacast(char const* name)
{
    if (name && std::strcmp(name, "WelcomeBridge") == 0)
        return this;
    return QObject::qt_metacast(name);
}

int WelcomeBridge::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    if (call == QMetaObject::InvokeMetaMethod) {
        welcomeBridgeStaticMetacall(this, call, id, arguments);
        return id - 1;
    }
    return id;
}

void WelcomeBridge::submit()
{
    if (m_dialog)
        m_dialog->submit();
}

// --- WelcomeNetworkAccessManager --------------------------------------------

WelcomeNetworkAccessManager::WelcomeNetworkAccessManager(QString const& root, QObject* parent)
    : QNetworkAccessManager(parent), m_root(root)
{
}

WelcomeNetworkAccessManager::~WelcomeNetworkAccessManager() = default;

QNetworkReply* WelcomeNetworkAccessManager::createRequest(Operation op, QNetworkRequest const& request, QIODevice* data)
{
    const QUrl url = request.url();
    if (op == GetOperation && url.isLocalFile() && welcomePathInside(m_root, url.toLocalFile()))
        return QNetworkAccessManager::createRequest(op, request, data);
    return new WelcomeRefusedReply(op, request, this);
}

// --- WelcomePage ------------------------------------------------------------

WelcomePage::WelcomePage(QString const& root, QObject* parent) : QWebPage(parent), m_root(root)
{
    setNetworkAccessManager(new WelcomeNetworkAccessManager(root, this));
    QWebSettings* s = settings();
    s->setAttribute(QWebSettings::JavascriptEnabled, true);
    s->setAttribute(QWebSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebSettings::PluginsEnabled, false);
    s->setAttribute(QWebSettings::JavaEnabled, false);
    s->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    s->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    s->setAttribute(QWebSettings::XSSAuditingEnabled, true);
    setLinkDelegationPolicy(QWebPage::DontDelegateLinks);
}

WelcomePage::~WelcomePage() = default;

bool WelcomePage::isInside(QUrl const& url) const
{
    return url.isLocalFile() && welcomePathInside(m_root, url.toLocalFile());
}

bool WelcomePage::acceptNavigationRequest(QWebFrame*, QNetworkRequest const& request, NavigationType type)
{
    const QUrl url = request.url();
    if (url == QUrl(QStringLiteral("about:blank")) || isInside(url))
        return true;
    // A web link the user follows opens in the system browser; nothing else
    // the page asks for goes anywhere.
    const QString scheme = url.scheme();
    if (type == NavigationTypeLinkClicked && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        DesktopService().openUrl(url);
    return false;
}

QWebPage* WelcomePage::createWindow(WebWindowType)
{
    return nullptr;
}

// --- WelcomeDialog ----------------------------------------------------------

QString WelcomeDialog::pagesRoot(QString const& page)
{
    const QFileInfo info(page);
    QDir dir = info.absoluteDir();
    QDir probe = dir;
    do {
        if (probe.dirName() == QLatin1String("GettingStartedPage"))
            return probe.canonicalPath();
    } while (probe.cdUp());
    return dir.canonicalPath();
}

WelcomeDialog::WelcomeDialog(QString const& page, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui_WelcomeDialog>()), m_bridge(new WelcomeBridge(this))
{
    m_ui->setupUi(this);
    auto* webPage = new WelcomePage(pagesRoot(page), m_ui->webView);
    m_ui->webView->setPage(webPage);
    connect(webPage->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &WelcomeDialog::populateJavaScriptWindowObject);
    m_ui->webView->load(QUrl::fromLocalFile(page));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(m_ui->closePushButton, &QPushButton::clicked, this, &WelcomeDialog::onClose);
}

WelcomeDialog::~WelcomeDialog()
{
    // The web engine keeps fonts of the platform beyond the page; they must
    // not outlive an application object that ends after the dialog.
    QWebSettings::clearMemoryCaches();
}

QWebView* WelcomeDialog::webView() const { return m_ui->webView; }
QCheckBox* WelcomeDialog::checkBox() const { return m_ui->checkBox; }
QPushButton* WelcomeDialog::closeButton() const { return m_ui->closePushButton; }

void WelcomeDialog::populateJavaScriptWindowObject()
{
    auto* page = static_cast<WelcomePage*>(m_ui->webView->page());
    QWebFrame* frame = page->mainFrame();
    if (!page->isInside(frame->url()) && !page->isInside(frame->requestedUrl()))
        return;
    frame->addToJavaScriptWindowObject(QStringLiteral("SubmitAction"), m_bridge, QWebFrame::QtOwnership);
}

void WelcomeDialog::submit()
{
    const QUrl url = HDRFrame::helpUrl();
    if (url.isValid())
        DesktopService().openUrl(url);
}

void WelcomeDialog::onClose()
{
    if (m_ui->checkBox->isChecked()) {
        const std::unique_ptr<QSettings> settings = openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
        settings->setValue(QStringLiteral("welcome"), QStringLiteral("disabled"));
    }
    accept();
}
