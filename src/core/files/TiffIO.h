// The program's libtiff platform layer: every TIFF is read or written through
// a QIODevice or an in-memory file (MemoryFile.h), opened with TIFFClientOpen
// and I/O procedures of our own. libtiff's own entry points (TIFFFdOpen, its
// _tiff*Proc procedures, _TIFFmalloc and friends) are deliberately not
// redefined: against the shared library such definitions interpose and crash.
// Memory for libtiff therefore comes from libtiff's own routines.
//
// Offsets seen by libtiff count from the stream position at which the handle
// was opened, so a TIFF structure embedded in a larger file or buffer opens
// where it starts. Offsets are 64-bit, so BigTIFF and files past 2 GiB work.
#pragma once

#include <QtGlobal>

#include <cstdarg>
#include <tiffio.h>

class QIODevice;

// Opens a libtiff handle on `device`, which the caller has opened (for
// writing: created and truncated), starting at the device's current position.
// On success the handle owns the device: TIFFClose closes and deletes it. On
// failure returns null and the device stays the caller's.
TIFF* tiffDeviceOpen(QIODevice* device, const char* name, const char* mode);

// Opens a libtiff handle on the open memory-file slot `fd`, starting at the
// slot's current position; TIFFFileno gives `fd`. TIFFClose closes the slot,
// the caller still destroys it. Null on failure (the slot stays open).
TIFF* tiffMemOpen(qint64 fd, const char* name, const char* mode);

// The handlers libtiff uses until start-up routes its errors to the message
// log: each warning or error becomes one debug line naming its module, so
// nothing libtiff reports is lost before then. Installed when the program
// starts, whenever this layer is linked in.
void tiffLogWarning(const char* module, const char* format, va_list arguments);
void tiffLogError(const char* module, const char* format, va_list arguments);

// Whether `directory`, a position inside `buffer` of `length` bytes, holds a
// plausible TIFF image file directory: the entry count, the 12-byte entries
// and the next-directory offset end before the buffer's last byte, and every
// entry's field type is a TIFF 6.0 type (1..12). `swap`: the directory's byte
// order differs from this processor's. Tags, counts and offsets are not
// checked.
bool validateTIFFDirectory(const unsigned char* buffer, int length, const unsigned char* directory,
                           bool swap);
