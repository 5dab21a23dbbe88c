#include "ui/viewer/scene/CroppingItem.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/files/ImageUtils.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/frame/TarvelToolBar.h"
#include "ui/viewer/scene/ImageItem.h"
#include "ui/frame/UberWindow.h"

#include <QDebug>
#include <QFontMetrics>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace {

const char* const kCropItemOptions[] = {"cropheight", "cropwidth", "cropleft",  "croptop",    "cropon",
                                        "cropstyle",  "cropdpi",   "croplocked", "autorotate", "rotateangle"};

double cropPreference(const char* key, double fallback)
{
    return globals ? globals->settings.value(QStringLiteral("/Preferences/Cropping/") + QLatin1String(key), fallback).toDouble()
                   : fallback;
}

// A display mode of the grid, frame or labels: 0 always, 1 never, 2 while
// dragging.
bool cropShows(const char* key, bool dragging)
{
    const int mode = int(cropPreference(key, 0));
    return mode == 0 || (mode == 2 && dragging);
}

// An aspect side from the settings at single precision; anything that is
// not a positive finite number is no side.
double cropSide(double value)
{
    const float side = float(value);
    return std::isfinite(side) && side > 0.0f ? double(side) : 0.0;
}

int cropRounded(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

CroppingItem::CroppingItem(ImageItem* item) : QGraphicsItem(item)
{
    setAcceptHoverEvents(true);
    setBasePriority(ImageItem::kBasePriority);
    m_version = item ? item->version() : AssetPtr<VersionAsset>();
    if (!m_version) {
        qDebug("CroppingItem::CroppingItem() version is null in my ImageItem");
        return;
    }
    AutoUser user;
    m_version->waitBlock(user);
    const AssetPtr<ImageMasterAsset> master(m_version->imageMaster());
    if (master) {
        master->waitBlock(user);
        if (const BaseAssetPtr reader = master->cameraReaderAsset())
            reader->waitBlock(user);
    }
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    settings->waitBlock(user);
    addAsset(BaseAssetPtr(m_version.get()), 0);
    addAsset(BaseAssetPtr(settings.get()), 0);
    const AssetPtr<TileStack> stack(m_version->tileStack(0, false));
    m_imageRect = QRectF(QPointF(0, 0), QSizeF(stack->size()));
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (base && base->options)
            takeOptions(*base->options, true);
    }
    readCropRect();
}

CroppingItem::~CroppingItem()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
}

QRectF CroppingItem::boundingRect() const
{
    return m_imageRect;
}

void CroppingItem::assetChanged(const BaseAssetPtr& asset)
{
    // A change is rendered only once every requestor let it go, which may be
    // after its notice: the rectangle is read again once the stacks follow.
    if (!m_version || asset.get() != m_version.get() || m_dragging)
        return;
    readCropRect();
    update();
}

void CroppingItem::takeOptions(const BaseOptionList& options, bool all)
{
    const auto has = [&](const char* name) { return all || options.contains(QLatin1String(name), 0); };
    if (has("croplocked"))
        m_locked = options.getBool(QStringLiteral("croplocked"));
    if (has("cropstyle"))
        m_style = options.getInt(QStringLiteral("cropstyle")) == 1 ? 1 : 0;
    if (has("cropwidth"))
        m_aspectWidth = cropSide(options.getDouble(QStringLiteral("cropwidth")));
    if (has("cropheight"))
        m_aspectHeight = cropSide(options.getDouble(QStringLiteral("cropheight")));
    if (has("cropdpi")) {
        // A scale that is not a number keeps the last one.
        const double dpi = options.getDouble(QStringLiteral("cropdpi"));
        if (std::isfinite(dpi))
            m_pixelsPerUnit = dpi;
    }
    if (has("cropon"))
        m_enabled = options.getBool(QStringLiteral("cropon"));
}

void CroppingItem::readCropRect()
{
    if (!m_enabled) {
        m_cropRect = QRectF();
        return;
    }
    const QRect crop = m_version->cropRect();
    m_cropRect = QRectF(crop.x(), crop.y(), crop.width(), crop.height());
}

void CroppingItem::settingsChanged(const AssetPtr<SettingsAsset>& settingsAsset, const AssetPtr<VersionAsset>&,
                                   Settings* changes, bool beforeChange)
{
    if (beforeChange || !changes || !m_version)
        return;
    const SettingsLayer* changed = changes->layerByID(0);
    if (!changed)
        return;
    const AssetPtr<TileStack> stack(m_version->tileStack(0, false));
    const QRectF image(QPointF(0, 0), QSizeF(stack->size()));
    if (image != m_imageRect) {
        prepareGeometryChange();
        m_imageRect = image;
    }
    if (!changed->options)
        return;
    bool relevant = false;
    for (const char* name : kCropItemOptions)
        relevant = relevant || changed->options->contains(QLatin1String(name), 0);
    if (!relevant)
        return;
    AutoUser user;
    if (settingsAsset)
        settingsAsset->waitBlock(user);
    takeOptions(*changed->options, false);
    readCropRect();
    update();
}

bool CroppingItem::isHot() const
{
    return m_version && Commander::instance()->hotness().get() == m_version.get();
}

int CroppingItem::grabAt(const QPointF& p) const
{
    const QRectF& r = m_cropRect;
    const int m = int(std::min(r.width(), r.height()));
    const int e = m / 32 >= 20 ? 20 : m / 32;
    const int t = m_zoom > 0.0f ? int(e / m_zoom) : e;
    const auto manhattan = [&](const QPointF& corner) {
        return std::abs(cropRounded(p.x() - corner.x())) + std::abs(cropRounded(p.y() - corner.y()));
    };
    const QPointF corners[] = {r.topLeft(), QPointF(r.right(), r.top()), r.bottomRight(), QPointF(r.left(), r.bottom())};
    const int cornerCodes[] = {TopLeft, TopRight, BottomRight, BottomLeft};
    for (int i = 0; i < 4; ++i) {
        if (manhattan(corners[i]) <= t)
            return cornerCodes[i];
    }
    const double half = t / 2.0;
    const auto inBand = [&](double along, double from, double to, double across, double line) {
        return along >= from && along <= to && std::abs(across - line) <= half;
    };
    if (inBand(p.x(), r.left(), r.right(), p.y(), r.top()))
        return Top;
    if (inBand(p.x(), r.left(), r.right(), p.y(), r.bottom()))
        return Bottom;
    if (inBand(p.y(), r.top(), r.bottom(), p.x(), r.right()))
        return Right;
    if (inBand(p.y(), r.top(), r.bottom(), p.x(), r.left()))
        return Left;
    return r.contains(p) ? Inside : None;
}

void CroppingItem::updateCursor()
{
    switch (m_grab) {
    case TopLeft:
    case BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case TopRight:
    case BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case Top:
    case Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case Left:
    case Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case Inside:
        setCursor(Qt::SizeAllCursor);
        break;
    default:
        unsetCursor();
    }
}

void CroppingItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (!m_version)
        return;
    if (m_enabled && !m_dragging) {
        m_grab = grabAt(event->pos());
        updateCursor();
        update();
    }
    Commander::instance()->sendMouseHover(m_version->id(), event->pos());
}

void CroppingItem::moveInside(QRectF& rect) const
{
    const double W = m_imageRect.width(), H = m_imageRect.height();
    if (rect.x() < 0)
        rect.moveLeft(0);
    if (rect.right() > W)
        rect.moveLeft(W - rect.width());
    if (rect.y() < 0)
        rect.moveTop(0);
    if (rect.bottom() > H)
        rect.moveTop(H - rect.height());
}

void CroppingItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Other buttons stay with the view (it pans with the middle one).
    if (event->button() != Qt::LeftButton || !m_version) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF p = event->pos();
    m_down = m_last = p;
    if (!m_imageRect.contains(p) || !isHot())
        return;
    m_grab = grabAt(p);
    if (m_grab == None) {
        m_enabled = true;
        m_dragging = true;
        if (m_style == 1 && lockedToAspect()) {
            const QRect size = m_version->cropRect();
            QRectF moved(QPointF(), QSizeF(size.width(), size.height()));
            moved.moveCenter(p);
            moveInside(moved);
            m_cropRect = moved;
            m_grab = Inside;
            update();
        } else {
            m_cropRect = QRectF(p, QSizeF(0, 0));
        }
        return;
    }
    m_dragging = m_enabled;
}

void CroppingItem::keepScale(double scale)
{
    if (std::isfinite(scale) && scale > 0.0)
        m_pixelsPerUnit = scale;
}

void CroppingItem::dragCorner(const QPointF& q, bool constrained)
{
    QRectF& r = m_cropRect;
    const bool wasLeft = m_grab == TopLeft || m_grab == BottomLeft;
    const bool wasTop = m_grab == TopLeft || m_grab == TopRight;
    const QPointF anchor(wasLeft ? r.right() : r.left(), wasTop ? r.bottom() : r.top());
    const bool left = q.x() < anchor.x();
    const bool top = q.y() < anchor.y();
    m_grab = (top ? TopLeft : BottomLeft) + (left ? 0 : 2);
    double w = std::abs(q.x() - anchor.x());
    double h = std::abs(q.y() - anchor.y());
    if (constrained) {
        const double W = m_imageRect.width(), H = m_imageRect.height();
        if (m_aspectWidth > m_aspectHeight)
            h = w * m_aspectHeight / m_aspectWidth;
        else
            w = h * m_aspectWidth / m_aspectHeight;
        if (top && anchor.y() - h < 0) {
            h = anchor.y();
            w = h * m_aspectWidth / m_aspectHeight;
        } else if (!top && anchor.y() + h > H) {
            h = H - anchor.y();
            w = h * m_aspectWidth / m_aspectHeight;
        }
        double x = left ? anchor.x() - w : anchor.x();
        const double y = top ? anchor.y() - h : anchor.y();
        if (left && x < 0)
            x = 0;
        if (!left && x + w >= W)
            x = W - w;
        r = QRectF(x, y, w, h);
        keepScale(h < w ? h / m_aspectHeight : w / m_aspectWidth);
        return;
    }
    r = QRectF(left ? q.x() : anchor.x(), top ? q.y() : anchor.y(), w, h);
}

void CroppingItem::dragEdge(const QPointF& q, bool constrained)
{
    QRectF& r = m_cropRect;
    const double W = m_imageRect.width(), H = m_imageRect.height();
    const bool vertical = m_grab == Top || m_grab == Bottom;
    if (vertical) {
        const double anchor = m_grab == Top ? r.bottom() : r.top();
        const bool above = q.y() < anchor;
        m_grab = above ? Top : Bottom;
        double h = std::abs(q.y() - anchor);
        double w = r.width();
        double x = r.x();
        if (constrained) {
            const double centre = r.center().x();
            w = h * m_aspectWidth / m_aspectHeight;
            if (w > W) {
                w = W;
                h = w * m_aspectHeight / m_aspectWidth;
            }
            x = centre - w / 2;
        }
        r = QRectF(x, above ? anchor - h : anchor, w, h);
    } else {
        const double anchor = m_grab == Left ? r.right() : r.left();
        const bool before = q.x() < anchor;
        m_grab = before ? Left : Right;
        double w = std::abs(q.x() - anchor);
        double h = r.height();
        double y = r.y();
        if (constrained) {
            const double centre = r.center().y();
            h = w * m_aspectHeight / m_aspectWidth;
            if (h > H) {
                h = H;
                w = h * m_aspectWidth / m_aspectHeight;
            }
            y = centre - h / 2;
        }
        r = QRectF(before ? anchor - w : anchor, y, w, h);
    }
    if (constrained) {
        moveInside(r);
        keepScale(r.height() < r.width() ? r.height() / m_aspectHeight : r.width() / m_aspectWidth);
    }
}

void CroppingItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPointF p = event->pos();
    const double W = m_imageRect.width(), H = m_imageRect.height();
    QPointF q(std::max(0.0, p.x()), std::max(0.0, p.y()));
    if (q.x() >= W)
        q.setX(W - 1);
    if (q.y() >= H)
        q.setY(H - 1);
    const bool constrained = hasAspect() && (m_locked || (event->modifiers() & Qt::ShiftModifier));
    QRectF& r = m_cropRect;
    if (m_grab == Inside) {
        double x = std::max(0.0, r.x() + p.x() - m_last.x());
        double y = std::max(0.0, r.y() + p.y() - m_last.y());
        if (x + r.width() > W)
            x = W - r.width();
        if (y + r.height() > H)
            y = H - r.height();
        r.moveTo(x, y);
    } else if (m_grab == None) {
        const int dx = int(p.x() - m_down.x()), dy = int(p.y() - m_down.y());
        if (dx == 0 && dy == 0) {
            qDebug("Drag none");
        } else {
            if (dx != 0) {
                r.setLeft(std::min(m_down.x(), q.x()));
                r.setWidth(std::abs(q.x() - m_down.x()));
            }
            if (dy != 0) {
                r.setTop(std::min(m_down.y(), q.y()));
                r.setHeight(std::abs(q.y() - m_down.y()));
            }
            const QPoint moved = p.toPoint() - m_down.toPoint();
            if (lockedToAspect() && moved.manhattanLength() >= 4) {
                m_grab = grabAt(p);
                if (m_grab == None || m_grab == Inside)
                    m_grab = (dy < 0 ? TopLeft : BottomLeft) + (dx < 0 ? 0 : 2);
            }
        }
    }
    if (m_grab == TopLeft || m_grab == TopRight || m_grab == BottomLeft || m_grab == BottomRight)
        dragCorner(q, constrained);
    else if (m_grab == Top || m_grab == Bottom || m_grab == Left || m_grab == Right)
        dragEdge(q, constrained);
    if (m_grab != None) {
        if (r.width() <= 0)
            r.setWidth(1);
        if (r.height() <= 0)
            r.setHeight(1);
    }
    m_last = p;
    update();
}

void CroppingItem::fitThroughToolBar()
{
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    UberWindow* window = main ? main->topWindow() : nullptr;
    auto* bar = window ? qobject_cast<TarvelToolBar*>(window->imageToolBar()) : nullptr;
    if (!bar) {
        qDebug("CroppingItem::mouseReleaseEvent() - no image tool bar to fit the crop");
        return;
    }
    bar->fitCrop();
}

void CroppingItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_grab == None) {
        m_enabled = true;
        const QPoint moved = event->pos().toPoint() - m_down.toPoint();
        if (moved.manhattanLength() <= 3) {
            if (m_aspectWidth == 0.0 && m_aspectHeight == 0.0) {
                m_cropRect = m_imageRect;
            } else if (m_style == 1) {
                if (!lockedToAspect()) {
                    fitThroughToolBar();
                    return;
                }
                QRectF centred(QPointF(), QSizeF(m_aspectWidth, m_aspectHeight));
                centred.moveCenter(m_down);
                moveInside(centred);
                m_cropRect = centred;
            } else if (lockedToAspect()) {
                fitThroughToolBar();
                return;
            } else {
                m_cropRect = m_imageRect;
            }
        } else if (m_cropRect.width() <= 0 || m_cropRect.height() <= 0) {
            update();
            return;
        }
    }
    sendSettingsUpdate();
}

void CroppingItem::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    event->accept();
    if (!m_version || !m_imageRect.contains(event->pos()) || !isHot())
        return;
    const bool upZoomsIn = !globals || globals->settings.value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool();
    m_wheelRemainder += upZoomsIn ? event->delta() : -event->delta();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder %= 120;
    if (notches == 0)
        return;
    const double s = double(notches) * m_wheelStep;
    QRectF r = m_cropRect;
    if (r.width() < 1 || r.height() < 1)
        r = m_imageRect;
    double w = r.width() + 2 * s, h = r.height() + 2 * s;
    if (w <= 0 || h <= 0)
        return;
    if (hasAspect()) {
        keepScale(r.height() < r.width() ? w / m_aspectWidth : h / m_aspectHeight);
        if (m_style == 1) {
            w = m_aspectWidth * m_pixelsPerUnit;
            h = m_aspectHeight * m_pixelsPerUnit;
        }
    }
    if ((w == r.width() && h == r.height()) || w > m_imageRect.width() || h > m_imageRect.height())
        return;
    QRectF grown(QPointF(), QSizeF(w, h));
    grown.moveCenter(r.center());
    moveInside(grown);
    m_cropRect = grown;
    m_enabled = true;
    sendSettingsUpdate();
}

void CroppingItem::sendSettingsUpdate()
{
    if (!m_version)
        return;
    const double W = m_imageRect.width(), H = m_imageRect.height();
    const QRectF& r = m_cropRect;
    if (!(W > 0) || !(H > 0) || !std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width())
        || !std::isfinite(r.height())) {
        qDebug() << "CroppingItem::sendSettingsUpdate() - no crop to send for" << r << "on" << m_imageRect;
        return;
    }
    try {
        auto change = std::make_unique<Settings>(true);
        OptionList* o = change->layerByID(0)->options;
        o->setBool(QStringLiteral("optionchanged"), 0, true);
        o->setInt(QStringLiteral("cropstyle"), 0, m_style);
        o->setDouble(QStringLiteral("cropleft"), 0, r.x() / W);
        o->setDouble(QStringLiteral("croptop"), 0, r.y() / H);
        if (m_style == 1) {
            o->setDouble(QStringLiteral("cropwidth"), 0, r.width());
            o->setDouble(QStringLiteral("cropheight"), 0, r.height());
            o->setDouble(QStringLiteral("croppercent"), 0, 1.0);
        } else {
            o->setDouble(QStringLiteral("cropwidth"), 0, m_aspectWidth);
            o->setDouble(QStringLiteral("cropheight"), 0, m_aspectHeight);
            o->setDouble(QStringLiteral("croppercent"), 0,
                         m_aspectWidth > m_aspectHeight ? r.width() / W : r.height() / H);
        }
        o->setDouble(QStringLiteral("cropdpi"), 0, m_pixelsPerUnit);
        for (const char* sticky : {"cropstickydpi", "cropstickyx", "cropstickyy"})
            o->setDouble(QLatin1String(sticky), 0, -1.0);
        o->setBool(QStringLiteral("cropon"), 0, m_enabled);
        o->setBool(QStringLiteral("croplocked"), 0, m_locked);
        m_version->redeyeSpotsFollow(o);
        m_version->validateOptions(change.get());
        change->geometryChanged = true;
        QList<DbID> ids{m_version->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), tr("Adjust crop"), QStringList()));
    } catch (const BError& error) {
        qDebug() << "Error sending cropping settings" << error.message();
        return;
    } catch (const std::exception& error) {
        qDebug() << "Error sending cropping settings" << error.what();
        return;
    }
    update();
}

void CroppingItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF& r = m_cropRect;
    m_zoom = float(painterZoom(*painter));
    if (!(m_zoom > 0.0f))
        m_zoom = 1.0f;
    if (!m_version || !m_enabled || r.width() < 1 || r.height() < 1)
        return;
    const double z = m_zoom;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (r != m_imageRect) {
        QPainterPath outside;
        outside.addRect(m_imageRect);
        outside.addRect(r);
        outside.setFillRule(Qt::OddEvenFill);
        painter->fillPath(outside, QColor(0, 0, 0, int(cropPreference("CropOpacity", 50) * 2.55)));
    }
    const int frameWidth = int(2 / z);
    const QPen framePen(QBrush(Qt::darkGray), frameWidth, Qt::SolidLine);
    QPen linePen(QBrush(Qt::black), 1 / z);
    const QPen dottedPen(QBrush(Qt::darkGray), 1 / z, Qt::DotLine);
    const QPen textPen(QBrush(Qt::lightGray), 2 / z, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);

    if (cropShows("cropGridOn", m_dragging)) {
        const int n = std::max(1, int(cropPreference("cropGridSize", 3)));
        for (int i = 0; i <= n; ++i) {
            const QLine vertical(int(r.x() + i * r.width() / n), int(r.y()), int(r.x() + i * r.width() / n), int(r.y() + r.height()));
            const QLine horizontal(int(r.x()), int(r.y() + i * r.height() / n), int(r.x() + r.width()), int(r.y() + i * r.height() / n));
            for (const QPen& pen : {linePen, dottedPen}) {
                painter->setPen(pen);
                painter->drawLine(vertical);
                painter->drawLine(horizontal);
            }
        }
    }
    if (m_grab != None && m_grab != Inside) {
        const int m = int(std::min(r.width(), r.height())) / 8;
        const double K = (m < 20 ? m / 2 : 10) / z;
        const double width = std::max(0.7, 2.0 * frameWidth);
        painter->setPen(QPen(QBrush(Qt::darkRed), width, Qt::SolidLine, Qt::RoundCap));
        const QPointF corners[] = {r.topLeft(), r.topLeft(), QPointF(r.right(), r.top()), r.topLeft(), r.center(),
                                   QPointF(r.right(), r.top()), QPointF(r.left(), r.bottom()), QPointF(r.left(), r.bottom()),
                                   r.bottomRight()};
        switch (m_grab) {
        case TopLeft:
        case TopRight:
        case BottomLeft:
        case BottomRight:
            painter->drawRect(QRectF(corners[m_grab] - QPointF(K, K), QSizeF(2 * K, 2 * K)));
            break;
        case Top:
            painter->drawLine(QPointF(r.left() + 4 * K, r.top() + width), QPointF(r.right() - 4 * K, r.top() + width));
            break;
        case Bottom:
            painter->drawLine(QPointF(r.left() + 4 * K, r.bottom() - width), QPointF(r.right() - 4 * K, r.bottom() - width));
            break;
        case Left:
            painter->drawLine(QPointF(r.left() + width, r.top() + 4 * K), QPointF(r.left() + width, r.bottom() - 4 * K));
            break;
        case Right:
            painter->drawLine(QPointF(r.right() - width, r.top() + 4 * K), QPointF(r.right() - width, r.bottom() - 4 * K));
            break;
        default:
            break;
        }
    }
    if (cropShows("cropFrameOn", m_dragging)) {
        painter->setPen(framePen);
        painter->drawRect(r.adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth));
        linePen.setWidthF(int(2 / z));
        painter->setPen(linePen);
        painter->drawRect(r);
    }
    if (cropShows("cropShowSize", m_dragging)) {
        const QTransform world = painter->worldTransform();
        const int rotation = int(std::atan2(world.m12(), world.m11()) * 180.0 / M_PI);
        const double W = m_imageRect.width(), H = m_imageRect.height();
        const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        struct Labels
        {
            double a, b, c, d;
            QPointF position, sizeCorner;
        };
        bool known = true;
        Labels l{};
        switch (rotation) {
        case 0:
            l = {x, y, w, h, {x * z + 8, y * z + 8}, {(x + w) * z - 8, (y + h) * z - 8}};
            break;
        case 90:
            l = {H - (y + h), x, h, w, {-(y + h) * z + 8, x * z + 8}, {-y * z - 8, (x + w) * z - 8}};
            break;
        case 180:
        case -180:
            l = {W - (x + w), H - (y + h), w, h, {-(x + w) * z + 8, -(y + h) * z + 8}, {-x * z - 8, -y * z - 8}};
            break;
        case -90:
            l = {y, W - (x + w), h, w, {y * z + 8, -(x + w) * z + 8}, {(y + h) * z - 8, -x * z - 8}};
            break;
        default:
            known = false;
        }
        if (known) {
            // Screen pixels: the painter keeps its translation only.
            painter->setWorldTransform(QTransform::fromTranslate(world.dx(), world.dy()));
            QFont font(QStringLiteral("Lucida Grande"), 11, 75);
            painter->setFont(font);
            const QFontMetrics metrics(font);
            const auto label = [](double first, double second) {
                return QStringLiteral(" %1,%2 ").arg(int(first + 0.5)).arg(int(second + 0.5));
            };
            const QString position = label(l.a, l.b), size = label(l.c, l.d);
            const QRectF positionBox(l.position, QSizeF(metrics.horizontalAdvance(position), metrics.height() + 2));
            QRectF sizeBox(QPointF(), QSizeF(metrics.horizontalAdvance(size), metrics.height() + 2));
            sizeBox.moveBottomRight(l.sizeCorner);
            for (const auto& [box, text] : {std::make_pair(positionBox, position), std::make_pair(sizeBox, size)}) {
                painter->setPen(QPen(QBrush(Qt::darkGray), 2));
                painter->setBrush(QColor(0, 0, 0, 128));
                painter->drawRoundedRect(box, 4, 4);
                painter->setPen(QPen(QBrush(Qt::lightGray), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                painter->drawText(box, Qt::AlignCenter, text);
            }
        }
    }
    painter->restore();
}
