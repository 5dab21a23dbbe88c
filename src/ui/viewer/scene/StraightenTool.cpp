#include "ui/viewer/scene/StraightenTool.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/files/ImageUtils.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/viewer/scene/ImageItem.h"

#include <QDebug>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <exception>
#include <memory>

namespace {

constexpr double kStraightenPi = 3.14159265358979323846;

// A whole-pixel point, truncated as the drawing wants it.
QPoint straightenPixel(const QPointF& p)
{
    return QPoint(int(p.x()), int(p.y()));
}

} // namespace

StraightenTool::StraightenTool(ImageItem* item) : QGraphicsItem(item)
{
    setAcceptHoverEvents(true);
    setBasePriority(ImageItem::kBasePriority);
    m_version = item ? item->version() : AssetPtr<VersionAsset>();
    if (!m_version)
        return;
    AutoUser user;
    m_version->waitBlock(user);
    const BaseAssetPtr master = m_version->imageMaster();
    if (master)
        master->waitBlock(user);
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    settings->waitBlock(user);
    addAsset(BaseAssetPtr(m_version.get()), 0);
    addAsset(BaseAssetPtr(settings.get()), 0);
    const AssetPtr<TileStack> stack(m_version->tileStack(0, true));
    m_rect = QRectF(QPointF(0, 0), QSizeF(stack ? stack->size() : QSize()));
}

StraightenTool::~StraightenTool()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
}

QRectF StraightenTool::boundingRect() const
{
    return m_rect;
}

float StraightenTool::lineAngle(const QPointF& start, const QPointF& end)
{
    const float dx = float(end.x() - start.x());
    const float dy = float(end.y() - start.y());
    if (dx != 0.0f) {
        float angle = std::atan(dy / dx);
        if (dx < 0.0f)
            angle += float(kStraightenPi);
        return angle;
    }
    return dy < 0.0f ? float(3.0 * kStraightenPi / 2.0) : float(kStraightenPi / 2.0);
}

float StraightenTool::straightenAngle(const QPointF& start, const QPointF& end, double current)
{
    const float twoPi = float(2.0 * kStraightenPi);
    float t = lineAngle(start, end);
    if (t < 0.0f)
        t += twoPi;
    // The correction the line asks for adds to the rotation the image
    // already shows; an angle from a sidecar may be anything, so it is
    // brought into 0..360 by remainder, not by steps.
    const double cur = std::isfinite(current) ? current : 0.0;
    double k = std::fmod(-cur, 360.0);
    if (k < 0.0)
        k += 360.0;
    t = float(std::fmod(double(t) + k * kStraightenPi / 180.0, 2.0 * kStraightenPi));
    const double td = t;
    if (td < 3.0 * kStraightenPi / 4.0) {
        if (td > kStraightenPi / 4.0)
            t -= float(kStraightenPi / 2.0);
    } else if (td > 5.0 * kStraightenPi / 4.0 && td < 7.0 * kStraightenPi / 4.0) {
        t += float(kStraightenPi / 2.0);
    } else if (td <= 5.0 * kStraightenPi / 4.0) {
        t -= float(kStraightenPi);
    }
    float deg = t * 180.0f / float(kStraightenPi);
    if (deg > 180.0f)
        deg -= 360.0f;
    return -deg;
}

void StraightenTool::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_version)
        Commander::instance()->sendMouseHover(m_version->id(), event->pos());
}

void StraightenTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const AssetPtr<VersionAsset> hot = Commander::instance()->hotness();
    if (event->button() != Qt::LeftButton || !m_version || !m_rect.contains(event->pos()) || hot.get() != m_version.get()) {
        event->ignore();
        return;
    }
    event->accept();
    m_start = m_end = event->pos();
    m_dragging = true;
}

void StraightenTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    event->accept();
    m_end = event->pos();
    update();
}

void StraightenTool::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    event->accept();
    m_dragging = false;
    update();
    const QPoint moved = event->buttonDownPos(Qt::LeftButton).toPoint() - event->pos().toPoint();
    if (moved.manhattanLength() < 4)
        return;
    m_end = event->pos();
    m_lineAngle = lineAngle(m_start, m_end);
    const AssetPtr<SettingsAsset> settings = m_version->settingsAsset();
    AutoUser user;
    settings->waitBlock(user);
    double current = 0.0;
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(0);
        if (base && base->options)
            current = base->options->getDouble(QStringLiteral("rotateangle"));
    }
    m_angle = straightenAngle(m_start, m_end, current);
    sendSettingsUpdate();
}

void StraightenTool::sendSettingsUpdate()
{
    try {
        auto change = std::make_unique<Settings>(true);
        change->curLayer = -1;
        OptionList* options = change->layerByID(0)->options;
        options->setBool(QStringLiteral("optionchanged"), 0, true);
        options->setBool(QStringLiteral("hasSettings"), 0, true);
        options->setDouble(QStringLiteral("rotateangle"), 0, double(m_angle));
        // The crop stays as it is; the spots follow onto the new canvas and
        // into the crop the stage takes of it.
        m_version->redeyeSpotsFollow(options);
        QList<DbID> ids{m_version->id()};
        const QString text = tr("Straighten angle %1").arg(double(m_angle), 0, 'g', 6);
        qDebug().noquote() << text;
        Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), text, QStringList()));
    } catch (const BError& error) {
        qDebug() << "Error sending straighten settings" << error.message();
        return;
    } catch (const std::exception& error) {
        qDebug() << "Error sending straighten settings" << error.what();
        return;
    }
    update();
}

void StraightenTool::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_dragging)
        return;
    const double zoom = painterZoom(*painter);
    const double inv = zoom > 0.0 ? 1.0 / zoom : 1.0;
    painter->save();
    painter->setClipRect(m_rect);
    painter->setRenderHint(QPainter::Antialiasing, true);

    const QPointF d = m_end - m_start;
    const float len = float(std::hypot(d.x(), d.y()));
    m_lineAngle = lineAngle(m_start, m_end);
    const float sinA = std::sin(m_lineAngle);
    const float cosA = std::cos(m_lineAngle);
    int r = int(len);
    if (r == 0)
        r = 1;
    r = std::min(r, int(200.0 * inv));
    const QPointF along(cosA, sinA), across(sinA, -cosA);

    painter->setPen(QPen(QBrush(Qt::white), 2.0 * inv, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(straightenPixel(m_start), straightenPixel(m_start + double(len) * along));

    painter->setPen(QPen(QBrush(Qt::darkGray), int(2.0 * inv)));
    painter->drawEllipse(QRect(int(m_start.x()) - r, int(m_start.y()) - r, 2 * r, 2 * r));
    const QPoint centre = straightenPixel(m_start);
    painter->drawLine(centre, straightenPixel(m_start + double(r) * across));
    painter->drawLine(centre, straightenPixel(m_start - double(r) * across));
    painter->drawLine(centre, straightenPixel(m_start - double(r) * along));

    painter->setPen(QPen(QBrush(Qt::gray), 2.0 * inv, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    const QPointF h(int(r * cosA / 2), int(r * sinA / 2));
    const QPointF k(int(-r * sinA / 2), int(r * cosA / 2));
    const QPointF F = m_start + double(r) * along, B = m_start - double(r) * along;
    const QPointF P = m_start + double(r) * across, Q = m_start - double(r) * across;
    const QLineF grid[] = {
        {m_start + h, P + h}, {m_start + h, Q + h}, {m_start - h, P - h}, {m_start - h, Q - h},
        {m_start + k, F + k}, {m_start + k, B + k}, {m_start - k, F - k}, {m_start - k, B - k},
    };
    for (const QLineF& segment : grid)
        painter->drawLine(straightenPixel(segment.p1()), straightenPixel(segment.p2()));
    painter->restore();
}
