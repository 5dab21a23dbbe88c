// Round regions: a centre, an inner radius within which the layer acts in
// full and an outer one at which its effect has faded to nothing, linearly
// in between; and the circle clone and heal spots of the heal/clone layer,
// which also carry a source offset and a composition mode. A circle needs
// no mask image: it works out its coverage per sample, at the tile's level.
#pragma once

#include "settings/ICloneRegion.h"
#include "settings/SettingsRegion.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>

class QRect;

class CircularSettingsRegion : public QObject, public SettingsRegion
{
    Q_OBJECT
public:
    // Stored circles come from files and catalog rows: a radius outside
    // 0..kMaxRadius or a centre beyond CShapeRegion::kMaxCoordinate fails
    // the load.
    static constexpr int kMaxRadius = 100000;

    CircularSettingsRegion();
    // Every region field of `src` (revision back to 1), its centre and radii.
    explicit CircularSettingsRegion(const CircularSettingsRegion* src);
    ~CircularSettingsRegion() override;

    // The centre moves (rounded); the radii stay.
    void applyTransform(const QTransform& transform) override;
    // The region's fields, then "jreg:location" (an ordered array of x and
    // y), "jreg:rad1" and "jreg:rad2".
    bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    // The last size chosen (0), under "regions/" and the kind's type word.
    void savePrefs(int what) const override;
    void loadPrefs() override;
    QString toString() const override;
    bool fromString(QString text) override;
    const char* regionText() const override;
    BString genericName() const override;
    bool renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool inverted,
                     SettingsLayer* layer) override;
    bool alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int, int level) override;
    bool alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe) override;
    // The inner circle's outline in red.
    bool paintRegion(QPainter* painter, Settings* settings, int, int) override;
    SettingsRegionItem* createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                           const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                           int regionId, QGraphicsScene* scene, QGraphicsItem* parent) override;
    SettingsRegion* duplicate() const override;
    // The region fields, then the centre and radii of a circular source.
    SettingsRegion& operator=(const SettingsRegion& other) override;
    void update(const SettingsRegion& other) override;
    int xmpVersion() const override { return 1; }
    // Same kind, centre and radii; clone state is not compared.
    bool operator==(const SettingsRegion& other) const override;

    QPoint centre() const { return QPoint(m_x.load(std::memory_order_relaxed), m_y.load(std::memory_order_relaxed)); }
    void setCentre(QPoint c);
    int rad1() const { return m_rad1.load(std::memory_order_relaxed); }
    int rad2() const { return m_rad2.load(std::memory_order_relaxed); }
    // No checks: the editors keep rad2 >= rad1 + 2.
    void setRad1(int r) { m_rad1.store(r, std::memory_order_relaxed); }
    void setRad2(int r) { m_rad2.store(r, std::memory_order_relaxed); }

    // Whether the circle of `radius` about `centre` and the rectangle
    // (inclusive edges) overlap. Moves `rect` by minus the centre.
    static bool checkIntersect(QRect* rect, QPoint* centre, int radius);

signals:
    void deleted();

protected:
    // "regions/" followed by the type word.
    QString prefsGroup() const;

private:
    // The centre and radii: the item writes them live while a key or a
    // source drag runs, as pipe workers read them.
    std::atomic<int> m_x{0};
    std::atomic<int> m_y{0};
    std::atomic<int> m_rad1{0};
    std::atomic<int> m_rad2{0};
};

class CircularCloneRegion : public CircularSettingsRegion, public ICloneRegion
{
    Q_OBJECT
public:
    CircularCloneRegion();
    // The circle part of `src`, then its clone state when it has one.
    explicit CircularCloneRegion(const CircularSettingsRegion* src);

    bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    // The radii (0) and the composition mode (1).
    void savePrefs(int what) const override;
    void loadPrefs() override;
    const char* regionText() const override;
    BString genericName() const override;
    SettingsRegionItem* createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                           const AssetPtr<SettingsAsset>& settings, int layerId, int layerPos,
                                           int regionId, QGraphicsScene* scene, QGraphicsItem* parent) override;
    SettingsRegion* duplicate() const override;
    SettingsRegion& operator=(const SettingsRegion& other) override;
    void update(const SettingsRegion& other) override;

    QPoint offset() const override;
    void setOffset(QPoint offset) override;
    eCompositionMode compositionMode() const override;
    void setCompositionMode(eCompositionMode mode) override;
    // The source becomes the spot and the spot the source; heal spots stay.
    void swapOffset() override;

private:
    void takeCloneState(const SettingsRegion& other);

    std::atomic<int> m_offsetX{50};
    std::atomic<int> m_offsetY{50};
    std::atomic<int> m_mode{kClone};
};
