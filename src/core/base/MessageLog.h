// The program's message log: every qDebug/qWarning/qCritical/qFatal line is
// stamped with the time since the first message and routed, by a
// process-wide level, to the log file in the user folder, to the handler
// that was installed before ours, or to standard error.
//
// Levels:
//   0  no output at all
//   1  no log file; lines go to the previous handler or to standard error
//   2  log file in use (once the global state object and the user folder exist)
//   3  folders not yet known; when a previous handler exists, lines are also
//      kept in memory and written to the log file by the first level-2 line
#pragma once

#include <lcms2.h>

#include <QString>
#include <QtGlobal>

#include <cstdarg>

// The Qt message handler. Installed by MessageLog::install(); runs on
// whichever thread logs.
void myMessageOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Little CMS error handler (cmsSetLogErrorHandler): one debug line
// "lcms error: <code>, Context: <pointer in hex> - <text>".
void lcms2Logger(cmsContext context, cmsUInt32Number errorCode, const char* text);

// libtiff error handler (TIFFSetErrorHandler): one debug line
// "TIFF Error: <module> "<formatted text>"".
void TiffErrorMessage(const char* module, const char* format, va_list arguments);

namespace MessageLog {

enum Level : int {
    eNoOutput = 0,
    eConsoleOnly = 1,
    eLogFile = 2,
    eFoldersUnknown = 3,
};

// Sets the level to 3, starts a fresh log (the clock restarts at the next
// message, no kept lines) and installs myMessageOutput, remembering the
// handler it replaces. Qt 5 reports its own built-in handler when nothing
// else was installed; that counts as "no previous handler", so lines then go
// to standard error and level-3 lines are not kept.
void install();

// The handler that was installed before myMessageOutput; null when it was
// Qt's built-in one.
QtMessageHandler previousHandler();

int level();
// Levels outside 0..3 are refused with a warning.
void setLevel(int level);

// Hooks for the global state object, which owns the user folder: it marks
// itself present when created and absent when deleted, and hands over the
// user folder once its paths are set up. The log file is written only while
// the global state object exists and the user folder is known.
void setGlobalStatePresent(bool present);
void setUserHome(const QString& userHome);

// One log line: whole seconds, a point, the remaining milliseconds without
// leading zeros, a colon, a space and the text ("3.5: text" at 3005 ms).
QString formatLine(qint64 elapsedMs, const QString& text);

// "<user folder>/ZandrelPro.log"; empty while the user folder is unknown.
QString logFilePath();

// Deletes the log file. A file that exists and cannot be removed is
// reported with "Problems clearing file %s : %s" and gives false.
bool clearLogFile();

// Applies the marker files in the user folder: "tarveldebug" selects
// level 1; "tarveldebugfile" selects level 2 and clears the log file, so it
// holds only what is logged from then on. The second wins when both exist.
void applyMarkerFiles();

} // namespace MessageLog
