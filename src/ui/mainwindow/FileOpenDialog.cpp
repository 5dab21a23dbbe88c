#include "ui/mainwindow/FileOpenDialog.h"

#include <QFileDialog>

namespace {

FileOpenDialog::Function& installedFileOpenDialog()
{
    static FileOpenDialog::Function function;
    return function;
}

} // namespace

namespace FileOpenDialog {

void install(Function function)
{
    installedFileOpenDialog() = std::move(function);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filters,
                             QString* selectedFilter)
{
    if (installedFileOpenDialog())
        return installedFileOpenDialog()(parent, caption, folder, filters, selectedFilter);
    return QFileDialog::getOpenFileNames(parent, caption, folder, filters, selectedFilter);
}

} // namespace FileOpenDialog
