// The red-eye spot lists as the settings store them and their re-mapping
// between the images a list can refer to. A list is one "r,x,y;" entry per
// spot, oldest first: the radius as a fraction of the image width, the
// centre as fractions of the width and the height. A version keeps three
// lists side by side (before straightening, straightened, straightened and
// cropped), so that the pipe's red-eye stage finds the spots of whichever
// image it renders; when the geometry changes the derived lists are made
// anew from the first through a re-mapper.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

// One spot in pixels of an image.
struct RedeyeRect
{
    double x = 0.0;
    double y = 0.0;
    float radius = 0.0f;
    // The spot's square, each value truncated toward zero: made when the
    // spot is read and left alone by the re-mappers.
    QRect rect;

    static RedeyeRect at(double x, double y, float radius);
    // The spot's entry in a list that refers to an image of `size`.
    QString toTrackString(QSize size) const;
};

// A spot list as stored and the size of the image it refers to. The base
// class re-normalises a list to another image size without moving its
// spots; the subclasses move each spot into another image.
class RedeyeTrackTrans
{
public:
    RedeyeTrackTrans(const QString& text, QSize size) : m_text(text), m_size(size) {}
    virtual ~RedeyeTrackTrans() = default;

    // One rectangle per usable spot, for the pipe. Spots come from
    // sidecars: parts without exactly three numbers, with a number that is
    // not finite, or whose square misses the image are skipped; the radius
    // is kept within 1 and an eighth of the width (the mask and the
    // clustering grow with its square).
    void transToRedeyeRect(QList<RedeyeRect>& rects) const;
    // The list moved into an image of `newSize`. Every entry of three
    // fields is kept, in order, even when it ends up outside the new image;
    // an unreadable or non-finite number counts as 0. Either size without
    // area gives an empty list.
    void transToNewTrack(QSize newSize, QString& out);
    // Moves one spot from the source image into the target image.
    virtual void transRect(RedeyeRect& spot);

protected:
    QString m_text;
    QSize m_size;
};

// Into a crop of the source image: spots move by the crop's top-left corner.
class RedeyeTrackTransForCrop : public RedeyeTrackTrans
{
public:
    RedeyeTrackTransForCrop(const QString& text, QSize size, const QRect& crop)
        : RedeyeTrackTrans(text, size), m_crop(crop)
    {
    }
    void transRect(RedeyeRect& spot) override;

private:
    QRect m_crop;
};

// Into the straightened image: spot centres go through the rotation the
// pipe applies (a map of source pixels to canvas pixels).
class RedeyeTrackTransForStra : public RedeyeTrackTrans
{
public:
    RedeyeTrackTransForStra(const QString& text, const QSize& size, QTransform transform)
        : RedeyeTrackTrans(text, size), m_transform(transform)
    {
    }
    void transRect(RedeyeRect& spot) override;

private:
    QTransform m_transform;
};
