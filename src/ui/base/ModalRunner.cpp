#include "ui/base/ModalRunner.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>

namespace {
ModalRunner* installedRunner = nullptr;
}

ModalRunner::~ModalRunner() = default;

int ModalRunner::exec(QDialog& dialog)
{
    return dialog.exec();
}

QColor ModalRunner::chooseColor(const QColor& initial)
{
    return QColorDialog::getColor(initial);
}

QFont ModalRunner::chooseFont(const QFont& initial, bool& accepted)
{
    accepted = false;
    return QFontDialog::getFont(&accepted, initial);
}

QString ModalRunner::chooseFolder(QWidget* parent, const QString& caption, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
}

QString ModalRunner::chooseFile(QWidget* parent, const QString& caption, const QString& start, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString ModalRunner::chooseSaveFile(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QAction* ModalRunner::execMenu(QMenu& menu, const QPoint& globalPos)
{
    return menu.exec(globalPos);
}

void ModalRunner::install(ModalRunner* runner)
{
    installedRunner = runner;
}

ModalRunner& ModalRunner::current()
{
    static ModalRunner plain;
    return installedRunner ? *installedRunner : plain;
}
