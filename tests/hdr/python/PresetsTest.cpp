// The tool preset classes: folders, names, listing, saving and loading,
// and the presets that come with the program.
#include "PythonTestSupport.h"

#include "python/CloneBrushOptionsParam.h"
#include "python/CropToolOptionsParam.h"
#include "python/PythonParameterValue.h"
#include "python/StraightenOptionsParam.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {
const QStringList kNoProperties = QStringList() << QString() << QString() << QString();

// Loads a preset file whose preset function returns `dictionary`.
template <typename Params>
bool loadReturning(Params& params, const PythonTest::Folder& folder, const QByteArray& dictionary)
{
    const QString path = folder.path(QStringLiteral("loaded.KdmScript"));
    const QByteArray source = "from ZDPApp import *\n\ndef " + params.presetFunction().toUtf8()
        + "():\n    return " + dictionary + "\n";
    return PythonTest::writeFile(path, source) && params.loadParamsFromFile(path);
}

QStringList names(const QList<QFileInfo>& files)
{
    QStringList result;
    for (const QFileInfo& file : files)
        result << file.fileName();
    return result;
}
} // namespace

TEST(ToolPresets, FoldersNamesAndListing)
{
    PythonTest::Folder folder;
    CropToolOptionsParam crop;
    const QString user = QDir::cleanPath(folder.path(QStringLiteral("Documents/Moxlet/ZandrelHDR/1.0/Presets")));
    EXPECT_EQ(crop.userFolder(), user);
    EXPECT_TRUE(QFileInfo(user).isDir());
    EXPECT_EQ(crop.makeAbsolutePath(QStringLiteral("Square")), user + QStringLiteral("/Preset_Crop_Square.KdmScript"));
    EXPECT_EQ(crop.makeDefaultPath(QStringLiteral("Square")),
              QStringLiteral(ZANDREL_TEST_RESOURCES "/Presets/Preset_Crop_Square.KdmScript"));

    for (const char* name : {"preset_crop_x.kdmscript", "Preset_Crop_x.KDMSCRIPT", "Preset_Crop_a.KdmScript",
                             "Preset_Straighten_b.KdmScript", "Preset_Crop_c.txt"})
        ASSERT_TRUE(PythonTest::writeFile(user + QLatin1Char('/') + QLatin1String(name), ""));
    EXPECT_EQ(names(crop.FilterFiles(QString())), (QStringList{"Preset_Crop_a.KdmScript", "Preset_Crop_x.KDMSCRIPT"}));

    // A user folder that cannot be made falls back to the documents folder.
    const QString documents = folder.path(QStringLiteral("Other"));
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(PythonTest::writeFile(documents + QStringLiteral("/Moxlet"), ""));
    EXPECT_EQ(PythonBaseParams::userPresetFolder(documents), documents);
}

TEST(ToolPresets, NamesMustNameOneFile)
{
    PythonTest::Folder folder;
    CropToolOptionsParam crop;
    ASSERT_TRUE(crop.saveParamsToFile(QStringLiteral("Square"), kNoProperties));
    ASSERT_TRUE(PythonTest::writeFile(folder.path(QStringLiteral("x.KdmScript")), PythonTest::kDefaultCropPreset));
    struct Case
    {
        QString name;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("Square"), true},
        {QStringLiteral("Sq uare \u00e9"), true},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("a\tb"), false},
        {QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PythonBaseParams::isPresetName(c.name), c.valid) << c.name.toStdString();
        EXPECT_EQ(crop.saveParamsToFile(c.name, kNoProperties), c.valid) << c.name.toStdString();
        EXPECT_EQ(crop.loadParamsFromFile(c.name), c.valid) << c.name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("Documents/Moxlet/ZandrelHDR/1.0/x.KdmScript"))));
}

TEST(ToolPresets, SaveAndLoadByName)
{
    PythonTest::Folder folder;
    CropToolOptionsParam crop;
    crop.mode = 0;
    crop.cropRect = QRect(10, 20, 300, 200);
    crop.rotationAngle = -2.5;
    ASSERT_TRUE(crop.saveParamsToFile(QStringLiteral("Square"), QStringList() << QStringLiteral("O'Brien")
                                                                              << QStringLiteral("\u00a9 Zo\u00eb")
                                                                              << QString(200, QLatin1Char('d'))));
    EXPECT_TRUE(QFileInfo(crop.makeAbsolutePath(QStringLiteral("Square"))).isFile());

    CropToolOptionsParam loaded;
    ASSERT_TRUE(loaded.loadParamsFromFile(QStringLiteral("Square")));
    EXPECT_EQ(loaded.mode, 0);
    EXPECT_EQ(loaded.cropRect, QRect(10, 20, 300, 200));
    EXPECT_EQ(loaded.rotationAngle, -2.5);
    const QByteArray text = PythonTest::readFile(crop.makeAbsolutePath(QStringLiteral("Square")));
    EXPECT_TRUE(text.contains("'Author': u'O\\'Brien'")) << text.constData();
    EXPECT_TRUE(text.contains("'Copyright': u'\xC2\xA9 Zo\xC3\xAB'")) << text.constData();

    // The provided preset of the same name is another file.
    ASSERT_TRUE(loaded.loadParamsFromFile(loaded.makeDefaultPath(QStringLiteral("Square"))));
    EXPECT_EQ(loaded.mode, 1);
}

TEST(ToolPresets, CropReadsBack)
{
    PythonTest::Folder folder;
    EXPECT_EQ(CropToolHelper::qRect2String(QRect(10, 20, 300, 200)), QStringLiteral("((10,20), 300, 200)"));
    struct Case
    {
        QByteArray dictionary;
        std::function<void(const CropToolOptionsParam&)> check;
    };
    const Case cases[] = {
        // Only "Mode": numbers and texts stay, yes/no settings turn off.
        {"{'Mode': u'App.Constants.CropMode.CustomAR'}",
         [](const CropToolOptionsParam& c) {
             EXPECT_EQ(c.mode, 1);
             EXPECT_EQ(c.cropRect, QRect(1, 2, 3, 4));
             EXPECT_EQ(c.rotationAngle, 7.0);
             EXPECT_EQ(c.printWidth, 640);
             EXPECT_FALSE(c.selectedArea || c.cropAsNewImage || c.autoFit);
         }},
        {"{'Mode': u'App.Constants.CropMode.Custom', 'SelectedArea': True, 'AutoFit': 1}",
         [](const CropToolOptionsParam& c) {
             EXPECT_EQ(c.mode, 0);
             EXPECT_TRUE(c.selectedArea && c.autoFit);
         }},
        {"{'Mode': u'app.constants.cropmode.customar'}", [](const CropToolOptionsParam& c) { EXPECT_EQ(c.mode, 1); }},
        {"{'Mode': u'Square', 'Units': u'App.Constants.CropUnits.Pixels'}",
         [](const CropToolOptionsParam& c) {
             EXPECT_EQ(c.mode, 0);
             EXPECT_EQ(c.units, 1);
         }},
        {"{'RotationAngle': 12.5, 'PrintWidth': 7.5, 'PrintHeight': 300}",
         [](const CropToolOptionsParam& c) {
             EXPECT_EQ(c.rotationAngle, 12.5);
             EXPECT_EQ(c.printWidth, 0);
             EXPECT_EQ(c.printHeight, 300);
         }},
        {"{'CropRect': u'((-5,6), 7, 8)'}",
         [](const CropToolOptionsParam& c) { EXPECT_EQ(c.cropRect, QRect(QPoint(-5, 6), QPoint(1, 13))); }},
        {"{'CropRect': u'(5,6), 7, 8'}", [](const CropToolOptionsParam& c) { EXPECT_EQ(c.cropRect, QRect(1, 2, 3, 4)); }},
        {"{'CropRect': u'((5.5,6), 7, 8)'}",
         [](const CropToolOptionsParam& c) { EXPECT_EQ(c.cropRect, QRect(1, 2, 3, 4)); }},
    };
    for (const Case& c : cases) {
        CropToolOptionsParam crop;
        crop.cropRect = QRect(1, 2, 3, 4);
        crop.rotationAngle = 7;
        crop.printWidth = 640;
        crop.selectedArea = crop.cropAsNewImage = crop.autoFit = true;
        crop.mode = 1;
        ASSERT_TRUE(loadReturning(crop, folder, c.dictionary)) << c.dictionary.constData();
        SCOPED_TRACE(c.dictionary.constData());
        c.check(crop);
    }
}

TEST(ToolPresets, StraightenReadsBack)
{
    PythonTest::Folder folder;
    struct Case
    {
        QByteArray dictionary;
        QPointF center;
        bool cropImage;
        double length;
    };
    const Case cases[] = {
        {"{'GuidlineLength': 0.25}", QPointF(0.1, 0.2), false, 0.25},
        {"{'CropImage': True, 'GuidelineCenter': u'(0.25,0.75)'}", QPointF(0.25, 0.75), true, 0.5},
        {"{'GuidelineCenter': u'(1e-3, -2)'}", QPointF(0.001, -2), false, 0.5},
        {"{'GuidelineCenter': u'(0,5;0,5)'}", QPointF(0, 5), false, 0.5},
        {"{'GuidelineCenter': u'(a,b)'}", QPointF(0.1, 0.2), false, 0.5},
        {"{'GuidelineCenter': u' (1,2)', 'GuideLineLength': 9}", QPointF(0.1, 0.2), false, 0.5},
        {"{'RotateMode': u'App.Constants.RotateMode.Manual', 'FillmMaterial': u'Black'}", QPointF(0.1, 0.2), false,
         0.5},
    };
    for (const Case& c : cases) {
        StraightenOptionsParam straighten;
        straighten.guidelineCenter = QPointF(0.1, 0.2);
        straighten.guidelineLength = 0.5;
        straighten.cropImage = true;
        straighten.rotateMode = straighten.fillMaterial = 2;
        ASSERT_TRUE(loadReturning(straighten, folder, c.dictionary)) << c.dictionary.constData();
        EXPECT_EQ(straighten.guidelineCenter, c.center) << c.dictionary.constData();
        EXPECT_EQ(straighten.cropImage, c.cropImage) << c.dictionary.constData();
        EXPECT_EQ(straighten.guidelineLength, c.length) << c.dictionary.constData();
        EXPECT_EQ(straighten.rotateMode + straighten.fillMaterial, 0);
    }
}

TEST(ToolPresets, CloneBrushReadsBack)
{
    PythonTest::Folder folder;
    CloneBrushOptionsParam saved;
    saved.startPoint = QPointF(1.23456789, -2);
    saved.shape = 1;
    saved.hueVariance = 1;
    saved.hardness = 75;
    saved.aligned = true;
    saved.sampleMerged = false;
    ASSERT_TRUE(saved.saveParamsToFile(QStringLiteral("All"), kNoProperties));
    CloneBrushOptionsParam loaded;
    ASSERT_TRUE(loaded.loadParamsFromFile(QStringLiteral("All")));
    EXPECT_EQ(loaded.startPoint, QPointF(1.23457, -2));
    EXPECT_EQ(loaded.shape, 1);
    EXPECT_EQ(loaded.hueVariance, 1);
    EXPECT_EQ(loaded.sizeVariance, 1);
    EXPECT_EQ(loaded.hardness, 75);
    EXPECT_EQ(loaded.size, 32);
    EXPECT_TRUE(loaded.aligned);
    EXPECT_FALSE(loaded.sampleMerged);

    struct Case
    {
        QByteArray dictionary;
        std::function<void(const CloneBrushOptionsParam&)> check;
    };
    const Case cases[] = {
        {"{'BrushTip': {'Shape': u'app.constants.brushshape.round', 'Size': 40.5}}",
         [](const CloneBrushOptionsParam& b) {
             EXPECT_EQ(b.shape, 0);
             EXPECT_EQ(b.size, 0);
         }},
        {"{'BrushTip': {'Shape': u'Triangle'}, 'Brush': {'BlendMode': u'App.Constants.BlendMode.Multiply'}}",
         [](const CloneBrushOptionsParam& b) {
             EXPECT_EQ(b.shape, 1);
             EXPECT_EQ(b.blendMode, 0);
         }},
        {"{'Aligned': True, 'SampleMerged': False}",
         [](const CloneBrushOptionsParam& b) {
             EXPECT_TRUE(b.aligned);
             EXPECT_FALSE(b.sampleMerged);
         }},
        {"{'Aligned': False, 'SampleMerged': True}",
         [](const CloneBrushOptionsParam& b) {
             EXPECT_FALSE(b.aligned);
             EXPECT_TRUE(b.sampleMerged);
         }},
        {"{'BrushTip': {'BrushVariance': {'OpacityVariance': u'App.Constants.VarianceMethod.Pressure', "
         "'SizeVariance': u'Tilt', 'FadeRate': 3}}, 'Source': {'StartPoint': u'(4,5)'}}",
         [](const CloneBrushOptionsParam& b) {
             EXPECT_EQ(b.opacityVariance, 1);
             EXPECT_EQ(b.sizeVariance, 0);
             EXPECT_EQ(b.fadeRate, 3);
             EXPECT_EQ(b.startPoint, QPointF(4, 5));
         }},
    };
    for (const Case& c : cases) {
        CloneBrushOptionsParam brush;
        brush.blendMode = 3;
        brush.aligned = brush.sampleMerged = true;
        ASSERT_TRUE(loadReturning(brush, folder, c.dictionary)) << c.dictionary.constData();
        SCOPED_TRACE(c.dictionary.constData());
        c.check(brush);
    }

    // Rebuilding replaces every node (the address sanitizer sees leaks).
    CloneBrushOptionsParam brush;
    PythonParameterRepository* first = brush.getParameterRepositoty();
    ASSERT_EQ(first->getparams().size(), 7u);
    brush.size = 99;
    PythonParameterRepository* second = brush.getParameterRepositoty();
    auto* tip = dynamic_cast<PythonParameterRepository*>(second->getparams().at(1));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->getparams().at(3)->value(), L"99");
}

TEST(ToolPresets, ProvidedPresetsAreTheWritersAndLoad)
{
    PythonTest::Folder folder;
    const QString output = QStringLiteral(ZANDREL_PRESET_OUTPUT);
    ASSERT_TRUE(QDir().mkpath(output));
    struct Provided
    {
        const char* name;
        std::function<PythonBaseParams*()> make;
        std::function<bool(PythonBaseParams*)> matches;
    };
    auto brush = [](int size, int hardness, int opacity) {
        return [=] {
            auto* b = new CloneBrushOptionsParam;
            b->size = size;
            b->hardness = hardness;
            b->opacity = opacity;
            return static_cast<PythonBaseParams*>(b);
        };
    };
    auto brushIs = [](int size, int hardness) {
        return [=](PythonBaseParams* p) {
            auto* b = static_cast<CloneBrushOptionsParam*>(p);
            return b->size == size && b->hardness == hardness;
        };
    };
    auto crop = [](int mode, QRect rect) {
        return [=] {
            auto* c = new CropToolOptionsParam;
            c->mode = mode;
            c->cropRect = rect;
            return static_cast<PythonBaseParams*>(c);
        };
    };
    auto cropIs = [](int mode, QRect rect) {
        return [=](PythonBaseParams* p) {
            auto* c = static_cast<CropToolOptionsParam*>(p);
            return c->mode == mode && c->cropRect == rect;
        };
    };
    auto straighten = [](double angle, bool cropImage) {
        return [=] {
            auto* s = new StraightenOptionsParam;
            s->guidelineRotateAngle = angle;
            s->cropImage = cropImage;
            return static_cast<PythonBaseParams*>(s);
        };
    };
    auto straightenIs = [](double angle) {
        return [=](PythonBaseParams* p) { return static_cast<StraightenOptionsParam*>(p)->guidelineRotateAngle == angle; };
    };
    const Provided provided[] = {
        {"Large blend", brush(150, 0, 100), brushIs(150, 0)},
        {"Medium blend", brush(60, 25, 100), brushIs(60, 25)},
        {"Small blend", brush(15, 50, 100), brushIs(15, 50)},
        {"Free form", crop(0, QRect(0, 0, 0, 0)), cropIs(0, QRect(0, 0, 0, 0))},
        {"Original proportions", crop(1, QRect(0, 0, 0, 0)), cropIs(1, QRect(0, 0, 0, 0))},
        {"Square", crop(1, QRect(0, 0, 100, 100)), cropIs(1, QRect(0, 0, 100, 100))},
        {"Rotate 45 Left with Crop", straighten(-45, true), straightenIs(-45)},
        {"Rotate 45 Right with Crop", straighten(45, true), straightenIs(45)},
        {"Rotate 45 Right", straighten(45, false), straightenIs(45)},
        {"Rotate 45 Left", straighten(-45, false), straightenIs(-45)},
    };
    const QStringList properties = QStringList() << QStringLiteral("Zandrel") << QString() << QString();
    for (const Provided& p : provided) {
        std::unique_ptr<PythonBaseParams> params(p.make());
        const QString name = QString::fromUtf8(p.name);
        const QString shipped = params->makeDefaultPath(name);
        const QString regenerated = output + QLatin1Char('/') + QFileInfo(shipped).fileName();
        ASSERT_TRUE(params->saveParamsToFile(regenerated, properties)) << p.name;
        EXPECT_EQ(PythonTest::readFile(regenerated), PythonTest::readFile(shipped)) << p.name;

        // Loaded into an object of the same tool holding other values.
        std::unique_ptr<PythonBaseParams> target(p.make());
        if (auto* b = dynamic_cast<CloneBrushOptionsParam*>(target.get()))
            b->size = b->hardness = 1;
        if (auto* c = dynamic_cast<CropToolOptionsParam*>(target.get()))
            c->cropRect = QRect(5, 5, 5, 5);
        if (auto* st = dynamic_cast<StraightenOptionsParam*>(target.get()))
            st->guidelineRotateAngle = 7;
        ASSERT_FALSE(p.matches(target.get())) << p.name;
        EXPECT_TRUE(target->loadParamsFromFile(shipped)) << p.name;
        EXPECT_TRUE(p.matches(target.get())) << p.name;
        // Every option loads as written: saved again, the file is the shipped one.
        const QString reloaded = output + QStringLiteral("/reloaded.KdmScript");
        ASSERT_TRUE(target->saveParamsToFile(reloaded, properties)) << p.name;
        EXPECT_EQ(PythonTest::readFile(reloaded), PythonTest::readFile(shipped)) << p.name;
        EXPECT_TRUE(target->FilterFiles(target->getDefaultPath()).contains(QFileInfo(shipped))) << p.name;
    }
}
