#include "ui/slideshow/CSlideshowRenderer.h"

#include "library/versions/VersionAsset.h"
#include "pipe/view/ViewFrame.h"
#include "pipe/view/ViewImage.h"
#include "pipe/view/ViewTile.h"
#include "pipe/view/ViewTileList.h"
#include "tasks/threads/ResourceManager.h"
#include "ui/slideshow/CBasicImageView.h"
#include "ui/slideshow/CSlideshowController.h"
#include "ui/slideshow/CSlideshowSettings.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

const QString kSlideshowCaptionSeparator = QStringLiteral(":  ");

// Guides are drawn at the pads as the layout clamps them.
int slideshowGuidePad(int value)
{
    return std::min(std::max(value, 0), 1 << 20);
}

} // namespace

CTextLayout::CTextLayout(const QString& string, const QRect& rect, const QFont& font)
    : m_string(string), m_rect(rect), m_font(font)
{
}

CTextLayout::~CTextLayout() = default;

CSlideshowRenderer::CSlideshowRenderer(CSlideshowController* controller) : m_controller(controller) {}

CSlideshowRenderer::~CSlideshowRenderer() = default;

IImageController* CSlideshowRenderer::controller()
{
    return m_controller;
}

void CSlideshowRenderer::setController(CSlideshowController* controller)
{
    m_controller = controller;
}

void CSlideshowRenderer::paint(QPainter& painter, const QRect& exposed)
{
    ResourceManager::snatch();
    if (!m_controller || !m_controller->viewImage())
        return;
    drawBackground(painter, exposed);
    if (m_controller->versionAsset()) {
        drawImage(painter, exposed);
        drawText(painter, exposed);
    }
}

void CSlideshowRenderer::drawBackground(QPainter& painter, const QRect&)
{
    painter.save();
    CSlideshowSettings* settings = m_controller->settings();
    const int width = painter.device()->width();
    const int height = painter.device()->height();
    // Solid fills without a pen, the painter's fast path for plain rects,
    // and none under the image, whose tiles cover it (drawImage fills what
    // they leave).
    const QRect device(0, 0, width, height);
    const bool shown = bool(m_controller->versionAsset());
    const QRect frame = shown && settings->isFrameVisible() ? m_controller->frameRect() : QRect();
    const QRect cover = shown ? imageCover() : QRect();
    QRegion background(device);
    background -= QRegion(frame.isEmpty() ? cover : frame);
    for (const QRect& part : background)
        painter.fillRect(part, settings->backgroundColor());
    if (!frame.isEmpty()) {
        QRegion framed(frame);
        framed -= QRegion(cover);
        for (const QRect& part : framed)
            painter.fillRect(part, settings->frameColor());
    }
    if (settings->isGuidesVisible() && !m_controller->isFullScreen()) {
        const QColor guide = settings->backgroundColor().lighter(150);
        const int left = slideshowGuidePad(settings->leftPad());
        const int right = width - slideshowGuidePad(settings->rightPad());
        const int top = slideshowGuidePad(settings->topPad());
        const int bottom = height - slideshowGuidePad(settings->bottomPad());
        if (painter.transform().isIdentity()) {
            // Unscaled, a one-pixel line is a one-pixel rect: the same
            // pixels, filled at a fraction of what the line path costs on an
            // unclipped painter (most of a slide's paint otherwise).
            painter.fillRect(QRect(left, 0, 1, height), guide);
            painter.fillRect(QRect(right, 0, 1, height), guide);
            painter.fillRect(QRect(0, top, width, 1), guide);
            painter.fillRect(QRect(0, bottom, width, 1), guide);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(guide);
            painter.drawLine(left, 0, left, height);
            painter.drawLine(right, 0, right, height);
            painter.drawLine(0, top, width, top);
            painter.drawLine(0, bottom, width, bottom);
        }
    }
    painter.restore();
}

void CSlideshowRenderer::drawImage(QPainter& painter, const QRect&)
{
    const double zoom = m_controller->zoom();
    const QRect scaled = m_controller->scaledImageRect();
    const QRect view = m_controller->imageViewRect();
    // No room for the image (pads or margins larger than the view, or an
    // image without a size): no frame is asked for.
    if (view.isEmpty() || scaled.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    ViewImage* image = m_controller->viewImage();
    const AssetPtr<ViewFrame>& frame = image->blockOnFrame(QRect(0, 0, scaled.width(), scaled.height()), zoom, false);
    // The background left the cover unpainted: what of it the tiles do not
    // reach (outside their output, or a tile without an image) takes the
    // colour that lies under the image.
    CSlideshowSettings* settings = m_controller->settings();
    const QColor under = settings->isFrameVisible() ? settings->frameColor() : settings->backgroundColor();
    if (!frame || frame->failed() || !frame->tileList()) {
        qWarning() << "CSlideshowRenderer::drawImage - Error: no frame for version" << m_controller->versionAsset()->id();
        painter.fillRect(imageCover(), under);
        painter.restore();
        return;
    }
    const QSize output = frame->tileList()->outputSize();
    const int edge = frame->tileList()->tileSize();
    const QRect clip(QPoint(view.left() + 1, view.top() + 1),
                     QPoint(view.left() + std::min(scaled.width(), output.width()) - 2,
                            view.top() + std::min(scaled.height(), output.height()) - 2));
    QRegion uncovered(imageCover());
    uncovered -= QRegion(clip);
    for (const QRect& part : uncovered)
        painter.fillRect(part, under);
    painter.setClipRect(clip, Qt::ReplaceClip);
    for (ViewTile* tile : frame->coreTiles() + frame->borderTiles()) {
        const QImage& tileImage = tile->image();
        const QPoint at = view.topLeft() + tile->position();
        if (tileImage.isNull()) {
            const int side = edge == -1 ? ViewTileList::kTileSize : edge;
            painter.fillRect(QRect(at, QSize(side, side)), under);
            continue;
        }
        if (edge == -1)
            painter.drawImage(at, tileImage);
        else
            painter.drawImage(at, tileImage, QRect(0, 0, edge, edge));
    }
    painter.restore();
    m_controller->framePainted();
}

QRect CSlideshowRenderer::imageCover()
{
    const QRect view = m_controller->imageViewRect();
    const QRect scaled = m_controller->scaledImageRect();
    if (view.isEmpty() || scaled.isEmpty())
        return QRect();
    return QRect(QPoint(view.left() + 1, view.top() + 1),
                 QPoint(view.left() + scaled.width() - 2, view.top() + scaled.height() - 2));
}

CSlideshowRenderer::Captions CSlideshowRenderer::layoutCaptions(QPaintDevice* device)
{
    CSlideshowSettings* settings = m_controller->settings();
    const QStringList& keys = settings->exifProperties();
    // All the fields are read at once: each read waits on the version's
    // metadata and settings.
    const IptcDataValues read = settings->isExifVisible() && !keys.isEmpty()
                                    ? m_catalogue.readValues(keys, m_controller->versionAsset(), false)
                                    : IptcDataValues();
    CaptionInputs inputs;
    inputs.device = device;
    inputs.dpi = device->logicalDpiY();
    const CBasicImageView* view = m_controller->currentView();
    inputs.view = view;
    inputs.viewSize = view ? view->size() : QSize();
    inputs.viewDpi = view ? view->logicalDpiY() : 0;
    inputs.imageView = m_controller->imageViewRect();
    inputs.title = settings->title();
    inputs.titleFont = settings->titleFont();
    inputs.exifFont = settings->exifFont();
    inputs.titleVisible = settings->isTitleVisible();
    inputs.titleInset = settings->doesTitleInset();
    inputs.titlePosition = int(settings->titlePosition());
    inputs.exifVisible = settings->isExifVisible();
    inputs.exifInset = settings->doesExifInset();
    inputs.exifPosition = int(settings->exifPosition());
    inputs.keys = keys;
    for (const QString& key : keys)
        inputs.values << m_catalogue.displayValue(key, read);
    // The same title, fields and values in the same place as last time (the
    // next slide's usually are): the same layout.
    if (!m_captionsValid || !(inputs == m_captionInputs)) {
        m_captions = layoutCaptions(device, inputs.values);
        m_captionInputs = inputs;
        m_captionsValid = true;
    }
    return m_captions;
}

CSlideshowRenderer::Captions CSlideshowRenderer::layoutCaptions(QPaintDevice* device, const QStringList& values)
{
    using S = CSlideshowSettings;
    Captions captions;
    CSlideshowSettings* settings = m_controller->settings();
    const QFont titleFont(settings->titleFont(), device);
    const QFont exifFont(settings->exifFont(), device);
    const QFontMetrics titleMetrics(titleFont, device);
    const QFontMetrics exifMetrics(exifFont, device);
    const int tls = titleMetrics.lineSpacing();
    const int ls = exifMetrics.lineSpacing();
    const QStringList& keys = settings->exifProperties();
    const int n = keys.size();
    const bool exifShown = settings->isExifVisible() && n > 0;
    const int blockHeight = exifShown ? n * exifMetrics.height() + (n - 1) * exifMetrics.leading() : 0;
    // Without room for the image, nothing is placed in it.
    const bool imageRoom = !m_controller->imageViewRect().isEmpty();

    captions.title = CTextLayout(settings->title(), QRect(), titleFont);
    const bool titleShown = settings->isTitleVisible() && (imageRoom || !settings->doesTitleInset());
    if (titleShown)
        captions.title.setRect(m_controller->textRect(settings->title(), titleFont, settings->titlePosition(),
                                                       settings->doesTitleInset()));
    if (!exifShown || (!imageRoom && settings->doesExifInset()))
        return captions;

    const S::ePosition p = settings->exifPosition();
    const bool inset = settings->doesExifInset();
    QStringList names;
    for (const QString& key : keys)
        names << m_catalogue.getDisplayName(key);
    QList<QRect> rects;
    if (p & S::kLeft) {
        int widest = 0;
        for (const QString& name : names) {
            rects << m_controller->textRect(name, exifFont, p, inset);
            widest = std::max(widest, rects.last().width());
        }
        for (QRect& rect : rects)
            rect.translate(widest - rect.width(), 0);
    } else if (p & S::kCenter) {
        int widestName = 0, widestValue = 0;
        for (const QString& name : names) {
            rects << m_controller->textRect(name + kSlideshowCaptionSeparator, exifFont, p, inset);
            widestName = std::max(widestName, rects.last().width());
        }
        for (const QString& value : values)
            widestValue = std::max(widestValue, m_controller->textRect(value, exifFont, p, inset).width());
        const int total = widestName + widestValue;
        for (QRect& rect : rects) {
            const int w = rect.width();
            rect.translate(widestName - w + w / 2 - total / 2, 0);
        }
    } else {
        int widestValue = 0;
        for (const QString& value : values)
            widestValue = std::max(widestValue, m_controller->textRect(value, exifFont, p, inset).width());
        for (const QString& name : names)
            rects << m_controller->textRect(name + kSlideshowCaptionSeparator, exifFont, p, inset).translated(
                -widestValue, 0);
    }

    const bool sharing = titleShown && settings->titlePosition() == p && settings->doesTitleInset() == inset;
    QRect titleRect = captions.title.rect();
    for (int i = 0; i < n; ++i) {
        int dy = 0;
        if (p & S::kTop) {
            dy = i * ls + (sharing ? tls : 0);
        } else if (p & S::kMiddle) {
            if (sharing) {
                const int d = tls / 2 - (tls + blockHeight) / 2;
                dy = i * ls + tls + d;
            } else {
                dy = i * ls + ls / 2 - blockHeight / 2;
            }
        } else if (p & S::kBottom) {
            dy = -(n - 1 - i) * ls;
        }
        captions.lines << CTextLayout(names.at(i) + kSlideshowCaptionSeparator + values.at(i), rects.at(i).translated(0, dy),
                                      settings->exifFont());
    }
    if (sharing) {
        if (p & S::kMiddle)
            titleRect.translate(0, tls / 2 - (tls + blockHeight) / 2);
        else if (p & S::kBottom)
            titleRect.translate(0, -n * ls);
        captions.title.setRect(titleRect);
    }
    return captions;
}

void CSlideshowRenderer::drawText(QPainter& painter, const QRect&)
{
    painter.save();
    CSlideshowSettings* settings = m_controller->settings();
    const Captions captions = layoutCaptions(painter.device());
    painter.setPen(settings->exifColor());
    painter.setFont(settings->exifFont());
    for (const CTextLayout& line : captions.lines)
        drawShapedText(painter, line.rect().topLeft(), line.string());
    if (!captions.title.rect().isNull()) {
        painter.setPen(settings->titleColor());
        painter.setFont(captions.title.font());
        drawShapedText(painter, captions.title.rect().topLeft(), captions.title.string());
    }
    painter.restore();
}

void CSlideshowRenderer::drawShapedText(QPainter& painter, const QPoint& at, const QString& text)
{
    // A few fonts (title, caption) and a few hundred texts each at most:
    // the oldest font, or a font's texts, go when the next would pass that.
    constexpr int kFonts = 4;
    constexpr int kTextsPerFont = 256;
    // The painter's font is the one set, resolved for its device.
    const QFont& font = painter.font();
    QPaintDevice* device = painter.device();
    const int dpi = device->logicalDpiY();
    auto entry = std::find_if(m_shaped.begin(), m_shaped.end(),
                              [&](const ShapedTexts& each) { return each.dpi == dpi && each.font == font; });
    if (entry == m_shaped.end()) {
        if (m_shaped.size() >= kFonts)
            m_shaped.removeFirst();
        m_shaped.append(ShapedTexts{font, dpi, {}});
        entry = m_shaped.end() - 1;
    }
    auto found = entry->texts.find(text);
    if (found == entry->texts.end()) {
        if (entry->texts.size() >= kTextsPerFont)
            entry->texts.clear();
        QTextLayout layout(text, font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(painter.layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        found = entry->texts.insert(text, ShapedTexts::Shaped{layout.glyphRuns(), line.isValid() ? line.ascent() : 0});
    }
    const QPointF origin(at.x(), at.y() - found->ascent);
    for (const QGlyphRun& run : found->runs)
        painter.drawGlyphRun(origin, run);
}
