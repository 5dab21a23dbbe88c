// The base of the local-adjustment regions: the shapes that limit where a
// layer acts. A layer owns its regions; the pipe asks each for its mask per
// tile, the viewer for an on-image item. The concrete shapes (circle,
// polygon, curve, brush and their heal/clone variants) live with the region
// tools and derive from this class.
#pragma once

#include "core/base/BString.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "options/OptionListXmp.h"
#include "settings/ILayer.h"
#include "tasks/assets/AssetPtr.h"

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>

class BImage;
class BImageTileAsset;
class PipeSettings;
class QGraphicsItem;
class QGraphicsScene;
class QPainter;
class QTransform;
class Settings;
class SettingsAsset;
class SettingsLayer;
class SettingsRegionItem;
class StackTile;
class VersionAsset;

class SettingsRegion : public ILayer
{
public:
    // Values are stored (catalog rows, XMP) and must not change.
    enum RegionType : int {
        eCircular = 2,
        ePolygon = 3,
        eBezier = 5,
        eBrush = 6,
        ePolygonClone = 7,
        eBezierClone = 8,
        eCircleClone = 9,
    };

    // An additive region adds its coverage to the layer mask, a subtractive
    // one cuts it out; an inverted region does the opposite of its mode.
    enum eBlendMode : int {
        eAdditive = 0,
        eSubtractive = 1,
    };

    explicit SettingsRegion(RegionType regionType);
    ~SettingsRegion() override;

    virtual void setInvertsAlpha(bool inverts);
    virtual bool invertsAlpha() const;
    virtual void setEnabled(bool enabled);
    virtual bool enabled() const;
    virtual void setBlendMode(eBlendMode mode);
    virtual eBlendMode blendMode() const;
    virtual int revision() const;
    // The type word that names the kind in catalog rows and XMP.
    virtual const char* regionText() const;
    virtual BString name() const;
    virtual void setName(const BString& name);
    // The translated word that starts the names of new regions.
    virtual BString genericName() const;
    // The shape's tool preferences; the base has none.
    virtual void savePrefs(int which) const;
    virtual void loadPrefs();
    virtual int xmpVersion() const = 0;
    // The whole region, id and position included, as one line of text (the
    // catalog row value); empty when it cannot be serialised.
    virtual QString toString() const = 0;
    virtual bool fromString(QString text) = 0;
    virtual bool paintRegion(QPainter* painter, Settings* settings, int, int);
    virtual bool renderAlpha(StackTile& tile, BImage* alpha, const PipeSettings& pipe, bool,
                             SettingsLayer* layer) = 0;
    virtual bool alphaInTile(BImageTileAsset* tile, Settings* settings, int layerId, int,
                             int mip);
    virtual bool alphaInTile(StackTile& tile, SettingsLayer* layer, const PipeSettings& pipe);
    // A new region of the same shape with every field copied, owned by the
    // caller; the base has nothing to copy and returns null.
    virtual SettingsRegion* duplicate() const;
    virtual SettingsRegionItem* createGraphicsItem(const AssetPtr<VersionAsset>& version,
                                                   const AssetPtr<SettingsAsset>& settings, int,
                                                   int, int, QGraphicsScene* scene,
                                                   QGraphicsItem* parent);
    // Runs update(other).
    virtual SettingsRegion& operator=(const SettingsRegion& other);
    // Copies the base fields: type, id, position, name, inversion, enabled,
    // blend mode and revision. Shapes copy their own fields as well.
    virtual void update(const SettingsRegion& other);
    virtual bool operator==(const SettingsRegion& other) const = 0;
    // Assets the mask needs before it can be rendered.
    virtual QList<BaseAssetPtr> dependencies(const AssetPtr<VersionAsset>& version);
    virtual void applyTransform(const QTransform& transform) = 0;

    // The region as the struct at `path` (ending in "/") of the program's
    // XMP: the common fields here, a shape's own fields after them in its
    // override. False after a toolkit error, which is logged.
    virtual bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName);
    // Reads the struct back; true only when it names the region's id and
    // position (a region without them is unusable).
    virtual bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName);

    // The type word of a kind, or null for a value that names none.
    static const char* typeText(int regionType);
    // The kind a type word names, compared exactly or ignoring case; 0 when
    // it names none.
    static int typeFromText(const QString& text, Qt::CaseSensitivity sensitivity);

    RegionType type;
    int regionid = -1;
    int regionpos = -1;

protected:
    // Pipe workers store the layer's inversion into the region they draw
    // while others read it: the flag is atomic, yet copied like a bool.
    class SharedFlag
    {
    public:
        SharedFlag(bool value = false) : m_value(value) {}
        SharedFlag(const SharedFlag& other) : m_value(other.m_value.load()) {}
        SharedFlag& operator=(const SharedFlag& other)
        {
            m_value.store(other.m_value.load());
            return *this;
        }
        SharedFlag& operator=(bool value)
        {
            m_value.store(value);
            return *this;
        }
        operator bool() const { return m_value.load(); }

    private:
        std::atomic<bool> m_value;
    };

    // Shapes build their duplicates from a copy.
    SettingsRegion(const SettingsRegion& other) = default;

    // The text form of a region alone: its struct "tqx:settings" (in the
    // top-level namespace) of an XMP packet without wrapper, in compact
    // form. Empty when the region does not write itself; an empty text
    // reads as no change. Toolkit errors are logged and give empty/false.
    static QString textFormOf(SettingsRegion& region);
    static bool readTextForm(SettingsRegion& region, const QString& text);

    // A shape's own XMP fields, written after the common ones (and carried
    // with them when a settings text is written the short way).
    virtual void appendXmpFields(QVector<XmpOptionField>& fields) const;

    BString m_name;
    SharedFlag m_invertsAlpha;
    bool m_enabled = true;
    eBlendMode m_blendMode = eAdditive;
    // The version of the stored form; shapes set it when constructed.
    int m_revision = -1;
};
