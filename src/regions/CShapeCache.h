// A rendered mask of a shape kept for reuse: the mask as the pipe's image
// and as Qt's, and the shape's cache string it was rendered for, so that a
// holder can tell whether a shape still draws the same mask. The record owns
// both images and frees them with itself.
#pragma once

#include "image/ICacheableItem.h"

#include <QString>

#include <memory>

class BImage;
class QImage;

class CShapeCache : public ICacheableItem
{
public:
    // Takes both images; either may be null.
    CShapeCache(BImage* image, QImage* qimage, const QString& cacheString);
    ~CShapeCache() override;
    CShapeCache(const CShapeCache&) = delete;
    CShapeCache& operator=(const CShapeCache&) = delete;

    BImage* image() const { return m_image.get(); }
    QImage* qimage() const { return m_qimage.get(); }
    const QString& cacheString() const { return m_cacheString; }

private:
    std::unique_ptr<BImage> m_image;
    std::unique_ptr<QImage> m_qimage;
    QString m_cacheString;
};
