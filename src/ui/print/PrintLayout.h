// The cells of one printed page: where each image of the page goes and where
// the caption of an image goes, in millimetres or in thousandths of the
// printable area. Image numbers on a page run from 0; item n of a page goes
// into every cell numbered n.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QPainter;
class QPrinter;

struct PrintCell
{
    bool isCaption = false;
    // Millimetres from the printable area's top-left corner; otherwise
    // thousandths of its width (x, width) and height (y, height).
    bool absolute = false;
    int image = 0;
    QRect rect{0, 0, 0, 0};
    // Turn the image a quarter when its orientation differs from the cell's.
    bool bestFit = false;
    // 0 crop (fill the cell, cut the excess evenly), 1 reduce (fit, centred).
    int scaleMode = 0;
    QString renameString;
    QString fontName;
    // Points; 0 or less fits the text to the cell.
    int fontSize = -1;

    // Images before captions, each kind by image number.
    bool operator<(const PrintCell& other) const;
};

class PrintLayout
{
public:
    const QList<PrintCell>& cells() const { return m_cells; }
    void append(const PrintCell& cell) { m_cells.append(cell); }
    void clear() { m_cells.clear(); }
    bool isEmpty() const { return m_cells.isEmpty(); }

    // The highest image number of all cells plus one (the items one page
    // takes); 0 for an empty layout.
    int numImages() const;

    // The cell's rectangle in the printer's device pixels; empty when the
    // printer is null or its page has no size.
    static QRect deviceRect(const QPrinter* printer, const PrintCell& cell);
    // Draws the outline of a cell that has no image: grey for a caption,
    // blue for an image. The painter is in the printer's device pixels.
    static void paintCell(QPainter* painter, const QPrinter* printer, const PrintCell& cell);

private:
    QList<PrintCell> m_cells;
};
