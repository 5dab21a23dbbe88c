#include "image/CImage.h"

#include <QDebug>

CImage::CImage(int width, int height, int channels, int bytesPerChannel, bool planar,
               CLBufferManager::BufferLocation location)
    : width(width), height(height), numChannels(channels), bytesPerChannel(bytesPerChannel), planar(planar)
{
    rowBytes = qint64(width) * bytesPerChannel * (planar ? 1 : channels);
    planeBytes = planar ? qint64(width) * height * bytesPerChannel : bytesPerChannel;
    totalBytes = qint64(width) * height * bytesPerChannel * channels;
    m_manager = CLBufferManager::installed();
    if (!m_manager) {
        qDebug("CImage: OpenCL is not available");
        return;
    }
    buffer = m_manager->getBufferPrivate(location, unsigned(totalBytes));
}

CImage::~CImage()
{
    if (m_manager && buffer)
        m_manager->freeBufferPrivate(buffer);
}

CLBufferManager::BufferLocation CImage::location() const
{
    return buffer ? CLBufferManager::BufferLocation(buffer->location) : CLBufferManager::HostBuffer;
}

bool CImage::isFormat(int width, int height, int channels, int bytesPerChannel, bool planar,
                      CLBufferManager::BufferLocation location) const
{
    return this->width == width && this->height == height && numChannels == channels
           && this->bytesPerChannel == bytesPerChannel && this->planar == planar && this->location() == location;
}

CImage* CImage::create(CImage* image)
{
    if (!image)
        return nullptr;
    return new CImage(image->width, image->height, image->numChannels, image->bytesPerChannel, image->planar,
                      image->location());
}

CImage* CImage::create(CImage* image, CLBufferManager::BufferLocation location, int bytesPerChannel)
{
    if (!image)
        return nullptr;
    return new CImage(image->width, image->height, image->numChannels,
                      bytesPerChannel ? bytesPerChannel : image->bytesPerChannel, image->planar, location);
}
