// The multiple-file open dialog of the Open command, replaceable so tests
// can answer it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace FileOpenDialog {

using Function = std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder,
                                           const QString& filters, QString* selectedFilter)>;
// Null puts the toolkit's dialog back.
void install(Function function);
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& folder, const QString& filters,
                             QString* selectedFilter);

} // namespace FileOpenDialog
