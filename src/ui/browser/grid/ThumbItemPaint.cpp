// Painting a thumbnail cell: its frame, picture, badges and texts.
#include "ui/browser/grid/ThumbItemPrivate.h"

QRectF ThumbItem::boundingRect() const
{
    std::unique_lock<std::mutex> locker(d->mutex);
    return d->reach;
}

QRectF ThumbItem::cellRect() const
{
    std::unique_lock<std::mutex> locker(d->mutex);
    return d->bounds;
}

QPainterPath ThumbItem::shape() const
{
    QPainterPath path;
    path.addRect(cellRect());
    return path;
}

namespace {

QRectF thumbItemMapped(const QRectF& r, double sx, double sy)
{
    return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
}

// The height of a line of `font`, found again only when the font changes
// (the cells of a view share their fonts). GUI thread.
int thumbItemLineHeight(const QFont& font, int slot)
{
    static QFont known[2];
    static int heights[2] = {0, 0};
    if (heights[slot] == 0 || known[slot] != font) {
        known[slot] = font;
        heights[slot] = QFontMetrics(font).height();
    }
    return heights[slot];
}

// The font of a stack's count.
QFont thumbItemCountFont()
{
    QFont font = QApplication::font();
    font.setPointSize(10);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QSize thumbItemPixels(const QRectF& r)
{
    return QSize(qRound(r.width()), qRound(r.height()));
}

// The frame of a cell: plain, hovered or selected, in the label's colour.
ThumbController::Features thumbItemFrame(int label, bool selected, bool hovered)
{
    const int l = std::clamp(label, 0, 5);
    if (l == 0)
        return selected ? ThumbController::FrameSelected : hovered ? ThumbController::FrameHover : ThumbController::Cell;
    return ThumbController::Features(selected ? 40 + l : hovered ? 35 + l : 30 + l);
}

// Where a picture of `image`'s size is drawn: centred in the cell, at
// whole device pixels from the item's origin.
QRect thumbItemPictureRect(const QRectF& cell, const QRectF& image)
{
    const int w = int(image.width());
    const int h = int(image.height());
    return QRect(int((cell.width() - w) * 0.5), int((cell.height() - h) * 0.5), w, h);
}

// Whether a painter draws at whole device pixels, neither turned nor scaled.
bool thumbItemWholePixels(const QTransform& device)
{
    return device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
           && device.dy() == std::floor(device.dy());
}

// Where a cell drew into the view's paint: `rect` (in the painter's
// coordinates) as whole viewport pixels, with a margin for soft edges. Only
// the view's own painter counts: a kept picture's is not the window's.
void thumbItemInked(const ThumbController* c, const QPainter* inkPainter, const QPainter* painter, const QRectF& rect)
{
    if (c->inkSink && painter == inkPainter && !rect.isEmpty())
        c->inkSink->append(painter->worldTransform().mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2));
}

// A dark band over `band`, from `topAlpha` to `bottomAlpha` through 100.
void thumbItemBand(QPainter* painter, const QRectF& band, int topAlpha, int bottomAlpha)
{
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, topAlpha));
    gradient.setColorAt(0.5, QColor(0, 0, 0, 100));
    gradient.setColorAt(1, QColor(0, 0, 0, bottomAlpha));
    painter->fillRect(band, gradient);
}

// A frame's edge bands (what ThumbController::drawFrame draws) as
// rectangles: runs of one opaque colour, to be filled, and runs of partly
// clear pixels, to be blended from the frame; clear pixels are left out.
// `usable` is false when the runs are too many to pay.
struct ThumbItemFramePieces
{
    struct Piece
    {
        QRect rect;
        QRgb colour; // opaque for a fill, 0 for a blend
    };
    bool usable = false;
    QVector<Piece> pieces;
};

ThumbItemFramePieces thumbItemFramePieces(const QPixmap& frame)
{
    constexpr int kMostPieces = 64;
    ThumbItemFramePieces found;
    const QImage image = frame.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int b = ThumbController::kFrameBand;
    const QVector<QRect> bands = w <= 2 * b || h <= 2 * b
                                     ? QVector<QRect>{QRect(0, 0, w, h)}
                                     : QVector<QRect>{QRect(0, 0, w, b), QRect(0, h - b, w, b),
                                                      QRect(0, b, b, h - 2 * b), QRect(w - b, b, b, h - 2 * b)};
    // What a pixel asks: nothing, a fill of its colour, or a blend (0).
    auto kind = [](QRgb pixel) { return qAlpha(pixel) == 255 ? pixel : QRgb(0); };
    for (const QRect& band : bands) {
        const int first = found.pieces.size();
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            int x = band.left();
            while (x <= band.right()) {
                if (qAlpha(row[x]) == 0) {
                    ++x;
                    continue;
                }
                const QRgb colour = kind(row[x]);
                int end = x + 1;
                while (end <= band.right() && qAlpha(row[end]) != 0 && kind(row[end]) == colour)
                    ++end;
                // A run under one of the same span and kind in the row above
                // lengthens that rectangle.
                bool grown = false;
                for (int k = first; k < found.pieces.size() && !grown; ++k) {
                    QRect& r = found.pieces[k].rect;
                    if (found.pieces[k].colour == colour && r.bottom() == y - 1 && r.left() == x
                        && r.right() == end - 1) {
                        r.setBottom(y);
                        grown = true;
                    }
                }
                if (!grown) {
                    if (found.pieces.size() == kMostPieces)
                        return ThumbItemFramePieces();
                    found.pieces.append({QRect(x, y, end - x, 1), colour});
                }
                x = end;
            }
        }
    }
    found.usable = true;
    return found;
}

// Whether a target keeps a pixel that a clear pixel is blended onto as it
// was, and an opaque one as the colour's own pixel, as a fill does: a
// premultiplied or opaque format of eight bits or more a channel. Blending
// onto a non-premultiplied target changes the pixels under clear ones, and
// onto narrower formats it may round otherwise than a fill. Pixmaps are
// made opaque or premultiplied (none of this program's is made otherwise),
// so one of 32 bits is one of these.
bool thumbItemFillableTarget(const QPaintEngine* engine)
{
    const QPaintDevice* target = engine->paintDevice();
    if (!target)
        return false;
    if (target->devType() == QInternal::Pixmap)
        return target->depth() == 32;
    if (target->devType() != QInternal::Image)
        return false;
    switch (static_cast<const QImage*>(target)->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ThumbItem::drawFrame(QPainter* painter, QPoint at, const QPixmap& frame)
{
    // Blending a band a few pixels wide costs a masked load and store per
    // row, which made the frames a fifth of a scrolled frame's time. An
    // opaque pixel drawn over anything gives its own colour and a clear one
    // leaves the pixel as it is, so where the painter draws plainly (full
    // opacity, plain composition, at a whole device pixel, onto a target
    // that keeps both) filling the opaque runs and blending only the partly
    // clear pixels gives the same pixels.
    const QTransform device = painter->deviceTransform();
    const QPaintEngine* engine = painter->paintEngine();
    const bool plain = engine && engine->type() == QPaintEngine::Raster && thumbItemFillableTarget(engine)
                       && painter->opacity() == 1.0
                       && painter->compositionMode() == QPainter::CompositionMode_SourceOver
                       && device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
                       && device.dy() == std::floor(device.dy());
    if (!plain || frame.isNull()) {
        ThumbController::drawFrame(painter, at, frame);
        return false;
    }
    // Frames are few (one per look and image size) and painted on the GUI
    // thread; a pixmap's key changes whenever it is made again.
    thread_local QHash<qint64, ThumbItemFramePieces> known;
    auto pieces = known.constFind(frame.cacheKey());
    if (pieces == known.cend()) {
        if (known.size() >= 32)
            known.clear();
        pieces = known.insert(frame.cacheKey(), thumbItemFramePieces(frame));
    }
    if (!pieces->usable) {
        ThumbController::drawFrame(painter, at, frame);
        return false;
    }
    // Filled without antialiasing, a rectangle at whole pixels covers
    // exactly its pixels.
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const ThumbItemFramePieces::Piece& piece : pieces->pieces) {
        if (piece.colour != 0)
            painter->fillRect(piece.rect.translated(at), QColor::fromRgb(piece.colour));
        else
            painter->drawPixmap(at + piece.rect.topLeft(), frame, piece.rect);
    }
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
    return true;
}

namespace {

// Alike paints drawn part by part before the next one keeps its picture.
constexpr int kThumbItemPlainPaintsBeforeKeeping = 2;

bool& thumbItemLookCacheEnabled()
{
    static bool enabled = true;
    return enabled;
}

} // namespace

void ThumbItem::setLookCacheEnabled(bool enabled)
{
    thumbItemLookCacheEnabled() = enabled;
}

bool ThumbItem::lastPaintKept() const
{
    return d->lastPaintKept;
}

bool ThumbItem::lastPaintScaled() const
{
    return d->lastPaintScaled;
}

bool ThumbItem::lastPaintShowedPicture() const
{
    return d->lastPaintShowedPicture;
}

double ThumbItem::lastPaintPictureOpacity() const
{
    return d->lastPaintPictureOpacity;
}

bool ThumbItem::pictureSettled() const
{
    if (d->lastPaintPictureOpacity > 0)
        return true;
    std::lock_guard<std::mutex> locker(d->mutex);
    return d->pictureMissing && d->image.isNull();
}

bool ThumbItem::lastPaintLeftFrameOut() const
{
    return d->lastPaintLeftFrameOut;
}

bool ThumbItem::lastPaintFilledCover() const
{
    return d->lastPaintFilledCover;
}

QRect ThumbItem::promiseCover(const QColor& background)
{
    d->promisedCover = QRect();
    ThumbController* c = d->controller;
    const QPointF at = pos();
    if (!c || background.alpha() != 255 || at.x() != std::floor(at.x()) || at.y() != std::floor(at.y()))
        return QRect();
    {
        // Only a picture that is there now is likely to be drawn; a stack's
        // outline runs under its members, and a fading cell blends.
        std::lock_guard<std::mutex> locker(d->mutex);
        if (d->image.isNull() || d->autorotate == -1 || d->alpha != 1.0 || d->stackItem)
            return QRect();
    }
    const QRect picture =
        thumbItemPictureRect(c->getRect(this, ThumbController::Cell), c->getRect(this, ThumbController::Image));
    if (picture.isEmpty() || !cellRect().contains(QRectF(picture)))
        return QRect();
    d->promisedCover = picture;
    d->promisedFill = background;
    return picture.translated(at.toPoint());
}

void ThumbItem::withdrawCover()
{
    d->promisedCover = QRect();
}

QRectF ThumbItem::paintReach(const QRectF& cell, unsigned stackCount)
{
    ThumbController* c = d->controller;
    if (!c || cell.isEmpty())
        return cell;
    // In the device pixels of the last paint, as the parts are drawn.
    const double sx = d->shapeSx;
    const double sy = d->shapeSy;
    const QRectF device = thumbItemMapped(cell, sx, sy);
    const QRectF image = thumbItemMapped(c->getRect(this, ThumbController::Image), sx, sy);
    // The picture, the cross, the bands, badges and flags keep to the
    // layout's rectangles (a stack's badge and count are drawn for a
    // stack's top only).
    QRectF reach = device | thumbItemMapped(c->layoutBounds(this, stackCount != 0), sx, sy);
    // The frame rings the picture, centred in the cell.
    const QRectF frameArea = c->getRect(this, ThumbController::Image);
    const int fw = int(frameArea.width() + 4);
    const int fh = int(frameArea.height() + 4);
    reach |= QRectF(int((device.width() - fw) * 0.5), int((device.height() - fh) * 0.5), fw, fh);
    // The name, a line of its font centred on its slot, may stand out
    // below the picture; so may a stack's count.
    const QRectF nameSlot = thumbItemMapped(c->getRect(this, ThumbController::FileName), sx, sy);
    if (!nameSlot.isEmpty()) {
        const ThumbController::NameLook name = thumbItemNameLook(device.width(), nameSlot.width());
        const int h = thumbItemLineHeight(name.font, 0) + 2;
        reach |= QRectF(int(nameSlot.center().x() - image.width() * 0.5), int(nameSlot.center().y() - h / 2),
                        nameSlot.width() + 2, h);
    }
    if (stackCount != 0) {
        const QRectF slot = thumbItemMapped(c->getRect(this, ThumbController::StackCount), sx, sy);
        const QFont font = thumbItemCountFont();
        const int w = QFontMetrics(font).boundingRect(QString::number(stackCount)).width() + 5;
        reach |= QRectF(int(slot.x()), int(slot.y()), w, thumbItemLineHeight(font, 1) + 2);
    }
    // The soft edges of text and of antialiased shapes.
    reach.adjust(-2, -2, 2, 2);
    return QRectF(reach.x() / sx, reach.y() / sy, reach.width() / sx, reach.height() / sy);
}

void ThumbItem::takeBounds(const QRectF& cell)
{
    unsigned stackCount = 0;
    {
        std::lock_guard<std::mutex> locker(d->mutex);
        stackCount = d->stackCount;
    }
    const QRectF reach = paintReach(cell, stackCount);
    std::unique_lock<std::mutex> locker(d->mutex);
    if (cell == d->bounds && reach == d->reach)
        return;
    const bool moved = cell != d->bounds;
    locker.unlock();
    prepareGeometryChange();
    locker.lock();
    d->bounds = cell;
    d->reach = reach;
    if (moved) {
        d->nameStale = true;
        d->countStale = true;
    }
    locker.unlock();
    update();
}

void ThumbItem::takeLook(Look& look, QPainter* painter, double sx, double sy)
{
    ThumbController* c = d->controller;
    look.sx = sx;
    look.sy = sy;
    look.cell = thumbItemMapped(c->getRect(this, ThumbController::Cell), sx, sy);
    look.image = thumbItemMapped(c->getRect(this, ThumbController::Image), sx, sy);
    look.nameRect = thumbItemMapped(c->getRect(this, ThumbController::FileName), sx, sy);
    look.countRect = thumbItemMapped(c->getRect(this, ThumbController::StackCount), sx, sy);
    look.font = painter->font();
    look.hints = painter->renderHints();
    if (QPaintDevice* target = painter->device()) {
        look.dpiX = target->logicalDpiX();
        look.dpiY = target->logicalDpiY();
    }
    const int w = int(look.image.width());
    const int h = int(look.image.height());
    if (sx != d->shapeSx || sy != d->shapeSy) {
        d->shapeSx = sx;
        d->shapeSy = sy;
        {
            std::lock_guard<std::mutex> locker(d->shape->mutex);
            d->shape->sx = sx;
            d->shape->sy = sy;
        }
        d->shapeNameLook(look.cell.width(), look.nameRect.width());
    }

    d->lastPaintScaled = false;
    std::unique_lock<std::mutex> locker(d->mutex);
    if (d->nameStale) {
        d->namePixmap = QPixmap();
        d->nameStale = false;
    }
    if (d->countStale) {
        d->countPixmap = QPixmap();
        d->countStale = false;
    }
    if (!d->image.isNull() && d->autorotate != -1) {
        if (d->displayPixmap.size() != QSize(w, h) || d->autorotate != d->shownRotation) {
            // Scaled outside the lock, so the workers' setters never wait
            // for it; kept only if the picture did not change meanwhile.
            const QImage image = d->image;
            const int rotation = d->autorotate;
            d->lastPaintScaled = true;
            locker.unlock();
            const QPixmap shown = QPixmap::fromImage(ThumbQImageAsset::shownPicture(image, rotation, w, h));
            locker.lock();
            if (d->image.cacheKey() == image.cacheKey() && d->autorotate == rotation) {
                d->displayPixmap = shown;
                d->shownRotation = rotation;
            }
            look.shown = shown;
        } else {
            look.shown = d->displayPixmap;
        }
        look.picture = true;
    }
    look.autorotate = d->autorotate;
    look.imageNull = d->imageNull;
    look.alpha = d->alpha;
    look.label = d->label;
    look.selected = d->selected;
    look.hovered = d->hovered;
    look.rating = d->rating;
    look.tag = d->tag;
    look.pencil = d->pencil;
    look.crop = d->crop;
    look.fileExists = d->fileExists;
    look.undecodable = d->imageUndecodable;
    look.isMaster = d->isMasterVersion;
    look.reference = d->masterReference;
    look.stackCount = d->stackCount;
    // A stack's outline runs under its members' cells: their frames are
    // drawn over it.
    look.frameUnseen = c->plainFramesUnseen && !d->stackItem && d->alpha == 1.0
                       && thumbItemFrame(d->label, d->selected, d->hovered) == ThumbController::Cell;
    if (d->hovered || (globals && globals->alwaysDisplayFilename)) {
        // Made again when the cell or its name area changed size (a scale
        // of the view, a picture of another shape laid out).
        const QSizeF madeFor(look.cell.width(), look.nameRect.width());
        if ((d->namePixmap.isNull() || d->nameMadeFor != madeFor) && !d->fileName.isEmpty()) {
            const ThumbController::NameLook name = thumbItemNameLook(look.cell.width(), look.nameRect.width());
            const bool given = !d->drawnName.isNull() && d->drawnNameLook == name;
            if (!d->drawnName.isNull() && !given && globals && globals->alwaysDisplayFilename)
                // The look changed without the widths (another font or
                // palette): the workers draw in the new one from now on.
                d->tellShapeName(true, name);
            d->namePixmap = c->namePixmap(d->fileName, name.width, name.font, name.shadow,
                                          given ? std::move(d->drawnName) : QImage());
            d->nameMadeFor = madeFor;
            d->drawnName = QImage();
        }
        look.name = d->namePixmap;
    }
    if (d->stackCount != 0) {
        if (d->countPixmap.isNull()) {
            d->countPixmap = c->countPixmap(d->stackCount, thumbItemCountFont());
        }
        look.count = d->countPixmap;
    }
}

namespace {

// The view paints its items without saving the painter around each (a
// saved state is a heap copy of the whole state): a cell puts back what
// its drawing changes. The scene sets each item's transform and opacity.
class ThumbItemPainterState
{
public:
    explicit ThumbItemPainterState(QPainter* painter)
        : m_painter(painter), m_hints(painter->renderHints()), m_pen(painter->pen()), m_brush(painter->brush()),
          m_font(painter->font())
    {
    }
    ~ThumbItemPainterState()
    {
        const QPainter::RenderHints now = m_painter->renderHints();
        if (now != m_hints) {
            m_painter->setRenderHints(now & ~m_hints, false);
            m_painter->setRenderHints(m_hints & ~now, true);
        }
        if (m_painter->pen() != m_pen)
            m_painter->setPen(m_pen);
        if (m_painter->brush() != m_brush)
            m_painter->setBrush(m_brush);
        if (m_painter->font() != m_font)
            m_painter->setFont(m_font);
    }
    ThumbItemPainterState(const ThumbItemPainterState&) = delete;
    ThumbItemPainterState& operator=(const ThumbItemPainterState&) = delete;

private:
    QPainter* m_painter;
    QPainter::RenderHints m_hints;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
};

} // namespace

void ThumbItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    ThumbController* c = d->controller;
    if (!c)
        return;
    const ThumbItemPainterState state(painter);
    // Everything is drawn in device pixels from the item's origin, so the
    // cached pixmaps are never scaled.
    const QTransform world = painter->worldTransform();
    const double sx = world.m11();
    const double sy = world.m22();
    const bool plainPainter = painter->opacity() == 1.0
                              && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
    painter->setWorldTransform(QTransform(world).scale(1 / sx, 1 / sy));
    // A turn the data worker handed over lately may not be laid out yet
    // (the view hears of it through a queued update): drawn with the old
    // layout, the picture would be squeezed into the other orientation and
    // the worker's copy at the shown size replaced by a scaling here.
    c->updateTurnedLayout(this);
    Look look;
    takeLook(look, painter, sx, sy);
    d->inkPainter = c->inkSink ? painter : nullptr;
    {
        // The view left the promised rectangle unfilled: the picture must
        // cover every pixel of it, opaque, or the cell fills it as the
        // background would have before drawing anything.
        const QRect promised = std::exchange(d->promisedCover, QRect());
        const QRect picture = thumbItemPictureRect(look.cell, look.image);
        const bool covers = plainPainter && look.alpha == 1.0 && look.picture && !look.shown.isNull()
                            && !look.shown.hasAlphaChannel() && look.shown.size() == picture.size()
                            && picture == promised && thumbItemWholePixels(painter->deviceTransform());
        d->lastPaintFilledCover = !promised.isNull() && !covers;
        if (d->lastPaintFilledCover) {
            const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
            painter->setOpacity(1.0);
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->fillRect(promised, d->promisedFill);
            thumbItemInked(c, d->inkPainter, painter, promised);
            painter->setRenderHint(QPainter::Antialiasing, antialiased);
        }
    }
    painter->setOpacity(look.alpha);
    d->lastPaintShowedPicture = look.picture && look.alpha == 1.0;
    d->lastPaintPictureOpacity = look.picture ? look.alpha : 0.0;
    d->lastPaintLeftFrameOut = look.frameUnseen;

    // The kept picture of the last paint gives the same pixels as drawing
    // every part again where its parts overlap only over the opaque
    // picture (or over nothing), it is drawn opaque with plain composition
    // at a whole device pixel, and nothing follows the pointer (the hover
    // bands and stars do). A picture with clear pixels is not opaque: a
    // badge or the rating blended onto it in the kept picture, and the two
    // then blended onto the view, round otherwise than the badge blended
    // onto the picture already over the view (a unit of a channel apart).
    const QTransform device = painter->worldTransform();
    const bool keep = thumbItemLookCacheEnabled() && plainPainter && look.alpha == 1.0 && !look.hovered
                      && look.picture && !look.shown.isNull() && !look.shown.hasAlphaChannel()
                      && device.type() <= QTransform::TxTranslate
                      && device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
    d->lastPaintKept = keep;
    if (!keep) {
        drawLook(painter, look);
        return;
    }
    if (!d->keptPixmap.isNull() && d->keptLook && d->keptLook->drawsAlike(look)) {
        // The flags' click areas follow the drawn flags, as a drawing
        // places them.
        paintBadges(nullptr, look);
        painter->drawPixmap(d->keptOrigin, d->keptPixmap);
        thumbItemInked(c, d->inkPainter, painter, QRectF(d->keptOrigin, d->keptPixmap.size()));
        return;
    }
    if (!d->plainLook || !d->plainLook->drawsAlike(look)) {
        d->plainLook = look;
        d->plainPaints = 0;
    }
    if (d->plainPaints < kThumbItemPlainPaintsBeforeKeeping) {
        // A picture is kept once the cell painted three times alike: a cell
        // shown for a frame or two (scrolled past, or changing) never pays
        // for it, nor does the paint that first shows a folder's pictures
        // (their cells painted once as each picture came).
        ++d->plainPaints;
        d->lastPaintKept = false;
        drawLook(painter, look);
        return;
    }
    // Everything the parts draw: the layout's rectangles (the frame
    // and a large stack badge reach past the picture), the name and
    // the count, and a margin for antialiased edges and text.
    QRectF reach = thumbItemMapped(c->layoutBounds(this), sx, sy);
    const QPixmap& frame =
        c->getPixmap(this, thumbItemFrame(look.label, look.selected, false), thumbItemPixels(look.cell));
    reach |= QRectF(int((look.cell.width() - frame.width()) * 0.5),
                    int((look.cell.height() - frame.height()) * 0.5), frame.width(), frame.height());
    if (!look.name.isNull())
        reach |= QRectF(int(look.nameRect.center().x() - look.image.width() * 0.5),
                        int(look.nameRect.center().y() - look.name.height() / 2), look.name.width(),
                        look.name.height());
    if (!look.count.isNull())
        reach |= QRectF(QPointF(int(look.countRect.x()), int(look.countRect.y())), QSizeF(look.count.size()));
    const QRect extent = reach.toAlignedRect().adjusted(-3, -3, 3, 3);
    QPixmap kept(extent.size());
    if (kept.logicalDpiX() != look.dpiX || kept.logicalDpiY() != look.dpiY) {
        // Text would be sized for another resolution than the view's.
        d->keptPixmap = QPixmap();
        d->lastPaintKept = false;
        drawLook(painter, look);
        return;
    }
    kept.fill(Qt::transparent);
    QPainter p(&kept);
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHints(look.hints);
    p.setFont(look.font);
    p.translate(-extent.topLeft());
    drawLook(&p, look);
    p.end();
    d->keptPixmap = kept;
    d->keptOrigin = extent.topLeft();
    d->keptLook = look;
    painter->drawPixmap(d->keptOrigin, d->keptPixmap);
    thumbItemInked(c, d->inkPainter, painter, QRectF(d->keptOrigin, d->keptPixmap.size()));
}

void ThumbItem::drawLook(QPainter* painter, const Look& look)
{
    ThumbController* c = d->controller;
    if (!look.cell.isEmpty() && !look.frameUnseen) {
        const QPixmap& frame = c->getPixmap(this, thumbItemFrame(look.label, look.selected, look.hovered),
                                            thumbItemPixels(look.cell));
        const QPoint at(int((look.cell.width() - frame.width()) * 0.5), int((look.cell.height() - frame.height()) * 0.5));
        drawFrame(painter, at, frame);
        thumbItemInked(c, d->inkPainter, painter, QRectF(at, frame.size()));
    }
    if (look.picture) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Centred in the cell as drawn, at any scale of the view.
        const QRect picture = thumbItemPictureRect(look.cell, look.image);
        painter->drawPixmap(picture, look.shown);
        thumbItemInked(c, d->inkPainter, painter, picture);
    } else if (look.imageNull && look.autorotate != -1 && !(look.undecodable && look.fileExists)) {
        // The placeholder of a picture that is not there; an undecodable
        // image has its own mark instead.
        const double dx = look.image.width() / 10;
        const double dy = look.image.height() / 10;
        const QRectF cross = look.image.adjusted(dx, dy, -dx, -dy);
        painter->setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cross);
        painter->drawLine(cross.topLeft(), cross.bottomRight());
        painter->drawLine(cross.topRight(), cross.bottomLeft());
        thumbItemInked(c, d->inkPainter, painter, cross.adjusted(-2, -2, 2, 2));
    }
    if (look.hovered) {
        // Dark bands behind the stars and flags at the top and the name at
        // the bottom.
        painter->setPen(Qt::transparent);
        const QRectF top = thumbItemMapped(c->getRect(this, ThumbController::HoverTop), look.sx, look.sy);
        const QRectF bottom = thumbItemMapped(c->getRect(this, ThumbController::HoverBottom), look.sx, look.sy);
        thumbItemBand(painter, top, 180, 20);
        thumbItemBand(painter, bottom, 20, 180);
        thumbItemInked(c, d->inkPainter, painter, top);
        thumbItemInked(c, d->inkPainter, painter, bottom);
    }
    paintBadges(painter, look);
    paintTexts(painter, look);
}

void ThumbItem::paintBadges(QPainter* painter, const Look& look)
{
    ThumbController* c = d->controller;
    const double sx = look.sx;
    const double sy = look.sy;
    const int rating = look.rating;
    const int tag = look.tag;
    const int label = look.label;
    const bool hovered = look.hovered;
    // A slot drawn with a look's pixmap, at the slot's integer corner.
    auto draw = [&](ThumbController::Features slot, int shown) {
        if (!painter)
            return;
        const QRectF r = thumbItemMapped(c->getRect(this, slot), sx, sy);
        if (r.isEmpty())
            return;
        const QPixmap& pixmap = c->getPixmap(this, ThumbController::Features(shown), thumbItemPixels(r));
        painter->drawPixmap(QPoint(int(r.x()), int(r.y())), pixmap);
        thumbItemInked(c, d->inkPainter, painter, QRectF(QPoint(int(r.x()), int(r.y())), pixmap.size()));
    };
    int flags = 0;
    auto drawFlag = [&](ThumbController::Features slot, int shown) {
        c->updateFlagRect(this, slot, ++flags);
        draw(slot, shown);
    };
    int hoveredStar = c->hoverFeature - 3;
    if (hoveredStar > 5)
        hoveredStar = 0;
    if (!painter) {
        // Only the flags below move.
    } else if (hovered) {
        for (int k = 1; k <= 5; ++k)
            draw(ThumbController::Features(ThumbController::Star1 + k - 1),
                 k <= rating || k <= hoveredStar ? ThumbController::Star1 : ThumbController::Star2);
    } else if (rating > 0) {
        QRectF slot = thumbItemMapped(c->getRect(this, ThumbController::Star1), sx, sy);
        if (!slot.isEmpty()) {
            QFont font = painter->font();
            font.setWeight(75);
            const double t = slot.height();
            if (t <= 11) {
                font.setPointSize(int(t - 4));
                slot.translate(0, -1);
            } else if (t >= 12 && t < 14) {
                font.setPointSize(int(t - 5));
                slot.translate(0, -1);
            } else if (t >= 15) {
                font.setPointSize(int(t - 6));
            }
            painter->setFont(font);
            painter->setPen(Qt::white);
            c->drawRightAligned(painter, slot, QString::number(rating));
            // The digit's glyph may reach past its slot by its soft edges.
            const double reach = slot.height();
            thumbItemInked(c, d->inkPainter, painter, slot.adjusted(-reach, -reach, reach, reach));
        }
        draw(ThumbController::Star2, ThumbController::Star1);
    }
    if (look.pencil || look.crop)
        drawFlag(ThumbController::SettingsBadge, look.pencil && look.crop ? ThumbController::SettingsCropBadge
                                                 : look.pencil            ? ThumbController::SettingsBadge
                                                                          : ThumbController::CropBadge);
    if (look.stackCount != 0)
        draw(ThumbController::StackBadge, ThumbController::StackBadge);
    if (tag == 1)
        drawFlag(ThumbController::Pick, ThumbController::Star4);
    else if (tag >= 2)
        drawFlag(ThumbController::Pick, ThumbController::Star5);
    else if (tag == 0 && hovered)
        drawFlag(ThumbController::Pick,
                 c->hoverFeature == ThumbController::Pick ? ThumbController::PickHover : ThumbController::Pick);
    // A missing file says more than an image that did not decode from it.
    if (look.undecodable && look.fileExists)
        draw(ThumbController::UndecodableBadge, ThumbController::UndecodableBadge);
    if (!look.fileExists)
        draw(ThumbController::MasterBadge, ThumbController::MissingBadge);
    else if (!look.isMaster)
        draw(ThumbController::MasterBadge, ThumbController::MasterRefBadge);
    else if (!look.reference)
        draw(ThumbController::MasterBadge, ThumbController::MasterBadge);
    if (label >= 1)
        drawFlag(ThumbController::Label, ThumbController::Label + std::min(label, 5));
    else if (hovered)
        drawFlag(ThumbController::Label, label == 0 && c->hoverFeature == ThumbController::Label
                                             ? ThumbController::LabelHover
                                             : ThumbController::Label + label);
}

void ThumbItem::paintTexts(QPainter* painter, const Look& look)
{
    if (!look.name.isNull()) {
        const QPointF centre = look.nameRect.center();
        const QPoint at(int(centre.x() - look.image.width() * 0.5), int(centre.y() - look.name.height() / 2));
        painter->drawPixmap(at, look.name);
        thumbItemInked(d->controller, d->inkPainter, painter, QRectF(at, look.name.size()));
    }
    if (!look.count.isNull()) {
        const QPoint at(int(look.countRect.x()), int(look.countRect.y()));
        painter->drawPixmap(at, look.count);
        thumbItemInked(d->controller, d->inkPainter, painter, QRectF(at, look.count.size()));
    }
}
