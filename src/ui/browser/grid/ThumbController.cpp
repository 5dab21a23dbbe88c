#include "ui/browser/grid/ThumbController.h"

#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbView.h"

#include "core/state/Globals.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>
#include <QTransform>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// a × c / b truncated, in double precision; a quotient by 0 counts as 0 so
// that the side takes its minimum instead of an undefined value.
int thumbControllerScaled(double c, double a, double b)
{
    return b == 0 ? 0 : int(c * a / b);
}

} // namespace

QSize ThumbController::CalculateThumbSize(QSize image, QSize box, bool upright, int mode, double& scale)
{
    int iw = image.width();
    int ih = image.height();
    // The size of the stored thumbnail: the longer side halved until it is
    // at most 512, at most four times. A side that was not 0 stays at
    // least 1, so a long thin image keeps its aspect direction.
    int halvings = 0;
    for (int longer = std::max(iw, ih); longer > 512 && halvings < 4; longer >>= 1)
        ++halvings;
    iw = iw > 0 ? std::max(1, iw >> halvings) : 0;
    ih = ih > 0 ? std::max(1, ih >> halvings) : 0;
    const double a = upright ? iw : ih;
    const double b = upright ? ih : iw;
    const int cw = box.width();
    const int ch = box.height();
    int w = 0;
    int h = 0;
    switch (mode) {
    case Grid:
        w = thumbControllerScaled(ch, a, b);
        h = ch;
        if (w > cw) {
            w = cw;
            h = thumbControllerScaled(cw, b, a);
        }
        break;
    case HorizontalStrip:
        w = thumbControllerScaled(ch, a, b);
        h = ch;
        break;
    case VerticalStrip:
        w = cw;
        h = thumbControllerScaled(cw, b, a);
        break;
    default:
        break;
    }
    // 0.635 / 173 per pixel of box width; 1.0 at a box of 100.
    scale = 1 + (cw - 100) * 0.0036705202312138727;
    const double badge = 9 * scale;
    if (8 * badge > w)
        w = int(8 * badge);
    if (4 * badge > h)
        h = int(4 * badge);
    return QSize(w, h);
}

ThumbController::ImageLayout::ImageLayout(ThumbItem* item) : rects(kFeatureCount), item(item)
{
    updateRect(173, 173, 0, 0, 1.0);
    if (item)
        item->sizeChanged();
}

void ThumbController::ImageLayout::setSize(QSize box, int mode)
{
    laidOutBox = box;
    laidOutMode = mode;
    // Read once: the data worker may turn the cell meanwhile, and the
    // layout must be for the turn it records.
    laidOutUpright = item->isAutoRotate();
    const QImage image = item->image();
    if (image.width() == 0 || image.height() == 0) {
        updateRect(box.width(), box.height(), 0, 0, std::max(1.0, box.width() / 173.0));
        rects[Cell] = QRectF(0, 0, box.width(), box.height());
    } else {
        double scale = 1.0;
        const QSize shown = CalculateThumbSize(image.size(), box, laidOutUpright, mode, scale);
        // Strip cells take the thumbnail's size; a grid cell centres it.
        rects[Cell] = QRectF(QPointF(0, 0), mode != Grid ? QSizeF(shown) : QSizeF(box));
        updateRect(shown.width(), shown.height(), int((rects[Cell].width() - shown.width()) * 0.5),
                   int((rects[Cell].height() - shown.height()) * 0.5), scale);
    }
    item->sizeChanged();
}

void ThumbController::ImageLayout::updateRect(int width, int height, int x, int y, double scale)
{
    const int badge = int(9 * scale);
    const int bottom = y + height - badge;
    const int stackBadge = int(2 * scale * badge);
    rects[FileName] = QRectF(x, bottom, width, badge);
    for (int k = 1; k <= 5; ++k)
        rects[Star1 + k - 1] = QRectF(x + (k - 1) * badge, y, badge, badge);
    rects[StackBadge] = QRectF(x, bottom - 10, stackBadge, stackBadge);
    rects[StackCount] = QRectF(int(2 * scale * badge + x), bottom - 8, badge, badge);
    for (Features flag : {SettingsBadge, Pick, Label})
        rects[flag] = QRectF(0, y, badge, badge);
    rects[MasterBadge] = QRectF(x + width - badge, bottom, badge, badge);
    // A third of the picture's shorter side, at least three badges wide
    // where the picture has room.
    const int mark = std::min({std::max(3 * badge, std::min(width, height) / 3), width, height});
    rects[UndecodableBadge] = QRectF(x + (width - mark) / 2, y + (height - mark) / 2, mark, mark);
    rects[Image] = QRectF(x, y, width, height);
    rects[HoverTop] = QRectF(x, y, width, 1.2 * badge);
    rects[HoverBottom] = QRectF(x, y + height - 1.2 * badge, width, 1.2 * badge);
    rightEdge = x + width;
}

ThumbController::ThumbController(ThumbView* view) : view(view), m_pixmaps(kFeatureCount)
{
    setupActions();
    loadFilenames();
}

void ThumbController::setupActions()
{
    actionFeatures = {Label, Star1, Star2, Star3, Star4, Star5, PinBadge, Pick, Features(14), DatabaseBadge,
                      Features(16), StackBadge, StackCount};
}

void ThumbController::loadFilenames()
{
    static const struct {
        int feature;
        const char* file;
    } kFiles[] = {
        {Star1, "star_on.svg"},          {Star2, "star_off.svg"},         {Star3, "star_on.svg"},
        {Star4, "pick-on.svg"},          {Star5, "pick-reject.svg"},      {SettingsBadge, "setting-p.svg"},
        {StackBadge, "stack-show.svg"},  {PinBadge, "pin.svg"},           {Pick, "pick-nomal.svg"},
        {PickHover, "pick.svg"},         {DatabaseBadge, "database.svg"}, {MasterBadge, "master.svg"},
        {LabelHover, "thumb-hover.svg"}, {Label, "thumb-none.svg"},       {LabelRed, "thumb-red.svg"},
        {LabelYellow, "thumb-yellow.svg"}, {LabelGreen, "thumb-green.svg"}, {LabelBlue, "thumb-blue.svg"},
        {LabelPurple, "thumb-purple.svg"}, {46, "setting-d.svg"},        {CropBadge, "setting-c.svg"},
        {48, "setting-d-c.svg"},         {49, "setting-d-p.svg"},         {SettingsCropBadge, "setting-cp.svg"},
        {51, "setting-d-cp.svg"},        {MasterRefBadge, "master-ref.svg"}, {MissingBadge, "missing.svg"},
        {UndecodableBadge, "undecodable.svg"},
    };
    fileNames = QVector<QString>(kFeatureCount);
    for (const auto& entry : kFiles)
        fileNames[entry.feature] = QLatin1String(entry.file);
}

namespace {

// The frames: the plain, hovered and selected outline of a cell, also per
// colour label; only the selected ones are light.
bool thumbControllerIsFrame(int feature)
{
    return (feature >= ThumbController::Cell && feature <= ThumbController::FrameSelected)
           || (feature >= 31 && feature <= 45);
}

} // namespace

const QPixmap& ThumbController::getPixmap(ThumbItem* item, Features feature, QSize size)
{
    const bool isFrame = thumbControllerIsFrame(feature);
    quint64 frameKey = 0;
    if (isFrame) {
        // A frame follows the cell's image area, not the asked size: cached
        // by its own size, every cell of that image size shares it.
        const QRectF image = getRect(item, Image);
        size = QSize(int(image.width() + 4), int(image.height() + 4));
        frameKey = (quint64(quint32(feature)) << 40) | (quint64(quint32(size.width()) & 0xfffff) << 20)
            | (quint64(quint32(size.height())) & 0xfffff);
        const auto kept = m_frames.constFind(frameKey);
        if (kept != m_frames.cend())
            return kept.value();
    } else {
        const QPixmap& cached = m_pixmaps[feature];
        if (!cached.isNull() && cached.size() == size)
            return cached;
    }
    QPixmap made(size);
    made.fill(Qt::transparent);
    QPainter painter(&made);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (isFrame) {
        const bool light = feature == FrameSelected || feature >= 41;
        painter.setPen(QPen(light ? QColor(Qt::white) : plainFrameColour(), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(2, 2), QPoint(made.width() - 3, made.height() - 3)));
    } else if (!fileNames.value(feature).isEmpty()) {
        SvgRenderCache::instance()->rendererFile(fileNames.at(feature))->render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    painter.end();
    if (isFrame) {
        if (m_frames.size() >= kFrameSizesKept)
            m_frames.clear();
        return m_frames[frameKey] = made;
    }
    QPixmap& cached = m_pixmaps[feature];
    cached = made;
    return cached;
}

QPixmap ThumbController::namePixmap(const QString& name, int width, const QFont& font, const QColor& shadow,
                                    QImage drawn)
{
    const NameKey key{name, width, font, shadow.rgba()};
    if (const QPixmap* kept = m_names.object(key))
        return *kept;
    QImage image = std::move(drawn);
    if (image.isNull()) {
        image = nameImage(name, NameLook{width, font, shadow});
        ++m_namesDrawn;
    }
    // An image of the pixmap's own format becomes one without a copy.
    const QPixmap made = QPixmap::fromImage(std::move(image));
    m_names.insert(key, new QPixmap(made), std::max(1, made.width() * made.height() * 4));
    return made;
}

namespace {

// Whether the font's own face has a glyph for every character of `text`.
// Where it has not, another face supplies them, and a text shaped once
// places that face's glyphs a pixel off where the painter's own drawing
// puts them.
bool ownFaceDrawsAll(const QFont& font, const QString& text)
{
    // The metrics answer for the font with every face it falls back on;
    // the raw font is its first face alone.
    const QRawFont face = QRawFont::fromFont(font);
    for (const uint c : text.toUcs4())
        if (!face.supportsCharacter(c))
            return false;
    return true;
}

} // namespace

QImage ThumbController::nameImage(const QString& name, const NameLook& look)
{
    const QFont& font = look.font;
    const QColor& shadow = look.shadow;
    const QFontMetrics metrics(font);
    const QString text = metrics.elidedText(name, Qt::ElideMiddle, look.width);
    const QRect b = metrics.boundingRect(text);
    // The format of a pixmap with an alpha channel, so that the cell's
    // pixmap is this image and blends as one drawn there.
    QImage made(b.width() + 1, b.height() + 1, QImage::Format_ARGB32_Premultiplied);
    made.fill(Qt::transparent);
    QPainter p(&made);
    p.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
    p.setFont(font);
    const QFontMetricsF exact(font);
    if (exact.leading() > 0 || !ownFaceDrawsAll(font, text)) {
        // A line with room above its text places its baseline by other
        // rules, and glyphs of another face are placed by theirs: drawn as
        // the painter draws it.
        p.setPen(shadow);
        p.drawText(1 - b.left(), 1 - b.top(), text);
        p.setPen(Qt::white);
        p.drawText(-b.left(), -b.top(), text);
    } else {
        // Shaped once for both drawings, placed by its top left, the
        // ascent above the baseline.
        QStaticText shaped(text);
        shaped.setTextFormat(Qt::PlainText);
        shaped.prepare(QTransform(), font);
        const double ascent = exact.ascent();
        p.setPen(shadow);
        p.drawStaticText(QPointF(1 - b.left(), 1 - b.top() - ascent), shaped);
        p.setPen(Qt::white);
        p.drawStaticText(QPointF(-b.left(), -b.top() - ascent), shaped);
    }
    p.end();
    return made;
}

QPixmap ThumbController::countPixmap(unsigned count, const QFont& font)
{
    const QString text = QString::number(count);
    const NameKey key{text, -1, font, 0};
    if (const QPixmap* kept = m_names.object(key))
        return *kept;
    const QRect b = QFontMetrics(font).boundingRect(text);
    QPixmap made(b.width() + 5, b.height() + 1);
    made.fill(Qt::transparent);
    QPainter p(&made);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(2 - b.left(), 2 - b.top(), text);
    p.end();
    m_names.insert(key, new QPixmap(made), std::max(1, made.width() * made.height() * 4));
    return made;
}

void ThumbController::drawRightAligned(QPainter* painter, const QRectF& slot, const QString& text)
{
    const QFont font = painter->font();
    const NameKey key{text, 0, font, 0};
    ShapedText* shaped = m_shaped.object(key);
    if (!shaped) {
        shaped = new ShapedText;
        const QFontMetricsF metrics(font);
        // A line with room above its text places its baseline by other
        // rules: such a font is drawn as the painter draws it.
        shaped->plain = metrics.leading() <= 0;
        shaped->ink = metrics.boundingRect(text);
        shaped->ascent = metrics.ascent();
        shaped->text.setText(text);
        shaped->text.setTextFormat(Qt::PlainText);
        shaped->text.prepare(QTransform(), font);
        m_shaped.insert(key, shaped);
    }
    if (!shaped->plain) {
        painter->drawText(slot, Qt::AlignRight | Qt::AlignTop, text);
        return;
    }
    const QPointF at(slot.x() + slot.width() - shaped->text.size().width(), slot.y());
    // The ink with a pixel for its soft edges: inside the slot, clipping
    // to it changes nothing, and is left out (a clip of its own makes the
    // glyphs' blending several times slower).
    const QRectF reach = shaped->ink.translated(at.x(), at.y() + shaped->ascent).adjusted(-1, -1, 1, 1);
    if (slot.contains(reach) || clipIsIdle(painter, slot, at, reach, *shaped)) {
        painter->drawStaticText(at, shaped->text);
        return;
    }
    painter->save();
    painter->setClipRect(slot, Qt::IntersectClip);
    painter->drawStaticText(at, shaped->text);
    painter->restore();
}

bool ThumbController::clipIsIdle(QPainter* painter, const QRectF& slot, const QPointF& at, const QRectF& reach,
                                 ShapedText& shaped)
{
    // The line box leaves a small slot (a digit's slot is shorter than its
    // font's line), the glyphs mostly do not. The pixels depend on the
    // target's format and resolution, the hints and the text's place within
    // a device pixel, which a slot at whole device pixels fixes by its size.
    const QTransform device = painter->deviceTransform();
    QPaintEngine* engine = painter->paintEngine();
    QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image || !painter->device()
        || device.type() > QTransform::TxTranslate
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QRectF placed = slot.translated(device.dx(), device.dy());
    const auto whole = [](double v) { return v == std::floor(v); };
    if (!whole(placed.x()) || !whole(placed.y()) || !whole(placed.width()) || !whole(placed.height()))
        return false;
    const QImage::Format format = static_cast<QImage*>(target)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int hints = int(painter->renderHints());
    const int dpiX = painter->device()->logicalDpiX();
    const int dpiY = painter->device()->logicalDpiY();
    for (const ShapedText::Clip& clip : qAsConst(shaped.clips))
        if (clip.slot == slot.size() && clip.format == format && clip.hints == hints && clip.dpiX == dpiX
            && clip.dpiY == dpiY)
            return clip.idle;
    // Drawn both ways on a scratch image of the target's kind, the slot at
    // a whole pixel with room for the whole line box around it.
    const int margin = int(std::ceil(shaped.ink.height())) + 2;
    const QRect room =
        (reach | slot).translated(-slot.topLeft()).toAlignedRect().adjusted(-margin, -margin, margin, margin);
    const QRectF scratchSlot(-room.x(), -room.y(), slot.width(), slot.height());
    const QPointF scratchAt = at - slot.topLeft() - QPointF(room.topLeft());
    QImage scratch[2];
    for (int k = 0; k < 2; ++k) {
        scratch[k] = QImage(room.size(), format);
        scratch[k].setDotsPerMeterX(qRound(dpiX / 0.0254));
        scratch[k].setDotsPerMeterY(qRound(dpiY / 0.0254));
        scratch[k].fill(Qt::black);
        QPainter p(&scratch[k]);
        p.setRenderHints(QPainter::RenderHints(hints));
        p.setFont(painter->font());
        p.setPen(Qt::white);
        if (k == 1)
            p.setClipRect(scratchSlot);
        p.drawStaticText(scratchAt, shaped.text);
    }
    const bool idle = scratch[0] == scratch[1];
    shaped.clips.append({slot.size(), int(format), hints, dpiX, dpiY, idle});
    return idle;
}

void ThumbController::drawFrame(QPainter* painter, QPoint at, const QPixmap& frame)
{
    const int w = frame.width();
    const int h = frame.height();
    const int b = kFrameBand;
    if (w <= 2 * b || h <= 2 * b) {
        painter->drawPixmap(at, frame);
        return;
    }
    painter->drawPixmap(at, frame, QRect(0, 0, w, b));
    painter->drawPixmap(at + QPoint(0, h - b), frame, QRect(0, h - b, w, b));
    painter->drawPixmap(at + QPoint(0, b), frame, QRect(0, b, b, h - 2 * b));
    painter->drawPixmap(at + QPoint(w - b, b), frame, QRect(w - b, b, b, h - 2 * b));
}

SvgRenderCache* SvgRenderCache::instance()
{
    // Lives for the whole run, as its renderers do.
    static SvgRenderCache* cache = new SvgRenderCache;
    return cache;
}

QSvgRenderer* SvgRenderCache::rendererFile(const QString& name)
{
    // Keyed by the whole path, so that a support folder set after the first
    // badge was drawn (tests, a moved installation) is still read.
    const QString path = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images/") + name;
    auto it = m_renderers.constFind(path);
    if (it != m_renderers.constEnd())
        return it.value();
    auto* renderer = new QSvgRenderer(path);
    m_renderers.insert(path, renderer);
    return renderer;
}
ThumbController::~ThumbController() = default;

void ThumbController::registerThumbItem(ThumbItem* item)
{
    items.append(item);
    if (m_layouts.contains(item))
        return;
    if (m_box.isEmpty()) {
        m_layouts.insert(item, ImageLayout(item));
        return;
    }
    // Laid out for the view's box at once: the first layout, for no box,
    // would be told to the cell only to be replaced at the placement's end.
    auto layout = m_layouts.insert(item, ImageLayout());
    layout->item = item;
    layout->setSize(m_box, mode);
}

void ThumbController::unregisterThumbItem(ThumbItem* item)
{
    items.removeOne(item);
    m_layouts.remove(item);
}

void ThumbController::setSize(QSize box)
{
    // The view sets the box at every placement; only cells laid out for
    // another box or mode (new ones among them) are laid out again.
    m_box = box;
    for (auto it = m_layouts.begin(); it != m_layouts.end(); ++it)
        if (it->laidOutBox != box || it->laidOutMode != mode)
            it->setSize(box, mode);
}

void ThumbController::updateTurnedLayouts()
{
    for (ThumbItem* item : qAsConst(items))
        updateTurnedLayout(item);
}

void ThumbController::updateTurnedLayout(ThumbItem* item)
{
    auto it = m_layouts.find(item);
    if (it == m_layouts.end() || it->laidOutMode < 0 || it->laidOutUpright == item->isAutoRotate())
        return;
    it->setSize(it->laidOutBox, it->laidOutMode);
    if (view)
        view->refreshPositionInfoOfThumbItem(item);
}

QRectF ThumbController::getRect(ThumbItem* item, Features feature) const
{
    auto it = m_layouts.constFind(item);
    return it == m_layouts.constEnd() ? QRectF() : it->rects.value(feature);
}

bool ThumbController::laidOutFor(ThumbItem* item, QSize& box, int& mode) const
{
    auto it = m_layouts.constFind(item);
    if (it == m_layouts.constEnd() || it->laidOutMode < 0)
        return false;
    box = it->laidOutBox;
    mode = it->laidOutMode;
    return true;
}

QRectF ThumbController::layoutBounds(const ThumbItem* item, bool stacked) const
{
    QRectF bounds;
    auto it = m_layouts.constFind(const_cast<ThumbItem*>(item));
    if (it == m_layouts.constEnd())
        return bounds;
    for (int feature = 0; feature < it->rects.size(); ++feature)
        if (feature != Cell && !it->rects.at(feature).isEmpty()
            && (stacked || (feature != StackBadge && feature != StackCount)))
            bounds |= it->rects.at(feature);
    return bounds;
}

void ThumbController::updateFlagRect(ThumbItem* item, Features feature, int n)
{
    auto it = m_layouts.find(item);
    if (it == m_layouts.end())
        return;
    QRectF& rect = it->rects[feature];
    rect.moveLeft(it->rightEdge - n * rect.width());
}

void ThumbController::updateImageSize(ThumbItem* item)
{
    auto it = m_layouts.find(item);
    if (it == m_layouts.end())
        return;
    // Laid out again for the box it was laid out for: a strip cell has the
    // shape of its last picture, and taken as the box it kept that shape for
    // a cell without a picture, which the view's next box then changed
    // behind the view's back (the cell grew over the ones after it).
    QSize box = it->laidOutBox;
    if (it->laidOutMode < 0 || box.isEmpty()) {
        const QRectF cell = it->rects.value(Cell);
        box = QSize(int(cell.width()), int(cell.height()));
    }
    it->setSize(box, mode);
    if (view)
        view->refreshPositionInfoOfThumbItem(item);
}
