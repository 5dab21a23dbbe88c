// Small stateless helpers shared by unrelated parts of the program: which
// files can be opened as images, the legacy work-queue file, whole-array byte
// swapping, a painter's on-screen zoom and the median of 16-bit samples.
#pragma once

#include <QStringList>
#include <QtGlobal>

#include <cstddef>

class QFileInfo;
class QKeySequence;
class QPainter;
class QString;

// True for a file (not a folder) whose extension is not a sidecar's ("xmp",
// "tqx", any case) and that a registered camera reader handles
// (CameraExtensionHook). Decides which dropped or named files are opened.
bool supportedImageExtension(const QFileInfo& file);

// Reads a legacy work-queue file (UTF-8, one item a line, LF or CRLF): line 1
// into `name`, line 2 into `hotKey` (portable key-sequence text), every
// further line appended to `files` as it stands, empty lines included.
// Missing lines leave their outputs alone. False only when the file cannot be
// opened.
bool readTj4WorkQueue(const QString& path, QStringList& files, QString& name, QKeySequence& hotKey);

// Reverse the byte order of the first `count` elements in place; null does
// nothing.
void swapEndianArray16(quint16* values, size_t count);
void swapEndianArray32(quint32* values, size_t count);
void swapEndianArray64(quint64* values, size_t count);

// The painter's vertical scale: the length of the unit vertical segment after
// its world transform. On-image overlays divide pen widths and handle sizes by
// it so they keep their size on screen at every zoom.
qreal painterZoom(const QPainter& painter);

// The element that would stand at index (count - 1) / 2 after an ascending
// sort (the lower middle for an even count); reorders `values`. count >= 1.
quint16 quick_select(quint16* values, int count);
