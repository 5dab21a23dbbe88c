// The built program on a real X server: it starts from an empty folder with
// an image, shows its window, and ends with 0 when the window manager asks
// it to close the window, in merge and in batch mode.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "BatchOutputs.h"
#include "BracketFiles.h"
#include "RadianceFiles.h"
#include "RawTestFiles.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// How long a start or a close may take before it counts as hung.
constexpr int kCloseMs = 30000;

// An X server of this test, on the display it picked itself.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.setProgram("Xvfb");
        // -noreset: the server would otherwise reset when its last client leaves,
        // and a connection made during the reset fails.
        m_server.setArguments({"-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"});
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_server.canReadLine() && timer.elapsed() < 10000)
            m_server.waitForReadyRead(100);
        const QByteArray line = m_server.readLine().trimmed();
        if (!line.isEmpty())
            m_name = ":" + QString::fromLatin1(line);
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
        m_server.waitForFinished(3000);
    }
    QString const& name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

QByteArray windowName(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
    QByteArray name;
    if (reply)
        name = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

bool viewable(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return shown;
}

// Whether `window` is the only top-level window shown: while another (a
// modal progress dialog) shows, the window ignores being asked to close.
bool aloneOnScreen(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    bool alone = tree != nullptr;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && alone; ++i)
            alone = children[i] == window || !viewable(c, children[i]);
    }
    free(tree);
    return alone;
}

// The program's shown top-level window, or none.
xcb_window_t findWindow(xcb_connection_t* c, xcb_window_t root, QByteArray const& title)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i)
            if (windowName(c, children[i]) == title && viewable(c, children[i]))
                found = children[i];
    }
    free(tree);
    return found;
}

QImage grabScreen(xcb_connection_t* c, xcb_screen_t* screen)
{
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                         screen->height_in_pixels, ~0u),
        nullptr);
    QImage image;
    if (reply && reply->depth == 24)
        image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                       QImage::Format_RGB32)
                    .copy();
    free(reply);
    return image;
}

void askToClose(xcb_connection_t* c, xcb_window_t w)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// Settings in `config` that keep the welcome page from showing.
void disableWelcome(QTemporaryDir const& config)
{
    QSettings settings(config.filePath("Moxlet/Zandrel HDR.conf"), QSettings::IniFormat);
    settings.setValue("welcome", "disabled");
}

// Starts the built program on `display` with its settings under `config`,
// from the folder `work`.
void startOnDisplay(QProcess& program, QString const& display, QString const& config, QString const& work,
                    QStringList const& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", config);
    // The adjustments step keeps its user presets under the home's Documents.
    env.insert("HOME", config);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(ZANDREL_HDR_PROGRAM, args);
}

// The program's window once it shows; none when it has not within
// kCloseMs or the program ended.
xcb_window_t waitForWindow(xcb_connection_t* c, xcb_screen_t* screen, QProcess const& program)
{
    xcb_window_t window = XCB_WINDOW_NONE;
    QElapsedTimer timer;
    timer.start();
    while (window == XCB_WINDOW_NONE && timer.elapsed() < kCloseMs && program.state() == QProcess::Running) {
        QThread::msleep(50);
        window = findWindow(c, screen->root, "ZandrelHDR");
    }
    return window;
}

TEST(RealStartTest, StartsShowsItsWindowAndClosesLikeAUserDoes)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    QTemporaryDir config, work, images;
    disableWelcome(config);
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(90, 140, 200));
    const QString jpeg = images.filePath("bracket.jpg");
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));

    for (QStringList const& args : {QStringList{jpeg}, QStringList{"-b", jpeg}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess program;
        startOnDisplay(program, display.name(), config.path(), work.path(), args);
        ASSERT_TRUE(program.waitForStarted(5000));

        std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(
            xcb_connect(display.name().toLatin1().constData(), nullptr), xcb_disconnect);
        ASSERT_FALSE(xcb_connection_has_error(c.get()));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;

        const xcb_window_t window = waitForWindow(c.get(), screen, program);
        ASSERT_NE(window, XCB_WINDOW_NONE) << "no window came up";
        QThread::msleep(500); // let it paint
        const QImage shot = grabScreen(c.get(), screen);
        ASSERT_FALSE(shot.isNull());
        const QString file = QString("hdr-real-start%1.png").arg(args.size() > 1 ? "-batch" : "");
        EXPECT_TRUE(shot.save(QString(ZANDREL_SCREENSHOT_DIR) + "/" + file));

        QElapsedTimer timer;
        timer.start();
        askToClose(c.get(), window);
        // A hang, not a slow machine: the close waits for the program's
        // workers, which a loaded machine (load 40 and more) delays by
        // seconds.
        EXPECT_TRUE(program.waitForFinished(kCloseMs));
        EXPECT_LT(timer.elapsed(), kCloseMs);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(3000);
        }
        EXPECT_TRUE(QDir(work.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST(RealStartTest, WithoutSupportFilesTheProgramEndsAtOnce)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir install;
    QDir().mkpath(install.filePath("bin"));
    const QString copy = install.filePath("bin/ZandrelHDR");
    ASSERT_TRUE(QFile::copy(ZANDREL_HDR_PROGRAM, copy));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(copy, QStringList());
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 255); // -1
}

// A left click at a screen position, as the user's mouse would give it.
void clickAt(xcb_connection_t* c, xcb_window_t root, int x, int y)
{
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// Presses and releases the keys of `keysyms` in turn, as the keyboard would,
// through the server's own key map (unshifted keys only: lower-case letters,
// digits, '.', Return).
void typeKeys(xcb_connection_t* c, std::vector<xcb_keysym_t> const& keysyms)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, void (*)(void*)> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(first), uint8_t(count)), nullptr),
        std::free);
    if (!map)
        return;
    const xcb_keysym_t* table = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    for (xcb_keysym_t keysym : keysyms) {
        for (int k = 0; k < count; ++k) {
            if (table[k * perKey] != keysym)
                continue;
            const auto code = xcb_keycode_t(first + k);
            xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            break;
        }
    }
    xcb_flush(c);
}

std::vector<xcb_keysym_t> keysymsOf(char const* text)
{
    std::vector<xcb_keysym_t> out;
    for (; *text; ++text)
        out.push_back(xcb_keysym_t(static_cast<unsigned char>(*text)));
    return out;
}

constexpr xcb_keysym_t kReturnKeysym = 0xff0d;

// Grabs until two grabs a quarter second apart agree, differ from `before`
// and show what `shows` looks for; a null image when that does not happen in
// time. A busy machine can pause the program for a quarter second mid-way
// (a step half drawn, a progress dialog over it), so a
// still screen alone does not mean the step is ready for the next input.
QImage settledScreen(xcb_connection_t* c, xcb_screen_t* screen, QImage const& before, int timeoutMs,
                     std::function<bool(QImage const&)> const& shows)
{
    QElapsedTimer timer;
    timer.start();
    QImage last = grabScreen(c, screen);
    while (timer.elapsed() < timeoutMs) {
        QThread::msleep(250);
        QImage now = grabScreen(c, screen);
        if (now == last && now != before && shows(now))
            return now;
        last = now;
    }
    return QImage();
}

// The light face of a button in the dark left dock: the first row with 150
// bright pixels in a run, left of x = 300, searched from the bottom of the
// screen up (the merge step's Process under its control panel).
QPoint dockButtonCentre(QImage const& shot)
{
    for (int y = shot.height() - 1; y > 30; --y) {
        int run = 0;
        for (int x = 0; x < 300 && x < shot.width(); ++x) {
            run = qGray(shot.pixel(x, y)) > 200 ? run + 1 : 0;
            if (run == 150)
                return QPoint(x - 75, y - 8);
        }
    }
    return QPoint(-1, -1);
}

// Runs of light pixels (at least 40) in the left dock's part of row `y`, as
// (first x, length).
QList<QPair<int, int>> lightRuns(QImage const& shot, int y)
{
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int x = 0; x <= 300 && x <= shot.width(); ++x) {
        const bool light = x < 300 && x < shot.width() && qGray(shot.pixel(x, y)) > 200;
        if (light && start < 0)
            start = x;
        if (!light && start >= 0) {
            if (x - start >= 40)
                runs.append({start, x - start});
            start = -1;
        }
    }
    return runs;
}

// The adjustments step's dock, found from the bottom of the screen up:
// Process across the dock, and just above it Back beside "Create HDR file".
// Both points are (-1, -1) when the screen shows no such dock.
struct AdjustmentsDockButtons
{
    QPoint process{-1, -1};
    QPoint back{-1, -1};
    QPoint createHDRFile{-1, -1};
    bool found() const { return process.x() >= 0; }
};

AdjustmentsDockButtons adjustmentsDockButtons(QImage const& shot)
{
    AdjustmentsDockButtons buttons;
    for (int y = shot.height() - 1; y > shot.height() / 2; --y) {
        const QList<QPair<int, int>> row = lightRuns(shot, y);
        if (row.size() != 1 || row[0].second < 250)
            continue;
        // Up past Process's face, whose label splits its rows in two.
        int top = y - 1;
        while (top > 0 && qGray(shot.pixel(row[0].first + 2, top)) > 200)
            --top;
        for (int above = top; above > y - 70 && above > 0; --above) {
            const QList<QPair<int, int>> pair = lightRuns(shot, above);
            if (pair.size() == 2 && pair[0].second >= 100 && pair[0].second <= 140 && pair[1].second >= 120 &&
                pair[1].second <= 155) {
                buttons.process = QPoint(row[0].first + row[0].second / 2, y - 6);
                buttons.back = QPoint(pair[0].first + pair[0].second / 2, above - 6);
                buttons.createHDRFile = QPoint(pair[1].first + pair[1].second / 2, above - 6);
                return buttons;
            }
        }
        return buttons;
    }
    return buttons;
}

// The fine-tune step's "Save and close": the right one of the two light
// buttons side by side at the bottom of the left dock; (-1, -1) when the
// screen shows no such pair.
QPoint fineTuneSaveButton(QImage const& shot)
{
    for (int y = shot.height() - 1; y > shot.height() / 2; --y) {
        const QList<QPair<int, int>> row = lightRuns(shot, y);
        if (row.size() == 2 && row[0].second >= 100 && row[1].second >= 100)
            return QPoint(row[1].first + row[1].second / 2, y - 6);
    }
    return QPoint(-1, -1);
}

// The program on its own display with three generated frames of one scene
// on the command line, taken as far as its merged preview: the thumbnails
// come up, a click on Process merges them.
struct BracketOnDisplay
{
    VirtualDisplay display;
    QTemporaryDir config, work, images;
    QProcess program;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c{nullptr, xcb_disconnect};
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    QImage thumbnails, merged;

    ~BracketOnDisplay()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(3000);
        }
    }

    bool alone() { return aloneOnScreen(c.get(), screen->root, window); }

    // Saves the thumbnails and the merged preview under the names given,
    // when given.
    void reachMergedPreview(const char* thumbnailsShot, const char* mergedShot)
    {
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
        disableWelcome(config);
        const QStringList frames = brackettest::writeBracket(images.path(), {-2, 0, 2}, 600, 400);
        startOnDisplay(program, display.name(), config.path(), work.path(), frames);
        ASSERT_TRUE(program.waitForStarted(5000));
        c.reset(xcb_connect(display.name().toLatin1().constData(), nullptr));
        ASSERT_FALSE(xcb_connection_has_error(c.get()));
        screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
        window = waitForWindow(c.get(), screen, program);
        ASSERT_NE(window, XCB_WINDOW_NONE) << "no window came up";

        thumbnails = settledScreen(c.get(), screen, QImage(), 20000, [&](QImage const& shot) {
            return alone() && dockButtonCentre(shot) != QPoint(-1, -1);
        });
        ASSERT_FALSE(thumbnails.isNull()) << "the thumbnails never settled with a Process button";
        if (thumbnailsShot) {
            EXPECT_TRUE(thumbnails.save(QString(ZANDREL_SCREENSHOT_DIR) + "/" + thumbnailsShot));
        }
        const QPoint process = dockButtonCentre(thumbnails);
        ASSERT_GE(process.x(), 0) << "no Process button on the screen";
        clickAt(c.get(), screen->root, process.x(), process.y());
        // Settled once its background compose is done and its buttons are
        // enabled again.
        merged = settledScreen(c.get(), screen, thumbnails, 60000, [&](QImage const& shot) {
            return alone() && adjustmentsDockButtons(shot).found();
        });
        ASSERT_FALSE(merged.isNull()) << "no merged preview with a Back button";
        if (mergedShot) {
            EXPECT_TRUE(merged.save(QString(ZANDREL_SCREENSHOT_DIR) + "/" + mergedShot));
        }
    }
};

// A bracket on the command line reaches its merged preview, and the
// program closes as a user closes it.
TEST(RealStartTest, ABracketFromThumbnailsToItsMergedPreview)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    BracketOnDisplay run;
    ASSERT_NO_FATAL_FAILURE(run.reachMergedPreview("hdr-real-start-thumbnails.png", "hdr-real-start-merged.png"));

    askToClose(run.c.get(), run.window);
    EXPECT_TRUE(run.program.waitForFinished(10000));
    EXPECT_EQ(run.program.exitCode(), 0);
}

// Process twice: the fine-tune step shows; a close from the window manager
// there asks first (the close dialog comes up and the program keeps running).
TEST(RealStartTest, TheFineTuneStepAsksBeforeAWindowManagerClose)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    BracketOnDisplay run;
    ASSERT_NO_FATAL_FAILURE(run.reachMergedPreview(nullptr, nullptr));

    const QPoint second = adjustmentsDockButtons(run.merged).process;
    clickAt(run.c.get(), run.screen->root, second.x(), second.y());
    // Step 3's dock has neither Process nor "Create HDR file".
    const QImage fineTune = settledScreen(run.c.get(), run.screen, run.merged, 60000, [&](QImage const& shot) {
        return run.alone() && !adjustmentsDockButtons(shot).found();
    });
    ASSERT_FALSE(fineTune.isNull()) << "the fine-tune step never settled";
    EXPECT_TRUE(fineTune.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-start-fine-tune.png"));

    askToClose(run.c.get(), run.window);
    const QImage asked = settledScreen(run.c.get(), run.screen, fineTune, 20000, [&](QImage const&) {
        return !run.alone();
    });
    EXPECT_FALSE(asked.isNull()) << "no close dialog came up";
    EXPECT_TRUE(asked.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-start-fine-tune-close.png"));
    EXPECT_FALSE(run.program.waitForFinished(1000)) << "the program closed without asking";
}

// Process twice, rotate nothing, then "Save and close": Qt's own file dialog
// takes the typed name and Return, the 24-bit question its Yes ("y"), and the
// program ends with 0 once the TIFF is whole, which libtiff reads back.
TEST(RealStartTest, SaveAndCloseWritesTheTiffAndEndsTheProgram)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    BracketOnDisplay run;
    ASSERT_NO_FATAL_FAILURE(run.reachMergedPreview(nullptr, nullptr));
    const QPoint second = adjustmentsDockButtons(run.merged).process;
    clickAt(run.c.get(), run.screen->root, second.x(), second.y());
    const QImage fineTune = settledScreen(run.c.get(), run.screen, run.merged, 60000, [&](QImage const& shot) {
        return run.alone() && !adjustmentsDockButtons(shot).found() && fineTuneSaveButton(shot).x() >= 0;
    });
    ASSERT_FALSE(fineTune.isNull()) << "the fine-tune step never settled with its Save and close";

    const QPoint save = fineTuneSaveButton(fineTune);
    clickAt(run.c.get(), run.screen->root, save.x(), save.y());
    const QImage dialog = settledScreen(run.c.get(), run.screen, fineTune, 20000, [&](QImage const&) {
        return !run.alone();
    });
    ASSERT_FALSE(dialog.isNull()) << "no save dialog came up";
    typeKeys(run.c.get(), keysymsOf("out.tif"));
    typeKeys(run.c.get(), {kReturnKeysym});
    const QImage question = settledScreen(run.c.get(), run.screen, dialog, 20000, [&](QImage const&) {
        return !run.alone();
    });
    ASSERT_FALSE(question.isNull()) << "no depth question came up";
    EXPECT_TRUE(question.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-start-save-question.png"));
    typeKeys(run.c.get(), keysymsOf("y"));

    ASSERT_TRUE(run.program.waitForFinished(kCloseMs)) << "the program stayed open after the save";
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.exitCode(), 0);
    const batchtest::TiffFile tiff = batchtest::readTiff(run.work.filePath("out.tif"));
    ASSERT_TRUE(tiff.read);
    EXPECT_EQ(tiff.warnings, 0);
    EXPECT_EQ(tiff.width, 600u);
    EXPECT_EQ(tiff.height, 400u);
    EXPECT_EQ(tiff.bits, 8);
    EXPECT_EQ(tiff.samples, 3);
}

// The preset tiles of the adjustments dock: each tile's picture has the
// scene's light window at its top right, so the first row of the dock with
// two such light runs side by side crosses the first row of tiles. The
// tiles' centres in that row, left to right; none when no such row shows.
QList<QPoint> presetTilesInFirstRow(QImage const& shot)
{
    for (int y = 60; y < shot.height() / 2; ++y) {
        QList<QPair<int, int>> runs;
        int start = -1;
        for (int x = 0; x <= 290; ++x) {
            const bool light = x < 290 && qGray(shot.pixel(x, y)) > 235;
            if (light && start < 0)
                start = x;
            if (!light && start >= 0) {
                runs.append({start, x - start});
                start = -1;
            }
        }
        if (runs.size() == 2 && runs[0].second >= 30 && runs[0].second <= 70 && runs[1].second >= 30 &&
            runs[1].second <= 70 && runs[1].first - runs[0].first >= 80) {
            QList<QPoint> tiles;
            for (auto const& run : runs)
                tiles.append(QPoint(run.first, y + 15));
            return tiles;
        }
    }
    return {};
}

// How many pixels of the picture area (right of the dock, above the bottom
// bars) differ between two grabs.
int changedInViewer(QImage const& a, QImage const& b)
{
    int n = 0;
    for (int y = 60; y < a.height() - 120; y += 2)
        for (int x = 320; x < a.width() - 10; x += 2)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The fine-tune panel's five tool buttons lie between four thin white
// separators in one row; the crop tool's button is the first. (-1, -1) when
// the screen shows no such row.
QPoint fineTuneCropButton(QImage const& shot)
{
    for (int y = 60; y < shot.height() - 100; ++y) {
        QList<int> separators;
        for (int x = 30; x < 290; ++x)
            if (qGray(shot.pixel(x, y)) > 240 && qGray(shot.pixel(x - 3, y)) < 120 && qGray(shot.pixel(x + 3, y)) < 120)
                separators.append(x);
        if (separators.size() != 4)
            continue;
        const int step = separators[1] - separators[0];
        if (step < 40 || std::abs(separators[3] - separators[2] - step) > 3 ||
            std::abs(separators[2] - separators[1] - step) > 3)
            continue;
        // Half way down the separators.
        int bottom = y;
        while (bottom + 1 < shot.height() && qGray(shot.pixel(separators[0], bottom + 1)) > 240)
            ++bottom;
        return QPoint(separators[0] - step / 2, (y + bottom) / 2);
    }
    return QPoint(-1, -1);
}

// The fine-tune window's bottom bar: the icons in the band below the
// picture, right of the dock, left to right (rotate left, rotate right,
// undo, redo); `top` is the band's first row. Empty when there is no such
// band.
struct FineTuneBar
{
    QList<QPoint> icons;
    int top = -1;
};

FineTuneBar fineTuneBar(QImage const& shot)
{
    const int left = 305, right = 520;
    const auto icon = [&](int x, int y) { return std::abs(qGray(shot.pixel(x, y)) - 47) > 40; };
    FineTuneBar bar;
    int bottom = -1;
    for (int y = shot.height() - 1; y > shot.height() / 2; --y) {
        int n = 0;
        for (int x = left; x < right; ++x)
            n += icon(x, y);
        if (n > (right - left) / 2)
            break; // the picture area
        if (n > 0) {
            if (bottom < 0)
                bottom = y;
            bar.top = y;
        }
    }
    if (bottom < 0)
        return bar;
    QList<QPair<int, int>> columns;
    int start = -1;
    for (int x = left; x <= right; ++x) {
        bool any = false;
        for (int y = bar.top; y <= bottom && x < right && !any; ++y)
            any = icon(x, y);
        if (any && start < 0)
            start = x;
        if (!any && start >= 0) {
            if (x - start >= 6) // the bar's thin separator is no icon
                columns.append({start, x - start});
            start = -1;
        }
    }
    for (auto const& column : columns)
        bar.icons.append(QPoint(column.first + column.second / 2, (bar.top + bottom) / 2));
    return bar;
}

// The headers of the fine-tune panel's groups are black text on the dark
// panel under a black line. The last one shown above the dock's buttons is
// the one under the open group's body: this finds its text's middle, going
// up from `buttonRow` (a row through Back and "Save and close").
QPoint lastGroupHeader(QImage const& shot, int buttonRow)
{
    int y = buttonRow;
    while (y > 0 && qGray(shot.pixel(60, y)) > 150)
        --y; // Back's face
    int textBottom = -1;
    for (; y > 60; --y) {
        int black = 0, run = 0, longest = 0;
        for (int x = 10; x < 150; ++x) {
            const bool dark = qGray(shot.pixel(x, y)) < 15;
            black += dark;
            run = dark ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        const bool text = black >= 3 && longest < 60;
        if (text && textBottom < 0)
            textBottom = y;
        if (!text && textBottom >= 0)
            return QPoint(60, (y + textBottom) / 2);
    }
    return QPoint(-1, -1);
}

// The white spin boxes at the right of the fine-tune panel, top to bottom,
// each as a point in its text's left part: bands of rows whose first white
// pixel is at one x, mostly white for 40 pixels from there (the digits
// break the rows through the text).
QList<QPoint> fineTuneSpinBoxes(QImage const& shot)
{
    QList<QPoint> boxes;
    int first = -1, firstLeft = -1;
    for (int y = 60; y <= shot.height() - 100; ++y) {
        int left = -1, white = 0;
        if (y < shot.height() - 100) {
            for (int x = 190; x < 285 && left < 0; ++x)
                if (qGray(shot.pixel(x, y)) > 235)
                    left = x;
            for (int x = left; left >= 0 && x < left + 45 && x < shot.width(); ++x)
                white += qGray(shot.pixel(x, y)) > 235;
        }
        const bool box = left >= 0 && white >= 20 && (first < 0 || std::abs(left - firstLeft) <= 1);
        if (box && first < 0) {
            first = y;
            firstLeft = left;
        }
        if (!box && first >= 0) {
            if (y - first >= 10)
                boxes.append(QPoint(firstLeft + 8, (first + y) / 2));
            first = -1;
        }
    }
    return boxes;
}

// The picture in the fine-tune viewer, whose background is pure white:
// across the middle row past the frame between dock and viewer and the
// viewer's white, then followed up, down and right to the white.
QRect shownPicture(QImage const& shot)
{
    const auto white = [&](int x, int y) { return (shot.pixel(x, y) & 0xffffffu) == 0xffffffu; };
    const int mid = shot.height() / 2;
    int left = 300;
    while (left < shot.width() && !white(left, mid))
        ++left;
    while (left < shot.width() && white(left, mid))
        ++left;
    if (left >= shot.width() - 10)
        return QRect();
    int top = mid, bottom = mid, right = left;
    while (top > 0 && !white(left + 2, top - 1))
        --top;
    while (bottom + 1 < shot.height() && !white(left + 2, bottom + 1))
        ++bottom;
    while (right + 1 < shot.width() && !white(right + 1, mid))
        ++right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A press at one screen point, moves in steps and a release at another, as
// a mouse drag gives them.
void dragFromTo(xcb_connection_t* c, xcb_window_t root, QPoint from, QPoint to)
{
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(from.x()), int16_t(from.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    for (int k = 1; k <= 10; ++k) {
        QThread::msleep(20);
        const QPoint p = from + (to - from) * k / 10;
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(c);
    }
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

constexpr xcb_keysym_t kEndKeysym = 0xff57;
constexpr xcb_keysym_t kBackSpaceKeysym = 0xff08;

double journeyPsnr(std::vector<unsigned char> const& a, std::vector<uint16_t> const& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double squares = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        squares += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    return squares == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squares / double(a.size())));
}

// The merge journey as a user makes it, in two starts of the built program:
// three frames on the command line, Process, a provided preset clicked,
// "Create HDR file" named in Qt's dialog, Process; in the fine-tune step a
// temperature typed into the white balance group, a right turn, a crop
// drawn and double-clicked, Undo and Redo on the bar; then "Save and close"
// as out.tif, and in the second start as out.jpg. Each start ends with 0;
// the radiance files hold the bracket's scene, the TIFF is the turned crop
// (its window at the bottom right), the JPEG decodes without a warning and
// is that picture.
TEST(RealStartTest, TheMergeJourneyFromPresetToSavedFiles)
{
    if (!uitest::havePfstools())
        GTEST_SKIP() << "pfstools not installed (scripts/setup-bench-deps)";
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    batchtest::TiffFile tiff;
    for (const char* output : {"out.tif", "out.jpg"}) {
        SCOPED_TRACE(output);
        const QString tag = QString(output).endsWith(".tif") ? "tiff" : "jpeg";
        const auto keep = [&](QImage const& shot, const char* state) {
            EXPECT_TRUE(shot.save(QString("%1/hdr-real-journey-%2-%3.png").arg(ZANDREL_SCREENSHOT_DIR, tag, state)));
        };
        BracketOnDisplay run;
        ASSERT_NO_FATAL_FAILURE(run.reachMergedPreview(nullptr, nullptr));
        keep(run.merged, "merged");
        xcb_connection_t* c = run.c.get();
        const xcb_window_t root = run.screen->root;
        const auto settled = [&](QImage const& before, int ms, std::function<bool(QImage const&)> const& shows) {
            return settledScreen(c, run.screen, before, ms, shows);
        };

        // A provided preset: the first row's second tile.
        const QList<QPoint> tiles = presetTilesInFirstRow(run.merged);
        ASSERT_EQ(tiles.size(), 2) << "no row of preset tiles in the dock";
        clickAt(c, root, tiles[1].x(), tiles[1].y());
        const QImage preset = settled(run.merged, 30000, [&](QImage const& shot) {
            return run.alone() && adjustmentsDockButtons(shot).found() && changedInViewer(run.merged, shot) > 1000;
        });
        ASSERT_FALSE(preset.isNull()) << "the preset never changed the preview";
        keep(preset, "preset");

        // "Create HDR file": Qt's dialog takes a typed name and Return.
        const AdjustmentsDockButtons dock = adjustmentsDockButtons(preset);
        clickAt(c, root, dock.createHDRFile.x(), dock.createHDRFile.y());
        const QImage hdrDialog = settled(preset, 20000, [&](QImage const&) { return !run.alone(); });
        ASSERT_FALSE(hdrDialog.isNull()) << "no dialog for the HDR file";
        keep(hdrDialog, "hdr-dialog");
        typeKeys(c, keysymsOf("merged"));
        typeKeys(c, {kReturnKeysym});
        const QImage afterHDR = settled(hdrDialog, 30000, [&](QImage const& shot) {
            return run.alone() && adjustmentsDockButtons(shot).found();
        });
        ASSERT_FALSE(afterHDR.isNull()) << "the dialog never closed";
        const QString radiance = run.work.filePath("merged.hdr");
        ASSERT_TRUE(QFileInfo::exists(radiance)) << "no merged.hdr written";
        QString why;
        EXPECT_TRUE(batchtest::radianceMatchesBracketScene(radiance, run.work.filePath("merged.pfm"), 600, 400, 1.6,
                                                           &why))
            << why.toStdString();
        QFile::remove(run.work.filePath("merged.pfm"));

        // Process: the fine-tune step.
        clickAt(c, root, dock.process.x(), dock.process.y());
        QImage shown = settled(afterHDR, 60000, [&](QImage const& shot) {
            return run.alone() && !adjustmentsDockButtons(shot).found() && fineTuneSaveButton(shot).x() >= 0 &&
                   fineTuneBar(shot).icons.size() == 4 && fineTuneCropButton(shot).x() >= 0;
        });
        ASSERT_FALSE(shown.isNull()) << "the fine-tune step never settled";
        keep(shown, "fine-tune");
        const QPoint save = fineTuneSaveButton(shown);
        const FineTuneBar bar = fineTuneBar(shown);
        const QPoint crop = fineTuneCropButton(shown);

        // White balance: its header opens its group; 5000 typed into the
        // temperature box, its first box.
        const QPoint header = lastGroupHeader(shown, save.y());
        ASSERT_GE(header.x(), 0) << "no group header above the dock's buttons";
        clickAt(c, root, header.x(), header.y());
        const QImage group = settled(shown, 20000, [&](QImage const& shot) {
            return run.alone() && fineTuneSpinBoxes(shot).size() == 2;
        });
        ASSERT_FALSE(group.isNull()) << "the white balance group never opened";
        keep(group, "white-balance-group");
        const QPoint temperature = fineTuneSpinBoxes(group).front();
        clickAt(c, root, temperature.x(), temperature.y());
        typeKeys(c, {kEndKeysym, kBackSpaceKeysym, kBackSpaceKeysym, kBackSpaceKeysym, kBackSpaceKeysym,
                     kBackSpaceKeysym});
        typeKeys(c, keysymsOf("5000"));
        typeKeys(c, {kReturnKeysym});
        // Steps that change the picture settle once the picture changed and
        // the bar's buttons are back.
        const auto changedPicture = [&](QImage const& before) {
            return settled(before, 60000, [&, before](QImage const& shot) {
                return run.alone() && changedInViewer(before, shot) > 1000 && fineTuneBar(shot).icons.size() == 4;
            });
        };
        const QImage balanced = changedPicture(group);
        ASSERT_FALSE(balanced.isNull()) << "the white balance never changed the picture";
        keep(balanced, "white-balance");

        clickAt(c, root, bar.icons[1].x(), bar.icons[1].y());
        const QImage turned = changedPicture(balanced);
        ASSERT_FALSE(turned.isNull()) << "the right turn never showed";
        keep(turned, "turned");

        // The crop tool starts with the whole picture framed: its top left
        // handle dragged a quarter of the way in, and a double click inside
        // applies the frame.
        const QRect picture = shownPicture(turned);
        ASSERT_GT(picture.width(), 100) << "no picture in the viewer";
        clickAt(c, root, crop.x(), crop.y());
        const QImage framed = settled(turned, 20000, [&](QImage const& shot) { return changedInViewer(turned, shot) > 0; });
        ASSERT_FALSE(framed.isNull()) << "the crop tool never framed the picture";
        dragFromTo(c, root, picture.topLeft() + QPoint(1, 1),
                   picture.topLeft() + QPoint(picture.width() / 4, picture.height() / 4));
        const QImage drawn = settled(framed, 20000, [&](QImage const& shot) { return changedInViewer(framed, shot) > 0; });
        ASSERT_FALSE(drawn.isNull()) << "the crop frame never moved";
        keep(drawn, "crop-drawn");
        const QPoint inside = picture.center() + QPoint(picture.width() / 8, picture.height() / 8);
        clickAt(c, root, inside.x(), inside.y());
        clickAt(c, root, inside.x(), inside.y());
        const QImage cropped = changedPicture(drawn);
        ASSERT_FALSE(cropped.isNull()) << "the crop never applied";
        keep(cropped, "cropped");

        clickAt(c, root, bar.icons[2].x(), bar.icons[2].y());
        const QImage undone = changedPicture(cropped);
        ASSERT_FALSE(undone.isNull()) << "Undo never changed the picture";
        keep(undone, "undone");
        clickAt(c, root, bar.icons[3].x(), bar.icons[3].y());
        const QImage redone = changedPicture(undone);
        ASSERT_FALSE(redone.isNull()) << "Redo never changed the picture";
        keep(redone, "redone");
        EXPECT_LT(changedInViewer(cropped, redone), 200) << "Redo did not bring the crop back";

        // "Save and close": the typed name, Return, and yes to the 24-bit
        // question.
        clickAt(c, root, save.x(), save.y());
        const QImage dialog = settled(redone, 20000, [&](QImage const&) { return !run.alone(); });
        ASSERT_FALSE(dialog.isNull()) << "no save dialog came up";
        typeKeys(c, keysymsOf(output));
        typeKeys(c, {kReturnKeysym});
        const QImage question = settled(dialog, 20000, [&](QImage const&) { return !run.alone(); });
        ASSERT_FALSE(question.isNull()) << "no depth question came up";
        keep(question, "question");
        typeKeys(c, keysymsOf("y"));
        ASSERT_TRUE(run.program.waitForFinished(kCloseMs)) << "the program stayed open after the save";
        EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.program.exitCode(), 0);

        const QString saved = run.work.filePath(output);
        if (tag == "tiff") {
            tiff = batchtest::readTiff(saved);
            ASSERT_TRUE(tiff.read);
            EXPECT_EQ(tiff.warnings, 0);
            EXPECT_EQ(tiff.bits, 8);
            EXPECT_EQ(tiff.samples, 3);
            // Turned upright, then cropped inside.
            EXPECT_LT(tiff.width, 400u);
            EXPECT_LT(tiff.height, 600u);
            EXPECT_GT(tiff.height, tiff.width);
            // The window, top right in the frames, lies bottom right after
            // a right turn (bottom left after a left one).
            EXPECT_GT(tiff.grey(int(tiff.width) * 7 / 8, int(tiff.height) * 7 / 8),
                      tiff.grey(int(tiff.width) / 8, int(tiff.height) / 8) + 50);
            EXPECT_GT(tiff.grey(int(tiff.width) * 7 / 8, int(tiff.height) * 7 / 8),
                      tiff.grey(int(tiff.width) / 8, int(tiff.height) * 7 / 8) + 50);
        } else {
            const batchtest::JpegFile jpeg = batchtest::readJpeg(saved);
            ASSERT_TRUE(jpeg.read);
            EXPECT_EQ(jpeg.warnings, 0);
            EXPECT_EQ(jpeg.components, 3);
            ASSERT_TRUE(tiff.read) << "no TIFF of the first start to compare with";
            EXPECT_EQ(jpeg.width, int(tiff.width));
            EXPECT_EQ(jpeg.height, int(tiff.height));
            EXPECT_GE(journeyPsnr(jpeg.data, tiff.data), 30.0) << "the same journey gave another picture";
        }
    }
}

// "-a" with a DNG: the split step opens with the RAW file's slide, and the
// program closes as a user closes it.
TEST(RealStartTest, ARawFileOpensInTheSplitStep)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QTemporaryDir config, work, images;
    disableWelcome(config);
    hdrtest::TestDng dng;
    dng.width = 600;
    dng.height = 400;
    const QString raw = images.filePath("shot.dng");
    ASSERT_TRUE(hdrtest::writeFile(raw, hdrtest::dngBytes(dng)));

    QProcess program;
    startOnDisplay(program, display.name(), config.path(), work.path(), {"-a", raw});
    ASSERT_TRUE(program.waitForStarted(5000));
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(
        xcb_connect(display.name().toLatin1().constData(), nullptr), xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(c.get()));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    const xcb_window_t window = waitForWindow(c.get(), screen, program);
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window came up";
    const QImage split = settledScreen(c.get(), screen, QImage(), 20000, [&](QImage const& shot) {
        return aloneOnScreen(c.get(), screen->root, window) && dockButtonCentre(shot) != QPoint(-1, -1);
    });
    ASSERT_FALSE(split.isNull()) << "the split step never settled with Process enabled below the panel";
    EXPECT_TRUE(split.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-start-split.png"));

    askToClose(c.get(), window);
    EXPECT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(3000);
    }
}

// The batch dock at the right of the screen: the "Presets" row (its light
// triangle and text, the first light rows above the light output panel) and
// Process (the right one of two light buttons at the bottom).
struct BatchDockSpots
{
    QPoint presets{-1, -1};
    QPoint process{-1, -1};
    bool found() const { return presets.x() >= 0 && process.x() >= 0; }
};

BatchDockSpots batchDockSpots(QImage const& shot)
{
    BatchDockSpots spots;
    const int left = shot.width() - 300;
    const auto lightIn = [&](int y, int from, int to, int* first) {
        int n = 0;
        for (int x = from; x < to; ++x)
            if (qGray(shot.pixel(x, y)) > 200) {
                if (n++ == 0 && first)
                    *first = x;
            }
        return n;
    };
    int top = -1, bottom = -1, triangle = shot.width();
    for (int y = 30; y < shot.height() / 2; ++y) {
        int first = 0;
        const int n = lightIn(y, left, shot.width() - 150, &first);
        if (n > 100)
            break;
        if (n > 0) {
            if (top < 0)
                top = y;
            bottom = y;
            triangle = std::min(triangle, first);
        } else if (top >= 0) {
            break;
        }
    }
    if (top >= 0)
        spots.presets = QPoint(triangle + 3, (top + bottom) / 2);
    for (int y = shot.height() - 1; y > shot.height() / 2; --y) {
        QList<QPair<int, int>> runs;
        int start = -1;
        for (int x = left; x <= shot.width(); ++x) {
            const bool light = x < shot.width() && qGray(shot.pixel(x, y)) > 200;
            if (light && start < 0)
                start = x;
            if (!light && start >= 0) {
                if (x - start >= 100 && x - start <= 140)
                    runs.append({start, x - start});
                start = -1;
            }
        }
        if (runs.size() == 2) {
            spots.process = QPoint(runs[1].first + runs[1].second / 2, y - 6);
            break;
        }
    }
    return spots;
}

// "-b" with nine frames of three brackets, the output choices stored before:
// the photos arrive, a provided preset is pressed, Process writes three TIFFs
// and three radiance files into the home's pictures folder, the result
// dialog comes up, and the program closes with 0.
TEST(RealStartTest, ABatchOfThreeBracketsFromThumbnailsToItsFiles)
{
    if (!uitest::havePfstools())
        GTEST_SKIP() << "pfstools not installed (scripts/setup-bench-deps)";
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QTemporaryDir config, work, images;
    disableWelcome(config);
    {
        QSettings settings(config.filePath("Moxlet/Zandrel HDR.conf"), QSettings::IniFormat);
        settings.beginGroup("BatchOpt");
        settings.setValue("SaveStyle", "16 bit TIFF");
        settings.setValue("IsSaveFile", "1");
        settings.setValue("PhotoCount", "3");
    }
    const QString pictures = config.filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    QStringList args{"-b"};
    for (int s = 1; s <= 3; ++s) {
        QTemporaryDir scratch;
        int f = 1;
        for (QString const& frame : brackettest::writeBracket(scratch.path(), {-2, 0, 2})) {
            const QString target = images.filePath(QString("bracket%1_%2.jpg").arg(s).arg(f++));
            ASSERT_TRUE(QFile::copy(frame, target));
            args << target;
        }
    }
    QProcess program;
    startOnDisplay(program, display.name(), config.path(), work.path(), args);
    ASSERT_TRUE(program.waitForStarted(5000));
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(
        xcb_connect(display.name().toLatin1().constData(), nullptr), xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(c.get()));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    const xcb_window_t window = waitForWindow(c.get(), screen, program);
    ASSERT_NE(window, XCB_WINDOW_NONE) << "no window came up";
    const auto alone = [&] { return aloneOnScreen(c.get(), screen->root, window); };

    // Settled with the dock idle: loading has ended and Process shows.
    const QImage loaded = settledScreen(c.get(), screen, QImage(), 30000, [&](QImage const& shot) {
        return alone() && batchDockSpots(shot).found();
    });
    ASSERT_FALSE(loaded.isNull()) << "the tray never settled with Process";
    EXPECT_TRUE(loaded.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-batch-loaded.png"));
    const BatchDockSpots spots = batchDockSpots(loaded);
    clickAt(c.get(), screen->root, spots.presets.x(), spots.presets.y());
    const QImage opened = settledScreen(c.get(), screen, loaded, 20000, [&](QImage const&) { return alone(); });
    ASSERT_FALSE(opened.isNull()) << "the presets never opened";
    // The first tile's picture lies below the row, right of its triangle.
    clickAt(c.get(), screen->root, spots.presets.x() + 50, spots.presets.y() + 60);
    const QImage chosen = settledScreen(c.get(), screen, opened, 20000, [&](QImage const&) { return alone(); });
    ASSERT_FALSE(chosen.isNull()) << "pressing a preset never settled";
    EXPECT_TRUE(chosen.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-batch-preset.png"));
    const BatchDockSpots now = batchDockSpots(chosen);
    ASSERT_GE(now.process.x(), 0) << "no Process button after choosing a preset";
    clickAt(c.get(), screen->root, now.process.x(), now.process.y());

    // The result dialog is a second window.
    const QImage result = settledScreen(c.get(), screen, chosen, 120000, [&](QImage const&) { return !alone(); });
    ASSERT_FALSE(result.isNull()) << "no result dialog came up";
    EXPECT_TRUE(result.save(QString(ZANDREL_SCREENSHOT_DIR) + "/hdr-real-batch-result.png"));
    const xcb_window_t dialog = findWindow(c.get(), screen->root, "Batch Merge");
    ASSERT_NE(dialog, XCB_WINDOW_NONE);
    askToClose(c.get(), dialog);
    const QImage closed = settledScreen(c.get(), screen, result, 20000, [&](QImage const&) { return alone(); });
    EXPECT_FALSE(closed.isNull()) << "the result dialog did not close";
    askToClose(c.get(), window);
    EXPECT_TRUE(program.waitForFinished(kCloseMs));
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(3000);
    }

    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const QString base = QDir(pictures).filePath(QString("bracket%1_1").arg(s));
        const batchtest::TiffFile tiff = batchtest::readTiff(base + ".tiff");
        ASSERT_TRUE(tiff.read);
        EXPECT_EQ(tiff.bits, 16);
        EXPECT_EQ(tiff.width, 360u);
        EXPECT_EQ(tiff.height, 240u);
        EXPECT_LT(tiff.grey(20, 180), tiff.grey(270, 60));
        QString why;
        EXPECT_TRUE(batchtest::radianceMatchesBracketScene(base + ".hdr", base + ".pfm", 360, 240, 1.6, &why))
            << why.toStdString();
    }
}

} // namespace
