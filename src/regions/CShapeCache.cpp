#include "regions/CShapeCache.h"

#include "image/BImage.h"

#include <QImage>

CShapeCache::CShapeCache(BImage* image, QImage* qimage, const QString& cacheString)
    : m_image(image), m_qimage(qimage), m_cacheString(cacheString)
{
}

// Out of line: the images' destructors are seen here.
CShapeCache::~CShapeCache() = default;
