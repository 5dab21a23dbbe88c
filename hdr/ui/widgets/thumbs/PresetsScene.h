// The model behind the presets list: the provided and the user's presets as
// tiles in two columns, each rendered on the step's picture in the
// background; applying the chosen one to the host panel, and saving,
// loading, deleting and resetting presets. It reaches the host only through
// the engine-controller proxy the host gives it.
#pragma once

#include <QGraphicsScene>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class AdjustmentsEngineControllerProxy;
class PresetLoadReceiver;
class PresetThumbnailBaseEvent;
class PresetThumbnailItem;

class PresetsController
{
public:
    virtual void asyncLoadPresetFromFile(QString const& path) = 0;
    virtual void asyncLoadAllPresets() = 0;
    virtual void savePreset(QString const& name) = 0;
    virtual void resetPresets() = 0;
    virtual void refreshPresets() = 0;
    virtual void deleteFocusedPreset() = 0;
    virtual void setEngineControllerProxy(AdjustmentsEngineControllerProxy* proxy) = 0;

protected:
    ~PresetsController() = default;
};

class PresetsScene : public QGraphicsScene, public PresetsController
{
    Q_OBJECT
public:
    explicit PresetsScene(QObject* parent = nullptr);
    ~PresetsScene() override;

    QSize thumbnailPixmapSize() const { return QSize(100, 70); }
    QStringList presetFileFilters() const { return {QStringLiteral("*.hdrParams")}; }
    QString const& userFolder() const { return m_userFolder; }
    QString const& providedFolder() const { return m_providedFolder; }
    // The support folder's provided presets unless told otherwise.
    void setProvidedFolder(QString const& folder) { m_providedFolder = folder; }

    // Takes `proxy`, releasing the one held before (running loads keep
    // theirs until they end); InvalidArgumentException "null proxy".
    void setEngineControllerProxy(AdjustmentsEngineControllerProxy* proxy) override;
    AdjustmentsEngineControllerProxy* proxy() const { return m_proxy.data(); }

    // LogicException "null controller decorator" or "loading has already
    // started".
    void asyncLoadAllPresets() override;
    void refreshPresets() override;
    // One file as a user preset; LogicException "already loading" or "null
    // controller decorator".
    void asyncLoadPresetFromFile(QString const& path) override;
    // `name` must be one plain file name: InvalidArgumentException with the
    // reason otherwise, and nothing is written.
    void savePreset(QString const& name) override;
    void deleteFocusedPreset() override;
    void resetPresets() override;

    // Removes every tile; loads still running are forgotten and what they
    // still report is dropped.
    void clear();
    void clearUserItems();

    // Why `name` cannot name a user preset, or an empty text when it can.
    QString refusedPresetName(QString const& name) const;

    QList<PresetThumbnailItem*> const& providedItems() const { return m_providedItems; }
    QList<PresetThumbnailItem*> const& userItems() const { return m_userItems; }
    QRectF const& providedArea() const { return m_providedArea; }
    bool isLoading() const { return !m_pendingItems.isEmpty(); }

    // The loader's three events; false for any other event.
    bool handleLoaderEvent(QEvent* event);

signals:
    void loadStarted();
    void loadFinished();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    void onSelectChanged();

private:
    void startTask(QVector<struct PresetThumbnailAsyncLoadParams> const& params);
    QSharedPointer<PresetLoadReceiver> batchReceiver();
    void retireReceiver();
    void removePresetItem(PresetThumbnailItem* item, bool provided);
    void relayout();

    QRectF m_providedArea;
    QList<PresetThumbnailItem*> m_providedItems;
    QList<PresetThumbnailItem*> m_userItems;
    QMap<int, PresetThumbnailItem*> m_pendingItems;
    QSharedPointer<AdjustmentsEngineControllerProxy> m_proxy;
    QString m_userFolder;
    QString m_providedFolder;
    QSharedPointer<PresetLoadReceiver> m_receiver;
};

namespace Private {

struct PresetsSceneConstants
{
    static constexpr int PresetColumnHint = 2;
    static constexpr int FixThumbnailPixmapWidth = 100;
    static constexpr int UserItemsMarginTop = 20;
};

} // namespace Private
