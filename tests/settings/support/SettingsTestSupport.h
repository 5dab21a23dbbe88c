// Shared helpers of the settings tests: the factory option tables (built
// once per process, with one plug-in's options), region shapes that stand in
// for the real ones, and a readable description of settings for comparing
// states.
#pragma once

#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/ICloneRegion.h"
#include "settings/CShapeRegion.h"
#include "settings/Settings.h"
#include "settings/SettingsRegion.h"

#include <QString>
#include <QStringList>

namespace settingstest {

// The test plug-in: owner 7 with the option group "Tint".
constexpr int kPluginOwner = 7;
constexpr int kPluginAmountId = 1;

// A circle-like shape: a centre x and a radius, plus the base fields, all in
// its text form.
class TestRegion : public SettingsRegion
{
public:
    explicit TestRegion(RegionType regionType = eCircular, int id = -1, int pos = -1,
                        double x = 0.0);

    const char* regionText() const override;
    BString genericName() const override;
    int xmpVersion() const override { return 1; }
    QString toString() const override;
    bool fromString(QString text) override;
    bool renderAlpha(StackTile&, BImage*, const PipeSettings&, bool, SettingsLayer*) override
    {
        return false;
    }
    SettingsRegion* duplicate() const override;
    void update(const SettingsRegion& other) override;
    bool operator==(const SettingsRegion& other) const override;
    void applyTransform(const QTransform& transform) override;
    // Its own fields follow the common ones: "jreg:location" (x) and
    // "jreg:rad1" (radius).
    bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;
    bool loadXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override;

    double x = 0.0;
    double radius = 1.0;
};

// A region of an outline kind (polygon, curve, brush), stored like the
// others.
class TestOutlineRegion : public TestRegion
{
public:
    using TestRegion::TestRegion;
    SettingsRegion* duplicate() const override;
};

// The least point-based shape: no outline, no mask.
class TestShapeRegion : public CShapeRegion
{
public:
    using CShapeRegion::CShapeRegion;
    SettingsRegion* duplicate() const override { return new TestShapeRegion(this, 0); }
    bool operator==(const SettingsRegion& other) const override { return &other == this; }
    const QPainterPath* shapePath() override { return nullptr; }
    bool contains(const QPointF&) override { return false; }
    void paint(QPainter&, RegionItemLink*) override {}
    double distSquared(const QPointF&, int*) override { return 0; }
    double featheredDist(const QPointF&) override { return 0; }
    QRectF boundingRect() override { return QRectF(); }
    QRectF itemBoundingRect() override { return QRectF(); }
    QRectF baseBoundingRect() override { return QRectF(); }
    void buildShape() override {}
    CShapeRegion* createMipShape(int level) const override { return new TestShapeRegion(this, level); }

protected:
    QPointF nearestPointToSegment(int, int, const QPointF& p, double) override { return p; }
};

// A heal/clone circle.
class TestCloneRegion : public TestRegion, public ICloneRegion
{
public:
    using TestRegion::TestRegion;
    SettingsRegion* duplicate() const override;
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return m_mode; }
    void setCompositionMode(eCompositionMode mode) override { m_mode = mode; }
    void swapOffset() override {}

private:
    QPoint m_offset;
    eCompositionMode m_mode = kClone;
};

// Builds the tables, installs the plug-in group names and the region
// factory. Safe to call from every test; the work happens once.
void ensureEnvironment();

// "id@pos" lists, options, regions and flags of settings in position
// order; broken index invariants show as "!index".
QString describe(const Settings& settings);
QString describeLayer(const SettingsLayer& layer);

// A layer with an empty option list and no regions.
SettingsLayer* newLayer(int id, int pos);
// A change layer (SettingsLayer()) with the given id and position (-1: the
// layer stays where it is) that leaves the current region.
SettingsLayer* changeLayer(int id, int pos);
OptionList& optionsOf(SettingsLayer* layer);

// Checks one change four ways and returns what failed, empty when all
// agree: applied to `before` (with `merge`) it gives `after`; its inverse
// applied to `after` gives `before` back; the diff of the two states
// replays it; and the step a history keeps (Settings::forward), in memory
// and as catalog rows read back in either row order, redoes and undoes it.
// The narrow diff of the two states (what a merged history step keeps)
// is checked the same ways. All but the first are applied with merging off.
QStringList checkChange(const Settings& before, const Settings& change, bool merge,
                        QString* after = nullptr);

// Captures debug messages while alive.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    QStringList lines() const;
};

} // namespace settingstest
