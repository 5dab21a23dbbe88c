// The polygon, curve, clone and brush controls on a live 1000 x 1000
// version: the feather slider reaches the area limit, a typed feather past
// it posts nothing, the blending row hides for clones, the swap goes back
// and forth, the brush controls set the live brush (only blending is a
// step), and the shapes' heads-up popups act on their item's shape.
#include "regions/RegionManagerRig.h"

#include "CameraTestSupport.h"
#include "common/TestSupport.h"
#include "core/state/Globals.h"
#include "regions/BrushRegion.h"
#include "regions/CBezierRegion.h"
#include "regions/CPolygonRegion.h"
#include "ui/regions/CShapeRegionItem.h"
#include "filters/base/RegionImageAssets.h"
#include "library/versions/VersionAsset.h"
#include "ui/regions/BrushContextView.h"
#include "ui/regions/LayerContextView.h"
#include "ui/regions/RegionItemKinds.h"
#include "ui/regions/ShapeContextViews.h"
#include "ui/regions/ShapePopups.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <tiffio.h>

using namespace regionmanagertest;

namespace {

// A 68 x 68 square at (100, 100): with feather 10 its bounds are 100 x 100.
template <class Shape>
Shape* squareShape(int id)
{
    auto* shape = new Shape;
    shape->regionid = id;
    for (const QPoint& p : {QPoint(0, 0), QPoint(68, 0), QPoint(68, 68), QPoint(0, 68)})
        shape->addPoint(p, -1);
    shape->setPos({100, 100});
    shape->setFeatherRadius(10);
    shape->setInputMode(CShapeRegion::eEditing);
    shape->setName(BString(QStringLiteral("Square %1").arg(id)));
    return shape;
}

class ShapeBrushContextViewTest : public RegionManagerRig
{
protected:
    void SetUp() override
    {
        RegionManagerRig::SetUp();
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        RegionItemKinds::install();
        // A larger image than the rig's, made hot.
        m_version = ready(versionOf(QStringLiteral("large.jpg"), cameratest::makeJpeg(1000, 1000)));
        ASSERT_TRUE(m_version);
        Commander::instance()->setHotness(m_version);
        ASSERT_EQ(m_manager->hotVersion(), m_version);
        auto* brush = new CBrushRegion(QSize(1000, 1000));
        brush->regionid = 7;
        brush->setName(BString(QStringLiteral("Brush 7")));
        brush->setIntensity(0.29);
        pushLayer(1, 1, QStringLiteral("A"), {squareShape<CPolygonRegion>(2), squareShape<CBezierRegion>(3), brush});
        pushLayer(Settings::kHealCloneLayerId, 2, QStringLiteral("Heal/Clone Layer"),
                  {squareShape<PolygonCloneRegion>(4)});
        stack().clear();
    }
    CShapeRegion* shape(int layerId, int id) const
    {
        SettingsLayer* layer = live().layerByID(layerId);
        return layer ? dynamic_cast<CShapeRegion*>(layer->regions.value(id)) : nullptr;
    }
    CBrushRegion* brush() const { return dynamic_cast<CBrushRegion*>(shape(1, 7)); }
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void saveShot(QWidget* widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(ZANDREL_SCREENSHOT_DIR));
        EXPECT_TRUE(widget->grab().save(QStringLiteral(ZANDREL_SCREENSHOT_DIR "/") + name));
    }
};

TEST_F(ShapeBrushContextViewTest, TheFeatherSliderReachesTheAreaLimit)
{
    CShapeRegion* square = shape(1, 2);
    ASSERT_EQ(square->boundingRect().size(), QSizeF(100, 100));
    struct Image
    {
        QSize size;
        int maximum;
    };
    // 3 x 1000 x 1000: g = 1632, 10 + 544; on 20,000 x 20,000 the limit is
    // 40 MP: g = 6224, 10 + 2074; an image too small for the shape keeps 400.
    for (const Image& image : {Image{{1000, 1000}, 554}, Image{{20000, 20000}, 2084}, Image{{10, 10}, 400}})
        EXPECT_EQ(shapeFeatherMaximum(square, image.size, 400), image.maximum) << image.size.width();

    std::unique_ptr<ILayerContextView> made(LayerContextViewFactory::createContexView(square, true));
    auto* view = dynamic_cast<ShapeContextView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    view->update(square);
    EXPECT_EQ(view->sldrSize->maximum(), 554);
    EXPECT_EQ(view->sldrSize->value(), 10);
    EXPECT_TRUE(view->comboBlend->isVisible());
    saveShot(view, "shape-context-view.png");

    // Mend: 1000 typed at maximum 554 is past the area limit and posts
    // nothing; 500 is within it.
    type(view->txtSize, QStringLiteral("1000"));
    EXPECT_EQ(view->sldrSize->value(), 554);
    EXPECT_EQ(stack().index(), 0);
    EXPECT_EQ(shape(1, 2)->getFeatherRadius(), 10);
    view->update(shape(1, 2));
    type(view->txtSize, QStringLiteral("500"));
    EXPECT_EQ(stack().index(), 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Resize Feather"));
    EXPECT_EQ(shape(1, 2)->getFeatherRadius(), 500);
    // The slider on release, and the blending; each one step.
    view->update(shape(1, 2));
    view->sldrSize->setSliderDown(true);
    view->sldrSize->setSliderPosition(40);
    EXPECT_EQ(view->txtSize->text(), QStringLiteral("40"));
    EXPECT_EQ(stack().index(), 1);
    view->sldrSize->setSliderDown(false);
    EXPECT_EQ(stack().index(), 2);
    EXPECT_EQ(shape(1, 2)->getFeatherRadius(), 40);
    view->comboBlend->setCurrentIndex(1);
    EXPECT_EQ(stack().index(), 3);
    EXPECT_EQ(shape(1, 2)->blendMode(), SettingsRegion::eSubtractive);
    // A curve is shown by the same kind of view.
    EXPECT_EQ(LayerContextViewFactory::type(shape(1, 3)), view->contextViewType());
}

TEST_F(ShapeBrushContextViewTest, TheCloneHidesBlendingAndSwapsBackAndForth)
{
    CShapeRegion* clone = shape(Settings::kHealCloneLayerId, 4);
    std::unique_ptr<ILayerContextView> made(LayerContextViewFactory::createContexView(clone, true));
    auto* view = dynamic_cast<ShapeCloneContextView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    view->update(clone);
    EXPECT_FALSE(view->shapeView()->comboBlend->isVisible());
    EXPECT_EQ(view->layerPosition(), 2);
    saveShot(view, "shape-clone-context-view.png");
    // The embedded view shows a polygon's blending again.
    view->shapeView()->update(shape(1, 2));
    EXPECT_TRUE(view->shapeView()->comboBlend->isVisible());

    view->update(clone);
    const QPoint at = clone->getPos();
    const QPoint offset = dynamic_cast<ICloneRegion*>(clone)->offset();
    view->btnSwapSource->click();
    EXPECT_EQ(stack().undoText(), QStringLiteral("Swap clone source with destination."));
    EXPECT_NE(shape(Settings::kHealCloneLayerId, 4)->getPos(), at);
    view->update(shape(Settings::kHealCloneLayerId, 4));
    view->btnSwapSource->click();
    EXPECT_EQ(stack().index(), 2);
    EXPECT_EQ(shape(Settings::kHealCloneLayerId, 4)->getPos(), at);
    EXPECT_EQ(dynamic_cast<ICloneRegion*>(shape(Settings::kHealCloneLayerId, 4))->offset(), offset);
    // In Heal mode nothing swaps.
    dynamic_cast<ICloneRegion*>(shape(Settings::kHealCloneLayerId, 4))->setCompositionMode(ICloneRegion::kHeal);
    view->btnSwapSource->click();
    EXPECT_EQ(stack().index(), 2);
}

TEST_F(ShapeBrushContextViewTest, BrushControlsSetTheLiveBrushAndOnlyBlendingIsAStep)
{
    std::unique_ptr<ILayerContextView> made(LayerContextViewFactory::createContexView(brush(), true));
    auto* view = dynamic_cast<BrushContextView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    QSignalSpy sizeSignals(view->sldrSize, &QSlider::valueChanged);
    view->update(brush());
    EXPECT_EQ(sizeSignals.count(), 0);
    EXPECT_EQ(view->sldrIntensity->value(), 29);
    EXPECT_EQ(view->txtIntensity->text(), QStringLiteral("29"));
    EXPECT_EQ(view->sldrSize->value(), 80);
    EXPECT_TRUE(view->btnBrushAdd->isChecked());
    saveShot(view, "brush-context-view.png");

    struct Typed
    {
        QLineEdit* field;
        const char* text;
        int slider;
        double value; // size, or intensity
    };
    const QList<Typed> typed{
        {view->txtSize, "500", 400, 400},
        {view->txtSize, "abc", 2, 2},
        {view->txtSize, "120", 120, 120},
        {view->txtIntensity, "150", 100, 1.0},
        {view->txtIntensity, "x", 1, 0.01},
        {view->txtIntensity, "45", 45, 0.45},
    };
    for (const Typed& each : typed) {
        type(each.field, QLatin1String(each.text));
        if (each.field == view->txtSize) {
            EXPECT_EQ(view->sldrSize->value(), each.slider) << each.text;
            EXPECT_EQ(brush()->brushSize(), int(each.value)) << each.text;
        } else {
            EXPECT_EQ(view->sldrIntensity->value(), each.slider) << each.text;
            EXPECT_DOUBLE_EQ(brush()->intensity(), each.value) << each.text;
        }
    }
    view->sldrSize->setValue(60);
    EXPECT_EQ(brush()->brushSize(), 60);
    view->btnBrushErase->click();
    EXPECT_EQ(brush()->paintMode(), CBrushStroke::eEraser);
    view->chkStrokes->setChecked(true);
    EXPECT_TRUE(brush()->doesShowStrokes());
    view->clrBrush->setColor(QColor(10, 200, 30));
    EXPECT_EQ(brush()->brushColor(), QColor(10, 200, 30));
    EXPECT_EQ(stack().index(), 0);

    view->comboBlend->setCurrentIndex(1);
    EXPECT_EQ(stack().index(), 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Change Blending Mode"));
    EXPECT_EQ(brush()->blendMode(), SettingsRegion::eSubtractive);

    // Another kind: the controls then act on nothing.
    view->update(shape(1, 2));
    EXPECT_EQ(view->layerPosition(), -1);
    view->sldrSize->setValue(300);
    EXPECT_EQ(brush()->brushSize(), 60);
}

TEST_F(ShapeBrushContextViewTest, TheShapesPopupsActOnTheirItemsShape)
{
    auto polygonPopup = std::unique_ptr<QObject>(shape(1, 2)->createPopup());
    auto* feather = qobject_cast<CShapePopup*>(polygonPopup.get());
    ASSERT_NE(feather, nullptr);
    EXPECT_EQ(feather->objectName(), QString());
    auto brushPopupObject = std::unique_ptr<QObject>(brush()->createPopup());
    auto* brushPopup = qobject_cast<CBrushPopup*>(brushPopupObject.get());
    ASSERT_NE(brushPopup, nullptr);

    // Unbound popups do nothing.
    feather->show();
    feather->form().sldrSize->setValue(30);
    EXPECT_EQ(stack().index(), 0);
    feather->hide();

    std::unique_ptr<SettingsRegionItem> item(shape(1, 2)->createGraphicsItem(
        m_version, m_version->settingsAsset(), 1, 1, 2, &m_scene, m_surface));
    auto* shapeItem = dynamic_cast<CShapeRegionItem*>(item.get());
    ASSERT_NE(shapeItem, nullptr);
    feather->setShapeItem(shapeItem);
    EXPECT_EQ(feather->shapeItem(), shapeItem);
    feather->show();
    EXPECT_EQ(feather->form().sldrSize->maximum(), 554);
    EXPECT_EQ(feather->form().txtSize->text(), QStringLiteral("10"));
    saveShot(feather, "shape-popup.png");
    type(feather->form().txtSize, QStringLiteral("25"));
    EXPECT_EQ(stack().index(), 1);
    EXPECT_EQ(shape(1, 2)->getFeatherRadius(), 25);
    EXPECT_EQ(feather->form().sldrSize->value(), 25);

    std::unique_ptr<SettingsRegionItem> brushItem(
        brush()->createGraphicsItem(m_version, m_version->settingsAsset(), 1, 1, 7, &m_scene, m_surface));
    brushPopup->setShapeItem(dynamic_cast<CShapeRegionItem*>(brushItem.get()));
    ASSERT_NE(brushPopup->shapeItem(), nullptr);
    brushPopup->show();
    EXPECT_EQ(brushPopup->form().sldrIntensity->value(), 29);
    saveShot(brushPopup, "brush-popup.png");
    type(brushPopup->form().txtSize, QStringLiteral("150"));
    EXPECT_EQ(brush()->brushSize(), 150);
    brushPopup->form().btnBrushErase->click();
    EXPECT_EQ(brush()->paintMode(), CBrushStroke::eEraser);
    EXPECT_EQ(stack().index(), 1);
}

// A one-channel TIFF read back with libtiff: its size, the samples that are
// full and those that are not zero.
struct DebugTiff
{
    bool read = false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;
    qint64 full = 0, covered = 0;
};

DebugTiff readDebugTiff(const QString& path)
{
    DebugTiff result;
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return result;
    uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &result.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &result.height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &result.bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    std::vector<quint8> row(size_t(TIFFScanlineSize(tiff)));
    const quint32 top = result.bits == 16 ? 65535u : 255u;
    for (uint32_t y = 0; y < result.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) {
            TIFFClose(tiff);
            return result;
        }
        for (uint32_t x = 0; x < result.width; ++x) {
            const quint32 v = result.bits == 16 ? reinterpret_cast<const quint16*>(row.data())[x] : row[x];
            result.full += v == top ? 1 : 0;
            result.covered += v != 0 ? 1 : 0;
        }
    }
    TIFFClose(tiff);
    result.read = samples == 1;
    return result;
}

TEST_F(ShapeBrushContextViewTest, InDeveloperModeThePopupWritesTheShapesMasks)
{
    {
        CShapePopup plain(nullptr);
        EXPECT_EQ(plain.debugButton(), nullptr);
    }
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    globals->userHome = BString(user.path());
    globals->settings.setValue(QStringLiteral("NoQuindleWishes"), 829);
    CShapePopup popup(nullptr);
    globals->settings.remove(QStringLiteral("NoQuindleWishes"));
    ASSERT_NE(popup.debugButton(), nullptr);
    std::unique_ptr<SettingsRegionItem> item(
        shape(1, 2)->createGraphicsItem(m_version, m_version->settingsAsset(), 1, 1, 2, &m_scene, m_surface));
    popup.setShapeItem(dynamic_cast<CShapeRegionItem*>(item.get()));
    popup.show();
    saveShot(&popup, "shape-popup-developer.png");
    popup.debugButton()->click();

    const QString hard = user.path() + QStringLiteral("/region_debug/Polygon.tiff");
    const QString soft = user.path() + QStringLiteral("/region_debug/Polygon_blurred.tiff");
    for (int i = 0; i < 400 && !(QFile::exists(hard) && QFile::exists(soft)); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    const DebugTiff mask = readDebugTiff(hard);
    const DebugTiff feathered = readDebugTiff(soft);
    ASSERT_TRUE(mask.read) << hard.toStdString();
    ASSERT_TRUE(feathered.read) << soft.toStdString();
    // The raster covers the outline grown by 1.5 feather radii on each
    // side: 68 + 2 x 15 (halves rounded up).
    EXPECT_NEAR(double(mask.width), 98.0, 2.0);
    EXPECT_NEAR(double(mask.height), 98.0, 2.0);
    EXPECT_EQ(feathered.width, mask.width);
    EXPECT_EQ(feathered.height, mask.height);
    // The hard mask is the square (69 pixels a side, its edges included)
    // with its outline stroked at a quarter feather radius (2.5): at most
    // half the pen's width and a pixel of rounding on each side more.
    EXPECT_GE(mask.full, 69 * 69);
    EXPECT_LE(mask.full, 74 * 74);
    EXPECT_EQ(mask.covered, mask.full);
    // The feathered one reaches past it and is full in its middle.
    EXPECT_GT(feathered.covered, mask.covered);
    EXPECT_GT(feathered.full, 0);
    EXPECT_LT(feathered.full, mask.full);
}

} // namespace
