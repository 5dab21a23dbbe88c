#include "core/files/JpegErrorExit.h"

void my_error_exit(j_common_ptr coder)
{
    auto* record = reinterpret_cast<JpegErrorRecord*>(coder->err);
    std::longjmp(record->jump, 1);
}

jpeg_error_mgr* jpegErrorRecordInit(JpegErrorRecord& record)
{
    jpeg_std_error(&record.manager);
    record.manager.error_exit = my_error_exit;
    return &record.manager;
}
