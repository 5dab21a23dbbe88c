// Numbered in-memory files shaped like file descriptors, over one contiguous
// byte buffer. Camera readers parse TIFF structures embedded in maker notes,
// and output code writes small TIFF blocks (EXIF) into memory through them;
// tiffMemOpen (TiffIO.h) opens a libtiff handle on a slot.
//
// A descriptor is a slot number 0..59 shared by the whole process. A slot goes
// free -> open (mfs_open) -> closed (mfs_close, also through TIFFClose) ->
// free (mfs_destroy). Opening, closing and destroying are thread-safe; the
// other calls use a slot from one thread at a time (the one that opened it).
//
// Failures return -1 (or false) and change nothing.
#pragma once

#include <QtGlobal>

constexpr int kMemoryFileSlots = 60;

// Opens a slot on `buffer` by the first character of `mode`:
//  "r": reads `buffer` (must not be null), capacity `size`, data length `max`;
//  "w": with a buffer, capacity `size` and data length `max`; without one the
//       slot allocates 32 KiB of its own, with data length 0;
//  "a": with a buffer, capacity `size` and data length 0; else as "w".
// A data length above the capacity is refused (reads would run past the
// buffer). Returns the lowest free slot, or -1.
qint64 mfs_open(void* buffer, qint64 size, qint64 max, const char* mode);

// Copies exactly `len` bytes from the position and advances it; returns `len`,
// 0 when fewer remain before the data length (nothing moves), -1 when the slot
// is not open.
qint64 mfs_read(qint64 fd, void* dst, qint64 len);

// Writes `len` bytes at the position, raising the data length when passed.
// Only a slot that allocated its buffer grows it; a caller's buffer never
// moves, so writing past its capacity fails. -1 for "r" slots.
qint64 mfs_write(qint64 fd, const void* src, qint64 len);

// whence 0: `offset`; 1: position + `offset`; 2: data length - `offset`
// (counted backwards from the end); any other whence returns 0 and changes
// nothing. A negative target is -1. Passing the data length raises it.
// Returns the new position.
qint64 mfs_lseek(qint64 fd, qint64 offset, int whence);

qint64 mfs_tell(qint64 fd);

// The data length, for open and closed slots; -1 for a free slot.
qint64 mfs_size(qint64 fd);

// For an open slot: the buffer and the data length; the pointer stays valid
// until a write or seek grows the buffer, or the slot is destroyed.
int mfs_map(qint64 fd, char** data, unsigned long* length);
int mfs_unmap(qint64 fd);

int mfs_close(qint64 fd);

// Frees a closed slot; with `freeBuffer` its current buffer is released with
// delete[] (pass true for slot-allocated buffers and for new[] buffers whose
// ownership is handed over). Any other state: "Mfs bad destroy" and -1.
int mfs_destroy(qint64 fd, bool freeBuffer);

// A 16-bit big-endian value at the position; false (nothing moves) when the
// slot is not open or fewer than 2 bytes remain.
bool mfs_readWordB(qint64 fd, unsigned short& value);
