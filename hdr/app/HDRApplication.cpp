#include "app/HDRApplication.h"

#include "app/base/EventHandOff.h"
#include "app/base/EventNotifier.h"
#include "app/base/HDRException.h"
#include "app/base/HDRStackedWidget.h"
#include "app/HDRFrame.h"
#include "app/HDRTypes.h"
#include "app/base/I18nSelector.h"
#include "app/base/SettingArchive.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/base/Style.h"
#include "app/tasks/TaskNotifieeEvent.h"

#include "core/state/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>
#include <QTranslator>

#include <new>

#include <memory>

static void initResourcesOnce()
{
    Q_INIT_RESOURCE(hdr_app);
    Q_INIT_RESOURCE(hdr_translations);
}

void initHDRResources()
{
    static const bool done = (initResourcesOnce(), true);
    Q_UNUSED(done);
}

namespace {
struct Language
{
    const char* code;
    QLocale::Language language;
    const char* folder;
};

const Language kLanguages[] = {
    {"de", QLocale::German, "./GettingStartedPage/DE"},   {"fr", QLocale::French, "./GettingStartedPage/FR"},
    {"jp", QLocale::Japanese, "./GettingStartedPage/JP"}, {"nl", QLocale::Dutch, "./GettingStartedPage/NL"},
    {"it", QLocale::Italian, "./GettingStartedPage/IT"},
};
const char* const kEnglishFolder = "./GettingStartedPage/EN";
} // namespace

HDRApplication::HDRApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    registerHDRTypes();
    initHDRResources();
    setStyle(new HDRProxyStyle);
    // The cancellation is process-wide and an earlier program's close in this
    // process left it set: a program starts with nothing cancelled.
    setBroadcastCancelled(false);
}

HDRApplication::~HDRApplication()
{
    delete m_notifier;
    delete m_frame;
    delete m_translator;
}

QString HDRApplication::supportFolder()
{
    const QString folder = Globals::supportFilesFolder(applicationDirPath());
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString HDRApplication::supportPath(QString const& relative)
{
    return QDir::cleanPath(Globals::supportFilesFolder(applicationDirPath()) + QLatin1Char('/') + relative);
}

int HDRApplication::run()
{
    onInitEnv();
    onInitTranslator();
    onInitAppFrame();
    onLoadImage();
    return exec();
}

void HDRApplication::onInitEnv()
{
    // The working directory stays the caller's, so relative paths mean what
    // the caller meant; receivers get absolute paths.
    const QStringList args = arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QFileInfo info(args.at(i));
        if (info.isFile()) {
            m_fileList.append(info.absoluteFilePath());
            m_languageArgumentIndex = i + 1;
        }
    }
}

void HDRApplication::onInitTranslator()
{
    m_translator = new QTranslator;
    const QStringList args = arguments();
    if (m_languageArgumentIndex < args.size()) {
        QString taken = args.at(m_languageArgumentIndex);
        if (taken == QLatin1String("-lang") && m_languageArgumentIndex + 1 < args.size())
            taken = args.at(m_languageArgumentIndex + 1);
        QLocale::Language language = QLocale::English;
        m_gettingStartedFolder = QString::fromLatin1(kEnglishFolder);
        for (const Language& candidate : kLanguages) {
            if (taken.compare(QLatin1String(candidate.code), Qt::CaseInsensitive) == 0) {
                language = candidate.language;
                m_gettingStartedFolder = QString::fromLatin1(candidate.folder);
                break;
            }
        }
        I18nSelector::selectFromLocale(QLocale(language), *m_translator);
    } else {
        I18nSelector::selectFromLocale(QLocale::system(), *m_translator);
        m_gettingStartedFolder = QString::fromLatin1(kEnglishFolder);
    }
    installTranslator(m_translator);
}

QString HDRApplication::welcomePagePath() const
{
    const QString relative = welcomeHTMLRelativePath();
    if (relative.isEmpty())
        return QString();
    const QString page = supportPath(m_gettingStartedFolder + relative);
    if (QFileInfo(page).isFile())
        return page;
    return supportPath(QString::fromLatin1(kEnglishFolder) + relative);
}

void HDRApplication::onInitAppFrame()
{
    m_frame = new HDRFrame(onInitMainWidget());
    m_frame->show();
    m_notifier = new DefaultEventNotifier;
    if (welcomeHTMLRelativePath().isEmpty())
        return;
    const std::unique_ptr<QSettings> settings = openSettingsStore(QSettings::NativeFormat, QStringLiteral("Moxlet"), QStringLiteral("Zandrel HDR"));
    if (settings->value(QStringLiteral("welcome")).toString() != QLatin1String("disabled"))
        execWelcomeDialog(welcomePagePath());
}

QString HDRApplication::welcomeHTMLRelativePath() const
{
    return QString();
}

void HDRApplication::onLoadImage() {}

void HDRApplication::onQuit() {}

void HDRApplication::execWelcomeDialog(QString const&) {}

bool HDRApplication::handleNotificationEvent(QString const& text, QVariant const& value)
{
    if (!m_notifier || !m_notifier->isNotificationEvent(text))
        return false;
    m_notifier->notify(text, value);
    return true;
}

bool HDRApplication::event(QEvent* e)
{
    if (e->type() != QEvent::Close)
        return QApplication::event(e);
    // Qt closes the windows here as the window system would, with
    // spontaneous close events; this request was the program's own (the
    // save's, once its file is whole) and the step has nothing left to ask.
    m_ownCloseRequest = true;
    closeAllWindows();
    m_ownCloseRequest = false;
    e->setAccepted(!m_frame || !m_frame->isVisible());
    return true;
}

bool HDRApplication::frameMayClose() const
{
    QWidget* main = m_frame->mainWidget();
    if (!main || CloseEvent == QEvent::None)
        return true;
    QEvent ask(CloseEvent);
    return QCoreApplication::sendEvent(main, &ask);
}

bool HDRApplication::notify(QObject* receiver, QEvent* event)
{
    // Qt carries no exception through its event loop: whatever escapes a
    // handler ends here.
    try {
        // Events to the application itself may be posted from worker
        // threads (the save's close request).
        if (receiver == this)
            receiveHandedOffEvent(event);
        if (m_frame && receiver == m_frame && event->type() == QEvent::Close) {
            // A close from the window system (Alt+F4, the task bar) asks the
            // shown step first, as the frame's own close control does; the
            // program's own close after that answer is not asked again.
            if (event->spontaneous() && !m_ownCloseRequest && !frameMayClose()) {
                event->ignore();
                return true;
            }
            m_broadcastCancelled.store(1);
            setBroadcastCancelled(true);
            QThreadPool::globalInstance()->waitForDone();
            onQuit();
            quit();
            return true;
        }
        const QEvent::Type type = event->type();
        const bool failed = TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType != QEvent::None &&
                            (type == TaskExceptionOccurredNotifieeEvent::ExceptionOccurredType ||
                             type == TaskExceptionOccurredNotifieeEvent::PartExceptionOccurredType);
        if (failed) {
            auto* failure = static_cast<TaskExceptionOccurredNotifieeEvent*>(event);
            if (handleNotificationEvent(failure->message(), QVariant())) {
                TaskNotifieeEvent cancelled(TaskNotifieeEvent::CancelledType);
                QApplication::notify(receiver, &cancelled);
                event->accept();
                return true;
            }
        }
        return QApplication::notify(receiver, event);
    } catch (OutOfMemoryException const&) {
        handleNotificationEvent(QStringLiteral("out of memory"), QVariant());
    } catch (std::bad_alloc const&) {
        handleNotificationEvent(QStringLiteral("out of memory"), QVariant());
    } catch (std::exception const&) {
    }
    return false;
}
