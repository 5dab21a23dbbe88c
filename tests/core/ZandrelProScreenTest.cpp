// The real program on an X server of its own, driven by keys as a user
// would: it starts with a photo, a plug-in archive and a damaged one,
// installs the plug-in, takes a second start's photo, opens each menu, goes
// full screen and back, and quits with 0 by the File menu or by SIGTERM.
// Each state is grabbed from the screen; the catalog is read back with
// sqlite3 and the next start loads the installed plug-in.
#include "PrivateProgramHome.h"
#include "common/TestSupport.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoreApplication>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <future>
#include <vector>

namespace {

const QString kProProgram = QStringLiteral(ZANDREL_PRO_EXECUTABLE);
// How long a step that must change the screen may take to show it: a
// two-core machine running other work takes seconds where a quiet one
// takes a frame, and only a failing step waits this long.
constexpr qint64 kChangeWaitMs = 60000;
// How often a wait looks again: a screen compared with an earlier one (or
// a window list) at a few tens of milliseconds, a screen searched for a
// colour, which costs more, at a tenth of a second.
constexpr int kPollMs = 40;
constexpr int kScanPollMs = 100;

// The Exposure slider: the topmost track in the tools panel that runs
// from dark grey to white and ends in its dark border (the temperature
// track above it is coloured, text runs are short).
QRect screenExposureTrack(const QImage& screen)
{
    auto grey = [&](int x, int y) {
        const QColor pixel(screen.pixel(x, y));
        return pixel.hsvSaturation() < 30 ? pixel.value() : -1;
    };
    for (int y = screen.height() / 5; y < screen.height() * 4 / 5; ++y) {
        for (int x = screen.width() * 3 / 5; x + 3 < screen.width(); ++x) {
            if (grey(x, y) < 225 || grey(x + 2, y) < 0 || grey(x + 2, y) > 40)
                continue;
            int left = x;
            while (left > 0 && grey(left - 1, y) >= 40)
                --left;
            if (x - left >= 60 && x - left <= 200 && grey(left, y) < 80)
                return QRect(left, y, x - left + 1, 1);
        }
    }
    return QRect();
}

class ZandrelProScreenTest : public ::testing::TestWithParam<QSize>
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(kProProgram).isExecutable())
            GTEST_SKIP() << "ZandrelPro is not built";
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps)";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(privatehome::prepare(m_dir.path()));

        const QSize screen = GetParam();
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({"-displayfd", "1", "-screen", "0",
                               QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten",
                               "tcp", "-noreset"});
        m_server.start();
        ASSERT_TRUE(m_server.waitForStarted(5000));
        QElapsedTimer timer;
        timer.start();
        while (!m_server.canReadLine() && timer.elapsed() < 10000)
            m_server.waitForReadyRead(100);
        const QByteArray line = m_server.readLine().trimmed();
        ASSERT_FALSE(line.isEmpty()) << "Xvfb did not start";
        m_display = QLatin1Char(':') + QString::fromLatin1(line);
        m_x.reset(xcb_connect(m_display.toLatin1().constData(), nullptr));
        ASSERT_FALSE(xcb_connection_has_error(m_x.get()));
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data;
    }
    void TearDown() override
    {
        for (auto& [file, saved] : m_shots)
            EXPECT_TRUE(saved.get()) << file.toStdString();
        for (QProcess* process : {m_program.get(), m_second.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                // A program that stopped answering shows where it stands.
                if (HasFailure()) {
                    const QString threads = testsupport::describeThreads(process->processId());
                    std::fprintf(stderr, "%s\n", threads.toLocal8Bit().constData());
                }
                process->kill();
                process->waitForFinished(5000);
            }
        }
        m_x.reset();
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    std::unique_ptr<QProcess> start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = privatehome::environment(m_dir.path(), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(kProProgram, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // Starts the program with one 480x320 photo of `colour`, saved as
    // files/`name`, until its start-up is done.
    bool startWithPhoto(const QString& name, const QColor& colour)
    {
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(colour);
        const QString file = path(QStringLiteral("files/") + name);
        if (!photo.save(file, "JPEG", 95))
            return false;
        m_program = start({file});
        return waitForLine(QStringLiteral("Start-up done"));
    }
    // Reads the program's output until a line ends with `text`.
    bool waitForLine(const QString& text, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!hasLine(text)) {
            if (timer.elapsed() > timeoutMs || m_program->state() == QProcess::NotRunning) {
                m_output += QString::fromLocal8Bit(m_program->readAll());
                return hasLine(text);
            }
            m_program->waitForReadyRead(50);
            m_output += QString::fromLocal8Bit(m_program->readAll());
        }
        return true;
    }
    // Reads the program's output until it holds `text` anywhere.
    bool waitForText(const QString& text, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_output.contains(text) && timer.elapsed() < timeoutMs && m_program->state() != QProcess::NotRunning) {
            m_program->waitForReadyRead(50);
            m_output += QString::fromLocal8Bit(m_program->readAll());
        }
        return m_output.contains(text);
    }
    // Waits until the program shows a window titled `title` (a regular
    // expression, matched as xdotool's search matches names: in any case),
    // so that a key meant for it cannot reach the window behind.
    bool waitForWindow(const QString& title) { return !shownWindow(title).isNull(); }
    // Waits up to 30 s until the window titled `title` is shown and has the
    // keyboard: without a window manager the program gives a window the
    // focus some time after it maps it, and on a busy machine a key pressed
    // in between reached the window below.
    bool waitForKeysTo(const QString& title)
    {
        if (!waitForWindow(title))
            return false;
        const QRegularExpression name(title, QRegularExpression::CaseInsensitiveOption);
        QElapsedTimer looking;
        looking.start();
        while (!name.match(focusedTitle()).hasMatch()) {
            if (looking.elapsed() > 30000)
                return false;
            QThread::msleep(kPollMs);
        }
        return true;
    }
    // Waits up to 30 s until no window titled `title` is shown: a busy
    // program may still be on the step before, with the screen unchanged.
    bool waitForNoWindow(const QString& title)
    {
        const QRegularExpression name(title, QRegularExpression::CaseInsensitiveOption);
        QElapsedTimer looking;
        looking.start();
        while (!windowTitled(name).isNull()) {
            if (looking.elapsed() > 30000)
                return false;
            QThread::msleep(kPollMs);
        }
        return true;
    }
    // Where the first mapped top-level window titled `title` stands, looked
    // for every few milliseconds for up to 30 s; null if none shows. Without
    // a window manager the program's windows are the root's children, placed
    // on the screen where their geometry says.
    QRect shownWindow(const QString& title)
    {
        const QRegularExpression name(title, QRegularExpression::CaseInsensitiveOption);
        QElapsedTimer looking;
        looking.start();
        while (true) {
            const QRect found = windowTitled(name);
            if (!found.isNull() || looking.elapsed() > 30000)
                return found;
            QThread::msleep(kPollMs);
        }
    }
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_x.get(), xcb_intern_atom(m_x.get(), 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return found;
    }
    QString titleOf(xcb_window_t window)
    {
        if (m_netName == XCB_ATOM_NONE) {
            m_netName = atom("_NET_WM_NAME");
            m_utf8 = atom("UTF8_STRING");
        }
        QString title;
        for (const auto& [property, type] : {std::pair<xcb_atom_t, xcb_atom_t>{m_netName, m_utf8},
                                             std::pair<xcb_atom_t, xcb_atom_t>{XCB_ATOM_WM_NAME, XCB_ATOM_STRING}}) {
            xcb_get_property_reply_t* value = xcb_get_property_reply(
                m_x.get(), xcb_get_property(m_x.get(), 0, window, property, type, 0, 1024), nullptr);
            if (value && xcb_get_property_value_length(value) > 0)
                title = type == m_utf8 ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(value)),
                                                           xcb_get_property_value_length(value))
                                       : QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(value)),
                                                             xcb_get_property_value_length(value));
            free(value);
            if (!title.isEmpty())
                break;
        }
        return title;
    }
    // The title of the top-level window that has the keyboard's focus.
    QString focusedTitle()
    {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr);
        xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
        free(focus);
        // Up to the root's child: the focus may rest on a window inside it.
        while (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != m_screen->root) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_x.get(), xcb_query_tree(m_x.get(), window), nullptr);
            const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
            free(tree);
            if (parent == m_screen->root)
                return titleOf(window);
            window = parent;
        }
        return QString();
    }
    QRect windowTitled(const QRegularExpression& name)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_x.get(), xcb_query_tree(m_x.get(), m_screen->root), nullptr);
        if (!tree)
            return QRect();
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        QRect found;
        for (int i = 0; i < count && found.isNull(); ++i) {
            // Popups, tool tips and the overlay messages bypass the window
            // manager and carry the program's name as their title: never
            // the window a question or a dialog is shown in.
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_x.get(), xcb_get_window_attributes(m_x.get(), children[i]), nullptr);
            const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                                && !attributes->override_redirect;
            free(attributes);
            if (!mapped)
                continue;
            if (!name.match(titleOf(children[i])).hasMatch())
                continue;
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(m_x.get(), xcb_get_geometry(m_x.get(), children[i]), nullptr);
            if (geometry && geometry->width > 0 && geometry->height > 0)
                found = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            free(geometry);
        }
        free(tree);
        return found;
    }
    bool hasLine(const QString& text) const
    {
        for (const QString& line : m_output.split(QLatin1Char('\n'))) {
            if (line.endsWith(text))
                return true;
        }
        return false;
    }
    // Runs xdotool on the test's display, as the user's keyboard and mouse.
    void xdotool(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        EXPECT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    // X delivers the presses in order whatever the pause between them:
    // xdotool's own short one is kept.
    void keys(const QString& sequence) { xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("12"), sequence}); }
    void click(int x, int y)
    {
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                 QStringLiteral("1")});
    }
    // Opens the context menu at (x, y) with the right button and picks an
    // entry by keys, as a user steps through it: `steps` are xdotool key
    // names ("Down" per entry, "Right" into a submenu), then Return.
    // Each key waits for the menu it is meant for: a key that reaches the
    // browser before the menu is shown moves its selection instead.
    void pickFromContextMenu(int x, int y, const QStringList& steps)
    {
        const int before = shownPopups();
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                 QStringLiteral("3")});
        ASSERT_TRUE(waitForPopups(before + 1)) << "no context menu at " << x << "," << y;
        int menus = before + 1;
        for (const QString& step : steps) {
            keys(step);
            if (step == QLatin1String("Right")) {
                ASSERT_TRUE(waitForPopups(++menus)) << "no submenu";
            }
        }
        keys(QStringLiteral("Return"));
    }
    // The mapped popup windows (menus, tool tips) on the screen: top-level
    // windows that bypass the window manager.
    int shownPopups()
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_x.get(), xcb_query_tree(m_x.get(), m_screen->root), nullptr);
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int popups = 0;
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_x.get(), xcb_get_window_attributes(m_x.get(), children[i]), nullptr);
            if (attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                ++popups;
            free(attributes);
        }
        free(tree);
        return popups;
    }
    bool waitForPopups(int count, int timeoutMs = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (shownPopups() < count) {
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(50);
        }
        // Shown is not yet painted nor holding the keyboard.
        QThread::msleep(150);
        return true;
    }
    // Drags the tools panel's Exposure slider from its knob in the middle
    // (0) to the right, as a user brightens the photo, and grabs the result
    // under `shot`.
    void dragExposureRight(const QString& shot)
    {
        QRect track;
        QElapsedTimer looking;
        looking.start();
        while ((track = screenExposureTrack(grab())).isNull() && looking.elapsed() < 30000)
            QThread::msleep(kScanPollMs);
        ASSERT_FALSE(track.isNull()) << "no Exposure slider on the screen";
        const int x = track.center().x();
        const int y = track.y();
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("mousedown"),
                 QStringLiteral("1")});
        for (int dx = 6; dx <= 30; dx += 6)
            xdotool({QStringLiteral("mousemove"), QString::number(x + dx), QString::number(y)});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        settled(shot);
    }
    int screenWidth() const { return m_screen->width_in_pixels; }
    QImage grab()
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_x.get(),
            xcb_get_image(m_x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, 0, 0, m_screen->width_in_pixels,
                          m_screen->height_in_pixels, ~0u),
            nullptr);
        QImage image;
        if (reply && reply->depth == 24)
            image = QImage(xcb_get_image_data(reply), m_screen->width_in_pixels, m_screen->height_in_pixels,
                           QImage::Format_RGB32)
                        .copy();
        free(reply);
        return image;
    }
    // Clicks each tab, presses the view keys and toggles both panels,
    // each of which must change the screen; grabbed as it goes.
    void walkTabsViewsAndPanels()
    {
        const int width = GetParam().width();
        // Without a window manager the window takes the keyboard from a click.
        click(width / 2, GetParam().height() / 2);
        QImage before = settled(QStringLiteral("walk-start"));
        struct Step
        {
            const char* name;
            QPoint click; // (0, 0): press `keys` instead
            const char* keys;
        };
        // The tabs run down the left edge at the same places on both screens;
        // the panel buttons sit in the top corners.
        const Step steps[] = {
            {"walk-tab-file-system", QPoint(18, 210), nullptr}, {"walk-tab-output", QPoint(18, 280), nullptr},
            {"walk-tab-library", QPoint(18, 140), nullptr},     {"walk-f6", QPoint(), "F6"},
            {"walk-f8", QPoint(), "F8"},                        {"walk-f7", QPoint(), "F7"},
            {"walk-ctrl-l", QPoint(), "ctrl+l"},                {"walk-ctrl-l-again", QPoint(), "ctrl+l"},
            {"walk-left-panel", QPoint(18, 91), nullptr},       {"walk-left-panel-back", QPoint(18, 91), nullptr},
            {"walk-right-panel", QPoint(width - 20, 91), nullptr}, {"walk-right-panel-back", QPoint(width - 20, 91), nullptr},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.keys)
                keys(QLatin1String(step.keys));
            else
                click(step.click.x(), step.click.y());
            const QImage after = settledAfter(before, QLatin1String(step.name));
            EXPECT_NE(after, before) << "nothing changed";
            before = after;
        }
    }
    // Where the screen shows `colour`: the bounding box of the pixels, sampled
    // every other one in the first `columns` of the screen's width (1: all of
    // it, 2: its left half), whose saturation and value pass the floors and
    // whose hue is within `hueTolerance`.
    struct ColourMatch
    {
        int saturation;
        int hueTolerance;
        int value;
        int columns = 1;
    };
    static QRect colourBox(const QImage& screen, const QColor& colour, const ColourMatch& match)
    {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = 0; x < screen.width() / match.columns; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > match.saturation
                    && std::abs(pixel.hsvHue() - colour.hsvHue()) < match.hueTolerance && pixel.value() > match.value)
                    found |= QRect(x, y, 2, 2);
            }
        return found;
    }
    // The connected patches of the pixels that `shown` accepts, sampled every
    // other one in the first `columns` of the screen's width; specks under
    // 8 x 4 pixels are left out.
    template <typename Accept>
    static QVector<QRect> patches(const QImage& screen, int columns, Accept shown)
    {
        const int w = screen.width() / columns / 2;
        const int h = screen.height() / 2;
        QVector<char> marked(w * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                marked[y * w + x] = shown(QColor(screen.pixel(2 * x, 2 * y)));
        QVector<QRect> found;
        for (int i = 0; i < w * h; ++i) {
            if (!marked[i])
                continue;
            QRect patch;
            QVector<int> open{i};
            marked[i] = 0;
            while (!open.isEmpty()) {
                const int at = open.takeLast();
                const int x = at % w;
                const int y = at / w;
                patch |= QRect(2 * x, 2 * y, 2, 2);
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const int nx = x + step.x();
                    const int ny = y + step.y();
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && marked[ny * w + nx]) {
                        marked[ny * w + nx] = 0;
                        open.append(ny * w + nx);
                    }
                }
            }
            if (patch.width() >= 8 && patch.height() >= 4)
                found.append(patch);
        }
        return found;
    }
    // Waits up to a minute for the browser to show a cell of `colour`; empty
    // if it never does. The viewer shows the hot photo too and may show it
    // first, fitted to a view at least 240 pixels wide, where a cell's
    // picture is under 200: the narrowest patch under 200 is the cell.
    QRect waitForColour(const QColor& colour, const ColourMatch& match)
    {
        auto shown = [&](const QColor& pixel) {
            return pixel.hsvSaturation() > match.saturation
                   && std::abs(pixel.hsvHue() - colour.hsvHue()) < match.hueTolerance && pixel.value() > match.value;
        };
        QElapsedTimer looking;
        looking.start();
        while (looking.elapsed() < 60000) {
            QVector<QRect> found = patches(grab(), match.columns, shown);
            std::sort(found.begin(), found.end(),
                      [](const QRect& a, const QRect& b) { return a.width() < b.width(); });
            if (!found.isEmpty() && found.first().width() < 200)
                return found.first();
            QThread::msleep(kScanPollMs);
        }
        return QRect();
    }
    // Opens the Layers window (Ctrl+Alt+9) over the screen `before`, grabs
    // it as `name` once settled, and finds it there: a frameless tool window
    // of its own, it shows as the rows of the screen that changed over 200
    // pixels or more (the tool bars' buttons that became checked change less).
    QRect openLayersWindow(const QImage& before, const QString& name)
    {
        keys(QStringLiteral("ctrl+alt+9"));
        QElapsedTimer showing;
        showing.start();
        while (grab() == before && showing.elapsed() < kChangeWaitMs)
            QThread::msleep(kPollMs);
        const QImage shown = settled(name);
        QRect window;
        for (int y = 0; y < shown.height(); ++y) {
            int left = -1;
            int changed = 0;
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != before.pixel(x, y)) {
                    left = left < 0 ? x : left;
                    ++changed;
                }
            if (changed >= 200)
                window |= QRect(left, y, changed, 1);
        }
        return window;
    }
    // Opens the left tool box's "Output" tab, the third of its tabs down the
    // left edge, grabs it as `shot` and finds the first queue row of its
    // "Batch Output" panel: the first grey text line below the panel's
    // title. A point on the row's text; null when there is none.
    QPoint firstBatchOutputRow(const QString& shot)
    {
        click(18, 282);
        QThread::msleep(600);
        settled(shot);
        const QImage screen = grab();
        // Below the panel's title, whose antialiased edges are grey too.
        for (int y = 115; y < 170; ++y) {
            int greys = 0;
            int firstX = -1;
            for (int x = 40; x < 200; ++x) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() < 30 && pixel.value() > 100 && pixel.value() < 220) {
                    ++greys;
                    if (firstX < 0)
                        firstX = x;
                }
            }
            if (greys >= 3)
                return QPoint(firstX + 20, y + 3);
        }
        return QPoint();
    }
    // Grabs once the screen has stopped changing; saved for a person to see.
    // The screen once it differs from `from` and has then settled: a step
    // that must change it is not judged before a loaded machine showed it.
    QImage settledAfter(const QImage& from, const QString& name)
    {
        QElapsedTimer changing;
        changing.start();
        while (grab() == from && changing.elapsed() < kChangeWaitMs)
            QThread::msleep(kPollMs);
        return settled(name);
    }
    // Only `area` has to settle when one is given: a window over a screen
    // whose other parts keep changing (a running import's progress).
    QImage settled(const QString& name, const QRect& area = QRect())
    {
        QImage last = grab();
        for (int i = 0; i < 20; ++i) {
            QThread::msleep(200);
            m_program->waitForReadyRead(1);
            m_output += QString::fromLocal8Bit(m_program->readAll());
            const QImage now = grab();
            const bool same = area.isNull() ? now == last : now.copy(area) == last.copy(area);
            last = now;
            if (same)
                break;
        }
        const QSize size = GetParam();
        const QString file = QStringLiteral("%1/real-%2-%3x%4.png")
                                 .arg(QStringLiteral(ZANDREL_SCREENSHOT_DIR), name)
                                 .arg(size.width())
                                 .arg(size.height());
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        // Written beside the next steps, quickly compressed (a person looks
        // at it; its size does not matter); checked when the case ends.
        m_shots.emplace_back(file, std::async(std::launch::async, [last, file] { return last.save(file, "PNG", 80); }));
        return last;
    }
    int finish(QProcess& process, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
            process.waitForFinished(50);
            if (&process == m_program.get())
                m_output += QString::fromLocal8Bit(process.readAll());
        }
        return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
                   ? process.exitCode()
                   : -999;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_display;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> m_x{nullptr, xcb_disconnect};
    xcb_screen_t* m_screen = nullptr;
    std::unique_ptr<QProcess> m_program;
    std::unique_ptr<QProcess> m_second;
    QString m_output;
    xcb_atom_t m_netName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    // The screenshots being written, checked once the case is over.
    std::vector<std::pair<QString, std::future<bool>>> m_shots;
};

// A plug-in archive as a user downloads it: one bundle with the Alpha test
// library.
bool writeAlphaArchive(const QString& archive)
{
    QFile library(QStringLiteral(ZANDREL_TEST_PLUGIN_ALPHA));
    if (!library.open(QIODevice::ReadOnly))
        return false;
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("Alpha.qmplugin/Info.qmpxml"), privatehome::alphaManifest()},
        {QStringLiteral("Alpha.qmplugin/lib/alpha.so"), library.readAll()}};
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& entry : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)) || file.write(entry.second) != entry.second.size())
            return false;
        file.close();
        if (file.getZipError() != 0)
            return false;
    }
    zip.close();
    return zip.getZipError() == 0;
}

// The lines the sqlite3 tool prints for `sql` on a catalog file, read by
// that tool rather than the program's own database code; one line saying
// so when the tool fails.
QStringList sqliteLines(const QString& file, const QString& sql)
{
    const testsupport::SqliteAnswer answer = testsupport::sqliteTool(file, sql);
    if (!answer.ok)
        return {QStringLiteral("sqlite3 failed: ") + answer.error};
    return answer.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A count printed by sqlite3; -1 when the tool fails.
int sqliteCount(const QString& file, const QString& sql)
{
    const QStringList lines = sqliteLines(file, sql);
    if (lines.size() != 1 || lines.first().startsWith(QStringLiteral("sqlite3 failed")))
        return -1;
    return lines.first().trimmed().toInt();
}

// The names of the entries in the cache catalog's "Opened Files".
QStringList openedFiles(const QString& catalogBase)
{
    return sqliteLines(catalogBase, QStringLiteral("SELECT c.name FROM Container c JOIN ContainerInfo i ON c.id = i.id "
                                                   "JOIN Paths p ON i.pathID = p.id WHERE p.nodeName = 'Opened Files' "
                                                   "ORDER BY c.name;"));
}

TEST_P(ZandrelProScreenTest, StartsWithFilesShowsItsMenusAndQuits)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    QImage photo(320, 200, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 200));
    const QString jpeg = path(QStringLiteral("files/photo.jpg"));
    ASSERT_TRUE(photo.save(jpeg, "JPEG"));
    const QString plugin = path(QStringLiteral("files/alpha.qmzplug"));
    ASSERT_TRUE(writeAlphaArchive(plugin));
    // Not a real bundle: the installer reports the damaged archive, which
    // the user answers by key.
    const QString archive = path(QStringLiteral("files/tool.qmzplug"));
    testsupport::writeFile(archive, "not a zip");

    m_program = start({jpeg, plugin, archive});
    // The splash shows the start-up's texts over its picture (the mark's
    // blue ring) until the window is up.
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up: Application style"))) << m_output.toStdString();
    // It stays until a second after the window shows: look until it is
    // painted.
    auto hasRing = [](const QImage& image) {
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                if (image.pixel(x, y) == qRgb(0x29, 0x9b, 0xf0))
                    return true;
            }
        }
        return false;
    };
    QImage splash;
    bool ring = false;
    QElapsedTimer looking;
    looking.start();
    while (!ring && looking.elapsed() < 10000) {
        QThread::msleep(50);
        splash = grab();
        ring = hasRing(splash);
    }
    splash.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/real-splash-%1x%2.png").arg(GetParam().width()).arg(GetParam().height()));
    EXPECT_TRUE(ring) << "no splash picture on the screen";
    // The archives' questions come one at a time, in the order given:
    // install, then restart later (both the default button).
    const QString bundle = path(QStringLiteral("user/Plugins (64-bit)/Alpha.qmplugin"));
    ASSERT_TRUE(waitForKeysTo(QStringLiteral("^Install plugin: Alpha\\?$"))) << m_output.toStdString();
    settled(QStringLiteral("install-question"));
    keys(QStringLiteral("Return"));
    QElapsedTimer unpacking;
    unpacking.start();
    while (!QFileInfo::exists(bundle + QStringLiteral("/lib/alpha.so")) && unpacking.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(bundle + QStringLiteral("/Info.qmpxml"))) << m_output.toStdString();
    ASSERT_TRUE(waitForKeysTo(QStringLiteral("^Plugin Successfully Installed$"))) << m_output.toStdString();
    settled(QStringLiteral("installed-question"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitForLine(QStringLiteral("Error installing plugin:  \"") + archive + QLatin1Char('"')))
        << m_output.toStdString();
    settled(QStringLiteral("archive-question"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    QImage window = settled(QStringLiteral("window"));
    // The frame fills the screen's available area; the workspace's dark
    // panels are there, not a blank screen (the image view's own
    // background is black, the left panel is not).
    EXPECT_NE(window.pixel(window.width() / 16, window.height() / 2), qRgb(0, 0, 0));

    // A second start hands its file over and ends; both photos are
    // imported in place.
    const QString second = path(QStringLiteral("files/second.jpg"));
    ASSERT_TRUE(photo.save(second, "JPEG"));
    m_second = start({second});
    EXPECT_EQ(finish(*m_second), 0);
    ASSERT_TRUE(waitForLine(QStringLiteral("Activate\t\"") + second + QLatin1Char('"'))) << m_output.toStdString();
    for (const char* name : {"photo.jpg", "second.jpg"})
        EXPECT_TRUE(waitForText(QStringLiteral("Done waiting on \"%1\"").arg(QLatin1String(name))))
            << name << m_output.toStdString();
    // The browser shows them: the window the later steps come back to,
    // taken once the finished work's lines (five seconds in the left
    // panel's progress panel) are gone.
    QThread::msleep(5500);
    window = settled(QStringLiteral("window-photos"));

    for (const char* menu : {"f", "e", "v", "h"}) {
        keys(QStringLiteral("alt+") + QLatin1String(menu));
        const QImage open = settledAfter(window, QStringLiteral("menu-") + QLatin1String(menu));
        EXPECT_NE(open, window) << menu;
        keys(QStringLiteral("Escape"));
        keys(QStringLiteral("Escape"));
    }
    // Help ▸ About shows the splash picture again; a click hides it.
    keys(QStringLiteral("alt+h"));
    keys(QStringLiteral("Return"));
    const QImage about = settledAfter(window, QStringLiteral("about"));
    EXPECT_NE(about, window);
    click(GetParam().width() / 2, GetParam().height() / 2);
    EXPECT_EQ(settled(QStringLiteral("about-closed")), window);

    keys(QStringLiteral("F11"));
    const QImage full = settledAfter(window, QStringLiteral("full-screen"));
    EXPECT_NE(full, window);
    keys(QStringLiteral("F11"));
    settled(QStringLiteral("restored"));

    // File ▸ Preferences… (above Exit) opens the preferences on General,
    // with the pane list focused: each row shows its own page. Escape
    // cancels it.
    keys(QStringLiteral("alt+f"));
    keys(QStringLiteral("Up"));
    keys(QStringLiteral("Up"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("^Preferences$"))) << m_output.toStdString();
    QImage page = settled(QStringLiteral("preferences"));
    EXPECT_NE(page, window);
    for (const char* row : {"display", "color", "cache", "renaming", "sequences", "keyboard", "soft-proofing", "copy-sets", "default-settings", "cropping", "external-editor", "performance", "opencl"}) {
        keys(QStringLiteral("Down"));
        const QImage next = settledAfter(page, QStringLiteral("preferences-") + QLatin1String(row));
        EXPECT_NE(next, page) << row;
        page = next;
    }
    keys(QStringLiteral("Escape"));
    EXPECT_TRUE(waitForNoWindow(QStringLiteral("^Preferences$")));
    EXPECT_EQ(settled(QStringLiteral("preferences-closed")), window);
    // Without a window manager the closed dialog keeps the keyboard: the
    // user clicks into the window first.
    click(GetParam().width() / 2, GetParam().height() / 2);

    if (GetParam().width() >= 1600) {
        // Quit by the File menu: its last entry is "Exit".
        keys(QStringLiteral("alt+f"));
        keys(QStringLiteral("Up"));
        keys(QStringLiteral("Return"));
    } else {
        m_program->terminate();
    }
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("Shut-down: Application object")));
    EXPECT_EQ(openedFiles(path(QStringLiteral("user/cache/base"))), (QStringList{"photo.jpg", "second.jpg"}));

    // The next start loads the plug-in it installed.
    m_output.clear();
    m_program = start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("Registering Zandrel plugin...  \"Alpha\""))) << m_output.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// The layer manager in the real program: with a hotkey given to Edit >
// Cursor Mode > Circle Region in the user's hotkeys file, choosing the
// circle tool on the clicked photo brings up the floating "Layers" window,
// whose "Adjust" adds a layer that the catalog stores.
TEST_P(ZandrelProScreenTest, TheCircleToolBringsUpTheLayersWindow)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
    QFile hotkeys(path(QStringLiteral("user/hotkeys.xml")));
    ASSERT_TRUE(hotkeys.open(QIODevice::WriteOnly));
    hotkeys.write("<!DOCTYPE Hotkeys>\n<Hotkeys>\n    <Action name=\"Circle Region\" keysequence=\"Ctrl+Alt+9\"/>\n"
                  "</Hotkeys>\n");
    hotkeys.close();
    const QColor colour(150, 60, 200);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("purple.jpg"), colour)) << m_output.toStdString();
    auto purple = [&](const QImage& screen) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width(); x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 120 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12
                    && pixel.value() > 120)
                    found |= QRect(x, y, 2, 2);
            }
        }
        return found;
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = purple(grab())).isEmpty() && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    const QImage before = settled(QStringLiteral("layers-photo-clicked"));
    const QRect window = openLayersWindow(before, QStringLiteral("layers-window"));
    ASSERT_GT(window.width(), 200) << m_output.toStdString();
    ASSERT_GT(window.height(), 200) << m_output.toStdString();

    // "Adjust", at the top left of the panel, adds a layer: the settings
    // writer stores its step.
    auto steps = [&] {
        return sqliteCount(path(QStringLiteral("user/cache/settings")), QStringLiteral("SELECT count(*) FROM History;"));
    };
    const int stepsBefore = steps();
    click(window.x() + 36, window.y() + 29);
    int stepsAfter = stepsBefore;
    QElapsedTimer storing;
    storing.start();
    while ((stepsAfter = steps()) <= stepsBefore && storing.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    settled(QStringLiteral("layers-adjust"));
    EXPECT_GT(stepsAfter, stepsBefore) << m_output.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Regions drawn on the clicked photo in the real program: with hotkeys for
// Edit > Cursor Mode > Circle Region and Brush Region, "Adjust" in the
// Layers window adds a layer, a click on the photo puts a circle in it and a
// drag with the brush tool paints a stroke; each is a step the catalog
// stores and a change the screen shows.
TEST_P(ZandrelProScreenTest, TheCircleAndBrushToolsDrawRegionsOnThePhoto)
{
    if (GetParam().width() < 1600)
        GTEST_SKIP() << "the Layers window covers most of the photo on a small screen";
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
    QFile hotkeys(path(QStringLiteral("user/hotkeys.xml")));
    ASSERT_TRUE(hotkeys.open(QIODevice::WriteOnly));
    hotkeys.write("<!DOCTYPE Hotkeys>\n<Hotkeys>\n    <Action name=\"Circle Region\" keysequence=\"Ctrl+Alt+9\"/>\n"
                  "    <Action name=\"Brush Region\" keysequence=\"Ctrl+Alt+8\"/>\n</Hotkeys>\n");
    hotkeys.close();
    const QColor colour(60, 170, 90);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("green.jpg"), colour)) << m_output.toStdString();
    auto green = [&](const QImage& screen, int fromX, int toX) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = fromX; x < toX; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (std::abs(pixel.red() - colour.red()) < 30 && std::abs(pixel.green() - colour.green()) < 30
                    && std::abs(pixel.blue() - colour.blue()) < 30)
                    found |= QRect(x, y, 2, 2);
            }
        return found;
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = green(grab(), 0, screenWidth() / 3)).isEmpty() && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QRect photo;
    looking.restart();
    while ((photo = green(grab(), screenWidth() / 4, screenWidth() * 3 / 4)).width() < 120
           && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_GE(photo.width(), 120) << m_output.toStdString();

    const QImage before = settled(QStringLiteral("regions-photo-clicked"));
    const QRect window = openLayersWindow(before, QStringLiteral("regions-layers-window"));
    ASSERT_GT(window.width(), 200) << m_output.toStdString();
    auto steps = [&] {
        return sqliteCount(path(QStringLiteral("user/cache/settings")), QStringLiteral("SELECT count(*) FROM History;"));
    };
    auto stored = [&](int after) {
        int now = after;
        QElapsedTimer storing;
        storing.start();
        while ((now = steps()) <= after && storing.elapsed() < 30000)
            QThread::msleep(kScanPollMs);
        return now;
    };
    // "Adjust" adds the layer the regions go into.
    const int start = steps();
    click(window.x() + 36, window.y() + 29);
    const int adjusted = stored(start);
    ASSERT_GT(adjusted, start) << m_output.toStdString();

    // A point of the photo the Layers window does not cover.
    const QRect free = photo.adjusted(photo.width() / 6, photo.height() / 6, -photo.width() / 6, -photo.height() / 6);
    QPoint at = free.center();
    if (window.contains(at))
        at.setX(window.left() > free.left() ? (free.left() + window.left()) / 2 : (window.right() + free.right()) / 2);
    ASSERT_TRUE(free.contains(at) && !window.contains(at)) << "the Layers window covers the photo";
    const QImage layered = settled(QStringLiteral("regions-layer-added"));
    click(at.x(), at.y());
    const int circled = stored(adjusted);
    EXPECT_GT(circled, adjusted) << m_output.toStdString();
    const QImage circle = settled(QStringLiteral("regions-circle"));
    EXPECT_NE(circle.copy(photo), layered.copy(photo)) << "the circle does not show on the photo";

    // The brush tool makes its region as the pointer enters the photo.
    keys(QStringLiteral("ctrl+alt+8"));
    xdotool({QStringLiteral("mousemove"), QString::number(photo.left() - 30), QString::number(photo.center().y())});
    settled(QStringLiteral("regions-brush-outside"));
    const QPoint from(free.left() + 5, free.bottom() - 5);
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
    settled(QStringLiteral("regions-brush-tool"));
    // The stroke's points are stored in the brush's row.
    auto strokeRows = [&] {
        return sqliteCount(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT count(*) FROM NewSettings WHERE name LIKE '%Brush%' "
                                          "AND value LIKE '%point_list%';"));
    };
    EXPECT_EQ(strokeRows(), 0);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    const QPoint to(std::min(free.right(), from.x() + 160), from.y() - 40);
    for (int i = 1; i <= 16; ++i)
        xdotool({QStringLiteral("mousemove"), QString::number(from.x() + (to.x() - from.x()) * i / 16),
                 QString::number(from.y() + (to.y() - from.y()) * i / 16)});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    int rows = 0;
    looking.restart();
    while ((rows = strokeRows()) < 1 && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    EXPECT_GE(rows, 1) << m_output.toStdString();
    settled(QStringLiteral("regions-brush-stroke"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ZandrelProScreenTest, ::testing::Values(QSize(1600, 1000), QSize(1024, 600)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return QStringLiteral("s%1x%2").arg(info.param.width()).arg(info.param.height()).toStdString();
                         });

// Instantiated with the suite above.
TEST_P(ZandrelProScreenTest, TheBrowserShowsTheOpenedPhotosAsAGridOfThumbnails)
{
    // Twelve photos of clearly different colours, landscape, portrait and
    // square.
    QStringList files;
    const QSize sizes[] = {{480, 320}, {320, 480}, {400, 400}};
    for (int i = 0; i < 12; ++i) {
        const QColor colour = QColor::fromHsv(i * 30, 200, 230);
        QImage photo(sizes[i % 3], QImage::Format_RGB32);
        photo.fill(colour);
        const QString file = path(QStringLiteral("files/photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(photo.save(file, "JPEG", 95));
        files.append(file);
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    // The start shows a strip beside the viewer; the thumbnail view (F8)
    // shows them as a grid. Without a window manager the window takes the
    // keyboard from a click first (into the empty viewer).
    click(GetParam().width() / 2, GetParam().height() / 2);
    keys(QStringLiteral("F8"));
    // The opened files are imported, shown, and their thumbnails painted
    // in the photos' own colours: count the photos whose colour the screen
    // shows within a few levels (the colour path converts the stored
    // thumbnails back for the display).
    QVector<QColor> colours;
    for (int i = 0; i < 12; ++i)
        colours.append(QColor::fromHsv(i * 30, 200, 230));
    auto coloursShown = [&](const QImage& screen) {
        QVector<bool> seen(colours.size(), false);
        for (int y = 0; y < screen.height(); y += 3) {
            for (int x = 0; x < screen.width(); x += 3) {
                const QColor pixel(screen.pixel(x, y));
                for (int i = 0; i < colours.size(); ++i)
                    seen[i] = seen[i]
                              || (std::abs(pixel.red() - colours[i].red()) <= 6
                                  && std::abs(pixel.green() - colours[i].green()) <= 6
                                  && std::abs(pixel.blue() - colours[i].blue()) <= 6);
            }
        }
        return int(std::count(seen.begin(), seen.end(), true));
    };
    // As a grid beside the viewer: the photos' rows, counted as bands of
    // screen rows that hold photo colours, separated by the grid's gaps.
    auto photoRows = [&](const QImage& screen) {
        int bands = 0;
        bool inBand = false;
        for (int y = 0; y < screen.height(); ++y) {
            bool coloured = false;
            for (int x = 0; x < screen.width() / 2 && !coloured; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                coloured = pixel.hsvSaturation() > 120 && pixel.value() > 120;
            }
            bands += coloured && !inBand;
            inBand = coloured;
        }
        return bands;
    };
    // All twelve fit on the larger screen; the smaller one, with the tools
    // panel open beside the grid, shows the first rows.
    const int wanted = GetParam().width() >= 1600 ? 12 : 4;
    int shown = 0;
    QElapsedTimer looking;
    looking.start();
    QElapsedTimer sinceKey;
    sinceKey.start();
    bool grid = false;
    while ((shown < wanted || !grid) && looking.elapsed() < 60000) {
        QThread::msleep(kScanPollMs);
        m_program->waitForReadyRead(1);
        m_output += QString::fromLocal8Bit(m_program->readAll());
        const QImage screen = grab();
        shown = coloursShown(screen);
        grid = photoRows(screen) >= 1 && photoRows(screen) < shown;
        // On a busy machine the key may reach the screen before the click
        // has given the window the keyboard; F8 only chooses the view, so
        // it is pressed again while the strip stays.
        if (!grid && shown >= 3 && sinceKey.elapsed() > 5000) {
            click(GetParam().width() / 2, GetParam().height() / 2);
            keys(QStringLiteral("F8"));
            sinceKey.restart();
        }
    }
    const QImage browser = settled(QStringLiteral("browser-opened-files"));
    EXPECT_GE(coloursShown(browser), wanted) << m_output.toStdString();
    // A strip has a row (or a column) per photo.
    EXPECT_GE(photoRows(browser), 2) << "a grid, not a strip";
    EXPECT_LT(photoRows(browser), coloursShown(browser)) << "a grid, not a strip";

    // A click on the red photo makes it hot, and the viewer, back in the
    // standard view (F7), shows it.
    auto near = [](const QColor& a, const QColor& b, int levels) {
        return std::abs(a.red() - b.red()) <= levels && std::abs(a.green() - b.green()) <= levels
               && std::abs(a.blue() - b.blue()) <= levels;
    };
    // The middle of the red photo: its corners carry the cell's badges,
    // which a click changes instead.
    QRect redCell;
    for (int y = 0; y < browser.height(); y += 3)
        for (int x = 0; x < browser.width() / 2; x += 3)
            if (near(QColor(browser.pixel(x, y)), colours[0], 6))
                redCell |= QRect(x, y, 3, 3);
    ASSERT_FALSE(redCell.isEmpty());
    const QPoint red = redCell.center();
    click(red.x(), red.y());
    keys(QStringLiteral("F7"));
    auto viewerShows = [&](const QImage& screen) {
        int n = 0;
        for (int y = 0; y < screen.height(); y += 4)
            for (int x = screen.width() / 2; x < screen.width(); x += 4)
                n += near(QColor(screen.pixel(x, y)), colours[0], 10) ? 1 : 0;
        return n;
    };
    looking.restart();
    while (viewerShows(grab()) < (GetParam().width() >= 1600 ? 2000 : 1200) && looking.elapsed() < 30000) {
        QThread::msleep(kScanPollMs);
        m_program->waitForReadyRead(1);
        m_output += QString::fromLocal8Bit(m_program->readAll());
    }
    // The smaller screen's viewer shares its width with the left tool box,
    // the strip and the tools panel.
    const int viewerWanted = GetParam().width() >= 1600 ? 2000 : 1200;
    EXPECT_GE(viewerShows(settled(QStringLiteral("browser-clicked"))), viewerWanted) << m_output.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

} // namespace

// Instantiated with the suite above. The tools panel docked on the right of
// the window; a click on the opened photo's thumbnail makes it the photo
// the panel's forms show (the viewer beside it is the browser's affair).
TEST_P(ZandrelProScreenTest, TheToolsPanelShowsBesideTheClickedPhoto)
{
    const QColor colour(230, 120, 30);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("orange.jpg"), colour)) << m_output.toStdString();
    auto orange = [&](const QImage& screen, QRect* where) {
        int count = 0;
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width(); x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 150 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12 && pixel.value() > 150) {
                    ++count;
                    found |= QRect(x, y, 2, 2);
                }
            }
        }
        if (where)
            *where = found;
        return count;
    };
    // The thumbnail is painted once the import has made it.
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while (orange(grab(), &thumbnail) == 0 && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    const QImage before = settled(QStringLiteral("tools-panel-started"));
    const int thumbnailPixels = orange(before, &thumbnail);
    ASSERT_GT(thumbnailPixels, 0) << m_output.toStdString();
    // The panel's tabs stand on the screen's right edge, in the panel's
    // dark grey: the rightmost columns are not the bare window.
    const int w = before.width();
    int panelColumns = 0;
    for (int x = w - 40; x < w; ++x) {
        const QColor pixel(before.pixel(x, before.height() / 3));
        panelColumns += pixel.value() < 110 ? 1 : 0;
    }
    EXPECT_GT(panelColumns, 20);
    EXPECT_FALSE(m_output.contains(QStringLiteral("ui file missing"))) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(QStringLiteral("SettingsWindow::addTabs()"))) << m_output.toStdString();

    // The histogram form draws the hot photo's red and green channels as
    // lines; without a hot photo the panel holds neither colour.
    auto histogramLines = [&](const QImage& screen) {
        int count = 0;
        for (int y = 0; y < screen.height() / 2; ++y) {
            for (int x = screen.width() - 330; x < screen.width(); ++x) {
                const QColor pixel(screen.pixel(x, y));
                const int hue = pixel.hsvHue();
                if (pixel.hsvSaturation() > 120 && pixel.value() > 100 && (hue < 15 || hue > 345 || (hue > 90 && hue < 150)))
                    ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(histogramLines(before), 0);
    click(thumbnail.center().x(), thumbnail.center().y());
    QElapsedTimer filling;
    filling.start();
    while (histogramLines(grab()) == 0 && filling.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    const QImage after = settled(QStringLiteral("tools-panel-hot-photo"));
    EXPECT_GT(histogramLines(after), 20) << "the panel does not show the clicked photo";
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// A first start on the clicked photo with the shipped metadata sets: the
// Metadata tab shows the "Default" set's panel, E shows the metadata HUD,
// which follows the pointer over the viewer, and "Manage..." opens the
// metadata set manager. Each state is grabbed for a person to look at.
TEST_P(ZandrelProScreenTest, TheMetadataTabTheHudAndTheSetManagerOnTheClickedPhoto)
{
    const QColor colour(200, 40, 160);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("magenta.jpg"), colour)) << m_output.toStdString();
    auto magenta = [&](const QImage& screen, int fromX, int toX) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = fromX; x < toX; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 120 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12 && pixel.value() > 120)
                    found |= QRect(x, y, 2, 2);
            }
        }
        return found;
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = magenta(grab(), 0, screenWidth() / 3)).isEmpty() && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QRect photo;
    looking.restart();
    while ((photo = magenta(grab(), screenWidth() / 3, screenWidth() * 2 / 3)).width() < 100 && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_GE(photo.width(), 100) << m_output.toStdString();
    const QImage clicked = settled(QStringLiteral("metadata-photo-clicked"));

    // The tools panel's tabs run down its right edge; "Metadata" is the fifth.
    const int w = clicked.width();
    click(w - 12, 340);
    const QImage defaultSet = settledAfter(clicked, QStringLiteral("metadata-tab"));
    EXPECT_NE(defaultSet, clicked) << "the Metadata tab showed nothing";
    // The set selector in the panel's title bar, to the next set, "Small".
    click(w - 135, 100);
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    const QImage tab = settledAfter(defaultSet, QStringLiteral("metadata-tab-small-set"));
    EXPECT_NE(tab, defaultSet) << "the selector changed nothing";

    // E shows the HUD; it follows the pointer over the viewer.
    xdotool({QStringLiteral("mousemove"), QString::number(photo.center().x()), QString::number(photo.center().y())});
    keys(QStringLiteral("e"));
    looking.restart();
    while (grab() == tab && looking.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    const QImage hud = settled(QStringLiteral("metadata-hud"));
    EXPECT_NE(hud, tab) << "E showed no HUD";
    xdotool({QStringLiteral("mousemove"), QString::number(photo.left() + 20), QString::number(photo.top() + 20)});
    const QImage moved = settled(QStringLiteral("metadata-hud-moved"));
    EXPECT_NE(moved, hud) << "the HUD did not follow the pointer";
    keys(QStringLiteral("e"));
    const QImage hidden = settled(QStringLiteral("metadata-hud-hidden"));

    // "Manage..." under the short set's rows opens the manager window.
    click(w - 101, 394);
    looking.restart();
    while (grab() == hidden && looking.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    EXPECT_NE(settled(QStringLiteral("metadata-set-manager")), hidden) << "Manage... opened nothing";
    EXPECT_FALSE(m_output.contains(QStringLiteral("CIptcDataSetController::loadSets - Error"))) << m_output.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// The magnifier, as a user calls it: the pointer over the clicked photo,
// the backquote key, then a move. The loupe stands beside the pointer toward
// the middle of the screen and shows, in its middle, the colour under the
// pointer (the photo's left half) even where the photo beneath it is the
// other colour; the menus at the window's corner are left alone.
TEST_P(ZandrelProScreenTest, TheLoupeFollowsThePointerOverTheClickedPhoto)
{
    const QColor left(40, 190, 210);
    const QColor right(230, 210, 40);
    QImage picture(480, 320, QImage::Format_RGB32);
    picture.fill(right);
    QPainter(&picture).fillRect(0, 0, 240, 320, left);
    const QString file = path(QStringLiteral("files/halves.jpg"));
    ASSERT_TRUE(picture.save(file, "JPEG", 95));
    m_program = start({file});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    auto near = [](QColor pixel, QColor wanted) {
        return std::abs(pixel.red() - wanted.red()) < 40 && std::abs(pixel.green() - wanted.green()) < 40
               && std::abs(pixel.blue() - wanted.blue()) < 40;
    };
    auto area = [&](const QImage& screen, QColor wanted, int fromX, int toX) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = fromX; x < toX; x += 2)
                if (near(screen.pixel(x, y), wanted))
                    found |= QRect(x, y, 2, 2);
        return found;
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = area(grab(), left, 0, screenWidth() / 3)).isEmpty() && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QRect photo;
    looking.restart();
    while ((photo = area(grab(), left, screenWidth() / 4, screenWidth() * 3 / 4)).width() < 60
           && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_GE(photo.width(), 60) << m_output.toStdString();

    // In the photo's left half, then the loupe.
    const QPoint pointer(photo.left() + photo.width() / 3, photo.center().y());
    xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())});
    const QImage before = settled(QStringLiteral("loupe-before"));
    keys(QStringLiteral("grave"));
    looking.restart();
    while (grab() == before && looking.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    const QImage shown = settled(QStringLiteral("loupe-shown"));
    ASSERT_NE(shown, before) << "the backquote key showed no loupe";
    EXPECT_EQ(shown.copy(0, 0, 200, 40), before.copy(0, 0, 200, 40)) << "something covers the menus";

    // The loupe's middle: 300 / 2 + 60 pixels from the pointer toward the
    // screen's middle. Beneath it the photo shows other pixels than the
    // loupe, which shows the left half's colour under the pointer.
    auto loupeMiddle = [&](QPoint at) {
        const QPointF toward = QPointF(shown.width() / 2, shown.height() / 2) - QPointF(at);
        const double length = std::hypot(toward.x(), toward.y());
        return (QPointF(at) + toward * (210.0 / length)).toPoint();
    };
    auto leftAround = [&](const QImage& screen, QPoint middle) {
        int count = 0;
        for (int dy = -12; dy <= 12; dy += 4)
            for (int dx = -12; dx <= 12; dx += 4)
                count += near(screen.pixel(middle + QPoint(dx, dy)), left) ? 1 : 0;
        return count;
    };
    const QPoint middle = loupeMiddle(pointer);
    EXPECT_GT(leftAround(shown, middle), 40) << middle.x() << "," << middle.y();
    EXPECT_LT(leftAround(before, middle), 40) << "the photo beneath is the same colour: the check proves nothing";

    // A move: the loupe goes along.
    const QPoint moved = pointer + QPoint(-30, 20);
    xdotool({QStringLiteral("mousemove"), QString::number(moved.x()), QString::number(moved.y())});
    const QImage after = settled(QStringLiteral("loupe-moved"));
    EXPECT_GT(leftAround(after, loupeMiddle(moved)), 30);
    EXPECT_NE(after, shown) << "the loupe did not follow the pointer";
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Print queue files with hotkeys load with the main window and are left as
// they were: nothing the start or the quit does rewrites them.
TEST_P(ZandrelProScreenTest, PrintQueueFilesWithHotkeysSurviveAStartAndAQuit)
{
    const QString layouts = path(QStringLiteral("user/layouts"));
    ASSERT_TRUE(QDir().mkpath(layouts));
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("/Proofs.queue"),
         "[queue]\nname-en=Proofs\nhotkey=Ctrl+Alt+7\nformattype=nxm\n\n[nxm]\nrows=2\ncols=2\n"},
        {QStringLiteral("/Sheets.queue"), "[queue]\nname-en=Sheets\nhotkey=Ctrl+Alt+8\nformattype=contact\n"}};
    for (const auto& file : files) {
        QFile out(layouts + file.first);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    ASSERT_TRUE(startWithPhoto(QStringLiteral("blue.jpg"), QColor(40, 60, 200))) << m_output.toStdString();
    // Both files and the built-in queue.
    EXPECT_TRUE(m_output.contains(QStringLiteral("PrintQueue::loadAllQueues: 3 print queues"))) << m_output.toStdString();
    settled(QStringLiteral("print-queues-started"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
    for (const auto& file : files) {
        QFile in(layouts + file.first);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), file.second) << file.first.toStdString();
    }
}

// Instantiated with the suite above. With every photo selected, Ctrl+P
// opens "Print Settings" on the built-in queue, which prints into a PDF;
// its Print button writes one page per two photos.
TEST_P(ZandrelProScreenTest, CtrlPPrintsTheSelectedPhotosThroughThePrintDialog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "pdfinfo (poppler-utils) is needed to read the printed file";
    const QString pdf = path(QStringLiteral("out/prints.pdf"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
    {
        QFile queue(path(QStringLiteral("user/Print.queue")));
        ASSERT_TRUE(queue.open(QIODevice::WriteOnly));
        queue.write("[queue]\nname-en=Print\nformattype=nxm\ndpi=72\n\n[printer]\npapersize=8.5, 11\n"
                    "margins=0, 0, 0, 0\nfileoutput=true\nfilename="
                    + pdf.toUtf8() + "\n\n[nxm]\nrows=2\ncols=1\n");
    }
    QStringList files;
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 90), QColor(40, 60, 200)};
    for (int i = 0; i < 3; ++i) {
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(colours[i]);
        files << path(QStringLiteral("files/print%1.jpg").arg(i));
        ASSERT_TRUE(photo.save(files.last(), "JPEG", 95));
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(waitForText(QStringLiteral("Done waiting on \"print%1.jpg\"").arg(i))) << m_output.toStdString();
    click(60, GetParam().height() / 2);
    keys(QStringLiteral("ctrl+a"));
    keys(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("^Print Settings$"))) << m_output.toStdString();
    settled(QStringLiteral("print-settings"));

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"),
               {"search", "--onlyvisible", "--name", "^Print Settings$", "getwindowgeometry", "--shell"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    QMap<QString, int> geometry;
    for (const QString& line : QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1Char('=')))
            geometry[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    ASSERT_GE(geometry.value(QStringLiteral("WIDTH")), 800) << m_output.toStdString();
    // "Print" sits left of "Close" at the bottom right of the window.
    click(geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) - 137,
          geometry.value(QStringLiteral("Y")) + geometry.value(QStringLiteral("HEIGHT")) - 24);
    // The file is whole once the run closes it: pdfinfo reads it then.
    QString fields;
    QElapsedTimer waiting;
    waiting.start();
    while (waiting.elapsed() < 60000 && m_program->state() != QProcess::NotRunning) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(30000);
        if (info.exitCode() == 0) {
            fields = QString::fromUtf8(info.readAllStandardOutput());
            break;
        }
        m_program->waitForReadyRead(500);
        m_output += QString::fromLocal8Bit(m_program->readAll());
    }
    settled(QStringLiteral("print-settings-printed"));
    EXPECT_TRUE(fields.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << fields.toStdString();
    EXPECT_TRUE(fields.contains(QStringLiteral("612 x 792 pts"))) << fields.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. A drag of the Exposure slider on the
// clicked photo makes a history step; Ctrl+Shift+H then shows the History
// panel, which lists it below the initial settings; a second press hides
// it. The step is read back from the catalog with sqlite3.
TEST_P(ZandrelProScreenTest, HistoryListsASliderEditAfterCtrlShiftH)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    const QColor colour(40, 170, 90);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("green.jpg"), colour)) << m_output.toStdString();
    auto green = [&](const QImage& screen) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width() / 3; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 120 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12
                    && pixel.value() > 120)
                    found |= QRect(x, y, 2, 2);
            }
        }
        return found;
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = green(grab())).isEmpty() && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());

    ASSERT_NO_FATAL_FAILURE(dragExposureRight(QStringLiteral("history-slider-dragged")));

    // The settings writer stores the step; the catalog shows its name.
    auto stepNames = [&] {
        return sqliteLines(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT coalesce(r.newValue, '') FROM History h LEFT JOIN Revision r ON "
                                          "r.revision = h.revision WHERE h.remove = 0 GROUP BY h.revision ORDER BY h.revision;"));
    };
    QStringList names;
    looking.restart();
    while ((names = stepNames()).isEmpty() && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    ASSERT_EQ(names.size(), 1) << names.join(QLatin1Char(',')).toStdString() << m_output.toStdString();
    EXPECT_FALSE(names.first().startsWith(QStringLiteral("sqlite3 failed"))) << names.first().toStdString();

    const QImage before = settled(QStringLiteral("history-before-shortcut"));
    keys(QStringLiteral("ctrl+shift+h"));
    // The panel is a frameless tool window of its own: it shows as the
    // part of the screen that changed.
    looking.restart();
    while (grab() == before && looking.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    const QImage shown = settled(QStringLiteral("history-after-slider-edit"));
    ASSERT_NE(shown, before) << "Ctrl+Shift+H showed nothing";
    // A second press hides it again. The screen is compared once it has
    // changed: a loaded program may take longer to hide the panel than the
    // screen's quiet period.
    keys(QStringLiteral("ctrl+shift+h"));
    EXPECT_EQ(settledAfter(shown, QStringLiteral("history-hidden")), before);
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. On the clicked photo, C gives the
// crop overlay and the Cropping window, a drag on the photo crops it (the
// shading darkens what is left out), S gives the straighten tool and a
// tilted drag straightens; both steps reach the catalog, and the first
// start laid out the language's crop presets in the user folder.
TEST_P(ZandrelProScreenTest, CropAndStraightenTheClickedPhoto)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    const QColor colour(60, 110, 220);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("blue.jpg"), colour)) << m_output.toStdString();
    // The photo's pixels in a part of the screen, and how dark they are.
    // The browser holds the left third, the viewer the middle one, right of
    // the browser's strip, which may reach into that third on a small
    // screen; the tools panel's temperature slider is blue too, so it is
    // left out. Only rows where the photo runs at least 40 pixels wide
    // count: the status line's swatch of the colour under the pointer is
    // blue as well, and on a small screen it lies below the viewer's third.
    int viewerLeft = 0;
    auto blue = [&](const QImage& screen, int third, int* value) {
        QRect found;
        qint64 sum = 0, n = 0;
        const int left = third == 1 ? std::max(screen.width() / 3, viewerLeft) : screen.width() * third / 3;
        for (int y = 0; y < screen.height(); y += 2) {
            QRect row;
            qint64 rowSum = 0, rowCount = 0;
            for (int x = left; x < screen.width() * (third + 1) / 3; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 90 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 14 && pixel.value() > 40) {
                    row |= QRect(x, y, 2, 2);
                    rowSum += pixel.value();
                    ++rowCount;
                }
            }
            if (rowCount >= 20) {
                found |= row;
                sum += rowSum;
                n += rowCount;
            }
        }
        if (value)
            *value = n ? int(sum / n) : 0;
        return found;
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = blue(grab(), 0, nullptr)).isEmpty() && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    settled(QStringLiteral("crop-started"));
    thumbnail = blue(grab(), 0, nullptr);
    {
        // The strip's cell may reach past the left third: the viewer begins
        // where the cell ends.
        const QImage strip = grab();
        const int row = thumbnail.center().y();
        int right = thumbnail.right();
        while (right + 1 < strip.width()) {
            const QColor pixel(strip.pixel(right + 1, row));
            if (pixel.hsvSaturation() <= 90 || std::abs(pixel.hsvHue() - colour.hsvHue()) >= 14)
                break;
            ++right;
        }
        viewerLeft = right + 8;
    }
    click(thumbnail.center().x(), thumbnail.center().y());
    QRect photo;
    looking.restart();
    while (((photo = blue(grab(), 1, nullptr)).width() < 200) && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    settled(QStringLiteral("crop-photo-clicked"));
    ASSERT_GE(photo.width(), 200) << m_output.toStdString();
    const QImage shown = settled(QStringLiteral("crop-photo-shown"));

    auto steps = [&] {
        return sqliteCount(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT count(DISTINCT revision) FROM History WHERE remove = 0;"));
    };
    const auto drag = [&](QPoint from, QPoint to) {
        xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                 QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int i = 1; i <= 5; ++i) {
            const QPoint at = from + (to - from) * i / 5;
            xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    };

    keys(QStringLiteral("c"));
    looking.restart();
    while (grab() == shown && looking.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    settled(QStringLiteral("crop-mode"));
    int before = 0;
    blue(grab(), 1, &before);
    drag(photo.topLeft() + QPoint(photo.width() / 4, photo.height() / 4),
         photo.topLeft() + QPoint(photo.width() * 3 / 4, photo.height() * 3 / 4));
    const QImage cropped = settled(QStringLiteral("crop-dragged"));
    int after = 0;
    blue(cropped, 1, &after);
    EXPECT_LT(after, before - 10) << "the part the crop leaves out is not shaded";
    looking.restart();
    while (steps() < 1 && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    EXPECT_GE(steps(), 1) << m_output.toStdString();
    // A click beside the locked 3 : 2 crop fits it through the tool bar:
    // on this 3 : 2 photo the whole photo, unshaded again.
    click(photo.left() + photo.width() / 10, photo.top() + photo.height() / 10);
    int fitted = 0;
    blue(settled(QStringLiteral("crop-fitted")), 1, &fitted);
    EXPECT_GT(fitted, after + 10) << "the click did not fit the crop";
    drag(photo.topLeft() + QPoint(photo.width() / 4, photo.height() / 4),
         photo.topLeft() + QPoint(photo.width() * 3 / 4, photo.height() * 3 / 4));
    settled(QStringLiteral("crop-dragged-again"));

    keys(QStringLiteral("s"));
    // The view shows the cropped photo now, refitted.
    const QImage straightening = settled(QStringLiteral("straighten-mode"));
    const QRect croppedPhoto = blue(straightening, 1, nullptr);
    ASSERT_GE(croppedPhoto.width(), 60);
    const int cropSteps = steps();
    drag(croppedPhoto.topLeft() + QPoint(croppedPhoto.width() / 8, croppedPhoto.height() / 2),
         croppedPhoto.topLeft() + QPoint(croppedPhoto.width() * 7 / 8, croppedPhoto.height() / 2 + 8));
    settled(QStringLiteral("straightened"));
    looking.restart();
    while (steps() <= cropSteps && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    EXPECT_GT(steps(), cropSteps) << m_output.toStdString();
    EXPECT_TRUE(hasLine(QStringLiteral("Straighten angle -")) || m_output.contains(QStringLiteral("Straighten angle -")))
        << m_output.toStdString();

    QFile presets(path(QStringLiteral("user/locale/en/cropsize.txt")));
    ASSERT_TRUE(presets.open(QIODevice::ReadOnly)) << presets.fileName().toStdString();
    EXPECT_TRUE(presets.readAll().startsWith("2x3;2;3;300;Aspect\n"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. Each tab of the left tool box, the
// view keys F6, F8, F7 and Ctrl+L and the two panel buttons change the
// screen.
TEST_P(ZandrelProScreenTest, TabsViewsAndPanelsEachChangeTheScreen)
{
    m_program = start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    walkTabsViewsAndPanels();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. An import of many photos runs; File >
// Exit during it asks "Confirm Quit" over the window, and Yes cancels the
// work and waits for it: the cancelled import says what it left undone in
// its summary, which the user closes, and the program ends with 0.
TEST_P(ZandrelProScreenTest, ExitDuringAnImportAsksAndWaits)
{
    m_program = start({});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    click(GetParam().width() / 2, GetParam().height() / 2);
    const QImage before = settled(QStringLiteral("exit-import-start"));
    // Enough photos that the import is still running when Exit is chosen.
    QDir().mkpath(path(QStringLiteral("many")));
    QImage photo(32, 24, QImage::Format_RGB32);
    for (int i = 0; i < 1500; ++i) {
        photo.fill(QColor::fromHsv(i % 360, 180, 200));
        ASSERT_TRUE(photo.save(path(QStringLiteral("many/m%1.jpg").arg(i, 4, 10, QLatin1Char('0'))), "JPEG", 80));
    }
    keys(QStringLiteral("ctrl+i"));
    settled(QStringLiteral("exit-import-chooser"));
    keys(QStringLiteral("ctrl+a"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path(QStringLiteral("many"))});
    keys(QStringLiteral("Return"));
    settled(QStringLiteral("exit-import-dialog"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(waitForText(path(QStringLiteral("many/")), 30000)) << m_output.toStdString();
    // The dialogs are gone and no window has the keyboard: the File menu
    // is clicked, and its last entry, Exit, chosen by keys.
    click(34, 33);
    keys(QStringLiteral("Up"));
    keys(QStringLiteral("Return"));
    // The question and the summary settle in their own windows: the
    // import's progress beside them changes the screen all along.
    const QRect question = shownWindow(QStringLiteral("^Confirm Quit$"));
    ASSERT_FALSE(question.isNull()) << m_output.toStdString();
    const QImage asked = settled(QStringLiteral("exit-import-confirm-quit"), question);
    keys(QStringLiteral("alt+y"));
    ASSERT_TRUE(waitForText(QStringLiteral("doCancel"), 30000)) << m_output.toStdString();
    // The import's summary, titled after its folder, opens over the wait
    // once the import has stopped.
    const QRect summary = shownWindow(QStringLiteral("^Import of .*many"));
    EXPECT_FALSE(summary.isNull()) << m_output.toStdString();
    settled(QStringLiteral("exit-import-summary"), summary);
    keys(QStringLiteral("Return"));
    EXPECT_EQ(finish(*m_program, 60000), 0) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("waiting..."))) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("done waiting"))) << m_output.toStdString();
    EXPECT_NE(asked, before);
}

// Instantiated with the suite above. The first of two photos gets a brighter
// exposure by its slider; Ctrl+C copies its settings, a click selects the
// second and Ctrl+V pastes them there. The catalog, read back with sqlite3,
// holds the same exposure for both.
TEST_P(ZandrelProScreenTest, CtrlCAndCtrlVCopyAPhotosSettingsToAnother)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    const QColor first(40, 170, 90);
    const QColor second(200, 60, 160);
    QStringList files;
    for (const auto& [name, colour] : {std::pair<QString, QColor>{QStringLiteral("first.jpg"), first},
                                       std::pair<QString, QColor>{QStringLiteral("second.jpg"), second}}) {
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(colour);
        files << path(QStringLiteral("files/") + name);
        ASSERT_TRUE(photo.save(files.last(), "JPEG", 95));
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    auto thumbnailOf = [](const QImage& screen, const QColor& colour) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width() / 3; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 120 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12
                    && pixel.value() > 120)
                    found |= QRect(x, y, 2, 2);
            }
        }
        return found;
    };
    QRect one;
    QRect two;
    QElapsedTimer looking;
    looking.start();
    while (looking.elapsed() < 60000) {
        const QImage screen = grab();
        one = thumbnailOf(screen, first);
        two = thumbnailOf(screen, second);
        if (!one.isEmpty() && !two.isEmpty())
            break;
        QThread::msleep(kScanPollMs);
    }
    ASSERT_FALSE(one.isEmpty() || two.isEmpty()) << m_output.toStdString();
    click(one.center().x(), one.center().y());

    ASSERT_NO_FATAL_FAILURE(dragExposureRight(QStringLiteral("paste-first-brightened")));

    auto exposures = [&] {
        return sqliteLines(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT value FROM NewSettings WHERE name = 'exposureval' AND layer = 0 "
                                          "ORDER BY settingsID;"));
    };
    QStringList values;
    looking.restart();
    while ((values = exposures()).isEmpty() && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    ASSERT_EQ(values.size(), 1) << values.join(QLatin1Char(',')).toStdString() << m_output.toStdString();
    const QString brightened = values.first();
    EXPECT_NE(brightened.toDouble(), 0.0);

    keys(QStringLiteral("ctrl+c"));
    click(two.center().x(), two.center().y());
    settled(QStringLiteral("paste-second-selected"));
    keys(QStringLiteral("ctrl+v"));
    looking.restart();
    while ((values = exposures()).size() < 2 && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    settled(QStringLiteral("paste-second-pasted"));
    EXPECT_EQ(values, (QStringList{brightened, brightened})) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("Paste Image Settings"))) << m_output.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. With a preset in the user's presets
// folder, Ctrl+A selects both photos and a click on the preset in the tools
// panel's Presets panel applies it to both: the catalog, read back with
// sqlite3, holds the preset's exposure for each. On the small screen the
// panel lies below the fold of the tools panel, and the test is skipped.
TEST_P(ZandrelProScreenTest, APresetClickedInThePanelAppliesToTheSelectedPhotos)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    if (GetParam().height() < 900)
        GTEST_SKIP() << "the Presets panel lies below the fold of the tools panel at this screen size";
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user/Presets"))));
    testsupport::writeFile(
        path(QStringLiteral("user/Presets/Darker.xmp")),
        QByteArrayLiteral(
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:tqx=\"http://ns.zandrel.org/TarvelToplevel/5.0/\" "
            "xmlns:jset=\"http://ns.zandrel.org/TarvelSettings/5.0/\" xmlns:jlay=\"http://ns.zandrel.org/TarvelLayers/5.0/\" "
            "xmlns:jopt=\"http://ns.zandrel.org/TarvelOpt/5.0/\"><tqx:settings><rdf:Description "
            "jset:settingsVersion=\"66\" jset:respectsTransform=\"True\" jset:curLayer=\"0\"><jset:layers><rdf:Seq>"
            "<rdf:li><rdf:Description jlay:layerId=\"0\" jlay:layerPos=\"0\" jlay:name=\"\" jlay:enabled=\"True\">"
            "<jlay:options jopt:exposureval=\"-1.25\"/></rdf:Description></rdf:li></rdf:Seq></jset:layers>"
            "</rdf:Description></tqx:settings></rdf:Description></rdf:RDF></x:xmpmeta>"));
    QStringList files;
    for (const auto& [name, colour] : {std::pair<QString, QColor>{QStringLiteral("left.jpg"), QColor(40, 170, 90)},
                                       std::pair<QString, QColor>{QStringLiteral("right.jpg"), QColor(200, 60, 160)}}) {
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(colour);
        files << path(QStringLiteral("files/") + name);
        ASSERT_TRUE(photo.save(files.last(), "JPEG", 95));
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    auto thumbnailOf = [](const QImage& screen, const QColor& colour) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width() / 3; x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 120 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12
                    && pixel.value() > 120)
                    found |= QRect(x, y, 2, 2);
            }
        }
        return found;
    };
    QRect one;
    QRect two;
    QElapsedTimer looking;
    looking.start();
    while (looking.elapsed() < 60000) {
        const QImage shot = grab();
        one = thumbnailOf(shot, QColor(40, 170, 90));
        two = thumbnailOf(shot, QColor(200, 60, 160));
        if (!one.isEmpty() && !two.isEmpty())
            break;
        QThread::msleep(kScanPollMs);
    }
    ASSERT_FALSE(one.isEmpty() || two.isEmpty()) << m_output.toStdString();
    // The first clicked, the second added with Ctrl.
    click(one.center().x(), one.center().y());
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("mousemove"),
             QString::number(two.center().x()), QString::number(two.center().y()), QStringLiteral("click"),
             QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    const QImage screen = settled(QStringLiteral("preset-both-selected"));

    // The preset's name: the first run of grey text below the panel's
    // title "Presets", the lowest white bold title of the tools panel.
    auto presetRow = [](const QImage& shot) {
        const int left = shot.width() * 4 / 5;
        const int right = left + 90;
        auto marks = [&](int y, int minimum) {
            int count = 0;
            for (int x = left; x < right; ++x) {
                const QColor pixel(shot.pixel(x, y));
                count += pixel.hsvSaturation() < 30 && pixel.value() > minimum ? 1 : 0;
            }
            return count;
        };
        int title = -1;
        for (int y = shot.height() / 3; y < shot.height() - 120; ++y) {
            if (marks(y, 230) >= 6)
                title = y;
        }
        if (title < 0)
            return QPoint();
        int y = title + 1;
        while (y < shot.height() - 120 && marks(y, 120) > 0)
            ++y;
        for (; y < shot.height() - 120; ++y) {
            if (marks(y, 120) > 0)
                return QPoint(left + 40, y + 5);
        }
        return QPoint();
    };
    const QPoint preset = presetRow(screen);
    ASSERT_FALSE(preset.isNull()) << "no preset in the Presets panel";
    click(preset.x(), preset.y());

    auto exposures = [&] {
        return sqliteLines(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT value FROM NewSettings WHERE name = 'exposureval' AND layer = 0 "
                                          "ORDER BY settingsID;"));
    };
    QStringList values;
    looking.restart();
    while ((values = exposures()).size() < 2 && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    settled(QStringLiteral("preset-applied"));
    EXPECT_EQ(values, (QStringList{QStringLiteral("-1.25"), QStringLiteral("-1.25")})) << m_output.toStdString();
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. The V key opens the slideshow window
// over two opened photos; "Play" with "Full Screen" ticked fills the screen
// with the slides, their title and metadata lines; Escape stops and returns
// to the window, and the program quits with 0.
TEST_P(ZandrelProScreenTest, TheSlideshowPlaysFullScreenAndEscapeEndsIt)
{
    if (GetParam().height() < 650)
        GTEST_SKIP() << "the slideshow window is at least 650 pixels high";
    QStringList files;
    const QColor colours[] = {QColor(200, 60, 40), QColor(40, 160, 90)};
    for (int i = 0; i < 2; ++i) {
        QImage photo(600, 400, QImage::Format_RGB32);
        photo.fill(colours[i]);
        files << path(QStringLiteral("files/slide%1.jpg").arg(i));
        ASSERT_TRUE(photo.save(files.last(), "JPEG", 95));
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    for (const char* name : {"slide0.jpg", "slide1.jpg"})
        EXPECT_TRUE(waitForText(QStringLiteral("Done waiting on \"%1\"").arg(QLatin1String(name))))
            << name << m_output.toStdString();
    settled(QStringLiteral("slideshow-before"));
    // Without a window manager the window takes the keyboard on a click:
    // on the left panel, which a click leaves as it is.
    click(60, GetParam().height() / 2);
    keys(QStringLiteral("v"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("^Zandrel 2 Slideshow Settings$"))) << m_output.toStdString();
    const QImage window = settled(QStringLiteral("slideshow-window"));
    auto count = [](const QImage& image, const QRect& area, const std::function<bool(QColor)>& wanted) {
        int n = 0;
        for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); y += 2)
            for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); x += 2)
                n += wanted(QColor(image.pixel(x, y))) ? 1 : 0;
        return n;
    };
    const auto background = [](QColor c) { return c == QColor(95, 95, 95); };
    EXPECT_GT(count(window, window.rect(), background), 20000) << "the slides' background";

    // The window's place, for a click on "Play" at its bottom right.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Zandrel 2 Slideshow Settings$",
                                           "getwindowgeometry", "--shell"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    QMap<QString, int> geometry;
    for (const QString& line : QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1Char('=')))
            geometry[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    ASSERT_GE(geometry.value(QStringLiteral("WIDTH")), 1000) << m_output.toStdString();
    click(geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) - 40,
          geometry.value(QStringLiteral("Y")) + geometry.value(QStringLiteral("HEIGHT")) - 20);
    ASSERT_TRUE(waitForWindow(QStringLiteral("^Zandrel 2 Slideshow$"))) << m_output.toStdString();
    const QImage full = settled(QStringLiteral("slideshow-full-screen"));
    const QSize screen = GetParam();
    // The whole screen: the background in its corners, no guides, a slide
    // in the middle, the title at the top left and white caption lines
    // inside the image at its bottom right.
    for (const QPoint corner : {QPoint(2, screen.height() - 3), QPoint(screen.width() - 3, 2),
                                QPoint(screen.width() - 3, screen.height() - 3)})
        EXPECT_TRUE(background(QColor(full.pixel(corner)))) << corner.x() << "," << corner.y();
    EXPECT_TRUE(background(QColor(full.pixel(50, screen.height() / 2)))) << "no guide at the left pad";
    const auto slide = [&](QColor c) {
        return std::any_of(std::begin(colours), std::end(colours), [&](const QColor& photo) {
            return std::abs(c.red() - photo.red()) <= 12 && std::abs(c.green() - photo.green()) <= 12
                   && std::abs(c.blue() - photo.blue()) <= 12;
        });
    };
    EXPECT_GT(count(full, QRect(screen.width() / 4, screen.height() / 4, screen.width() / 2, screen.height() / 2), slide),
              20000);
    const auto white = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
    EXPECT_GT(count(full, QRect(0, 0, 300, 50), white), 20) << "the title";
    EXPECT_GT(count(full, QRect(screen.width() / 2, screen.height() * 3 / 4, screen.width() / 2 - 80,
                                screen.height() / 4 - 80),
                    white),
              40)
        << "the metadata lines";

    // Escape stops the show and leaves full screen.
    keys(QStringLiteral("Escape"));
    const QImage back = settled(QStringLiteral("slideshow-escaped"));
    EXPECT_GT(count(back, QRect(geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) - 300, 0, 300,
                                screen.height()),
                    background),
              0);
    EXPECT_NE(back, full);
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. The red-eye tool from a key the user
// gave it: its window shows, a click on the shown photo's red pupil is one
// stored step, and the pupil on the screen is no longer red.
TEST_P(ZandrelProScreenTest, ARedeyeClickOnTheShownPupilTakesItsRedAway)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
    QFile hotkeys(path(QStringLiteral("user/hotkeys.xml")));
    ASSERT_TRUE(hotkeys.open(QIODevice::WriteOnly));
    hotkeys.write("<!DOCTYPE Hotkeys>\n<Hotkeys>\n    <Action name=\"Redeye Menu\" keysequence=\"Ctrl+Alt+8\"/>\n"
                  "</Hotkeys>\n");
    hotkeys.close();
    // Skin with a red pupil of radius 6 in its middle.
    QImage photo(480, 320, QImage::Format_RGB32);
    photo.fill(QColor(218, 164, 140));
    {
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 25, 28));
        painter.drawEllipse(QPointF(240, 160), 6, 6);
    }
    ASSERT_TRUE(photo.save(path(QStringLiteral("files/eye.jpg")), "JPEG", 95));
    m_program = start({path(QStringLiteral("files/eye.jpg"))});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    const auto skin = [](QColor c) {
        return std::abs(c.red() - 218) < 30 && std::abs(c.green() - 164) < 30 && std::abs(c.blue() - 140) < 30;
    };
    // The pupil's own red; its rim blends with the skin.
    const auto red = [](QColor c) { return c.red() > 150 && c.red() > 3 * std::max(c.green(), c.blue()); };
    const auto count = [](const QImage& screen, const QRect& part, const std::function<bool(QColor)>& kind) {
        int n = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                n += kind(QColor(screen.pixel(x, y))) ? 1 : 0;
        return n;
    };
    // The pixels of one kind in a part of the screen.
    const auto find = [](const QImage& screen, QRect part, const std::function<bool(QColor)>& kind) {
        QRect found;
        part &= screen.rect();
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                if (kind(QColor(screen.pixel(x, y))))
                    found |= QRect(x, y, 1, 1);
        return found;
    };
    // The thirds of the screen: the browser, the viewer, the panels.
    const auto third = [&](int index) {
        const QSize size = GetParam();
        return QRect(size.width() * index / 3, 0, size.width() / 3, size.height());
    };
    QRect thumbnail;
    QElapsedTimer looking;
    looking.start();
    while ((thumbnail = find(grab(), third(0), skin)).width() < 20 && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    ASSERT_GE(thumbnail.width(), 20) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    // The photo in the viewer, and its pupil (the tool bar's red-eye icon
    // is red too, beside the photo).
    QRect shownPhoto;
    looking.restart();
    while ((shownPhoto = find(grab(), third(1), skin)).width() < 200 && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    const QImage shown = settled(QStringLiteral("redeye-photo-shown"));
    shownPhoto = find(shown, third(1), skin);
    ASSERT_GE(shownPhoto.width(), 200) << m_output.toStdString();
    const QRect pupil = find(shown, shownPhoto, red);
    ASSERT_GE(pupil.width(), 6) << m_output.toStdString();
    const int redBefore = count(shown, shownPhoto, red);

    auto steps = [&] {
        return sqliteCount(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT count(DISTINCT revision) FROM History WHERE name = 'redeyeTrack';"));
    };
    const int before = steps();
    keys(QStringLiteral("ctrl+alt+8"));
    looking.restart();
    while (grab() == shown && looking.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    settled(QStringLiteral("redeye-mode"));
    click(pupil.center().x(), pupil.center().y());
    looking.restart();
    while (steps() <= before && looking.elapsed() < 30000)
        QThread::msleep(kScanPollMs);
    EXPECT_GT(steps(), before) << m_output.toStdString();
    QImage corrected;
    looking.restart();
    do {
        corrected = settled(QStringLiteral("redeye-clicked"));
    } while (count(corrected, shownPhoto, red) * 10 >= redBefore && looking.elapsed() < 30000);
    EXPECT_LT(count(corrected, shownPhoto, red) * 10, redBefore) << "the pupil is still red";
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. A batch queue saved in the user
// folder, with a shortcut, shows in the "Batch Output" panel and in the
// File menu's preset submenu; its shortcut on the clicked photo writes a
// JPEG into the queue's folder, read back by Qt's libjpeg reader and by
// exiftool. After a quit the queue file still holds its shortcut, and a
// second start's shortcut exports again.
TEST_P(ZandrelProScreenTest, ASavedBatchQueueExportsTheClickedPhotoByItsShortcut)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is needed (scripts/setup-deps)";
    const QString out = path(QStringLiteral("exported"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user/batches"))));
    const QByteArray queueFile = "[batch]\nname-en=Web\nhotkey=Ctrl+Alt+W\ndstdirmode=fixed\ndstdir=" + out.toUtf8()
                                 + "\n\n[output1]\ntype=file\nenabled=true\nrename=[oname]_web\nfileformat=jpeg\n"
                                   "quality=90\nnewscalemode=2\nwidth1=300\nheight1=300\ndpi=240\n";
    testsupport::writeFile(path(QStringLiteral("user/batches/Web.batch")), queueFile);

    const QColor colour(200, 40, 160);
    auto thumbnailOf = [&](const QImage& screen) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 2) {
            for (int x = 0; x < screen.width(); x += 2) {
                const QColor pixel(screen.pixel(x, y));
                if (pixel.hsvSaturation() > 150 && std::abs(pixel.hsvHue() - colour.hsvHue()) < 12 && pixel.value() > 150)
                    found |= QRect(x, y, 2, 2);
            }
        }
        return found;
    };
    auto exportByShortcut = [&](const QString& shot) {
        QRect thumbnail;
        QElapsedTimer looking;
        looking.start();
        while ((thumbnail = thumbnailOf(grab())).isEmpty() && looking.elapsed() < 60000)
            QThread::msleep(kScanPollMs);
        ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
        click(thumbnail.center().x(), thumbnail.center().y());
        QThread::msleep(500);
        keys(QStringLiteral("ctrl+alt+w"));
        const QString written = out + QStringLiteral("/magenta_web.jpg");
        looking.restart();
        while (!QFileInfo::exists(written) && looking.elapsed() < 60000)
            QThread::msleep(kPollMs);
        ASSERT_TRUE(QFileInfo::exists(written)) << m_output.toStdString();
        // Complete before it is read: the writer renames a finished file
        // into place, so its size no longer changes.
        QThread::msleep(500);
        QImageReader reader(written, "jpeg");
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        // 480 x 320 fitted into 300 on its long side.
        EXPECT_EQ(image.size(), QSize(300, 200));
        const QColor centre(image.pixel(150, 100));
        EXPECT_LT(std::abs(centre.hsvHue() - colour.hsvHue()), 12);
        QProcess exif;
        exif.start(QStringLiteral("exiftool"), {"-s", "-s", "-s", "-XResolution", "-ProfileDescription", written});
        ASSERT_TRUE(exif.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(exif.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.at(0), QStringLiteral("240"));
        EXPECT_TRUE(lines.at(1).contains(QStringLiteral("sRGB"))) << lines.at(1).toStdString();
        settled(shot);
    };

    ASSERT_TRUE(startWithPhoto(QStringLiteral("magenta.jpg"), colour)) << m_output.toStdString();
    exportByShortcut(QStringLiteral("batch-exported"));
    // The preset submenu lists the queue with its shortcut.
    keys(QStringLiteral("alt+f"));
    QThread::msleep(400);
    settled(QStringLiteral("batch-file-menu"));
    keys(QStringLiteral("Escape"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
    QFile saved(path(QStringLiteral("user/batches/Web.batch")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("hotkey=Ctrl+Alt+W"));

    // A second start: the queue and its shortcut are back.
    QFile::remove(out + QStringLiteral("/magenta_web.jpg"));
    m_output.clear();
    m_program = start({path(QStringLiteral("files/magenta.jpg"))});
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    exportByShortcut(QStringLiteral("batch-exported-again"));

    // And its row in the "Batch Output" panel of the left tool box's
    // "Output" tab, the third of its tabs down the left edge: the first grey
    // text line below the panel's title. A double click asks before
    // exporting.
    QFile::remove(out + QStringLiteral("/magenta_web.jpg"));
    const QPoint row = firstBatchOutputRow(QStringLiteral("batch-output-tab"));
    ASSERT_FALSE(row.isNull()) << "no queue row in the Batch Output panel";
    xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    ASSERT_TRUE(waitForKeysTo(QStringLiteral("^Zandrel 2$"))) << m_output.toStdString();
    settled(QStringLiteral("batch-row-asks"));
    keys(QStringLiteral("Return"));
    QElapsedTimer looking;
    looking.start();
    while (!QFileInfo::exists(out + QStringLiteral("/magenta_web.jpg")) && looking.elapsed() < 60000)
        QThread::msleep(kPollMs);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/magenta_web.jpg"))) << m_output.toStdString();
}

// Instantiated with the suite above. Ctrl+S on the clicked photo opens the
// export files dialog, titled with the queue and the selection; its OK
// exports with the shipped settings (JPEG at full size in sRGB, 240 dpi)
// into "Exported" beside the photo, read back by Qt's libjpeg reader and
// exiftool; the settings are saved to the queue's own file.
TEST_P(ZandrelProScreenTest, CtrlSExportsTheClickedPhotoThroughTheExportFilesDialog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is needed (scripts/setup-deps)";
    const QColor colour(30, 170, 160);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("teal.jpg"), colour)) << m_output.toStdString();
    QRect thumbnail = waitForColour(colour, {150, 12, 120});
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QThread::msleep(500);
    keys(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(waitForKeysTo(QStringLiteral("Export Files  - Selected : 1"))) << m_output.toStdString();
    settled(QStringLiteral("export-files-dialog"));
    keys(QStringLiteral("Return"));
    const QString written = path(QStringLiteral("files/Exported/teal.jpg"));
    QElapsedTimer looking;
    looking.start();
    while (!QFileInfo::exists(written) && looking.elapsed() < 60000)
        QThread::msleep(kPollMs);
    ASSERT_TRUE(QFileInfo::exists(written)) << m_output.toStdString();
    QThread::msleep(500);
    QImageReader reader(written, "jpeg");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(480, 320));
    QProcess exif;
    exif.start(QStringLiteral("exiftool"), {"-s", "-s", "-s", "-XResolution", "-ProfileDescription", written});
    ASSERT_TRUE(exif.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(exif.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("240"));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("sRGB"))) << lines.at(1).toStdString();
    settled(QStringLiteral("export-files-done"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
    // Saved where the command keeps it, not among the user's queues.
    QFile saved(path(QStringLiteral("user/ExportFiles.batch")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("dstdir=Exported"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("user/batches/Export Files.batch"))));
}

// Instantiated with the suite above. File ▸ Export ▸ "Make a Copy" and
// "Create a Web Gallery" on the clicked photo, each accepted in its export
// dialog with the shipped settings: a byte-for-byte copy in "Copies" and a
// gallery page with the photo's thumbnail in "Gallery", both beside the
// photo.
TEST_P(ZandrelProScreenTest, TheExportSubmenuMakesACopyAndAWebGallery)
{
    const QColor colour(220, 200, 20);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("yellow.jpg"), colour)) << m_output.toStdString();
    QRect thumbnail = waitForColour(colour, {150, 10, 150});
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    // File ▸ Export ▸ the entry `downs` below the first, then OK.
    auto exportBy = [&](int downs, const QString& title, const QString& shot) {
        click(thumbnail.center().x(), thumbnail.center().y());
        QThread::msleep(400);
        // The menu opens on its first entry; "Export" is the fifth.
        keys(QStringLiteral("alt+f"));
        for (int i = 0; i < 4; ++i)
            keys(QStringLiteral("Down"));
        keys(QStringLiteral("Right"));
        for (int i = 0; i < downs; ++i)
            keys(QStringLiteral("Down"));
        settled(shot + QStringLiteral("-menu"));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(waitForKeysTo(title)) << title.toStdString() << m_output.toStdString();
        settled(shot);
        keys(QStringLiteral("Return"));
    };
    ASSERT_NO_FATAL_FAILURE(
        exportBy(1, QStringLiteral("Make a Copy  - Selected : 1"), QStringLiteral("make-a-copy-dialog")));
    const QString copy = path(QStringLiteral("files/Copies/yellow.jpg"));
    QElapsedTimer looking;
    looking.start();
    while (!QFileInfo::exists(copy) && looking.elapsed() < 60000)
        QThread::msleep(kPollMs);
    ASSERT_TRUE(QFileInfo::exists(copy)) << m_output.toStdString();
    QThread::msleep(300);
    QFile original(path(QStringLiteral("files/yellow.jpg")));
    QFile copied(copy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());

    // The dialog gone, the keyboard goes back to the window with a click.
    click(GetParam().width() / 2, GetParam().height() / 2);
    ASSERT_NO_FATAL_FAILURE(
        exportBy(2, QStringLiteral("Create a Web Gallery  - Selected : 1"), QStringLiteral("web-gallery-dialog")));
    const QString index = path(QStringLiteral("files/Gallery/index.html"));
    looking.restart();
    while (!QFileInfo::exists(index) && looking.elapsed() < 60000)
        QThread::msleep(kPollMs);
    ASSERT_TRUE(QFileInfo::exists(index)) << m_output.toStdString();
    QThread::msleep(500);
    const QStringList thumbs = QDir(path(QStringLiteral("files/Gallery/thumbs"))).entryList(QDir::Files);
    ASSERT_EQ(thumbs.size(), 1) << thumbs.join(QLatin1Char(',')).toStdString();
    QImageReader reader(path(QStringLiteral("files/Gallery/thumbs/")) + thumbs.first());
    const QImage small = reader.read();
    ASSERT_FALSE(small.isNull()) << reader.errorString().toStdString();
    EXPECT_LE(std::max(small.width(), small.height()), 64);
    QFile page(index);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains(thumbs.first().toUtf8()));
    settled(QStringLiteral("web-gallery-done"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Two brackets of one scene, selected in the browser: the cell menu's
// "Edit with Zandrel HDR" > "Exposure Merge..." starts the real ZandrelHDR
// with both files, whose window is grabbed.
TEST_P(ZandrelProScreenTest, ExposureMergeFromTheCellMenuStartsZandrelHdrWithBothBrackets)
{
    // ZandrelHDR opens on its merge step, not on its welcome page.
    {
        QSettings hdr(path(QStringLiteral("config/Moxlet/Zandrel HDR.conf")), QSettings::IniFormat);
        hdr.setValue(QStringLiteral("welcome"), QStringLiteral("disabled"));
    }
    // A sky over orange ground, one stop apart.
    QStringList files;
    for (const int level : {120, 240}) {
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(210, 180, level));
        QPainter painter(&photo);
        painter.fillRect(QRect(0, 200, 480, 120), QColor::fromHsv(30, 220, level));
        painter.end();
        const QString file = path(QStringLiteral("files/bracket%1.jpg").arg(level));
        ASSERT_TRUE(photo.save(file, "JPEG", 95));
        files << file;
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    // The cells: patches of orange ground, the dark bracket's and the bright
    // one's apart. The viewer beside the browser shows the hot photo too, so
    // a cell is a patch of the size of another level's patch: the viewer
    // shows one photo, many times a cell's size. Both cells must be shown
    // before Ctrl+A: the second photo may still be importing when the first
    // appears, and a selection of one leaves the merge entry disabled.
    auto groundPatches = [&](const QImage& screen, bool bright) {
        return patches(screen, 1, [bright](const QColor& pixel) {
            return pixel.hsvSaturation() > 150 && std::abs(pixel.hsvHue() - 30) < 10 && pixel.value() > 90
                   && (pixel.value() > 180) == bright;
        });
    };
    auto alike = [](const QRect& a, const QRect& b) {
        return std::abs(a.width() - b.width()) * 4 <= std::max(a.width(), b.width())
               && std::abs(a.height() - b.height()) * 4 <= std::max(a.height(), b.height());
    };
    QRect cells;
    QElapsedTimer looking;
    looking.start();
    while (cells.isEmpty() && looking.elapsed() < 60000) {
        const QImage screen = grab();
        const QVector<QRect> dark = groundPatches(screen, false);
        const QVector<QRect> bright = groundPatches(screen, true);
        for (const QRect& one : dark)
            for (const QRect& other : bright)
                if (cells.isEmpty() && alike(one, other))
                    cells = one;
        if (cells.isEmpty())
            QThread::msleep(kScanPollMs);
    }
    ASSERT_FALSE(cells.isEmpty()) << "no two cells of the brackets on the screen" << m_output.toStdString();
    const QPoint cell = cells.topLeft() + QPoint(6, 6);
    click(cell.x(), cell.y());
    QThread::msleep(300);
    keys(QStringLiteral("ctrl+a"));
    QThread::msleep(300);
    settled(QStringLiteral("hdr-brackets-selected"));
    // The menu's first entry edits with the external editor; the second
    // opens the HDR submenu, whose first entry is the exposure merge.
    ASSERT_NO_FATAL_FAILURE(
        pickFromContextMenu(cell.x(), cell.y(), {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    ASSERT_TRUE(waitForWindow(QStringLiteral("^ZandrelHDR$"))) << m_output.toStdString();
    ASSERT_TRUE(waitForText(QStringLiteral("openHDR: launching:"))) << m_output.toStdString();
    QString launch;
    for (const QString& line : m_output.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("openHDR: launching:")))
            launch = line;
    EXPECT_TRUE(launch.contains(QStringLiteral(" -h "))) << launch.toStdString();
    for (const QString& file : files) {
        EXPECT_TRUE(launch.contains(file)) << launch.toStdString();
    }
    // Let it load both brackets, then grab the screen.
    QThread::msleep(3000);
    settled(QStringLiteral("hdr-exposure-merge-started"));

    // ZandrelHDR goes by its window's process id; then ZandrelPro quits.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^ZandrelHDR$", "getwindowpid"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    const qint64 hdrPid = QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).toLongLong();
    EXPECT_GT(hdrPid, 1);
    if (hdrPid > 1)
        ::kill(pid_t(hdrPid), SIGTERM);
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Sixty opened photos in the browser's grid on the large screen: a key
// rates the clicked one, its cell's right-click menu opens over the grid,
// and Ctrl+Shift+R applies the initial settings to it.
TEST_P(ZandrelProScreenTest, SixtyOpenedPhotosTakeAStarTheCellMenuAndTheInitialSettings)
{
    if (GetParam().width() < 1600)
        GTEST_SKIP() << "the sixty photos' grid is looked at on the large screen";
    QStringList files;
    QVector<QColor> colours;
    for (int i = 0; i < 60; ++i) {
        colours.append(QColor::fromHsv(i * 6, 210, 230));
        QImage photo(i % 2 ? QSize(320, 240) : QSize(240, 320), QImage::Format_RGB32);
        photo.fill(colours.last());
        const QString file = path(QStringLiteral("files/home%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(photo.save(file, "JPEG", 95));
        files.append(file);
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4
               && std::abs(a.blue() - b.blue()) <= 4;
    };
    // Where the screen shows a photo's colour.
    auto cellOf = [&](const QImage& screen, const QColor& colour) {
        QRect found;
        for (int y = 0; y < screen.height(); y += 3)
            for (int x = 0; x < screen.width(); x += 3)
                if (near(QColor(screen.pixel(x, y)), colour))
                    found |= QRect(x, y, 3, 3);
        return found;
    };
    auto shownCount = [&](const QImage& screen) {
        int n = 0;
        for (const QColor& colour : qAsConst(colours))
            n += cellOf(screen, colour).isEmpty() ? 0 : 1;
        return n;
    };
    // The strip beside the viewer shows the first photos once the window
    // takes input; then the thumbnail view (F8) shows the grid.
    QElapsedTimer looking;
    looking.start();
    while (shownCount(grab()) < 3 && looking.elapsed() < 90000)
        QThread::msleep(kScanPollMs);
    click(GetParam().width() / 2, GetParam().height() / 2);
    keys(QStringLiteral("F8"));
    looking.restart();
    while (shownCount(grab()) < 20 && looking.elapsed() < 90000) {
        QThread::msleep(kScanPollMs);
        m_program->waitForReadyRead(1);
        m_output += QString::fromLocal8Bit(m_program->readAll());
    }
    const QImage grid = settled(QStringLiteral("home-sixty-grid"));
    ASSERT_GE(shownCount(grid), 20) << m_output.toStdString();
    // The middle of the first photo: its corners carry the badges.
    const QRect first = cellOf(grid, colours.first());
    ASSERT_FALSE(first.isEmpty());
    const QPoint cell = first.center();
    click(cell.x(), cell.y());
    QThread::msleep(300);
    keys(QStringLiteral("3"));
    EXPECT_TRUE(waitForText(QStringLiteral("Show message: \"Rating = 3 Star(s)\""))) << m_output.toStdString();
    const QImage rated = settled(QStringLiteral("home-sixty-three-stars"));

    const int popups = shownPopups();
    xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y()), QStringLiteral("click"),
             QStringLiteral("3")});
    EXPECT_TRUE(waitForPopups(popups + 1)) << "no menu over the grid";
    const QImage menu = settled(QStringLiteral("home-sixty-cell-menu"));
    // The menu covers part of the grid beside the clicked cell.
    int changed = 0;
    for (int y = 0; y < menu.height(); y += 4)
        for (int x = 0; x < menu.width(); x += 4)
            changed += menu.pixel(x, y) != rated.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 500) << "no menu over the grid";
    keys(QStringLiteral("Escape"));
    QThread::msleep(300);

    keys(QStringLiteral("ctrl+shift+r"));
    EXPECT_TRUE(waitForText(QStringLiteral("Show message: \"Apply initial settings\""))) << m_output.toStdString();
    settled(QStringLiteral("home-sixty-initial-settings"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// F2 on the clicked photo opens the rename dialog over the window; a name
// typed into its format and Return rename the photo's file.
TEST_P(ZandrelProScreenTest, F2OpensTheRenameDialogAndItsFormatNamesTheFile)
{
    const QColor colour(40, 170, 90);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("green.jpg"), colour)) << m_output.toStdString();
    QRect thumbnail = waitForColour(colour, {150, 10, 120, 2});
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QThread::msleep(400);
    keys(QStringLiteral("F2"));
    ASSERT_TRUE(waitForKeysTo(QStringLiteral("^Rename Versions$"))) << m_output.toStdString();
    settled(QStringLiteral("rename-dialog-f2"));
    // The format field holds the focus: its text is replaced by the name.
    keys(QStringLiteral("ctrl+a"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("meadow")});
    settled(QStringLiteral("rename-dialog-f2-typed"));
    keys(QStringLiteral("Return"));
    const QString renamed = path(QStringLiteral("files/meadow.jpg"));
    QElapsedTimer looking;
    looking.start();
    while (!QFileInfo::exists(renamed) && looking.elapsed() < 30000)
        QThread::msleep(kPollMs);
    EXPECT_TRUE(QFileInfo::exists(renamed)) << m_output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("files/green.jpg"))));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Ctrl+E on the clicked photo with an editor set in the preferences: the
// photo is rendered to a TIFF beside it, the TIFF comes into the browser
// beside its source, and the editor (a script that records its arguments)
// starts with it.
TEST_P(ZandrelProScreenTest, CtrlESendsTheClickedPhotoToTheEditorAndShowsTheEditBesideIt)
{
    const QString record = path(QStringLiteral("editor.record"));
    const QString editor = path(QStringLiteral("editor.sh"));
    {
        QFile script(editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor f in \"$@\"; do printf '%s\\n' \"$f\" >> '%1'; done\n").arg(record).toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QSettings settings(privatehome::settingsFile(m_dir.path()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ExternalEditor/identifier"), editor);
        settings.setValue(QStringLiteral("ExternalEditor/fileFormat"), 1);
        settings.setValue(QStringLiteral("ExternalEditor/colorSpace"), 1);
        settings.setValue(QStringLiteral("ExternalEditor/dpi"), 300);
    }
    const QColor colour(200, 60, 160);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("orchid.jpg"), colour)) << m_output.toStdString();
    QRect thumbnail = waitForColour(colour, {120, 12, 120, 2});
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QThread::msleep(400);
    keys(QStringLiteral("ctrl+e"));

    const QString edited = path(QStringLiteral("files/orchid_edit.tif"));
    QElapsedTimer looking;
    looking.start();
    while (!QFile::exists(record) && looking.elapsed() < 60000)
        QThread::msleep(kPollMs);
    ASSERT_TRUE(QFile::exists(record)) << m_output.toStdString();
    QThread::msleep(300);
    QFile started(record);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), QFileInfo(edited).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(edited));
    // The TIFF is a new master of the catalog the photo is shown from.
    auto masters = [&] {
        return sqliteCount(path(QStringLiteral("user/cache/base")),
                           QStringLiteral("SELECT count(*) FROM MasterFile WHERE filename = 'orchid_edit.tif' AND "
                                          "(remove IS NULL OR remove = 0);"));
    };
    looking.restart();
    while (masters() != 1 && looking.elapsed() < 60000)
        QThread::msleep(kScanPollMs);
    EXPECT_EQ(masters(), 1) << m_output.toStdString();
    // The import tells what it brought in; the notice goes with Return.
    ASSERT_TRUE(waitForKeysTo(QStringLiteral("^Import of "))) << m_output.toStdString();
    settled(QStringLiteral("roundtrip-import-notice"));
    keys(QStringLiteral("Return"));
    QThread::msleep(1000);
    settled(QStringLiteral("roundtrip-edit-beside-source"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// The keyword sets panel as a user tags with it, from prepared keyword
// files: two photos selected with Ctrl+A, the set "Trip" chosen in the
// panel's title bar, a click on its keyword "Alice" and the shortcut of its
// keyword "Paris" put both keywords on both photos (sqlite3 reads them);
// "Manage..." opens the keyword manager, and the program quits with 0.
TEST_P(ZandrelProScreenTest, TheKeywordSetsPanelTagsTheSelectedPhotosByClickAndShortcut)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 is needed (scripts/setup-deps)";
    const QString folder = path(QStringLiteral("user/locale/en"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        CKeyword root(QString(), nullptr, true);
        auto* people = new CKeyword(QStringLiteral("People"));
        root.addChild(people, -1);
        people->addChild(new CKeyword(QStringLiteral("Alice")), -1);
        auto* places = new CKeyword(QStringLiteral("Places"));
        root.addChild(places, -1);
        auto* paris = new CKeyword(QStringLiteral("Paris"));
        paris->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
        places->addChild(paris, -1);
        QByteArray text;
        ASSERT_TRUE(CXMLVurivodiDiziru::documentText({&root}, &text));
        ASSERT_TRUE(CXMLVurivodiDiziru::saveText(folder + QStringLiteral("/keywords.xml"), text));
        CKeywordSet other(QStringLiteral("Animals"));
        CKeywordSet trip(QStringLiteral("Trip"));
        trip.setKeywordList({QStringLiteral(";People;Alice"), QStringLiteral(";Places;Paris")});
        ASSERT_TRUE(CXMLVurivodiDiziru::documentText({&other, &trip}, &text));
        ASSERT_TRUE(CXMLVurivodiDiziru::saveText(folder + QStringLiteral("/keywordSets.xml"), text));
    }
    QStringList files;
    const QList<QColor> colours{QColor(40, 170, 90), QColor(200, 60, 160)};
    for (int i = 0; i < colours.size(); ++i) {
        QImage photo(480, 320, QImage::Format_RGB32);
        photo.fill(colours.at(i));
        files << path(QStringLiteral("files/photo%1.jpg").arg(i));
        ASSERT_TRUE(photo.save(files.last(), "JPEG", 95));
    }
    m_program = start(files);
    ASSERT_TRUE(waitForLine(QStringLiteral("Start-up done"))) << m_output.toStdString();
    QRect first = waitForColour(colours.first(), {120, 12, 120, 3});
    ASSERT_FALSE(first.isEmpty()) << m_output.toStdString();
    ASSERT_FALSE(waitForColour(colours.last(), {120, 12, 120, 3}).isEmpty()) << m_output.toStdString();
    click(first.center().x(), first.center().y());
    keys(QStringLiteral("ctrl+a"));
    const QImage selected = settled(QStringLiteral("keyword-sets-both-selected"));

    const int w = selected.width();
    click(w - 12, 340);
    const QImage tab = settledAfter(selected, QStringLiteral("keyword-sets-metadata-tab"));
    EXPECT_NE(tab, selected) << "the Metadata tab showed nothing";
    // The metadata panel folds up; the keyword sets panel comes under it.
    click(w - 319, 101);
    const QImage sets = settledAfter(tab, QStringLiteral("keyword-sets-panel"));
    EXPECT_NE(sets, tab) << "the metadata panel did not fold";
    // The set selector in the panel's title bar, from "Animals" to "Trip".
    click(w - 116, 317);
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    const QImage trip = settledAfter(sets, QStringLiteral("keyword-sets-trip"));
    EXPECT_NE(trip, sets) << "the selector changed nothing";

    // The photos each of the two keywords is on, as sqlite3 reads them.
    auto taggedWith = [&](const char* keyword) {
        return sqliteCount(path(QStringLiteral("user/cache/settings")),
                           QStringLiteral("SELECT count(DISTINCT settingsID) FROM NewSettingsMulti WHERE name = "
                                          "'keywordlist' AND layer = 0 AND ifnull(remove, 0) = 0 AND value = '%1';")
                               .arg(QLatin1String(keyword)));
    };
    auto waitForTagged = [&](const char* keyword) {
        QElapsedTimer tagging;
        tagging.start();
        while (taggedWith(keyword) != 2 && tagging.elapsed() < 30000)
            QThread::msleep(kScanPollMs);
        return taggedWith(keyword);
    };
    EXPECT_EQ(taggedWith("People;Alice"), 0);
    // "Alice", the set's first row, clicked.
    click(w - 298, 347);
    EXPECT_EQ(waitForTagged("People;Alice"), 2) << m_output.toStdString();
    settled(QStringLiteral("keyword-sets-alice-clicked"));
    EXPECT_EQ(taggedWith("Places;Paris"), 0);
    keys(QStringLiteral("ctrl+alt+p"));
    EXPECT_EQ(waitForTagged("Places;Paris"), 2) << m_output.toStdString();
    settled(QStringLiteral("keyword-sets-paris-by-shortcut"));

    // On the short screen the button lies below the fold: the tools panel
    // scrolls to its end under the wheel.
    if (GetParam().height() < 900) {
        for (int i = 0; i < 8; ++i)
            xdotool({QStringLiteral("mousemove"), QString::number(w - 200), QStringLiteral("450"), QStringLiteral("click"),
                     QStringLiteral("5")});
        settled(QStringLiteral("keyword-sets-scrolled"));
    }
    click(w - 100, GetParam().height() < 900 ? 479 : 544);
    EXPECT_TRUE(waitForWindow(QStringLiteral("^Keyword Manager$"))) << "Manage... opened no manager";
    settled(QStringLiteral("keyword-sets-manager"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}

// Instantiated with the suite above. File ▸ Export with Batch Preset ▸
// "New Batch Preset" on the clicked photo opens the batch settings dialog
// inside the screen, whatever its size, with its output's five settings
// pages; a name typed and Return save the preset to the user's batches and
// export the photo with it, beside the photo; the submenu lists the new
// preset, and its row in the "Batch Output" panel opens the queue menu.
TEST_P(ZandrelProScreenTest, NewBatchPresetFitsTheScreenAndExportsTheClickedPhoto)
{
    const QColor colour(60, 90, 210);
    ASSERT_TRUE(startWithPhoto(QStringLiteral("cobalt.jpg"), colour)) << m_output.toStdString();
    const QByteArray original = testsupport::readFile(path(QStringLiteral("files/cobalt.jpg")));
    QRect thumbnail = waitForColour(colour, {150, 10, 120, 2});
    ASSERT_FALSE(thumbnail.isEmpty()) << m_output.toStdString();
    click(thumbnail.center().x(), thumbnail.center().y());
    QThread::msleep(400);
    // The menu opens on its first entry; "Export with Batch Preset" is the
    // sixth, and "New Batch Preset" the first of its own.
    keys(QStringLiteral("alt+f"));
    for (int i = 0; i < 5; ++i)
        keys(QStringLiteral("Down"));
    keys(QStringLiteral("Right"));
    settled(QStringLiteral("new-batch-preset-menu"));
    keys(QStringLiteral("Return"));
    const QString title = QStringLiteral("^Batch Export Settings$");
    ASSERT_TRUE(waitForWindow(title)) << m_output.toStdString();
    settled(QStringLiteral("new-batch-preset-dialog"));

    // Where the X server has the dialog: all of it on the screen.
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"),
               {"search", "--onlyvisible", "--name", title, "getwindowgeometry", "--shell"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    QMap<QString, int> geometry;
    for (const QString& line : QString::fromLatin1(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            geometry.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    ASSERT_TRUE(geometry.contains(QStringLiteral("WIDTH")) && geometry.contains(QStringLiteral("HEIGHT")))
        << m_output.toStdString();
    const QRect dialog(geometry.value(QStringLiteral("X")), geometry.value(QStringLiteral("Y")),
                       geometry.value(QStringLiteral("WIDTH")), geometry.value(QStringLiteral("HEIGHT")));
    EXPECT_TRUE(QRect(QPoint(0, 0), GetParam()).contains(dialog))
        << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();

    // The output's five settings pages, each entry of the list clicked in
    // turn, the next one below the highlighted row: the area right of the
    // list shows a page of its own each time.
    const QRect listArea(dialog.x() + 20, dialog.y() + 100, 240, dialog.height() - 150);
    const QRect pageArea(dialog.x() + 280, dialog.y() + 100, 580, dialog.height() - 150);
    auto highlighted = [&](const QImage& screen) {
        return colourBox(screen.copy(listArea), QColor(48, 140, 198), {120, 15, 120}).translated(listArea.topLeft());
    };
    // A loaded program may map the dialog and fall quiet before it paints
    // the list: the highlighted entry is waited for.
    QRect entry;
    QElapsedTimer painting;
    painting.start();
    while ((entry = highlighted(grab())).isEmpty() && painting.elapsed() < kChangeWaitMs)
        QThread::msleep(kPollMs);
    ASSERT_FALSE(entry.isEmpty()) << "no highlighted entry in the settings list";
    QImage page = grab().copy(pageArea);
    for (int i = 2; i <= 5; ++i) {
        click(entry.center().x(), entry.bottom() + entry.height() / 2 + 2);
        const QImage shown = settled(QStringLiteral("new-batch-preset-page-%1").arg(i));
        const QRect next = highlighted(shown);
        // One row down, and the list where it was: the dialog's rows keep
        // their places whichever page shows.
        EXPECT_NEAR(next.top() - entry.top(), entry.height(), 3) << "page " << i << ": the highlight moved "
                                                                 << next.top() - entry.top() << " pixels";
        EXPECT_NE(shown.copy(pageArea), page) << "page " << i << " looks like the one before";
        entry = next;
        page = shown.copy(pageArea);
    }
    // The name field at the top: its offered name is replaced.
    click(dialog.x() + 400, dialog.y() + 19);
    keys(QStringLiteral("ctrl+a"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Web")});
    settled(QStringLiteral("new-batch-preset-named"));
    keys(QStringLiteral("Return"));
    const QString saved = path(QStringLiteral("user/batches/Web.batch"));
    QElapsedTimer looking;
    looking.start();
    while (!QFileInfo::exists(saved) && looking.elapsed() < 30000)
        QThread::msleep(kPollMs);
    ASSERT_TRUE(QFileInfo::exists(saved)) << m_output.toStdString();
    EXPECT_TRUE(waitForText(QStringLiteral("Show message: \"Batch "), 60000)) << m_output.toStdString();
    settled(QStringLiteral("new-batch-preset-done"));
    // One JPEG of the photo at full size, beside it: the photo's own name
    // is taken, so it gets the next free one.
    QStringList written;
    for (QDirIterator it(path(QStringLiteral("files")), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        written << it.next();
    written.sort();
    ASSERT_EQ(written, QStringList({path(QStringLiteral("files/cobalt.jpg")), path(QStringLiteral("files/cobalt_1.jpg"))}));
    QImageReader reader(written.last(), "jpeg");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(480, 320));
    EXPECT_LT(std::abs(QColor(image.pixel(240, 160)).hsvHue() - colour.hsvHue()), 12);
    EXPECT_EQ(testsupport::readFile(written.first()), original);

    click(GetParam().width() / 2, GetParam().height() / 2);
    keys(QStringLiteral("alt+f"));
    for (int i = 0; i < 5; ++i)
        keys(QStringLiteral("Down"));
    keys(QStringLiteral("Right"));
    settled(QStringLiteral("new-batch-preset-listed"));
    keys(QStringLiteral("Escape"));
    keys(QStringLiteral("Escape"));

    // Its row in the "Batch Output" panel, whose menu opens over the panel.
    const QPoint row = firstBatchOutputRow(QStringLiteral("new-batch-preset-row"));
    ASSERT_FALSE(row.isNull()) << "no queue row in the Batch Output panel";
    const QImage before = grab();
    const int popups = shownPopups();
    xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()), QStringLiteral("click"),
             QStringLiteral("3")});
    EXPECT_TRUE(waitForPopups(popups + 1)) << "no menu over the panel";
    const QImage menu = settled(QStringLiteral("new-batch-preset-row-menu"));
    int changed = 0;
    for (int y = row.y(); y < std::min(menu.height(), row.y() + 200); y += 4)
        for (int x = row.x(); x < std::min(menu.width(), row.x() + 150); x += 4)
            changed += menu.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 300) << "no menu beside the row";
    keys(QStringLiteral("Escape"));
    m_program->terminate();
    EXPECT_EQ(finish(*m_program), 0) << m_output.toStdString();
}
