// Polygon and curve clones: their defaults and stored clone fields, heal
// read as clone, newer and hostile fields, the swap, and reduced copies.
#include "RegionTestSetup.h"

#include "options/XmpNamespaces.h"
#include "regions/CloneRegions.h"
#include "settings/RegionFactory.h"
#include "settings/SettingsText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

template <class Clone>
std::unique_ptr<Clone> cloneThrough(const QList<QPoint>& points)
{
    std::unique_ptr<Clone> clone(new Clone);
    for (const QPoint& p : points)
        clone->addPoint(p, -1);
    clone->setInputMode(CShapeRegion::eEditing);
    clone->regionid = 5;
    clone->regionpos = 0;
    return clone;
}

const QList<QPoint> kCloneSquare{{0, 0}, {60, 0}, {60, 40}, {0, 40}};

class CloneRegion : public ::testing::Test
{
protected:
    void SetUp() override { regionstest::ensureRegionKinds(); }

    // Both kinds, made fresh.
    static QList<std::function<CShapeRegion*()>> kinds()
    {
        return {[] { return cloneThrough<PolygonCloneRegion>(kCloneSquare).release(); },
                [] { return cloneThrough<BezierCloneRegion>(kCloneSquare).release(); }};
    }
};

} // namespace

TEST_F(CloneRegion, DefaultsAreStoredAndReadBack)
{
    const struct
    {
        std::function<CShapeRegion*()> make;
        int type;
        const char* word;
        const char* offset;
    } cases[] = {
        {kinds()[0], SettingsRegion::ePolygonClone, "PolygonClone", "50 50"},
        {kinds()[1], SettingsRegion::eBezierClone, "BezierClone", "200 200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        std::unique_ptr<CShapeRegion> clone(c.make());
        EXPECT_EQ(int(clone->type), c.type);
        const QString text = clone->toString();
        EXPECT_EQ(regionstest::storedField(text, "type"), QString::fromLatin1(c.word));
        EXPECT_EQ(regionstest::storedField(text, "cloneVersion"), QStringLiteral("1"));
        EXPECT_EQ(regionstest::storedField(text, "cloneOffset"), QString::fromLatin1(c.offset));
        EXPECT_EQ(regionstest::storedField(text, "compositionMode"), QStringLiteral("0"));

        // The kind's maker reads the text back to the same text.
        std::unique_ptr<SettingsRegion> back(RegionFactory::installed()->create(SettingsRegion::RegionType(c.type)));
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->fromString(text));
        EXPECT_EQ(back->toString(), text);
        // Clones know no blend mode.
        clone->setBlendMode(SettingsRegion::eSubtractive);
        ASSERT_TRUE(back->fromString(clone->toString()));
        EXPECT_EQ(back->blendMode(), SettingsRegion::eAdditive);
    }
}

TEST_F(CloneRegion, StoredCloneFieldsThatAreNotReadAsWritten)
{
    const struct
    {
        const char* name;
        const char* field;
        const char* value;
        bool loads;
        QPoint offset;
        ICloneRegion::eCompositionMode mode;
    } cases[] = {
        {"heal reads as clone", "compositionMode", "1", true, {7, -3}, ICloneRegion::kClone},
        {"unknown mode reads as clone", "compositionMode", "5", true, {7, -3}, ICloneRegion::kClone},
        {"newer clone version", "cloneVersion", "2", false, {50, 50}, ICloneRegion::kClone},
        {"offset far out", "cloneOffset", "1e12 0", false, {50, 50}, ICloneRegion::kClone},
        {"offset beyond the limit", "cloneOffset", "1000001 0", false, {50, 50}, ICloneRegion::kClone},
        {"three numbers", "cloneOffset", "1 2 3", false, {50, 50}, ICloneRegion::kClone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& make : kinds()) {
            std::unique_ptr<CShapeRegion> clone(make());
            auto* spot = dynamic_cast<ICloneRegion*>(clone.get());
            spot->setOffset(QPoint(7, -3));
            QString text = clone->toString();
            const QString field = QStringLiteral("jreg:%1=\"").arg(QLatin1String(c.field));
            const int at = text.indexOf(field);
            ASSERT_GE(at, 0) << text.toStdString();
            const int end = text.indexOf(QLatin1Char('"'), at + field.size());
            text.replace(at + field.size(), end - at - field.size(), QString::fromLatin1(c.value));

            std::unique_ptr<CShapeRegion> back(make());
            auto* read = dynamic_cast<ICloneRegion*>(back.get());
            std::unique_ptr<CShapeRegion> fresh(make());
            EXPECT_EQ(back->fromString(text), c.loads);
            if (c.loads) {
                EXPECT_EQ(read->offset(), c.offset);
            } else {
                EXPECT_EQ(read->offset(), dynamic_cast<ICloneRegion*>(fresh.get())->offset());
            }
            EXPECT_EQ(read->compositionMode(), c.mode);
        }
    }
}

TEST_F(CloneRegion, SwapAndReducedCopies)
{
    for (const auto& make : kinds()) {
        std::unique_ptr<CShapeRegion> clone(make());
        auto* spot = dynamic_cast<ICloneRegion*>(clone.get());
        clone->setPos(QPoint(100, 100));
        spot->setOffset(QPoint(50, -20));
        spot->swapOffset();
        EXPECT_EQ(clone->getPos(), QPoint(150, 80));
        EXPECT_EQ(spot->offset(), QPoint(-50, 20));
        spot->swapOffset();
        EXPECT_EQ(clone->getPos(), QPoint(100, 100));
        EXPECT_EQ(spot->offset(), QPoint(50, -20));
        spot->setCompositionMode(ICloneRegion::kHeal);
        spot->swapOffset();
        EXPECT_EQ(clone->getPos(), QPoint(100, 100));
        spot->setCompositionMode(ICloneRegion::kClone);

        // Reduced copies keep the full-resolution offset and the mode.
        spot->setOffset(QPoint(200, 200));
        std::unique_ptr<CShapeRegion> level2(clone->createMipShape(2));
        auto* reduced = dynamic_cast<ICloneRegion*>(level2.get());
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(reduced->offset(), QPoint(200, 200));
        EXPECT_EQ(level2->type, clone->type);
        EXPECT_EQ(level2->points().at(1), QPoint(15, 0));
        std::unique_ptr<SettingsRegion> copy(clone->duplicate());
        EXPECT_EQ(dynamic_cast<ICloneRegion*>(copy.get())->offset(), QPoint(200, 200));

        // The source's feather path sits at target + offset; the item's
        // bounds and hit shape take it in.
        clone->buildShape();
        auto* shape = dynamic_cast<CloneShape<CPolygonRegion>*>(clone.get());
        auto* curve = dynamic_cast<CloneShape<CBezierRegion>*>(clone.get());
        const QPainterPath source = shape ? shape->cloneFeatherPath() : curve->cloneFeatherPath();
        ASSERT_FALSE(source.isEmpty());
        EXPECT_TRUE(source.contains(QPointF(230, 220)));
        EXPECT_TRUE(clone->shape().contains(QPointF(230, 220)));
        EXPECT_TRUE(clone->itemBoundingRect().contains(QPointF(230, 220)));
        EXPECT_FALSE(clone->contains(QPointF(230, 220)));
    }
}
