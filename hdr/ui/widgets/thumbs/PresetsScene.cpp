#include "ui/widgets/thumbs/PresetsScene.h"

#include "app/HDRApplication.h"
#include "app/base/EventHandOff.h"
#include "app/base/HDRException.h"
#include "app/controllers/adjust/AdjustmentsEngineController.h"
#include "app/controllers/adjust/PresetThumbnailLoader.h"
#include "app/options/ExternalOptimizationParams.h"
#include "ui/widgets/thumbs/PresetThumbnailItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QVector>

namespace {

const QString kPresetSuffix = QStringLiteral(".hdrParams");
// A file name's limit on the usual file systems, in bytes.
constexpr int kMaxPresetFileNameBytes = 255;

// One batch's receiver: hands the loader's events to the scene until the
// scene retires it.
class PresetsSceneReceiver : public PresetLoadReceiver
{
public:
    explicit PresetsSceneReceiver(PresetsScene* scene) : m_scene(scene) {}

    bool event(QEvent* e) override
    {
        // A loader's events are built on a pool thread; a retired batch's
        // are deleted here unread.
        receiveHandedOffEvent(e);
        if (isRetired() || !m_scene)
            return QObject::event(e);
        if (m_scene->handleLoaderEvent(e))
            return true;
        return QObject::event(e);
    }

private:
    QPointer<PresetsScene> m_scene;
};

bool isLoaderEvent(QEvent::Type type)
{
    return type != QEvent::None && (type == PresetThumbnailLoadStartedEvent::EventType ||
                                    type == PresetThumbnailLoadedEvent::EventType ||
                                    type == PresetThumbnailLoadFailedEvent::EventType);
}

QString makeUserFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QDir::cleanPath(documents + QStringLiteral("/Moxlet/ZandrelHDR/1.0/HDR/UserSaved"));
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return QDir::toNativeSeparators(folder);
    qWarning("PresetsScene: cannot create the user preset folder %s; using %s", qPrintable(folder),
             qPrintable(documents));
    return QDir::toNativeSeparators(documents);
}

} // namespace

PresetsScene::PresetsScene(QObject* parent)
    : QGraphicsScene(parent), m_userFolder(makeUserFolder()),
      m_providedFolder(HDRApplication::supportPath(QStringLiteral("./KDMPProvidePreset/")))
{
    setStickyFocus(true);
    connect(this, &QGraphicsScene::selectionChanged, this, &PresetsScene::onSelectChanged);
    setSceneRect(QRectF(0, 0, 1, 0));
}

PresetsScene::~PresetsScene()
{
    retireReceiver();
    // The tiles go with the scene; the lists only refer to them.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &PresetsScene::onSelectChanged);
}

void PresetsScene::setEngineControllerProxy(AdjustmentsEngineControllerProxy* proxy)
{
    if (!proxy)
        throw InvalidArgumentException(QStringLiteral("null proxy"));
    m_proxy.reset(proxy);
}

QSharedPointer<PresetLoadReceiver> PresetsScene::batchReceiver()
{
    retireReceiver();
    m_receiver = QSharedPointer<PresetLoadReceiver>(new PresetsSceneReceiver(this), &QObject::deleteLater);
    return m_receiver;
}

void PresetsScene::retireReceiver()
{
    if (m_receiver)
        m_receiver->retire();
    m_receiver.reset();
}

void PresetsScene::startTask(QVector<PresetThumbnailAsyncLoadParams> const& params)
{
    auto* task = new Private::PresetThumbnailLoadTask(params, m_proxy, thumbnailPixmapSize());
    task->keepReceiver(m_receiver);
    Private::PresetThumbnailLoadTask::startOnPool(task);
}

void PresetsScene::asyncLoadAllPresets()
{
    if (!m_proxy)
        throw LogicException(QStringLiteral("null controller decorator"));
    if (!m_pendingItems.isEmpty())
        throw LogicException(QStringLiteral("loading has already started"));
    const QSharedPointer<PresetLoadReceiver> receiver = batchReceiver();
    AsyncLoadParamsFactory factory(presetFileFilters(), receiver.data());
    QVector<PresetThumbnailAsyncLoadParams> params;
    factory.setPresetType(PresetThumbnailEntity::ProvidedPreset);
    factory.setDirPath(m_providedFolder);
    factory.create(params);
    factory.setPresetType(PresetThumbnailEntity::UserPreset);
    factory.setDirPath(m_userFolder);
    factory.create(params);
    startTask(params);
}

void PresetsScene::refreshPresets()
{
    clear();
    asyncLoadAllPresets();
}

void PresetsScene::asyncLoadPresetFromFile(QString const& path)
{
    if (!m_pendingItems.isEmpty())
        throw LogicException(QStringLiteral("already loading"));
    if (!m_proxy)
        throw LogicException(QStringLiteral("null controller decorator"));
    const QSharedPointer<PresetLoadReceiver> receiver = batchReceiver();
    startTask({PresetThumbnailAsyncLoadParams(PresetThumbnailEntity::UserPreset, path, 0, receiver.data())});
}

QString PresetsScene::refusedPresetName(QString const& name) const
{
    if (name.isEmpty())
        return tr("The preset name is empty.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return tr("A preset name cannot contain \"/\" or \"\\\".");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return tr("A preset name cannot be \".\" or \"..\".");
    if (name.startsWith(QLatin1Char('.')))
        return tr("A preset name cannot begin with \".\".");
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return tr("A preset name cannot contain control characters.");
    }
    if ((name + kPresetSuffix).toUtf8().size() > kMaxPresetFileNameBytes)
        return tr("The preset name is too long.");
    const QString folder = QFileInfo(m_userFolder).canonicalFilePath();
    const QString parent = QFileInfo(m_userFolder + QDir::separator() + name + kPresetSuffix).absolutePath();
    if (folder.isEmpty() || QFileInfo(parent).canonicalFilePath() != folder)
        return tr("A preset must be saved in the user preset folder.");
    return QString();
}

void PresetsScene::savePreset(QString const& name)
{
    if (!m_proxy)
        throw LogicException(QStringLiteral("null controller decorator"));
    const QString refused = refusedPresetName(name);
    if (!refused.isEmpty())
        throw InvalidArgumentException(refused);
    const ExternalOptimizationParams params = m_proxy->delegateGet();
    const QString path = m_userFolder + QDir::separator() + name + kPresetSuffix;
    PresetOptimizationParamsSaver::saveTo(path, params);
    asyncLoadPresetFromFile(path);
}

void PresetsScene::deleteFocusedPreset()
{
    QGraphicsItem* focused = focusItem();
    if (!focused)
        throw LogicException(QStringLiteral("none item has been focused"));
    if (focused->type() != PresetThumbnailItem::Type)
        throw LogicException(QStringLiteral("none preset thumbnail item has been focused"));
    auto* item = static_cast<PresetThumbnailItem*>(focused);
    PresetThumbnailEntity* entity = item->entity();
    if (!entity)
        throw LogicException(QStringLiteral("can NOT delete unloaded item"));
    const bool provided = entity->type() == PresetThumbnailEntity::ProvidedPreset;
    // Only the tile's own file, and only a user preset inside the user
    // folder: a provided preset or one loaded from elsewhere just leaves the
    // list until the next refresh.
    if (!provided) {
        const QFileInfo file(entity->path());
        const QString folder = QFileInfo(m_userFolder).canonicalFilePath();
        if (file.isFile() && !folder.isEmpty() && file.canonicalPath() == folder &&
            !QFile::remove(file.absoluteFilePath()))
            qWarning("PresetsScene::deleteFocusedPreset: cannot remove %s", qPrintable(file.absoluteFilePath()));
    }
    removePresetItem(item, provided);
}

void PresetsScene::resetPresets()
{
    QDir folder(m_userFolder);
    for (QString const& file : folder.entryList(presetFileFilters(), QDir::Files)) {
        if (!folder.remove(file))
            qWarning("PresetsScene::resetPresets: cannot remove %s", qPrintable(folder.filePath(file)));
    }
    refreshPresets();
}

void PresetsScene::clear()
{
    retireReceiver();
    m_pendingItems.clear();
    const QList<PresetThumbnailItem*> items = m_providedItems + m_userItems;
    m_providedItems.clear();
    m_userItems.clear();
    m_providedArea = QRectF();
    for (PresetThumbnailItem* item : items) {
        QGraphicsScene::removeItem(item);
        delete item;
    }
    relayout();
}

void PresetsScene::clearUserItems()
{
    const QList<PresetThumbnailItem*> items = m_userItems;
    m_userItems.clear();
    for (auto it = m_pendingItems.begin(); it != m_pendingItems.end();) {
        if (items.contains(it.value()))
            it = m_pendingItems.erase(it);
        else
            ++it;
    }
    for (PresetThumbnailItem* item : items) {
        QGraphicsScene::removeItem(item);
        delete item;
    }
    relayout();
}

void PresetsScene::removePresetItem(PresetThumbnailItem* item, bool provided)
{
    (provided ? m_providedItems : m_userItems).removeOne(item);
    QGraphicsScene::removeItem(item);
    delete item;
    relayout();
}

void PresetsScene::relayout()
{
    const auto place = [](QList<PresetThumbnailItem*> const& items, qreal top) {
        QRectF area;
        qreal rowTop = top;
        for (int i = 0; i < items.size(); ++i) {
            PresetThumbnailItem* item = items.at(i);
            const int column = i % Private::PresetsSceneConstants::PresetColumnHint;
            if (column == 0 && i > 0)
                rowTop += items.at(i - 1)->boundingRect().height();
            qreal x = 0;
            if (column != 0) {
                PresetThumbnailItem* before = items.at(i - 1);
                x = int(before->pos().x()) + before->boundingRect().width();
            }
            item->setPos(x, rowTop);
            area = area.united(item->sceneBoundingRect());
        }
        return area;
    };
    m_providedArea = place(m_providedItems, 0);
    const qreal userTop =
        m_providedItems.isEmpty() ? 0 : m_providedArea.bottom() + Private::PresetsSceneConstants::UserItemsMarginTop;
    const QRectF all = m_providedArea.united(place(m_userItems, userTop));
    // Never the null rectangle: that would let the scene grow its own.
    setSceneRect(all.isEmpty() ? QRectF(0, 0, 1, 0) : all);
}

bool PresetsScene::handleLoaderEvent(QEvent* e)
{
    // Built on a pool thread: even the type is read after the hand-over.
    receiveHandedOffEvent(e);
    const QEvent::Type type = e->type();
    if (!isLoaderEvent(type))
        return false;
    auto* loaderEvent = static_cast<PresetThumbnailBaseEvent*>(e);
    const bool provided = loaderEvent->presetType() == PresetThumbnailEntity::ProvidedPreset;
    e->accept();
    if (type == PresetThumbnailLoadStartedEvent::EventType) {
        auto* item = new PresetThumbnailItem(thumbnailPixmapSize());
        item->enableItemLoading();
        m_pendingItems.insert(loaderEvent->index(), item);
        (provided ? m_providedItems : m_userItems).append(item);
        addItem(item);
        relayout();
        emit loadStarted();
        return true;
    }
    PresetThumbnailItem* item = m_pendingItems.take(loaderEvent->index());
    if (!item) {
        qWarning("PresetsScene::handleLoaderEvent: no pending preset %d (%s)", loaderEvent->index(),
                 qPrintable(loaderEvent->path()));
        return true;
    }
    item->disableItemLoading();
    if (type == PresetThumbnailLoadedEvent::EventType) {
        item->setEntity(static_cast<PresetThumbnailLoadedEvent*>(e)->takeEntity());
    } else {
        qWarning("PresetsScene::handleLoaderEvent: %s: %s", qPrintable(loaderEvent->path()),
                 qPrintable(static_cast<PresetThumbnailLoadFailedEvent*>(e)->message()));
        removePresetItem(item, provided);
    }
    emit loadFinished();
    return true;
}

bool PresetsScene::event(QEvent* e)
{
    if (handleLoaderEvent(e))
        return true;
    return QGraphicsScene::event(e);
}

void PresetsScene::focusOutEvent(QFocusEvent*) {}

void PresetsScene::onSelectChanged()
{
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.isEmpty() || selected.first()->type() != PresetThumbnailItem::Type)
        return;
    auto* item = static_cast<PresetThumbnailItem*>(selected.first());
    if (item->entity() && m_proxy)
        m_proxy->delegateApply(item->entity()->params());
}
