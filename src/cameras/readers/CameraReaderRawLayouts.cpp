#include "cameras/base/CameraReader.h"
#include "cameras/readers/RawLayouts.h"

bool CameraReader::decodePacked12(TBufferedPointer<unsigned short>& out, const TBufferedPointer<unsigned char>& in,
                                  TmTask* task, bool highBitsFirst)
{
    return RawLayouts::decodePacked12(*this, out, in, task, highBitsFirst);
}

bool CameraReader::decodeUncompressed16(TBufferedPointer<unsigned short>& out,
                                        const TBufferedPointer<unsigned char>& in, TmTask* task, bool bigEndian,
                                        QVector<unsigned short>* curve)
{
    return RawLayouts::decodeUncompressed16(*this, out, in, task, bigEndian, curve);
}

bool CameraReader::decodeUncompressed8(TBufferedPointer<unsigned short>& out,
                                       const TBufferedPointer<unsigned char>& in, TmTask* task,
                                       QVector<unsigned short>* curve)
{
    return RawLayouts::decodeUncompressed8(*this, out, in, task, curve);
}
