#include "VersionFixture.h"

#include "../UiTestSupport.h"

#include "CameraTestSupport.h"
#include "common/TestSupport.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/tables/ImportJobTable.h"
#include "commands/selection/SelectionList.h"
#include "core/state/UserPrompt.h"
#include "library/output/BatchQueue.h"
#include "library/thumbs/PreviewManager.h"
#include "ui/dialogs/WaitForShutDownDialog.h"
#include "core/state/Globals.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/base/MainWindowLink.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/dialogs/FramelessDialog.h"
#include "ui/dialogs/PerfectlyClearConfigDialog.h"
#include "ui/dialogs/WorkspacePrompt.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelMenuBar.h"
#include "ui/presets/CSettingsTreeDialog.h"
#include "ui/frame/UberWindow.h"
#include "common/EventWaits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The Edit menu's quick adjustments, rotations and save-as-default commands
// on real catalogued versions.
class MenuCommandsTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        ASSERT_TRUE(m_config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QStandardPaths::setTestModeEnabled(true);
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = m_config.path();
        globals->defaultsFolder = BString(m_config.path() + QStringLiteral("/defaults/"));
        QDir().mkpath(m_config.path() + QStringLiteral("/defaults"));
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->tarvelMenuBar()->newBrowser();
        for (int i = 0; i < 2; ++i) {
            m_versions << catalogued(QStringLiteral("photo%1.jpg").arg(i), cameratest::makeJpeg(48, 32));
            ASSERT_TRUE(m_versions.last());
        }
        m_log = std::make_unique<testsupport::LogCapture>();
    }
    void TearDown() override
    {
        m_log.reset();
        Commander::instance()->setHotness(VersionPtr());
        Commander::instance()->clear();
        m_versions.clear();
        m_window.reset();
        globals = nullptr;
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
        VersionFixture::TearDown();
    }
    static void settle()
    {
        testsupport::processEventsFor(60);
    }
    void makeHot(int i)
    {
        Commander::instance()->setHotness(m_versions.at(i));
        settle();
    }
    void select(int visible)
    {
        SelectionList* list = m_window->topWindow()->selectionList();
        QList<SelectionRecord> records;
        for (int i = 0; i < visible; ++i) {
            SelectionRecord record(HID(m_catalog, quint64(100 + i)), m_folder, m_versions.at(i)->id());
            record.flags = SelectionRecord::Visible;
            records << record;
        }
        list->beginChange();
        list->setList(records);
        list->endChange();
    }
    // The hot version's current layer, as the settings asset holds it now.
    const OptionList* currentOptions(int i)
    {
        const AssetPtr<SettingsAsset> settings = m_versions.at(i)->settingsAsset();
        if (!settings || wait(BaseAssetPtr(settings.get())) != 0)
            return nullptr;
        const SettingsLayer* layer = settings->settings.layerByID(settings->settings.curLayer);
        return layer ? layer->options : nullptr;
    }
    double exposure(int i)
    {
        bool ok = false;
        const OptionList* options = currentOptions(i);
        return options ? options->getDouble(QStringLiteral("exposureval"), 0, ok) : -99.0;
    }
    int intOption(int i, const char* name)
    {
        bool ok = false;
        const OptionList* options = currentOptions(i);
        return options ? options->getInt(QLatin1String(name), 0, ok) : -99999;
    }
    bool boolOption(int i, const char* name)
    {
        bool ok = false;
        const OptionList* options = currentOptions(i);
        return options && options->getBool(QLatin1String(name), 0, ok);
    }
    // Sets options on the version's base layer as an edit would.
    void setOptions(int i, const QMap<QString, QVariant>& values)
    {
        auto change = std::make_unique<Settings>(true);
        OptionList* options = change->layerByID(Settings::kBaseLayerId)->options;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it.value().userType() == QMetaType::Double)
                options->setDouble(it.key(), 0, it.value().toDouble());
            else
                options->setInt(it.key(), 0, it.value().toInt());
        }
        QList<DbID> ids{m_versions.at(i)->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), QStringLiteral("set"), QStringList()));
    }
    QStringList messages() const
    {
        QStringList shown;
        const QStringList lines = m_log->lines();
        for (int i = m_seen; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QLatin1String("Show message: ")))
                shown << lines.at(i).mid(14);
        }
        return shown;
    }
    void clearMessages() { m_seen = m_log->lines().size(); }

    QSettings& prefs() { return globals->settings; }

    QTemporaryDir m_config;
    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<TarvelMainWindow> m_window;
    QList<Version> m_versions;
    std::unique_ptr<testsupport::LogCapture> m_log;
    int m_seen = 0;
    uitest::FakeRunner m_runner;
};

struct ExposureCase
{
    const char* name;
    double start;
    std::vector<int> entries;
    double expected;
    bool exact;
};

TEST_F(MenuCommandsTest, ExposureEntriesStepFromTheCurrentValue)
{
    // One third of a stop is the stored 0.3335, and a single-precision
    // tenth leaves a sum near zero that must read as zero.
    const ExposureCase cases[] = {
        {"0.2 minus a tenth twice is zero", 0.2, {99, 99}, 0.0, true},
        {"a third three times is not one", 0.0, {95, 95, 95}, 3.0 * double(0.3335f), false},
        {"reset from one", 1.0, {100}, 0.0, true},
        {"half a stop down from zero", 0.0, {97}, -0.5, false},
    };
    makeHot(0);
    Commander* hub = Commander::instance();
    for (const ExposureCase& row : cases) {
        SCOPED_TRACE(row.name);
        setOptions(0, {{QStringLiteral("exposureval"), row.start}});
        clearMessages();
        for (int id : row.entries)
            m_window->action(id)->trigger();
        if (row.exact) {
            EXPECT_EQ(exposure(0), row.expected);
        } else {
            EXPECT_NEAR(exposure(0), row.expected, 1e-6);
        }
        EXPECT_TRUE(boolOption(0, "hasSettings"));
        EXPECT_EQ(messages().size(), int(row.entries.size()));
        EXPECT_EQ(messages().value(0), '"' + m_window->action(row.entries.front())->text() + '"');
    }
    EXPECT_NE(exposure(0), 0.0);
    hub->undo();
    EXPECT_EQ(exposure(0), 0.0) << "undone to the value set before";
    EXPECT_EQ(exposure(1), 0.0) << "only the hot version changes";

    // Two entries are two steps: one undo takes back the second only.
    m_window->action(94)->trigger();
    m_window->action(94)->trigger();
    EXPECT_EQ(exposure(0), 1.0);
    hub->undo();
    EXPECT_EQ(exposure(0), 0.5);
    hub->undo();
    EXPECT_EQ(exposure(0), 0.0);
}

TEST_F(MenuCommandsTest, WhiteBalanceEntriesSetTheirPresetAndValues)
{
    makeHot(0);
    // No kelvin held: the step starts from the option's default.
    const int kelvin = intOption(0, "kelvin");
    m_window->action(103)->trigger();
    EXPECT_EQ(intOption(0, "kelvin"), kelvin + 50);
    EXPECT_EQ(intOption(0, "whitetype"), 7);
    EXPECT_TRUE(boolOption(0, "whiteauto"));
    m_window->action(102)->trigger();
    m_window->action(102)->trigger();
    EXPECT_EQ(intOption(0, "tint"), -2);
    EXPECT_EQ(intOption(0, "kelvin"), kelvin + 50) << "a tint step keeps the temperature";

    // As shot: the original values come back, auto is left as it was.
    setOptions(0, {{QStringLiteral("okelvin"), 6400}, {QStringLiteral("otint"), 7}});
    m_window->action(105)->trigger();
    EXPECT_EQ(intOption(0, "kelvin"), 6400);
    EXPECT_EQ(intOption(0, "tint"), 7);
    EXPECT_EQ(intOption(0, "whitetype"), 8);
    EXPECT_TRUE(boolOption(0, "whiteauto"));
}

TEST_F(MenuCommandsTest, QuickAdjustmentsNeedAHotVersionThatLoads)
{
    Commander* hub = Commander::instance();
    // No hot version: nothing, although the entries stay reachable.
    m_window->action(94)->setEnabled(true);
    m_window->action(94)->trigger();
    EXPECT_EQ(hub->count(), 0);
    EXPECT_TRUE(messages().isEmpty());

    // A hot version that could not be loaded is not valid: a change made
    // from the defaults would overwrite the value it really has.
    const Version ghost = jpegVersion(QStringLiteral("ghost.jpg"));
    ASSERT_TRUE(ghost);
    exec(QStringLiteral("UPDATE Version SET settingID = NULL WHERE id = %1").arg(ghost->id().row()));
    ghost->setValid(false);
    Commander::instance()->setHotness(ghost);
    settle();
    for (int id : {94, 103, 105}) {
        m_window->action(id)->setEnabled(true);
        m_window->action(id)->trigger();
    }
    EXPECT_EQ(hub->count(), 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MenuCommandsTest, RotationEntriesSetTheSelectedVersionsOrientation)
{
    makeHot(0);
    Commander* hub = Commander::instance();
    m_window->action(107)->trigger();
    EXPECT_EQ(hub->count(), 0) << "nothing selected";
    EXPECT_TRUE(messages().isEmpty());

    select(2);
    m_window->action(107)->trigger();
    EXPECT_EQ(hub->count(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM NewSettings n JOIN Version v ON n.settingsID = v.settingID "
                                    "WHERE n.name = 'autorotate' AND n.value = '1' AND n.layer = 0")),
              2);
    EXPECT_EQ(messages(), QStringList{'"' + m_window->action(107)->text() + '"'});
}

TEST_F(MenuCommandsTest, SaveAsDefaultWritesTheChosenSettingsOrSaysWhy)
{
    const QString file = m_config.path() + QStringLiteral("/defaults/DefaultRendered.xmp");
    QStringList shown;
    m_runner.onExec = [&](QDialog& dialog) {
        shown << dialog.windowTitle() + QLatin1Char('|') + dialog.metaObject()->className();
    };
    // No hot version: the notice, then the large message.
    m_window->tarvelMenuBar()->saveDefaultSettings();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringLiteral("No Selection|CWarningDialog"));
    EXPECT_EQ(messages(), QStringList{"\"No defaults were saved, because there is no image selected\""});

    makeHot(0);
    setOptions(0, {{QStringLiteral("exposureval"), 0.7}});
    // Cancelled: nothing is written.
    clearMessages();
    shown.clear();
    m_window->action(116)->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().endsWith(QLatin1String("|CSettingsTreeDialog")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(messages().isEmpty());

    // Accepted: the JPEG's defaults file holds the changed exposure.
    m_runner.onExec = [](QDialog& dialog) { dialog.accept(); };
    m_window->action(116)->trigger();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << messages().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(written.readAll().contains("0.7"));
    EXPECT_EQ(messages(), QStringList{"\"Saved default settings DefaultRendered.xmp\""});

    // The camera variant names the same file for a rendered image.
    QFile::remove(file);
    clearMessages();
    m_window->tarvelMenuBar()->saveCameraDefaultSettings();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(messages(), QStringList{"\"Saved camera default settings DefaultRendered.xmp\""});
}

// A queue that reports work in hand; it belongs to the test, not the heap.
template <class Base>
class BusyQueue : public Base
{
public:
    using Base::Base;
    int activeCount() const override { return active; }
    bool isOnHeap() override { return false; }
    int active = 1;
};

class AnsweringPrompt : public UserPrompt
{
public:
    AnsweringPrompt() { install(this); }
    ~AnsweringPrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString&) override { informed << title; }
    bool confirm(const QString& title, const QString& text) override
    {
        asked << title + QLatin1Char('|') + text;
        return answer;
    }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList asked;
    QStringList informed;
    bool answer = true;
};

TEST_F(MenuCommandsTest, PerfectlyClearSettingsSetTheTintControlOfTheHotVersion)
{
    Commander* hub = Commander::instance();
    int shown = 0;
    int tintChoice = 0;
    bool accept = true;
    m_runner.onExec = [&](QDialog& dialog) {
        auto* settings = qobject_cast<PerfectlyClearConfigDialog*>(&dialog);
        ASSERT_TRUE(settings);
        ++shown;
        settings->tint_comboBox->setCurrentIndex(tintChoice);
        if (accept)
            dialog.accept();
    };
    m_window->tarvelMenuBar()->configurePerfectlyClear();
    EXPECT_EQ(shown, 0) << "no hot version, no dialog";

    makeHot(0);
    for (const auto& [choice, expected] : {std::pair<int, int>{2, 1}, {0, 0}, {1, 1}}) {
        tintChoice = choice;
        m_window->tarvelMenuBar()->configurePerfectlyClear();
        EXPECT_EQ(intOption(0, "pctintmeta"), expected) << choice;
    }
    EXPECT_EQ(hub->undoText(), QStringLiteral("Configure Perfectly Clear"));
    const int commands = hub->count();
    accept = false;
    m_window->tarvelMenuBar()->configurePerfectlyClear();
    EXPECT_EQ(hub->count(), commands) << "cancelled";
    EXPECT_EQ(shown, 4);
}

TEST_F(MenuCommandsTest, NewBatchPresetTakesTheFirstFreeNameAndLeavesNothingWhenCancelled)
{
    BusyQueue<BatchQueue> first(BString("new queue"));
    BusyQueue<BatchQueue> second(BString("new queue_1"));
    first.active = second.active = 0;
    first.setName(QStringLiteral("new queue"));
    second.setName(QStringLiteral("new queue_1"));
    globals->addBatchQueue(&first);
    globals->addBatchQueue(&second);
    auto names = [] {
        QStringList all;
        for (BatchQueue* queue : globals->batchQueues())
            all << queue->name();
        return all;
    };
    makeHot(0);
    QAction* newPreset = m_window->action(TarvelMainWindow::NewBatchPresetAction);
    newPreset->setEnabled(true);
    m_runner.onExec = [](QDialog& dialog) { dialog.reject(); };
    m_window->tarvelMenuBar()->DoSendToBatch(newPreset);
    EXPECT_EQ(names(), (QStringList{"new queue", "new queue_1"}));
    EXPECT_EQ(Commander::instance()->count(), 0);

    m_runner.onExec = [](QDialog& dialog) { dialog.accept(); };
    m_window->tarvelMenuBar()->DoSendToBatch(newPreset);
    EXPECT_TRUE(names().contains(QStringLiteral("new queue_2"))) << names().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Commander::instance()->undoText(), QStringLiteral("New batch 'new queue_2'"));
    Commander::instance()->undo();
    EXPECT_FALSE(names().contains(QStringLiteral("new queue_2")));
    globals->removeBatchQueue(&first);
    globals->removeBatchQueue(&second);
}

struct CloseCase
{
    const char* name;
    bool previews;
    bool output;
    bool import;
    bool answer;
    bool asks;
    bool waits;
    bool closes;
};

// What closing the window asks and waits for, by what still runs.
TEST_F(MenuCommandsTest, ClosingAsksWhileOutputOrImportsRunAndWaitsForWork)
{
    openRootDatabase();
    TarvelMainWindow::Hooks hooks;
    hooks.haltAll = [] { return true; };
    TarvelMainWindow::installHooks(hooks);
    const CloseCase cases[] = {
        {"nothing runs", false, false, false, true, false, false, true},
        {"previews only: no question, a wait", true, false, false, true, false, true, true},
        {"an import queued: asked first", false, false, true, true, true, true, true},
        {"output, answered No: stays open", false, true, false, false, true, false, false},
        {"output and previews, Yes", true, true, false, true, true, true, true},
    };
    const QString confirm = QStringLiteral(
        "Confirm Quit|Zandrel 2 is still processing your images.  Quitting Zandrel will end all processing. Are you "
        "sure you want to quit?");
    for (const CloseCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_window.reset();
        m_window = std::make_unique<TarvelMainWindow>();
        m_window->tarvelMenuBar()->newBrowser();
        m_window->show();
        BusyQueue<PreviewManager> previews;
        BusyQueue<BatchQueue> output(BString("busy"));
        if (row.previews)
            globals->addBatchQueue(&previews);
        if (row.output)
            globals->addBatchQueue(&output);
        ImportJobTable::ImportJob job;
        job.db = DbManager::instance()->guidOf(m_catalog);
        job.data = BString("x");
        if (row.import)
            CatalogTables::instance().importJobTable().createJob(job, QUuid::createUuid());
        AnsweringPrompt prompt;
        prompt.answer = row.answer;
        int waits = 0;
        m_runner.onExec = [&waits](QDialog& dialog) { waits += qobject_cast<WaitForShutDownDialog*>(&dialog) ? 1 : 0; };

        EXPECT_EQ(m_window->close(), row.closes);
        EXPECT_EQ(prompt.asked, row.asks ? QStringList{confirm} : QStringList());
        EXPECT_EQ(waits, row.waits ? 1 : 0);
        EXPECT_EQ(m_window->isClosing(), row.closes);
        EXPECT_EQ(m_window->isVisible(), !row.closes);
        EXPECT_TRUE(prefs().contains(QStringLiteral("/MainWindow/Geometry"))) << "saved before asking";

        // A second close of a closing window goes at once; one that was
        // refused asks again.
        prompt.asked.clear();
        waits = 0;
        prompt.answer = true;
        m_window->show();
        EXPECT_TRUE(m_window->close());
        EXPECT_EQ(prompt.asked.size(), !row.closes && row.asks ? 1 : 0);
        EXPECT_EQ(waits, !row.closes && (row.previews || row.output || row.import) ? 1 : 0);

        globals->removeBatchQueue(&previews);
        globals->removeBatchQueue(&output);
        for (const ImportJobTable::ImportJob& left : CatalogTables::instance().importJobTable().jobs(-1))
            CatalogTables::instance().importJobTable().removeJob(left);
        prefs().remove(QStringLiteral("/MainWindow/Geometry"));
    }
    TarvelMainWindow::installHooks({});
}

// Exit closes the frame, which hands its close to the window: one question,
// one wait, and the frame goes with the window.
TEST_F(MenuCommandsTest, ExitThroughTheFrameAsksAndWaitsOnce)
{
    TarvelMainWindow::Hooks hooks;
    hooks.haltAll = [] { return true; };
    TarvelMainWindow::installHooks(hooks);
    m_window.reset();
    auto* w = new TarvelMainWindow;
    w->tarvelMenuBar()->newBrowser();
    MainWindowLink::setWindow(w);
    FramelessDialog frame;
    w->setParent(&frame);
    frame.addWidget(w);
    frame.show();
    BusyQueue<BatchQueue> output(BString("busy"));
    globals->addBatchQueue(&output);
    AnsweringPrompt prompt;
    int waits = 0;
    m_runner.onExec = [&waits](QDialog& dialog) { waits += qobject_cast<WaitForShutDownDialog*>(&dialog) ? 1 : 0; };

    w->action(TarvelMainWindow::ExitAction)->trigger();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_TRUE(w->isClosing());
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(waits, 1);
    // The shut-down closes what is left once more: nothing is asked again.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(waits, 1);
    globals->removeBatchQueue(&output);
    MainWindowLink::setWindow(nullptr);
    TarvelMainWindow::installHooks({});
}

// The program's own prompt asks the quit question in a box over the
// window, No being the default and the escape: a box closed without an
// answer keeps the window, only Yes closes it.
TEST_F(MenuCommandsTest, TheQuitQuestionIsABoxOverTheWindowThatOnlyYesGetsPast)
{
    TarvelMainWindow::Hooks hooks;
    hooks.haltAll = [] { return true; };
    TarvelMainWindow::installHooks(hooks);
    MainWindowLink::setWindow(m_window.get());
    m_window->setGeometry(0, 0, 760, 560);
    m_window->show();
    BusyQueue<BatchQueue> output(BString("busy"));
    globals->addBatchQueue(&output);
    WorkspacePrompt prompt;
    UserPrompt::install(&prompt);

    struct Case
    {
        const char* name;
        QMessageBox::StandardButton press; // NoButton: closed by Escape
        bool closes;
    };
    const Case cases[] = {
        {"No", QMessageBox::No, false},
        {"Escape", QMessageBox::NoButton, false},
        {"Yes", QMessageBox::Yes, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        int boxes = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!box)
                return;
            ++boxes;
            EXPECT_EQ(box->parentWidget(), m_window.get());
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm Quit"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            ASSERT_TRUE(box->defaultButton());
            EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
            box->show();
            QCoreApplication::processEvents();
            if (row.press == QMessageBox::No) {
                uitest::saveScreenshot(*box, QStringLiteral("confirm-quit"));
                uitest::saveScreenshot(*m_window, QStringLiteral("confirm-quit-window"));
            }
            if (row.press != QMessageBox::NoButton) {
                box->button(row.press)->click();
            } else {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            }
        };
        EXPECT_EQ(m_window->close(), row.closes);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(m_window->isClosing(), row.closes);
    }
    UserPrompt::install(nullptr);
    globals->removeBatchQueue(&output);
    MainWindowLink::setWindow(nullptr);
    TarvelMainWindow::installHooks({});
}

} // namespace
