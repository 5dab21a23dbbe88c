#include "ui/viewer/scene/RedeyeItem.h"

#include "commands/bulk/SettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "core/base/BError.h"
#include "core/files/ImageUtils.h"
#include "filters/retouch/RedeyeTrack.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"
#include "ui/viewer/scene/ImageItem.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

#include <exception>
#include <memory>

RedeyeItem::RedeyeItem(ImageItem* parent, const AssetPtr<TileStack>& tileStack)
    : QGraphicsItem(parent), m_stack(tileStack)
{
    setBasePriority(ImageItem::kBasePriority);
    m_version = parent ? parent->version() : AssetPtr<VersionAsset>();
    if (!m_version)
        return;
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
    readBounds();
    {
        SettingsDataLocker locker(settings.get());
        const SettingsLayer* base = settings->settings.layerByID(Settings::kBaseLayerId);
        if (base && base->options) {
            // A new item keeps the half pixel of an odd size; the notices
            // after a change truncate it.
            m_radius = float(base->options->getInt(QStringLiteral("redeyeSize")) * 0.5);
            m_spots = base->options->getString(QStringLiteral("redeyeTrack")).toQString();
        }
    }
    connect(Commander::instance(), &Commander::versionHover, this, &RedeyeItem::mouseHover);
}

RedeyeItem::~RedeyeItem()
{
    if (m_version) {
        removeAsset(BaseAssetPtr(m_version.get()));
        removeAsset(BaseAssetPtr(m_version->settingsAsset().get()));
    }
}

void RedeyeItem::readBounds()
{
    // A crop or a rotation may give the version a new stack: the shown
    // image is always the current one.
    if (m_version)
        m_stack = AssetPtr<TileStack>(m_version->tileStack(0, true));
    const QRectF bounds(QPointF(0, 0), QSizeF(m_stack ? m_stack->size().expandedTo(QSize(0, 0)) : QSize(0, 0)));
    if (bounds == m_bounds)
        return;
    prepareGeometryChange();
    m_bounds = bounds;
}

void RedeyeItem::assetChanged(const BaseAssetPtr& asset)
{
    if (m_version && asset.get() == m_version.get())
        readBounds();
}

QRectF RedeyeItem::boundingRect() const
{
    return m_bounds;
}

QRect RedeyeItem::getRedeyeArea(QPointF p) const
{
    return QRect(int(p.x() - m_radius), int(p.y() - m_radius), int(2 * m_radius), int(2 * m_radius));
}

void RedeyeItem::mouseHover(const DbID&, const QPointF& mouseScenePos)
{
    m_hover = mouseScenePos;
    update();
}

void RedeyeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double zoom = painterZoom(*painter);
    painter->setPen(QPen(QBrush(Qt::black), zoom > 0.0 ? 1.0 / zoom : 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(getRedeyeArea(m_hover));
    painter->restore();
}

void RedeyeItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Any button adds a spot, but only on the image: a press beside it
    // would place a spot no stage ever renders.
    if (!m_version || !m_stack || !m_bounds.contains(event->pos())) {
        event->ignore();
        return;
    }
    event->accept();
    readBounds();
    const int rotation = Pipe::instance()->pipeline()->step(QStringLiteral("SpatialDistortion"));
    const TileStack::Steps& steps = m_stack->steps();
    if (rotation < 1 || rotation > steps.stepSizes.size() || steps.stepTransforms.isEmpty()) {
        qWarning() << "RedeyeItem::mousePressEvent - the pipe has no straighten step; no spot added";
        return;
    }
    // The shown image is the straightened, cropped one: the stack's own
    // transforms lead back to the image entering the rotation, where the
    // spot list lives.
    const QSize entering = steps.stepSizes[rotation - 1];
    const QTransform toShown = steps.stepTransforms[rotation - 1].inverted() * steps.stepTransforms.last();
    bool invertible = false;
    const QTransform back = toShown.inverted(&invertible);
    if (!invertible || entering.isEmpty()) {
        qWarning() << "RedeyeItem::mousePressEvent - the shown image has no area; no spot added";
        return;
    }
    const QPointF centre = back.map(event->pos());
    m_spots += RedeyeRect::at(centre.x(), centre.y(), m_radius).toTrackString(entering);
    auto* list = new OptionList(true);
    list->setString(QStringLiteral("redeyeTrack"), 0, m_spots);
    sendSettingsChange(list, tr("Remove redeye"));
}

void RedeyeItem::sendSettingsChange(OptionList* list, const QString& text)
{
    std::unique_ptr<OptionList> owned(list);
    if (!m_version || !owned)
        return;
    try {
        // The derived lists come along in the same step, by the rule every
        // geometry tool follows.
        m_version->redeyeSpotsFollow(owned.get());
        auto change = std::make_unique<Settings>(true);
        change->curLayer = Settings::kBaseLayerId;
        SettingsLayer* base = change->layerByID(Settings::kBaseLayerId);
        delete base->options;
        base->options = owned.release();
        m_version->validateOptions(change.get());
        QList<DbID> ids{m_version->id()};
        Commander::instance()->push(new SettingsChangedCmd(ids, change.release(), text, QStringList()));
        // Each press is a step of its own, never folded into the last one.
        m_version->settingsAsset()->closeCurrentHistory();
    } catch (const BError& error) {
        qWarning() << "RedeyeItem::sendSettingsChange - Error sending remove redeye count" << error.message();
    } catch (const std::exception& error) {
        qWarning() << "RedeyeItem::sendSettingsChange - Error sending remove redeye count" << error.what();
    }
}

void RedeyeItem::settingsChanged(const AssetPtr<SettingsAsset>&, const AssetPtr<VersionAsset>&, Settings* settings,
                                 bool advanceNotice)
{
    if (advanceNotice || !settings)
        return;
    readBounds();
    const SettingsLayer* base = settings->layerByID(Settings::kBaseLayerId);
    if (!base || !base->options)
        return;
    bool ok = false;
    const int size = base->options->getInt(QStringLiteral("redeyeSize"), 0, ok);
    if (ok) {
        const float radius = float(int(size * 0.5));
        if (radius != m_radius) {
            m_radius = radius;
            update();
        }
    }
    const BString track = base->options->getString(QStringLiteral("redeyeTrack"), 0, ok);
    if (ok)
        m_spots = track.toQString();
}
