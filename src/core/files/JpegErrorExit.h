// The error convention of every libjpeg coder in the program: libjpeg's
// standard error manager with my_error_exit as its error exit, so a libjpeg
// failure jumps back to the caller instead of ending the process.
//
// Usage: keep a JpegErrorRecord beside the coder, point the coder's err at
// jpegErrorRecordInit(record), create the coder, then
//     if (setjmp(record.jump)) { jpeg_destroy_...(&coder); return failure; }
// before the first call that reads or writes data. No C++ object with a
// destructor may live between setjmp and the failing call: the jump skips
// destructors.
#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

// libjpeg's error manager followed directly by the jump buffer, the layout
// my_error_exit relies on.
struct JpegErrorRecord
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Jumps to the record's jump buffer with the value 1; prints nothing.
// Runs inside the failing libjpeg call, on the thread that set the jump.
[[noreturn]] void my_error_exit(j_common_ptr coder);

// Fills the standard error manager and installs my_error_exit; returns the
// manager for the coder's err field.
jpeg_error_mgr* jpegErrorRecordInit(JpegErrorRecord& record);
