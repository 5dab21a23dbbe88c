// The viewer's sign that a photo's image cannot be decoded (its file is
// damaged, cut short, or its decoder refuses it): the browser cell's mark at
// a size that is found on a large canvas, with a line that says what it
// means. It is drawn over what the image shows of the file, or alone where
// nothing of it decoded, so the viewer never passes a broken file off as a
// dark or grey photo.
#pragma once

#include <QRectF>
#include <QString>

class ImageMasterAsset;
class QPainter;
class QWidget;

class UndecodableMark
{
public:
    // Whether the master's file is there and its image is known not to
    // decode; a missing file says more and is shown as such.
    static bool shows(const ImageMasterAsset* master);
    // Draws the mark and its line centred in `area`, both in device pixels,
    // with the widget's font; the painter's state is kept.
    static void draw(QPainter& painter, const QRectF& area, const QWidget& widget);
    static QString text();
    // The mark's side in device pixels.
    static constexpr int kMarkSide = 96;
};
