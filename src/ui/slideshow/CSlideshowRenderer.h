// Paints a slideshow view: the background, the frame and the pad guides,
// the current slide's rendered tiles pixel for pixel in the image rect, the
// title and the metadata caption (one "name:  value" line per field). A
// change of slide is an immediate replacement.
#pragma once

#include "library/versions/IptcDataDisplay.h"
#include "ui/frame/IImageController.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class CSlideshowController;
class QPaintDevice;
class QPainter;
class QPoint;

// One caption line: its text, the rect whose top-left is the baseline
// origin it is drawn at (its size the text's bounding size), and its font.
class CTextLayout
{
public:
    CTextLayout(const QString& string, const QRect& rect, const QFont& font);
    virtual ~CTextLayout();
    CTextLayout(const CTextLayout&) = default;
    CTextLayout& operator=(const CTextLayout&) = default;

    virtual const QString& string() const { return m_string; }
    virtual const QRect& rect() const { return m_rect; }
    virtual const QFont& font() const { return m_font; }
    virtual void setString(const QString& string) { m_string = string; }
    virtual void setRect(const QRect& rect) { m_rect = rect; }

private:
    QString m_string;
    QRect m_rect;
    QFont m_font;
};

class CSlideshowRenderer : public IImageRenderer
{
public:
    explicit CSlideshowRenderer(CSlideshowController* controller = nullptr);
    ~CSlideshowRenderer() override;

    // Paints the whole view, whatever the exposed rect.
    void paint(QPainter& painter, const QRect& exposed) override;
    IImageController* controller() override;
    virtual void setController(CSlideshowController* controller);
    virtual void drawText(QPainter& painter, const QRect& exposed);
    virtual void drawImage(QPainter& painter, const QRect& exposed);
    virtual void drawBackground(QPainter& painter, const QRect& exposed);

    // The captions as drawText places them on `device`: the title (its rect
    // null when it is not shown) and the metadata lines.
    struct Captions
    {
        CTextLayout title{QString(), QRect(), QFont()};
        QList<CTextLayout> lines;
    };
    Captions layoutCaptions(QPaintDevice* device);

private:
    // The part of the image rect the slide's tiles paint: the image less
    // one pixel on each side, as large as the slide's scaled rect allows.
    QRect imageCover();

    // Draws `text` with its baseline's start at `at` in the painter's font,
    // as QPainter::drawText does, from glyphs shaped once for that font,
    // resolution and text: shaping the caption again for every slide took
    // a good share of its paint, and the texts recur from slide to slide.
    void drawShapedText(QPainter& painter, const QPoint& at, const QString& text);

    struct ShapedTexts
    {
        QFont font;
        int dpi;
        // Laid out with the line's top at 0: the baseline is at ascent.
        struct Shaped
        {
            QList<QGlyphRun> runs;
            qreal ascent;
        };
        QHash<QString, Shaped> texts;
    };

    // Everything the caption layout follows.
    struct CaptionInputs
    {
        const QPaintDevice* device = nullptr;
        int dpi = 0;
        const QPaintDevice* view = nullptr;
        QSize viewSize;
        int viewDpi = 0;
        QRect imageView;
        QString title;
        QFont titleFont;
        QFont exifFont;
        bool titleVisible = false;
        bool titleInset = false;
        int titlePosition = 0;
        bool exifVisible = false;
        bool exifInset = false;
        int exifPosition = 0;
        QStringList keys;
        QStringList values;
        bool operator==(const CaptionInputs& o) const
        {
            return device == o.device && dpi == o.dpi && view == o.view && viewSize == o.viewSize
                   && viewDpi == o.viewDpi && imageView == o.imageView && title == o.title
                   && titleFont == o.titleFont && exifFont == o.exifFont && titleVisible == o.titleVisible
                   && titleInset == o.titleInset && titlePosition == o.titlePosition && exifVisible == o.exifVisible
                   && exifInset == o.exifInset && exifPosition == o.exifPosition && keys == o.keys
                   && values == o.values;
        }
    };
    // The layout itself, for the fields' values as read.
    Captions layoutCaptions(QPaintDevice* device, const QStringList& values);

    CSlideshowController* m_controller;
    IptcDataDisplay m_catalogue;
    QList<ShapedTexts> m_shaped;
    CaptionInputs m_captionInputs;
    Captions m_captions;
    bool m_captionsValid = false;
};
