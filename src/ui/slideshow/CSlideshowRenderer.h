// Paints a slideshow view: the background, the frame and the pad guides,
// the current slide's rendered tiles pixel for pixel in the image rect, the
// title and the metadata caption (one "name:  value" line per field). A
// change of slide is an immediate replacement.
#pragma once

#include "library/versions/IptcDataDisplay.h"
#include "ui/frame/IImageController.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class CSlideshowController;
class QPaintDevice;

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

    CSlideshowController* m_controller;
    IptcDataDisplay m_catalogue;
};
