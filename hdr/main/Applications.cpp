#include "Applications.h"

#include "app/base/AppEntryEvent.h"
#include "app/HDRFrame.h"
#include "app/base/HDRStackedWidget.h"
#include "app/scene/sources/Navigator.h"
#include "core/state/Globals.h"
#include "ui/BatchProcessCore.h"
#include "ui/BatchProcessWindow.h"
#include "ui/panels/BatchProcessControlPanel.h"
#include "ui/widgets/thumbs/ThumbnailGroupView.h"
#include "core/state/UserPrompt.h"
#include "ui/steps/MergeStep.h"
#include "ui/steps/SplitStep.h"
#include "ui/steps/FineTuneStep.h"
#include "ui/steps/AdjustmentsStep.h"
#include "ui/panels/ThumbnailSlideBar.h"
#include "ui/WelcomeDialog.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstring>
#include <memory>

int ParameterParser::parseLaunchMode(int argc, char** argv)
{
    if (argc < 2 || !argv[1])
        return 1;
    if (std::strcmp(argv[1], "-b") == 0)
        return 3;
    if (std::strcmp(argv[1], "-h") == 0)
        return 1;
    if (std::strcmp(argv[1], "-a") == 0)
        return 2;
    return 1;
}

HDRApplication* AppEntry::acquire(int& argc, char** argv)
{
    switch (ParameterParser::parseLaunchMode(argc, argv)) {
    case 1: return new MergeApplication(argc, argv);
    case 2: return new SingleRawApplication(argc, argv);
    case 3: return new BatchProcessApplication(argc, argv);
    default: return nullptr;
    }
}

namespace {
// Message boxes for the prompts of the image loaders. ZandrelHDR keeps no
// user folders of its own to choose, so the proposals stand. (The main
// program's dialog prompt lives in a library whose frame classes share
// names with this program's, so the two are never linked together.)
class HDRPrompt : public UserPrompt
{
public:
    void inform(Severity severity, QString const& title, QString const& text) override
    {
        if (severity == Critical)
            QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
        else
            QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
    }
    bool confirm(QString const& title, QString const& text) override
    {
        return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    bool chooseFolders(QString&, QString&) override { return true; }
};

} // namespace

// ---- the step modes ----

template <typename First>
StepApplication<First>::StepApplication(int& argc, char** argv) : HDRApplication(argc, argv)
{
}

template <typename First>
StepApplication<First>::~StepApplication()
{
    delete m_navigator;
}

template <typename First>
QWidget* StepApplication<First>::onInitMainWidget()
{
    // Created in this order; listed as the steps follow each other.
    m_first = new First;
    auto* fineTune = new FineTuneNavigateItem;
    auto* adjustments = new AdjustmentsNavigateItem;
    m_navigator = new Navigator({m_first, adjustments, fineTune});
    AppUtils::registerNavigatorProperty(m_navigator);
    return m_navigator->stackedWidget();
}

template <typename First>
void StepApplication<First>::onLoadImage()
{
    postEvent(m_first->slideWidget(), new AppEntryEvent(fileList()));
}

template <typename First>
void StepApplication<First>::onQuit()
{
    // Each step stops its own work; the fine-tune step waits for its queue there.
    for (NavigateItem* item : m_navigator->items()) {
        QEvent quit(QEvent::Quit);
        notify(item, &quit);
    }
}

template <typename First>
void StepApplication<First>::execWelcomeDialog(QString const& page)
{
    WelcomeDialog dialog(page, mainFrame());
    dialog.exec();
}

template class StepApplication<MergeNavigateItem>;
template class StepApplication<SplitNavigateItem>;

QString MergeApplication::welcomeHTMLRelativePath() const
{
    return QStringLiteral("/GettingStarted/HDR.html");
}

QString SingleRawApplication::welcomeHTMLRelativePath() const
{
    return QStringLiteral("/GettingStarted/SingleRAWPhoto.html");
}

// ---- BatchProcessApplication ----

BatchProcessApplication::BatchProcessApplication(int& argc, char** argv) : HDRApplication(argc, argv) {}

BatchProcessApplication::~BatchProcessApplication()
{
    // A run still going stops at its next check instead of holding up the
    // exit; the core then waits for it. The window lives in the frame, which
    // the base deletes afterwards.
    if (m_window)
        emit m_window->rightDock()->stopTriggered();
    delete m_window;
    delete m_core;
}

QWidget* BatchProcessApplication::onInitMainWidget()
{
    m_window = new BatchProcessWindow;
    BatchProcessControlPanel* panel = m_window->controlPanel();
    m_core = new BatchProcessCore(m_window->groupEngine(), panel->processReporter(), m_window->groupView()->scene(),
                                  m_window);
    m_window->thumbnailToolBar()->setBatchImageLoaderController(m_core->loadController());
    panel->setBatchGroupEngineController(m_core->batchGroupEngineController());
    panel->setBatchProcessController(m_core->batchProcessController());
    panel->setAdjustmentsEngineController(m_core->adjustmentsEngineController());
    panel->reset();
    return m_window;
}

void BatchProcessApplication::onLoadImage()
{
    postEvent(m_window->thumbnailToolBar(), new AppEntryEvent(fileList()));
}

// ---- main ----

int runHDRProgram(int& argc, char** argv)
{
    // Support files (getting-started pages, curves, presets) lie beside the
    // executable; the working directory stays the caller's.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!QFileInfo(Globals::supportFilesFolder(QFileInfo(executable).absolutePath())).isDir())
        return -1;
    std::unique_ptr<HDRApplication> app(AppEntry::acquire(argc, argv));
    if (!app)
        return -3;
    HDRPrompt prompt;
    UserPrompt::install(&prompt);
    const int code = app->run();
    UserPrompt::install(nullptr);
    return code;
}
