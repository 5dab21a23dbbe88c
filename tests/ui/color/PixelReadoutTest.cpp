// The pixel readout over a hot version: the sample read from the rendered
// tile for each window size (also at the image's edge, into the tile's
// border), a tile that is not computed yet waited for, grey shown as its
// own value through the sRGB gamma, the display formats, Lab captions, the
// source choice in the menus, the stored preferences, and hovers and hot
// changes that must leave the values alone or clear them.
#include "DngTestWriter.h"
#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "UiTestSupport.h"
#include "tools/ToolsFixture.h"

#include "color/ICCManager.h"
#include "image/BImage.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/TMMangler.h"
#include "ui/color/CRGBStatusWidget.h"
#include "ui/widgets/CColorWell.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace toolstest;

namespace {

// A horizontal red ramp over a vertical green ramp: neighbouring pixels
// differ, so windows of different sizes give different means.
QByteArray readoutRampJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(40 + 200 * x / size.width(), 30 + 200 * y / size.height(), 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// The left half one grey, the right half another.
QByteArray readoutGreysJpeg(QSize size, int left, int right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(left, left, left));
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), QColor(right, right, right));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
}

struct ReadoutMean
{
    int v[3] = {0, 0, 0};
};

class PixelReadoutTest : public ToolsFixture
{
protected:
    void TearDown() override
    {
        m_readout.reset();
        ToolsFixture::TearDown();
    }
    Version start(const QByteArray& bytes, const QString& name = QStringLiteral("readout.jpg"))
    {
        const Version v = hotVersion(name, bytes);
        EXPECT_TRUE(v);
        m_readout = std::make_unique<CRGBStatusWidget>();
        m_readout->hotnessChangedAWhileAgo(v);
        return v;
    }
    // Hovers and waits until the readout has read a sample there, from a
    // tile computed on the way when needed.
    void hoverAndWait(const Version& v, QPointF at)
    {
        int samples = 0;
        const QMetaObject::Connection counted =
            QObject::connect(m_readout.get(), &CRGBStatusWidget::rgbHover, [&samples](int, int, int, int) { ++samples; });
        hub().sendMouseHover(v->id(), at);
        // A deadline rather than a count of rounds: on a crowded machine
        // the read-out's worker may not have run after hundreds of them.
        QElapsedTimer clock;
        clock.start();
        while (samples == 0 && clock.elapsed() < 30000) {
            tasktest::waitUntil([] { return TMMangler::instance()->busyWorkers() == 0; });
            pump();
        }
        QObject::disconnect(counted);
        if (samples == 0)
            ADD_FAILURE() << "no sample was read at " << at.x() << "," << at.y();
    }
    // The mean of the window about (x, y) of the last step, read here from
    // the tile's planes (the border included).
    ReadoutMean windowMean(const Version& v, int x, int y, int reach) const
    {
        ReadoutMean mean;
        const AssetPtr<TileStack> stack = v->tileStack(0);
        const AssetPtr<StackTile> tile = stack->tileAtXY(x, y, m_readout->sampledStep());
        AutoUser user;
        EXPECT_EQ(tile->waitBlock(user), 0);
        const BImage* image = tile->image();
        if (!image) {
            ADD_FAILURE() << "the tile has no image";
            return mean;
        }
        const int n = (2 * reach + 1) * (2 * reach + 1);
        for (int k = 0; k < 3; ++k) {
            int sum = 0;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const qint64 offset = qint64(y - tile->y() + dy) * image->rowBytes
                                          + qint64(x - tile->x() + dx) * 2 * image->nextPixel + qint64(k) * image->planeBytes;
                    sum += *reinterpret_cast<const quint16*>(image->origin8 + offset);
                }
            mean.v[k] = sum / n;
        }
        return mean;
    }
    QStringList values() const
    {
        return {m_readout->label_RVal->text(), m_readout->label_GVal->text(), m_readout->label_BVal->text(),
                m_readout->label_LVal->text()};
    }
    static QAction* actionOf(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    std::unique_ptr<CRGBStatusWidget> m_readout;
};

TEST_F(PixelReadoutTest, TheSampleIsTheWindowMeanOfTheRenderedTile)
{
    const Version v = start(readoutRampJpeg({160, 120}));
    ASSERT_TRUE(v);
    m_readout->setGamma(CRGBStatusWidget::eLinear);
    m_readout->setDisplayFormat(CRGBStatusWidget::e16Bit);
    QList<QList<int>> hovers;
    QObject::connect(m_readout.get(), &CRGBStatusWidget::rgbHover,
                     [&](int r, int g, int b, int l) { hovers.append({r, g, b, l}); });
    struct Case
    {
        QPoint at;
        CRGBStatusWidget::eSampleSize size;
        int reach;
    };
    // The corners read the tile's border with the wider windows.
    const Case cases[] = {{{0, 0}, CRGBStatusWidget::e5x5, 2},  {{0, 0}, CRGBStatusWidget::e1x1, 0},
                          {{37, 50}, CRGBStatusWidget::e3x3, 1}, {{37, 50}, CRGBStatusWidget::e5x5, 2},
                          {{159, 119}, CRGBStatusWidget::e5x5, 2}, {{159, 119}, CRGBStatusWidget::e1x1, 0}};
    QSet<QString> distinct;
    for (const Case& c : cases) {
        m_readout->setSampleSize(c.size);
        hoverAndWait(v, QPointF(c.at) + QPointF(0.4, -0.4));
        const ReadoutMean mean = windowMean(v, c.at.x(), c.at.y(), c.reach);
        const int l = qRound(0.299 * mean.v[0] + 0.587 * mean.v[1] + 0.114 * mean.v[2]);
        ASSERT_FALSE(hovers.isEmpty());
        EXPECT_EQ(hovers.last(), QList<int>({mean.v[0], mean.v[1], mean.v[2], l})) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(values(), QStringList({QString::asprintf("%3d", mean.v[0]), QString::asprintf("%3d", mean.v[1]),
                                         QString::asprintf("%3d", mean.v[2]), QString::asprintf("%3d", l)}));
        EXPECT_EQ(m_readout->imageStatus->text(), QString::asprintf("X %4.4d  Y %4.4d", c.at.x(), c.at.y()));
        distinct.insert(values().join(QLatin1Char(',')));
    }
    // The ramps make every case read something of its own.
    EXPECT_GE(distinct.size(), 5);
}

TEST_F(PixelReadoutTest, GreyReadsAsItsOwnValueThroughTheSrgbGammaInEveryFormat)
{
    const Version v = start(readoutGreysJpeg({160, 120}, 128, 0));
    ASSERT_TRUE(v);
    m_readout->setSampleSize(CRGBStatusWidget::e5x5);
    // Before the tile is computed the readout waits; the completed tile
    // brings the values.
    hub().sendMouseHover(v->id(), QPointF(40, 60));
    EXPECT_EQ(m_readout->label_RVal->text(), QStringLiteral("---"));
    // No further hover: only the tile's completion can bring the values.
    EXPECT_TRUE(pumpUntil([this] { return m_readout->label_RVal->text() != QLatin1String("---"); }));
    for (QLabel* value : {m_readout->label_RVal, m_readout->label_GVal, m_readout->label_BVal})
        EXPECT_NEAR(value->text().toInt(), 128, 2) << value->objectName().toStdString();
    // The swatch shows the monitor's grey: neutral, near the value.
    const QColor swatch = m_readout->colorWell->color();
    EXPECT_NEAR(swatch.red(), swatch.green(), 2);
    EXPECT_NEAR(swatch.blue(), swatch.green(), 2);
    EXPECT_EQ(swatch.alpha(), 255);

    // Percent of the 16-bit value, one decimal; black is exactly zero. (The
    // hub's settled hot change may hand the readout a fresh tile meanwhile:
    // the new format shows once that tile is computed.)
    m_readout->setDisplayFormat(CRGBStatusWidget::e16Bit);
    EXPECT_TRUE(pumpUntil([this] { return m_readout->label_GVal->text().toInt() >= 1000; }));
    const int grey = m_readout->label_GVal->text().toInt();
    EXPECT_NEAR(grey, 128 * 257, 2 * 257);
    m_readout->setDisplayFormat(CRGBStatusWidget::ePercent);
    EXPECT_EQ(m_readout->label_GVal->text(), QString::asprintf("%3.1f%%", grey / 65535.0 * 100.0));
    hoverAndWait(v, QPointF(140, 60));
    EXPECT_EQ(values(), QStringList({"0.0%", "0.0%", "0.0%", "0.0%"}));
    m_readout->setDisplayFormat(CRGBStatusWidget::e8Bit);
    EXPECT_EQ(values(), QStringList({"  0", "  0", "  0", "  0"}));

    // Linear: grey 128 is about a fifth of full scale.
    m_readout->setGamma(CRGBStatusWidget::eLinear);
    m_readout->setDisplayFormat(CRGBStatusWidget::e16Bit);
    hoverAndWait(v, QPointF(40, 60));
    EXPECT_NEAR(m_readout->label_GVal->text().toInt(), 0.2158 * 65535, 400);
}

TEST_F(PixelReadoutTest, LabCaptionsOtherVersionsAndHotChanges)
{
    const Version v = start(readoutRampJpeg({160, 120}));
    ASSERT_TRUE(v);
    hoverAndWait(v, QPointF(80, 60));
    const QStringList shown = values();
    EXPECT_NE(shown.at(0), QStringLiteral("---"));
    const QString position = m_readout->imageStatus->text();

    // Another version's hover and a point beside the image change nothing.
    hub().sendMouseHover(DbID(v->id().catalog(), v->id().row() + 1000), QPointF(10, 10));
    hub().sendMouseHover(v->id(), QPointF(500, 10));
    pump();
    EXPECT_EQ(values(), shown);
    EXPECT_EQ(m_readout->imageStatus->text(), position);
    hoverAndWait(v, QPointF(80, 60));

    m_readout->setSourceStep(CRGBStatusWidget::eLab);
    hoverAndWait(v, QPointF(80, 60));
    EXPECT_EQ(m_readout->labelR->text(), QStringLiteral("L"));
    EXPECT_EQ(m_readout->labelG->text(), QStringLiteral("a"));
    EXPECT_EQ(m_readout->labelB->text(), QStringLiteral("b"));
    EXPECT_TRUE(m_readout->label_LVal->text().isEmpty());
    EXPECT_TRUE(m_readout->label_RVal->text().contains(QLatin1Char('.')));
    m_readout->setSourceStep(CRGBStatusWidget::eWorkingSpace);
    hoverAndWait(v, QPointF(80, 60));
    EXPECT_EQ(m_readout->labelR->text(), QStringLiteral("R"));
    EXPECT_EQ(values(), shown);

    const QString luminance = m_readout->label_LVal->text();
    m_readout->hotnessChanged(Version());
    EXPECT_EQ(values(), QStringList({"---", "---", "---", luminance}));
    EXPECT_EQ(m_readout->imageStatus->text(), QStringLiteral("X ----  Y ----"));
    EXPECT_EQ(m_readout->colorWell->color(), QColor(0, 0, 0));
    // The position stays known: the next hot version shows it once ready.
    m_readout->hotnessChangedAWhileAgo(v);
    hoverAndWait(v, QPointF(80, 60));
    EXPECT_EQ(values(), shown);
}

TEST_F(PixelReadoutTest, TheMenuHidesTheSourceOnlyWhileTheWorkingSpaceIsUsed)
{
    m_readout = std::make_unique<CRGBStatusWidget>();
    QMenu* menu = m_readout->menu();
    ASSERT_TRUE(menu);
    QAction* camera = actionOf(menu, QStringLiteral("Camera Space"));
    QAction* working = actionOf(menu, QStringLiteral("Working Space"));
    ASSERT_TRUE(camera && working);
    // The stored defaults: 5 x 5, 8-bit, working space, sRGB.
    for (const char* text : {"5 x 5", "8-bit", "Working Space", "sRGB (~2.2)"})
        EXPECT_TRUE(actionOf(menu, QLatin1String(text))->isChecked()) << text;

    // The working space is read where it enters the monitor conversion,
    // the camera space where it enters the working space.
    ImagePipeline* pipe = Pipe::instance()->pipeline();
    EXPECT_EQ(m_readout->sampledStep(), pipe->step(QStringLiteral("WorkingToMonitor")) - 1);
    m_readout->configureMenu(false);
    EXPECT_FALSE(camera->isVisible());
    m_readout->configureMenu(true);
    EXPECT_TRUE(camera->isVisible());
    camera->trigger();
    EXPECT_EQ(m_readout->sampledStep(), pipe->step(QStringLiteral("CameraRgbToWorkingspace_Raw")) - 1);
    m_readout->configureMenu(false);
    EXPECT_TRUE(camera->isVisible());
    EXPECT_TRUE(actionOf(menu, QStringLiteral("Source"))->isVisible());
    working->trigger();
    m_readout->configureMenu(false);
    EXPECT_FALSE(camera->isVisible());
    EXPECT_FALSE(actionOf(menu, QStringLiteral("Source"))->isVisible());

    // Choices persist and check their actions in the next readout.
    actionOf(menu, QStringLiteral("3 x 3"))->trigger();
    actionOf(menu, QStringLiteral("Percent"))->trigger();
    actionOf(menu, QStringLiteral("Linear (1.0)"))->trigger();
    camera->trigger();
    m_readout = std::make_unique<CRGBStatusWidget>();
    for (const char* text : {"3 x 3", "Percent", "Camera Space", "Linear (1.0)"})
        EXPECT_TRUE(actionOf(m_readout->menu(), QLatin1String(text))->isChecked()) << text;
    // A stored value no action carries leaves its group unchecked.
    globals->settings.setValue(QStringLiteral("rgbStatus/displayFormat"), 7);
    m_readout = std::make_unique<CRGBStatusWidget>();
    for (const char* text : {"8-bit", "16-bit", "Percent"})
        EXPECT_FALSE(actionOf(m_readout->menu(), QLatin1String(text))->isChecked()) << text;
}

// The camera space of a raw file fills 14 bits and reads on the 16-bit
// scale, never past its top; a JPEG's camera space reads as it is.
TEST_F(PixelReadoutTest, CameraSpaceScalesRawValuesWithoutWrapping)
{
    dngtest::DngOptions options = dngtest::srgbCameraOptions(160, 120);
    // Warm light: red and blue are multiplied past the sensor's top.
    options.asShotNeutral = {0.4f, 1.0f, 0.4f};
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            options.samples[size_t(y) * 160 + size_t(x)] = quint16((x < 80 ? 0.9 : 0.08) * 65535);
    const Version raw = start(dngtest::dngBytes(options), QStringLiteral("readout.dng"));
    ASSERT_TRUE(raw);
    m_readout->setSourceStep(CRGBStatusWidget::eCameraSpace);
    m_readout->setGamma(CRGBStatusWidget::eLinear);
    m_readout->setDisplayFormat(CRGBStatusWidget::e16Bit);
    m_readout->setSampleSize(CRGBStatusWidget::e1x1);
    QList<int> last;
    QObject::connect(m_readout.get(), &CRGBStatusWidget::rgbHover,
                     [&last](int r, int g, int b, int l) { last = {r, g, b, l}; });
    bool clamped = false;
    for (const QPoint at : {QPoint(20, 60), QPoint(140, 60)}) {
        hoverAndWait(raw, at);
        const ReadoutMean stored = windowMean(raw, at.x(), at.y(), 0);
        ASSERT_EQ(last.size(), 4);
        for (int k = 0; k < 3; ++k) {
            const int expected = std::min(int(std::lround(stored.v[k] * 65535.0 / 16383.0)), 65535);
            EXPECT_EQ(last.at(k), expected) << at.x() << " channel " << k << " stored " << stored.v[k];
            clamped = clamped || stored.v[k] > 16383;
        }
    }
    // The bright half lies past the 14-bit top, so the clamp was needed.
    EXPECT_TRUE(clamped);

    const Version jpeg = start(readoutRampJpeg({160, 120}));
    ASSERT_TRUE(jpeg);
    QObject::connect(m_readout.get(), &CRGBStatusWidget::rgbHover,
                     [&last](int r, int g, int b, int l) { last = {r, g, b, l}; });
    m_readout->setSourceStep(CRGBStatusWidget::eCameraSpace);
    // The choices above persist: 1 x 1, linear, 16-bit.
    hoverAndWait(jpeg, QPointF(100, 30));
    const ReadoutMean stored = windowMean(jpeg, 100, 30, 0);
    EXPECT_EQ(last.mid(0, 3), QList<int>({stored.v[0], stored.v[1], stored.v[2]}));
}

// The swatch shows the sample as the monitor shows it: the working-space
// colour taken through the monitor profile, here recomputed with lcms2
// straight from the two profile files.
TEST_F(PixelReadoutTest, TheSwatchIsTheSampleInTheMonitorsColours)
{
    const Version v = start(sceneJpeg(160, 120));
    ASSERT_TRUE(v);
    m_readout->setGamma(CRGBStatusWidget::eLinear);
    m_readout->setSampleSize(CRGBStatusWidget::e1x1);
    QList<int> last;
    QObject::connect(m_readout.get(), &CRGBStatusWidget::rgbHover,
                     [&last](int r, int g, int b, int l) { last = {r, g, b, l}; });
    const QString workingPath = programpipes::profilePath(m_dir.path(), ICCManager::workingSpace(-1).toQString());
    cmsHPROFILE working = cmsOpenProfileFromFile(workingPath.toLocal8Bit().constData(), "r");
    ASSERT_TRUE(working) << workingPath.toStdString();
    // The default monitor, then another whose colours differ: the readout
    // keeps its transform between moves and must take the new one.
    const BString before = globals->monitorProfile;
    for (const QString& chosen : {QString(), programpipes::profilePath(m_dir.path(), QStringLiteral("Apple.icm"))}) {
        SCOPED_TRACE(chosen.toStdString());
        if (!chosen.isEmpty())
            globals->monitorProfile = BString(chosen);
        BString monitor;
        ASSERT_TRUE(ICCManager::instance()->getMonitorProfile(monitor, 0));
        BString monitorPath;
        ICCManager::instance()->getProfileFullPathName(monitor, monitorPath);
        cmsHPROFILE shown = cmsOpenProfileFromFile(monitorPath.toQString().toLocal8Bit().constData(), "r");
        ASSERT_TRUE(shown) << monitorPath.toQString().toStdString();
        cmsHTRANSFORM transform =
            cmsCreateTransform(working, TYPE_RGB_16, shown, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC);
        ASSERT_TRUE(transform);
        // The sky, the red, green and blue patches.
        for (const QPoint at : {QPoint(80, 20), QPoint(30, 95), QPoint(70, 95), QPoint(110, 95)}) {
            hoverAndWait(v, at);
            ASSERT_EQ(last.size(), 4);
            const quint16 in[3] = {quint16(last[0]), quint16(last[1]), quint16(last[2])};
            quint16 out[3] = {0, 0, 0};
            cmsDoTransform(transform, in, out, 1);
            const QColor swatch = m_readout->colorWell->color();
            EXPECT_NEAR(swatch.red(), out[0] >> 8, 1) << at.x() << "," << at.y();
            EXPECT_NEAR(swatch.green(), out[1] >> 8, 1) << at.x() << "," << at.y();
            EXPECT_NEAR(swatch.blue(), out[2] >> 8, 1) << at.x() << "," << at.y();
        }
        cmsDeleteTransform(transform);
        cmsCloseProfile(shown);
    }
    globals->monitorProfile = before;
    cmsCloseProfile(working);
}

} // namespace
