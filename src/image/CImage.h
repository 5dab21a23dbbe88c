// An image held in an OpenCL buffer, the counterpart of BImage for the pipe's
// OpenCL filters: no pad border and no row alignment, so kernels index it
// with the plain strides stored here. The buffer comes from the OpenCL
// manager, in memory the host can reach or in device memory.
#pragma once

#include "image/CLBuffer.h"

#include <QtGlobal>

class CImage
{
public:
    // Obtains a buffer for the image from the installed OpenCL manager.
    // totalBytes must not exceed the manager's buffer size.
    CImage(int width, int height, int channels, int bytesPerChannel, bool planar,
           CLBufferManager::BufferLocation location);
    // Gives the buffer back to the OpenCL manager.
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    bool isFormat(int width, int height, int channels, int bytesPerChannel, bool planar,
                  CLBufferManager::BufferLocation location) const;
    // A new image of the same format in the same location; null for null.
    static CImage* create(CImage* image);
    // A new image of the same size, channels and layout in `location`, with
    // `bytesPerChannel` (0 keeps the image's); null for null.
    static CImage* create(CImage* image, CLBufferManager::BufferLocation location, int bytesPerChannel);

    CLBufferManager::BufferLocation location() const;

    CLBuffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    int numChannels = 0;
    int bytesPerChannel = 0;
    qint64 rowBytes = 0;
    qint64 planeBytes = 0;
    qint64 totalBytes = 0;
    bool planar = false;

private:
    CLBufferManager* m_manager = nullptr;
};
