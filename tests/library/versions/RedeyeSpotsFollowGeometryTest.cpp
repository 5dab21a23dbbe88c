// The derived red-eye spot lists follow rotations and crops sent through a
// version: after every change both lists name the spots where the rendered
// stacks put them, whatever the order of the changes, and the pipe's
// red-eye stage corrects the pupil of a straightened and cropped photo.
#include "CameraTestSupport.h"
#include "ProgramPipes.h"
#include "TaskTestSupport.h"
#include "VersionFixture.h"

#include "core/state/Globals.h"
#include "image/BImage.h"
#include "library/versions/RedeyeSpotsFollowGeometry.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/ImagePipeline.h"
#include "pipe/engine/Pipe.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "settings/Settings.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

int spotPipeStep(const char* name)
{
    return Pipe::instance()->pipeline()->step(QLatin1String(name));
}

struct SpotEntry
{
    double r, x, y;
};

QList<SpotEntry> parsedSpots(const QString& list)
{
    QList<SpotEntry> spots;
    for (const QString& part : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(','));
        if (f.size() == 3)
            spots.append({f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
    }
    return spots;
}

// Skin with a red pupil of radius 9 at `eye`.
QByteArray eyeJpeg(QSize size, QPoint eye)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(218, 164, 140));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 25, 28));
    painter.drawEllipse(QPointF(eye), 9, 9);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

class RedeyeSpotsTest : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        m_homes = programpipes::prepare(m_dir.path());
    }
    void TearDown() override
    {
        tasktest::settleWork();
        programpipes::restore(m_homes);
        globals = nullptr;
        m_globals.reset();
        VersionFixture::TearDown();
    }
    // A change sent as the tools send it: completed by the version's rules,
    // then applied.
    void send(const Version& v, const std::function<void(OptionList&)>& set)
    {
        Settings settings(true);
        OptionList& change = *settings.layerByID(0)->options;
        set(change);
        v->doDependencies(&change);
        v->settingsAsset()->changeSettings(&settings);
        tasktest::drainNotifications();
    }
    static OptionList current(const Version& v)
    {
        SettingsDataLocker locker(v->settingsAsset().get());
        OptionList options(true);
        options = *v->settingsAsset()->settings.layerByID(0)->options;
        return options;
    }
    // Both derived lists against the spots placed through the stacks' own
    // geometry: the uncropped stack's chain from the rotation's input to the
    // crop's input, and the crop rectangle the version reports.
    static void expectListsFollow(const Version& v, const QString& where)
    {
        const OptionList o = current(v);
        const QList<SpotEntry> track = parsedSpots(o.getString(QStringLiteral("redeyeTrack")).toQString());
        const QList<SpotEntry> stra = parsedSpots(o.getString(QStringLiteral("redeyeTrackStra")).toQString());
        const QList<SpotEntry> crop = parsedSpots(o.getString(QStringLiteral("redeyeTrackCrop")).toQString());
        const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
        const TileStack::Steps& s = uncropped->steps();
        const int rotation = spotPipeStep("SpatialDistortion"), cropStep = spotPipeStep("Crop");
        const QSize entering = s.stepSizes[rotation - 1], canvas = s.stepSizes[cropStep - 1];
        const QTransform toCanvas = s.stepTransforms[rotation - 1].inverted() * s.stepTransforms[cropStep - 1];
        const QRect cut = v->cropRect();
        ASSERT_EQ(stra.size(), track.size()) << where.toStdString();
        ASSERT_EQ(crop.size(), track.size()) << where.toStdString();
        for (int i = 0; i < track.size(); ++i) {
            const QPointF at = toCanvas.map(QPointF(track[i].x * entering.width(), track[i].y * entering.height()));
            const double radius = track[i].r * entering.width();
            const auto near = [&](double value, double expected) {
                EXPECT_NEAR(value, expected, 1e-5 + 1e-5 * std::abs(expected)) << where.toStdString() << " spot " << i;
            };
            near(stra[i].x, at.x() / canvas.width());
            near(stra[i].y, at.y() / canvas.height());
            near(stra[i].r, radius / canvas.width());
            near(crop[i].x, (at.x() - cut.left()) / cut.width());
            near(crop[i].y, (at.y() - cut.top()) / cut.height());
            near(crop[i].r, radius / cut.width());
        }
    }

    std::unique_ptr<Globals> m_globals;
    QPair<BString, BString> m_homes;
};

} // namespace

TEST_F(RedeyeSpotsTest, ListsFollowRotationsAndCropsInEitherOrder)
{
    const Version v = catalogued(QStringLiteral("eyes.jpg"), cameratest::makeJpeg(600, 400));
    ASSERT_TRUE(v);
    enum class Crop { Off, Aspect, ImageAspect };
    const auto cropChange = [](Crop kind) {
        return [kind](OptionList& o) {
            o.setBool(QStringLiteral("cropon"), 0, kind != Crop::Off);
            o.setInt(QStringLiteral("cropstyle"), 0, 0);
            o.setDouble(QStringLiteral("cropwidth"), 0, kind == Crop::ImageAspect ? 3 : 4);
            o.setDouble(QStringLiteral("cropheight"), 0, kind == Crop::ImageAspect ? 2 : 5);
            o.setDouble(QStringLiteral("cropdpi"), 0, 60);
            o.setDouble(QStringLiteral("cropleft"), 0, 0.2);
            o.setDouble(QStringLiteral("croptop"), 0, 0.1);
        };
    };
    for (double angle : {0.0, -2.86241, 30.0})
        for (Crop crop : {Crop::Off, Crop::Aspect, Crop::ImageAspect})
            for (bool rotateFirst : {true, false}) {
                const QString where = QStringLiteral("angle %1 crop %2 %3")
                                          .arg(angle)
                                          .arg(int(crop))
                                          .arg(rotateFirst ? "rotate first" : "crop first");
                send(v, [](OptionList& o) {
                    o.setDouble(QStringLiteral("rotateangle"), 0, 0.0);
                    o.setBool(QStringLiteral("cropon"), 0, false);
                    o.setString(QStringLiteral("redeyeTrack"), 0, QStringLiteral("0.02,0.3,0.4;0.015,0.7,0.6;"));
                });
                expectListsFollow(v, where + QStringLiteral(" (spots placed)"));
                const auto rotate = [angle](OptionList& o) { o.setDouble(QStringLiteral("rotateangle"), 0, angle); };
                if (rotateFirst) {
                    send(v, rotate);
                    expectListsFollow(v, where + QStringLiteral(" (rotated)"));
                    send(v, cropChange(crop));
                } else {
                    send(v, cropChange(crop));
                    expectListsFollow(v, where + QStringLiteral(" (cropped)"));
                    send(v, rotate);
                }
                expectListsFollow(v, where);
            }
}

TEST_F(RedeyeSpotsTest, OnlyChangesOfSpotsRotationOrCropAreTouched)
{
    const Version v = catalogued(QStringLiteral("eyes.jpg"), cameratest::makeJpeg(600, 400));
    ASSERT_TRUE(v);
    OptionList exposure(true);
    exposure.setDouble(QStringLiteral("exposureval"), 0, 1.0);
    v->redeyeSpotsFollow(&exposure);
    EXPECT_FALSE(exposure.contains(QStringLiteral("redeyeTrackStra"), 0));
    OptionList spots(true);
    spots.setString(QStringLiteral("redeyeTrack"), 0, QStringLiteral("0.01,0.5,0.5;"));
    v->redeyeSpotsFollow(&spots);
    EXPECT_EQ(spots.getString(QStringLiteral("redeyeTrackStra")).toQString(), QStringLiteral("0.01,0.5,0.5;"));
    EXPECT_EQ(spots.getString(QStringLiteral("redeyeTrackCrop")).toQString(), QStringLiteral("0.01,0.5,0.5;"));
    // The straighten tool's own entry leaves the crop options alone.
    OptionList rotation(true);
    rotation.setDouble(QStringLiteral("rotateangle"), 0, 12.0);
    v->redeyeSpotsFollow(&rotation);
    EXPECT_FALSE(rotation.contains(QStringLiteral("cropon"), 0));
    EXPECT_TRUE(rotation.contains(QStringLiteral("redeyeTrackCrop"), 0));
}

TEST_F(RedeyeSpotsTest, TheStageCorrectsThePupilOfAStraightenedCroppedPhoto)
{
    const QSize size(600, 400);
    const QPoint eye(420, 160);
    const Version v = catalogued(QStringLiteral("eye.jpg"), eyeJpeg(size, eye));
    ASSERT_TRUE(v);
    const QString spot = QStringLiteral("%1,%2,%3;").arg(20.0 / 600).arg(eye.x() / 600.0).arg(eye.y() / 400.0);
    // Rotated by 30 degrees and cropped to 3:2 around the eye's side.
    send(v, [&](OptionList& o) { o.setString(QStringLiteral("redeyeTrack"), 0, spot); });
    send(v, [](OptionList& o) { o.setDouble(QStringLiteral("rotateangle"), 0, 30.0); });
    send(v, [](OptionList& o) {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 0);
        o.setDouble(QStringLiteral("cropwidth"), 0, 3);
        o.setDouble(QStringLiteral("cropheight"), 0, 2);
        o.setDouble(QStringLiteral("cropdpi"), 0, 80);
        o.setDouble(QStringLiteral("cropleft"), 0, 0.45);
        o.setDouble(QStringLiteral("croptop"), 0, 0.38);
    });
    expectListsFollow(v, QStringLiteral("rotated and cropped"));

    // Where the eye is in the rendered, cropped image.
    const AssetPtr<TileStack> uncropped(v->tileStack(0, false));
    const TileStack::Steps& s = uncropped->steps();
    const QTransform toCanvas = s.stepTransforms[spotPipeStep("SpatialDistortion") - 1].inverted()
                                * s.stepTransforms[spotPipeStep("Crop") - 1];
    const QRect cut = v->cropRect();
    const QPoint at = (toCanvas.map(QPointF(eye)) - QPointF(cut.topLeft())).toPoint();
    ASSERT_TRUE(QRect(QPoint(0, 0), cut.size()).contains(at)) << at.x() << "," << at.y();

    const auto redness = [&]() {
        const AssetPtr<TileStack> stack(v->tileStack(0, true));
        const int last = stack->pipeline().step(QStringLiteral("Redeye"));
        double sum = 0;
        int n = 0;
        for (const AssetPtr<StackTile>& tile : stack->tilesIn(QRect(at - QPoint(3, 3), QSize(7, 7)), last)) {
            EXPECT_EQ(wait(BaseAssetPtr(tile.get())), 0);
            const BImage* image = tile->image();
            if (!image)
                continue;
            for (int y = at.y() - 3; y <= at.y() + 3; ++y)
                for (int x = at.x() - 3; x <= at.x() + 3; ++x) {
                    if (x < tile->x() || y < tile->y() || x >= tile->x() + image->width || y >= tile->y() + image->height)
                        continue;
                    std::array<double, 3> c{};
                    for (int k = 0; k < 3; ++k)
                        c[size_t(k)] = *reinterpret_cast<const quint16*>(
                            image->origin8 + qint64(y - tile->y()) * image->rowBytes + qint64(k) * image->planeBytes
                            + qint64(x - tile->x()) * 2 * image->nextPixel);
                    sum += c[0] / std::max(1.0, (c[1] + c[2]) / 2);
                    ++n;
                }
        }
        EXPECT_EQ(n, 49);
        return sum / std::max(1, n);
    };
    const double corrected = redness();
    send(v, [](OptionList& o) { o.setBool(QStringLiteral("redeyeEnable"), 0, false); });
    const double red = redness();
    EXPECT_GT(red, 3.0);
    EXPECT_LT(corrected, 1.5) << "red " << red;
}
