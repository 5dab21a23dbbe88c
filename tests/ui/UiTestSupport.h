// Shared set-up of the widget tests: a global state object whose preferences
// live in a private folder, the application style in it, and a modal runner
// that answers instead of the user.
#pragma once

#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"

#include <QColor>
#include <QFont>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace uitest {

// Answers every modal step: `onExec` may tick boxes and press buttons on
// the dialog, whose result is then the answer (a dialog nobody closed is
// rejected, as with the window's close box).
class FakeRunner : public ModalRunner
{
public:
    FakeRunner() { install(this); }
    ~FakeRunner() override { install(nullptr); }

    int exec(QDialog& dialog) override;
    QColor chooseColor(const QColor& initial) override;
    // Answers with `fontAnswer`; accepted only when it is set.
    QFont chooseFont(const QFont& initial, bool& accepted) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& start) override;
    QString chooseFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override;
    QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& start,
                           const QString& filter) override;
    // Answers a pop-up menu with `onMenu` (null: closed without a choice).
    QAction* execMenu(QMenu& menu, const QPoint& globalPos) override;

    std::function<void(QDialog&)> onExec;
    int execs = 0;
    QColor colorAnswer;      // invalid: the chooser was cancelled
    int colorRequests = 0;
    std::optional<QFont> fontAnswer; // unset: the font dialog was cancelled
    QFont fontAsked;
    int fontRequests = 0;
    QString folderAnswer;    // empty: the chooser was cancelled
    QString folderCaption;
    QString folderStart;
    QString fileAnswer;      // empty: the chooser was cancelled
    QString fileCaption;
    QString fileStart;
    QString fileFilter;
    QString saveAnswer;      // empty: the chooser was cancelled
    std::function<QAction*(QMenu&)> onMenu;
    int menus = 0;
};

class UiFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QSettings& prefs() { return m_globals->settings; }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
    FakeRunner m_runner;
};

// Saves a picture of `widget` as screenshots/<name>.png in the build folder.
void saveScreenshot(QWidget& widget, const QString& name);

// `widget` and its children painted into an image filled with `fill`
// beforehand, so that a pixel nothing paints keeps that colour.
QImage paintedOver(QWidget& widget, const QColor& fill);

// Takes back what `QueueWidget::installHooks` installs in the process-wide
// hooks, so that no later test's queue reaches this test's deleted panels.
void removeQueueWidgetHooks();

} // namespace uitest
