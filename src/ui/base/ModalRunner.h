// Every modal step of the widget kit (a dialog's exec, the colour and font
// choosers, the folder chooser, a pop-up menu) runs through the installed runner, so tests can answer
// them without an event loop: a test installs a runner that ticks boxes,
// presses buttons or picks a colour or folder and returns the answer.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

class ModalRunner
{
public:
    virtual ~ModalRunner();

    // The dialog's result (QDialog::Accepted or Rejected).
    virtual int exec(QDialog& dialog);
    // An invalid colour when the chooser was cancelled.
    virtual QColor chooseColor(const QColor& initial);
    // The font dialog on `initial`; `accepted` says whether the user chose.
    virtual QFont chooseFont(const QFont& initial, bool& accepted);
    // Folders only; an empty path when the chooser was cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& caption, const QString& start);
    // One existing file; an empty path when the chooser was cancelled.
    virtual QString chooseFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter);
    // A file to write (it may exist); an empty path when cancelled.
    virtual QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& start,
                                   const QString& filter);
    // A pop-up menu shown at a global position; the chosen action, or null
    // when the menu was closed without a choice.
    virtual QAction* execMenu(QMenu& menu, const QPoint& globalPos);

    // Installs `runner` (not owned), or the plain modal runner with null.
    static void install(ModalRunner* runner);
    static ModalRunner& current();
};
