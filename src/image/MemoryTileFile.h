// Numbered read-only files over strip buffers, shaped like file descriptors,
// for the RAW decoders that walk compressed data held in a strip buffer. The
// position, size and data of a file are those of its strip buffer: reading
// moves the buffer's read position.
//
// A descriptor is a slot number 0..59 shared by the whole process. A slot goes
// free -> open (mfstile_open) -> closed (mfstile_close) -> free
// (mfstile_destroy). Opening, closing and destroying are thread-safe; the
// other calls use a slot from one thread at a time.
#pragma once

#include "image/TBufferedPointer.h"

#include <QtGlobal>

constexpr int kTileFileSlots = 60;

using ByteStripBuffer = TBufferedPointer<unsigned char>;

// Opens the lowest free slot on `buffer` by the first character of `mode`:
//  "r": the buffer must not be empty; "a": may be empty; both read the
//       caller's buffer from its current position;
//  "w": as "r" for a non-empty buffer; for an empty one the slot makes its
//       own buffer of 32769 bytes, reached through mfstile_map.
// Returns the slot, or -1 (no free slot, bad mode, empty buffer for "r").
int mfstile_open(ByteStripBuffer& buffer, const char* mode);

// Copies `len` bytes from the buffer's position (a null `dst` skips them) and
// advances the position; returns `len`, 0 when fewer remain (nothing moves),
// -1 when the slot is not open.
qint64 mfstile_read(int fd, void* dst, qint64 len);

// whence 1 only: moves the position by `offset`, to the end of the buffer
// when that lies beyond it, and returns the new absolute position; -1 for a
// negative target, another whence or a slot that is not open.
qint64 mfstile_lseek(int fd, qint64 offset, int whence);

// The slot's strip buffer; 0, or -1 for a free slot.
int mfstile_map(int fd, ByteStripBuffer** buffer);

// A 16-bit big-endian value at the position; false when fewer than 2 bytes
// remain or the slot is not open.
bool mfstile_readWordB(int fd, unsigned short& value);

int mfstile_close(int fd);
// Frees a closed slot; with `freeBuffer` its strip buffer is deleted (pass
// true for a buffer the slot made). Any other state: "Mfs bad destroy", -1.
int mfstile_destroy(int fd, bool freeBuffer);
