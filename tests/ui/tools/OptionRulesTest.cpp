// The options that follow an edited one, over a real version and camera
// reader (its lens-guess record set by the test) and a lens database loaded
// from the lens fixtures; the lens form's combos and notice; the reload from
// EXIF and the noise-profile chooser as single undoable changes.
#include "FormFiles.h"
#include "SettingsFormSupport.h"
#include "common/TestSupport.h"
#include "ToolsFixture.h"
#include "UiTestSupport.h"

#include "DngTestWriter.h"

#include "autocorrect/PfcNoise.h"
#include "cameras/base/CameraReader.h"
#include "lens/LensDB.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ExifAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/tools/SettingsForm.h"
#include "ui/tools/SettingsReceiver.h"
#include "ui/tools/SettingsWindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

using namespace toolstest;

namespace {

class OptionRulesTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        m_lenses = std::make_unique<LensDB>();
        BString folder = testsupport::fixture(QStringLiteral("lens")) + QLatin1Char('/');
        ASSERT_EQ(m_lenses->LoadLensProfiles(folder), 0);
        globals->lensDB = m_lenses.get();
    }
    void TearDown() override
    {
        m_form.reset();
        m_window.reset();
        globals->lensDB = nullptr;
        ToolsFixture::TearDown();
    }
    // The lens form docked in a tools panel, so the rules find its combos.
    SettingsForm& lensForm(const QString& rootName = QStringLiteral("LensCorrection_bis"))
    {
        FormText text;
        text.rootName = rootName;
        text.children = formChild(QStringLiteral("QComboBox"), QStringLiteral("profilemake_combo"))
                        + formChild(QStringLiteral("QComboBox"), QStringLiteral("profilemodel_combo"))
                        + formChild(QStringLiteral("QComboBox"), QStringLiteral("profilelens_combo"))
                        + formChild(QStringLiteral("QDoubleSpinBox"), QStringLiteral("warpa_edit"))
                        + formChild(QStringLiteral("QDoubleSpinBox"), QStringLiteral("warpb_edit"))
                        + formChild(QStringLiteral("QDoubleSpinBox"), QStringLiteral("warpc_edit"))
                        + formChild(QStringLiteral("QLabel"), QStringLiteral("uncalibrated"))
                        + formChild(QStringLiteral("QPushButton"), QStringLiteral("reload_pushbutton"));
        text.connections = formConnection(QStringLiteral("reload_pushbutton"), QStringLiteral("clicked()"),
                                          QStringLiteral("slotResetLensProfile()"), rootName);
        m_form.reset();
        m_window = std::make_unique<SettingsWindow>();
        m_form = std::make_unique<SettingsForm>(writeForm(m_dir.path(), rootName + QStringLiteral(".ui"), text),
                                                m_window.get());
        for (QDoubleSpinBox* spin : m_form->findChildren<QDoubleSpinBox*>()) {
            spin->setDecimals(6);
            spin->setRange(-10, 10);
        }
        return *m_form;
    }
    template <typename T>
    T* control(const char* name)
    {
        return m_form->findChild<T*>(QString::fromLatin1(name));
    }
    static QStringList items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    CameraReader* reader(const Version& version)
    {
        const AssetPtr<CameraReaderAsset> asset = Master(version->imageMaster())->cameraReaderAsset();
        return wait(asset) == 0 ? asset->reader : nullptr;
    }

    std::unique_ptr<LensDB> m_lenses;
    std::unique_ptr<SettingsWindow> m_window;
    std::unique_ptr<SettingsForm> m_form;
};

using Values = QList<QPair<const char*, QVariant>>;

QVariant valueIn(const OptionList& list, const QString& name)
{
    switch (list.getType(name)) {
    case OptionTable::eDouble:
        return list.getDouble(name);
    case OptionTable::eBool:
        return list.getBool(name);
    case OptionTable::eString:
        return list.getString(name).toQString();
    default:
        return list.getInt(name);
    }
}

TEST_F(OptionRulesTest, EditsBringTheirDependentOptions)
{
    const Version version = hotVersion(QStringLiteral("rules.jpg"));
    ASSERT_TRUE(version);
    CameraReader* camera = reader(version);
    ASSERT_TRUE(camera);
    LensGuessInfo_tag& guess = camera->lensGuess;
    guess.make = "Alpha SLR";
    guess.model = "Mark: II";
    guess.focal = 24;
    guess.minFocal = 17;
    guess.maxFocal = 40;
    guess.aperture = 4;
    float red = 0, green = 0, blue = 0;
    camera->getWB(red, green, blue, 2);
    int presetKelvin = 0, presetTint = 0;
    camera->calcTemp(red, green, blue, &presetKelvin, &presetTint);
    // The library's own figures for the preset, where it has them.
    PFCNParams preset;
    preset.strength = -1;
    preset.detail = -1;
    PrefillParams(&preset, 2);
    Values presetFigures{{"PCNOn", true}};
    QStringList presetUnfilled;
    const QPair<const char*, int> fields[] = {{"PCNStrength", preset.strength}, {"PCNDetail", preset.detail}};
    for (const auto& field : fields) {
        if (field.second == -1)
            presetUnfilled << QString::fromLatin1(field.first);
        else
            presetFigures.append(qMakePair(field.first, QVariant(field.second)));
    }
    lensForm();
    // A maker chosen in the form, through the receiver: the panel's model
    // combo lists its models, and model and lens go back to the placeholders.
    m_form->receiver()->setOption(QStringLiteral("Alpha SLR"), control<QComboBox>("profilemake_combo"), true);
    ASSERT_EQ(m_form->receiver()->panel(), m_window.get());
    QStringList models;
    m_lenses->getModels(models, QStringLiteral("Alpha SLR"));
    EXPECT_EQ(items(control<QComboBox>("profilemodel_combo")), QStringList{QStringLiteral("Model")} + models);
    EXPECT_EQ(items(control<QComboBox>("profilelens_combo")), QStringList{QStringLiteral("Lens")});
    EXPECT_EQ(currentOptions(version).getString(QStringLiteral("profilemake")).toQString(), QStringLiteral("Alpha SLR"));
    EXPECT_EQ(currentOptions(version).getString(QStringLiteral("profilemodel")).toQString(), QStringLiteral("Model"));
    EXPECT_EQ(hub().count(), 1);
    hub().undo();
    const int tint = currentOptions(version).getInt(QStringLiteral("tint"));

    struct Case
    {
        const char* what;
        Values base;    // set on the base layer first
        Values changes; // the change list before the rules
        Values expected;
        QStringList absent;
    };
    const Case cases[] = {
        {"temperature alone", {}, {{"kelvin", 6000}},
         {{"kelvin", 6000}, {"ckelvin", 6000}, {"tint", tint}, {"ctint", tint}, {"whitetype", 7}, {"whiteauto", true}}, {}},
        {"last balance from the base layer", {{"lkelvin", 4100}, {"ltint", 7}}, {{"whitetype", 6}},
         {{"kelvin", 4100}, {"tint", 7}, {"whiteauto", true}}, {}},
        {"user balance", {{"ckelvin", 3300}, {"ctint", -4}}, {{"whitetype", 7}}, {{"kelvin", 3300}, {"tint", -4}}, {}},
        {"camera preset", {}, {{"whitetype", 2}}, {{"kelvin", presetKelvin}, {"tint", presetTint}}, {}},
        {"noise off turns smoothing off", {}, {{"rn_enabled", false}}, {{"rn_smooth_enabled", false}}, {}},
        {"noise on adds nothing", {}, {{"rn_enabled", true}}, {}, {QStringLiteral("rn_smooth_enabled")}},
        {"noise slider switches both on", {}, {{"rn_limit", 50}}, {{"rn_enabled", true}, {"rn_smooth_enabled", true}}, {}},
        {"smoothing edit keeps its value", {}, {{"rn_smooth_enabled", false}},
         {{"rn_enabled", true}, {"rn_smooth_enabled", false}}, {}},
        {"noise preset expands", {}, {{"PCNPreset", 2}}, presetFigures, presetUnfilled},
        {"noise preset while switched", {}, {{"PCNPreset", 2}, {"PCNOn", false}}, {{"PCNOn", false}},
         {QStringLiteral("PCNStrength"), QStringLiteral("PCNDetail")}},
        {"mirror swaps 1 to 3", {{"autorotate", 1}}, {{"bMirrorOn", true}}, {{"autorotate", 3}}, {}},
        {"mirror swaps 3 to 1", {{"autorotate", 3}}, {{"bMirrorOn", true}}, {{"autorotate", 1}}, {}},
        {"mirror leaves 2", {{"autorotate", 2}}, {{"bMirrorOn", true}}, {}, {QStringLiteral("autorotate")}},
        {"tint control switches correction on", {}, {{"pctintmeta", 3}}, {{"pcenabled", true}}, {}},
        {"noise ninja", {}, {{"bnn_lstrength", 4.0}}, {{"bnn_enabled", true}}, {}},
        {"local contrast", {}, {{"lc_radius", 30}}, {{"lc_enabled", true}}, {}},
        {"sharpening amount", {}, {{"newsharpen", 80}}, {{"sharpenon", true}}, {}},
        {"chromatic shift", {}, {{"warpcaby", 0.5}}, {{"warpcaon", true}}, {}},
        {"vignette", {}, {{"vignetteamt", 0.5}}, {{"vignetteon", true}}, {}},
        {"a coefficient by hand", {}, {{"warpb", 0.1}}, {{"profilelens", QStringLiteral("Lens")}}, {}},
        {"a make empties model and lens", {}, {{"profilemake", QStringLiteral("Alpha SLR")}},
         {{"profilemodel", QStringLiteral("Model")}, {"profilelens", QStringLiteral("Lens")}},
         {QStringLiteral("warpa")}},
        {"a model guesses the lens and its coefficients", {{"profilemake", QStringLiteral("Alpha SLR")}, {"warpfocal", 24.0}},
         {{"profilemodel", QStringLiteral("Mark: II")}},
         {{"profilelens", QStringLiteral("Alpha 17-40mm f/4")}, {"warpa", double(0.02f)}, {"warpb", double(-0.04f)},
          {"warpc", double(0.006f)}},
         {}},
        {"the lens placeholder clears the coefficients", {}, {{"profilelens", QStringLiteral("Lens")}},
         {{"warpa", 0.0}, {"warpb", 0.0}, {"warpc", 0.0}}, {}},
        {"another focal length", {{"profilemodel", QStringLiteral("Mark: II")}, {"profilelens", QStringLiteral("Alpha 17-40mm f/4")}},
         {{"warpfocal", 40.0}},
         {{"profilelens", QStringLiteral("Alpha 17-40mm f/4")}, {"warpa", double(0.03f)}, {"warpb", double(-0.06f)},
          {"warpc", double(0.009f)}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& value : c.base)
            changeOption(version, QString::fromLatin1(value.first), value.second);
        OptionList changes(true);
        for (const auto& value : c.changes)
            setOptionValue(changes, QString::fromLatin1(value.first), value.second);
        QString name = QString::fromLatin1(c.changes.first().first);
        QString plugin;
        m_form->receiver()->doDependencies(name, 0, &changes, Master(version->imageMaster())->cameraReaderAsset(),
                                           version->settingsAsset(), plugin);
        for (const auto& value : c.expected) {
            const QString option = QString::fromLatin1(value.first);
            EXPECT_TRUE(changes.contains(option, 0)) << value.first;
            EXPECT_EQ(valueIn(changes, option), value.second) << value.first;
        }
        for (const QString& option : c.absent)
            EXPECT_FALSE(changes.contains(option, 0)) << option.toStdString();
    }
}

TEST_F(OptionRulesTest, TheLensFormListsTheBaseLayersProfile)
{
    const Version version = hotVersion(QStringLiteral("lens.jpg"));
    ASSERT_TRUE(version);
    lensForm();
    auto* make = control<QComboBox>("profilemake_combo");
    auto* model = control<QComboBox>("profilemodel_combo");
    auto* lens = control<QComboBox>("profilelens_combo");
    auto* notice = control<QLabel>("uncalibrated");
    QStringList makers;
    m_lenses->getMakers(makers);
    EXPECT_EQ(items(make), QStringList{QStringLiteral("Manufacturer")} + makers);

    // Nothing chosen: only the placeholders, and no calibrated profile.
    m_form->receiver()->PopulateLensCorrectionControls(m_form->rootWidget());
    EXPECT_EQ(items(model), QStringList{QStringLiteral("Model")});
    EXPECT_EQ(items(lens), QStringList{QStringLiteral("Lens")});
    EXPECT_FALSE(notice->isHidden());

    struct Case
    {
        const char* lens;
        double focal;
        bool uncalibrated;
    };
    make->setItemText(1, QStringLiteral("kept"));
    changeOption(version, QStringLiteral("profilemake"), QStringLiteral("Alpha SLR"));
    changeOption(version, QStringLiteral("profilemodel"), QStringLiteral("Mark: II"));
    for (const Case& c : {Case{"Alpha 17-40mm f/4", 24.0, false}, Case{"Uncalibrated 50mm", 50.0, true},
                          Case{"No Such Lens", 50.0, true}}) {
        SCOPED_TRACE(c.lens);
        changeOption(version, QStringLiteral("profilelens"), QString::fromLatin1(c.lens));
        changeOption(version, QStringLiteral("warpfocal"), c.focal);
        // A hot change refills the form.
        hub().setHotness(Version());
        hub().setHotness(version);
        pump();
        QStringList models;
        m_lenses->getModels(models, QStringLiteral("Alpha SLR"));
        QStringList lenses;
        m_lenses->getLensesForCamera(lenses, QStringLiteral("Alpha SLR"), QStringLiteral("Mark: II"));
        EXPECT_EQ(items(model), QStringList{QStringLiteral("Model")} + models);
        // The lens combo lists the camera's lenses and shows the chosen one.
        EXPECT_EQ(items(lens).mid(1), lenses);
        EXPECT_EQ(lens->currentText(), QString::fromLatin1(c.lens));
        EXPECT_EQ(notice->isHidden(), !c.uncalibrated);
        // A filled maker list is left as it is.
        EXPECT_EQ(make->itemText(1), QStringLiteral("kept"));
    }

    // Another form's combos are never refilled.
    lensForm(QStringLiteral("OtherLens"));
    m_form->receiver()->PopulateLensCorrectionControls(m_form->rootWidget());
    EXPECT_EQ(control<QComboBox>("profilemodel_combo")->count(), 1);
}

TEST_F(OptionRulesTest, ReloadFromExifIsOneEntryOnTheBaseLayer)
{
    dngtest::DngOptions dng = dngtest::srgbCameraOptions(64, 48);
    const Version version = catalogued(QStringLiteral("lens.dng"), dngtest::dngBytes(dng));
    ASSERT_TRUE(version);
    ready(version);
    hub().setHotness(version);
    addLayer(version, 2);
    changeOption(version, QStringLiteral("exposureval"), 0.5);
    lensForm();
    const int entries = hub().count();
    const Settings before(version->settingsAsset()->settings);

    QMetaObject::invokeMethod(control<QWidget>("reload_pushbutton"), "click");
    ASSERT_EQ(hub().count(), entries + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Reload Lens Parameters from EXIF"));
    EXPECT_EQ(m_form->receiver()->panel(), m_form->rootWidget());
    // The base layer holds what the database reads from the EXIF data.
    const AssetPtr<ExifAsset> exif = Master(version->imageMaster())->exifAsset();
    ASSERT_EQ(wait(exif), 0);
    OptionList expected(true);
    m_lenses->getSettingsFromEXIF(exif->exifList, &expected, true);
    const Settings& after = version->settingsAsset()->settings;
    const OptionList& base = *after.layerByID(0)->options;
    ASSERT_TRUE(expected.contains(QStringLiteral("warpfocal"), 0));
    for (const char* name : {"profilemake", "profilemodel", "profilelens", "warpfocal", "warpa", "warpb", "warpc"}) {
        const QString option = QString::fromLatin1(name);
        if (expected.contains(option, 0)) {
            EXPECT_EQ(valueIn(base, option), valueIn(expected, option)) << name;
        }
    }
    EXPECT_FALSE(after.layerByID(2)->options && after.layerByID(2)->options->contains(QStringLiteral("warpfocal"), 0));
    EXPECT_DOUBLE_EQ(after.layerByID(2)->options->getDouble(QStringLiteral("exposureval")), 0.5);
    // One undo takes all of it back.
    hub().undo();
    const OptionList& undone = *version->settingsAsset()->settings.layerByID(0)->options;
    for (const char* name : {"profilemake", "profilemodel", "profilelens", "warpfocal", "warpa", "warpb", "warpc"}) {
        const QString option = QString::fromLatin1(name);
        EXPECT_EQ(valueIn(undone, option), valueIn(*before.layerByID(0)->options, option)) << name;
    }
    EXPECT_EQ(hub().undoText(), QStringLiteral("exposureval"));

    // Without a lens database the button does nothing.
    globals->lensDB = nullptr;
    hub().redo();
    QMetaObject::invokeMethod(control<QWidget>("reload_pushbutton"), "click");
    EXPECT_EQ(hub().count(), entries + 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Reload Lens Parameters from EXIF"));
}

TEST_F(OptionRulesTest, ANoiseProfileIsStoredWithoutSwitchingTheFilterOn)
{
    globals->userHome = m_dir.path();
    const Version version = hotVersion(QStringLiteral("noise.jpg"));
    ASSERT_TRUE(version);
    uitest::FakeRunner runner;
    SettingsReceiver receiver;
    receiver.slotBrowseForNinjaProfile(nullptr);
    EXPECT_EQ(hub().count(), 0);
    EXPECT_EQ(runner.fileCaption, QStringLiteral("Select custom Noise Ninja profile"));
    EXPECT_EQ(runner.fileStart, m_dir.path() + QStringLiteral("/NoiseNinja/"));
    EXPECT_EQ(runner.fileFilter, QStringLiteral("Zandrel Noise Ninja Profiles(*.bzp)"));

    const bool enabled = currentOptions(version).getBool(QStringLiteral("bnn_enabled"));
    runner.fileAnswer = m_dir.filePath(QStringLiteral("NoiseNinja/camera.bzp"));
    receiver.slotBrowseForNinjaProfile(nullptr);
    ASSERT_EQ(hub().count(), 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Set Noise Ninja Profile"));
    const OptionList& base = *version->settingsAsset()->settings.layerByID(0)->options;
    EXPECT_EQ(base.getString(QStringLiteral("bnn_profile")).toQString(), runner.fileAnswer);
    EXPECT_EQ(base.getBool(QStringLiteral("bnn_enabled")), enabled);
}

TEST_F(OptionRulesTest, ChoicesThatAskTheCameraAreDroppedWithoutOne)
{
    const Version version = versionOf(QStringLiteral("unknown.xyz"), QByteArray("not a picture at all"));
    ASSERT_TRUE(version);
    hub().setHotness(version);
    lensForm();
    SettingsReceiver& receiver = *m_form->receiver();
    receiver.setOption(2, control<QComboBox>("profilemake_combo"), false);
    QObject preset;
    preset.setObjectName(QStringLiteral("whitetype_combo"));
    receiver.setOption(2, &preset, false);
    QObject model;
    model.setObjectName(QStringLiteral("profilemodel_combo"));
    receiver.setOption(QStringLiteral("A100"), &model, false);
    EXPECT_EQ(hub().count(), 0) << hub().undoText().toStdString();
    // What needs no camera still goes through.
    QObject vignette;
    vignette.setObjectName(QStringLiteral("vignetteamt_slider"));
    receiver.setOption(40, &vignette, false);
    EXPECT_EQ(hub().count(), 1);
    EXPECT_TRUE(currentOptions(version).getBool(QStringLiteral("vignetteon")));
}

} // namespace
