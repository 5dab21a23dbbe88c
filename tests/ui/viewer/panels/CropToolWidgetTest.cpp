// The crop panel over a hot, catalogued 3000 x 2000 photo and the crop
// preset dialog: presets from the user's file, the preset the panel shows
// for a crop, units and back, swap, typed sizes, Fit, new presets and their
// names, each action's change and history text; the dialog's names, units
// and bounds.
#include "UiTestSupport.h"
#include "tools/ToolsFixture.h"

#include "library/base/CropSettings.h"
#include "library/versions/SettingsAsset.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/dialogs/CropEditDialog.h"
#include "ui/viewer/panels/CropToolWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace toolstest;

namespace {

class CropToolWidgetTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        const QString file = CropPresetFile::path(globals->userHome.toQString(), globals->language);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile presets(file);
        ASSERT_TRUE(presets.open(QIODevice::WriteOnly));
        presets.write("2x3;2;3;300;Aspect\n16x9;16;9;300;Aspect\n1200x900;1200;900;1;Size\n");
        presets.close();
        // The shipped icons, as the program's support folder holds them.
        QDir().mkpath(globals->systemHome.toQString());
        QFile::link(qEnvironmentVariable("ZANDREL_SOURCE_DIR") + QStringLiteral("/resources/images"),
                    globals->systemHome.toQString() + QStringLiteral("/images"));
        m_version = hotVersion(QStringLiteral("wide.jpg"), sceneJpeg(3000, 2000));
        ASSERT_TRUE(m_version);
        m_panel = std::make_unique<CropToolWidget>();
        m_runner.onExec = [this](QDialog& dialog) {
            auto* input = qobject_cast<QInputDialog*>(&dialog);
            ASSERT_NE(input, nullptr);
            m_labels << input->labelText();
            if (m_answers.isEmpty())
                return;
            input->setTextValue(m_answers.takeFirst());
            dialog.accept();
        };
    }
    void TearDown() override
    {
        m_panel.reset();
        ToolsFixture::TearDown();
    }
    void apply(const std::function<void(OptionList&)>& set)
    {
        Settings change(true);
        set(*change.layerByID(0)->options);
        m_version->settingsAsset()->changeSettings(&change);
        pump();
    }
    double base(const char* name) const
    {
        SettingsDataLocker locker(m_version->settingsAsset().get());
        return m_version->settingsAsset()->settings.layerByID(0)->options->getDouble(QLatin1String(name));
    }
    int baseInt(const char* name) const
    {
        SettingsDataLocker locker(m_version->settingsAsset().get());
        return m_version->settingsAsset()->settings.layerByID(0)->options->getInt(QLatin1String(name));
    }
    bool baseBool(const char* name) const
    {
        SettingsDataLocker locker(m_version->settingsAsset().get());
        return m_version->settingsAsset()->settings.layerByID(0)->options->getBool(QLatin1String(name));
    }
    int presetIndex(const QString& name) const { return m_panel->croppresets_combo->findText(name); }
    void pick(const QString& name)
    {
        const int index = presetIndex(name);
        ASSERT_GE(index, 0) << name.toStdString();
        m_panel->croppresets_combo->setCurrentIndex(index);
        emit m_panel->croppresets_combo->activated(index);
        pump();
    }
    static void aspect(OptionList& o, double w, double h, double dpi, const QString& menu = QString())
    {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 0);
        o.setDouble(QStringLiteral("cropwidth"), 0, w);
        o.setDouble(QStringLiteral("cropheight"), 0, h);
        o.setDouble(QStringLiteral("cropdpi"), 0, dpi);
        o.setBool(QStringLiteral("croplocked"), 0, true);
        if (!menu.isNull())
            o.setString(QStringLiteral("cropmenuitem"), 0, menu);
    }
    static void pixels(OptionList& o, double w, double h, bool locked)
    {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 1);
        o.setDouble(QStringLiteral("cropwidth"), 0, w);
        o.setDouble(QStringLiteral("cropheight"), 0, h);
        o.setDouble(QStringLiteral("cropdpi"), 0, 1);
        o.setBool(QStringLiteral("croplocked"), 0, locked);
    }

    uitest::FakeRunner m_runner;
    QStringList m_answers;
    QStringList m_labels;
    Version m_version;
    std::unique_ptr<CropToolWidget> m_panel;
};

QByteArray presetFileBytes()
{
    QFile file(CropPresetFile::path(globals->userHome.toQString(), globals->language));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(CropToolWidgetTest, PresetsSetTheLargestScaleAndCustomUnlocks)
{
    const QStringList names{QStringLiteral("Custom"), QStringLiteral("2x3"), QStringLiteral("16x9"),
                            QStringLiteral("1200x900")};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(m_panel->croppresets_combo->itemText(i), names[i]);
    EXPECT_EQ(m_panel->croppresets_combo->itemData(0).toString(), QStringLiteral("Custom;0;0;1;Size"));
    apply([](OptionList& o) { aspect(o, 3, 2, 300); });

    // 2 x 3 on an unrotated 3000 x 2000 image: 2000 / 3 pixels per unit
    // limited by the height; 16 x 9 by the width, 3000 / 16.
    pick(QStringLiteral("2x3"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("Select crop size"));
    EXPECT_NEAR(base("cropdpi"), 2000.0 / 3.0, 1e-3);
    EXPECT_EQ(base("cropwidth"), 2.0);
    EXPECT_EQ(base("cropleft"), -1.0);
    pick(QStringLiteral("16x9"));
    EXPECT_NEAR(base("cropdpi"), 187.5, 1e-4);
    EXPECT_EQ(m_panel->croppresets_combo->currentIndex(), presetIndex(QStringLiteral("16x9")));

    // Custom switches the lock off and, in aspect style, turns the crop into
    // a pixel crop of the same size.
    pick(QStringLiteral("Custom"));
    EXPECT_EQ(hub().undoText(), QStringLiteral("Lock/Unlock Aspect"));
    EXPECT_FALSE(baseBool("croplocked"));
    EXPECT_EQ(baseInt("cropstyle"), 1);
    EXPECT_NEAR(base("cropwidth"), 3000, 1e-3);
    EXPECT_NEAR(base("cropheight"), 1687.5, 1e-3);
    EXPECT_FALSE(m_panel->croplockaspect_button->isChecked());

    // An aspect preset with the lock off: the lock first, then the size.
    const int before = hub().index();
    pick(QStringLiteral("2x3"));
    EXPECT_TRUE(baseBool("croplocked"));
    EXPECT_EQ(baseInt("cropstyle"), 0);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Select crop size"));
    EXPECT_GE(hub().index(), before + 1);
    hub().undo();
    pump();
    EXPECT_TRUE(baseBool("croplocked")) << "the lock step stays";
    EXPECT_EQ(baseInt("cropstyle"), 1);
}

TEST_F(CropToolWidgetTest, TheShownPresetFollowsTheCrop)
{
    const struct
    {
        const char* what;
        std::function<void(OptionList&)> set;
        const char* shown;
    } cases[] = {
        {"a named preset", [](OptionList& o) { aspect(o, 16, 9, 100, QStringLiteral("16x9;16;9;100;Aspect")); }, "16x9"},
        // A name no longer in the list: matched by size, either orientation.
        {"a stale name", [](OptionList& o) { aspect(o, 3, 2, 100, QStringLiteral("gone;3;2;100;Aspect")); }, "2x3"},
        // Pixel sizes match pixel presets exactly, aspect presets by ratio.
        {"exact pixels", [](OptionList& o) { pixels(o, 1200, 900, true); }, "1200x900"},
        {"other pixels", [](OptionList& o) { pixels(o, 1200, 901, true); }, "Custom"},
        {"pixels of an aspect", [](OptionList& o) { pixels(o, 2000, 3000, true); }, "2x3"},
    };
    for (const auto& c : cases) {
        apply(c.set);
        EXPECT_EQ(m_panel->croppresets_combo->currentText(), QLatin1String(c.shown)) << c.what;
    }
    // Pixel style: whole numbers, the lock as stored.
    apply([](OptionList& o) { pixels(o, 1234.7, 800, false); });
    EXPECT_EQ(m_panel->cropwidth_edit->value(), 1234.0);
    EXPECT_EQ(m_panel->cropwidth_edit->decimals(), 0);
    EXPECT_EQ(m_panel->units_combo->currentIndex(), 1);
    EXPECT_FALSE(m_panel->croplockaspect_button->isChecked());
    EXPECT_TRUE(m_panel->cropenable_check->isChecked());
    // Aspect style: two decimals, always locked; a scale from the share of
    // the image's long side.
    apply([](OptionList& o) {
        aspect(o, 1.5, 1, -1);
        o.setDouble(QStringLiteral("croppercent"), 0, 0.5);
    });
    EXPECT_EQ(m_panel->cropwidth_edit->decimals(), 2);
    EXPECT_EQ(m_panel->cropwidth_edit->value(), 1.5);
    EXPECT_TRUE(m_panel->croplockaspect_button->isChecked());
    EXPECT_FLOAT_EQ(m_panel->current().pixelsPerUnit, 1000.0f);
    // Values from a sidecar that are not numbers show as nothing infinite.
    apply([](OptionList& o) { aspect(o, std::nan(""), 1e300, std::nan("")); });
    EXPECT_TRUE(std::isfinite(m_panel->cropwidth_edit->value()));
    EXPECT_TRUE(std::isfinite(m_panel->current().pixelsPerUnit));
}

TEST_F(CropToolWidgetTest, UnitsSwapTypedSizesAndFit)
{
    // A typed width in locked pixels keeps the ratio.
    apply([](OptionList& o) { pixels(o, 1500, 1000, true); });
    m_panel->cropwidth_edit->setValue(900);
    emit m_panel->cropwidth_edit->editingFinished();
    pump();
    EXPECT_EQ(hub().undoText(), QStringLiteral("Set crop width"));
    EXPECT_EQ(base("cropwidth"), 900.0);
    EXPECT_EQ(base("cropheight"), 600.0);
    // Unlocked, the height stays and the preset is a custom one.
    apply([](OptionList& o) { pixels(o, 1500, 1000, false); });
    m_panel->cropheight_edit->setValue(700);
    emit m_panel->cropheight_edit->editingFinished();
    pump();
    EXPECT_EQ(hub().undoText(), QStringLiteral("Set crop height"));
    EXPECT_EQ(base("cropwidth"), 1500.0);
    EXPECT_EQ(base("cropheight"), 700.0);

    apply([](OptionList& o) { aspect(o, 3, 2, 1000); });
    // To pixels and back: the former aspect, the largest crop of it.
    m_panel->units_combo->setCurrentIndex(1);
    pump();
    EXPECT_EQ(hub().undoText(), QStringLiteral("Adjust Crop Units"));
    EXPECT_EQ(baseInt("cropstyle"), 1);
    EXPECT_EQ(base("cropwidth"), 3000.0);
    EXPECT_EQ(base("cropheight"), 2000.0);
    apply([](OptionList& o) { o.setDouble(QStringLiteral("cropheight"), 0, 1500); });
    m_panel->units_combo->setCurrentIndex(0);
    pump();
    EXPECT_EQ(baseInt("cropstyle"), 0);
    EXPECT_EQ(base("cropwidth"), 3.0);
    EXPECT_EQ(base("cropheight"), 2.0);
    EXPECT_EQ(base("cropdpi"), 750.0);

    m_panel->swapDimensions();
    pump();
    EXPECT_EQ(hub().undoText(), QStringLiteral("Swap Crop Dimensions"));
    EXPECT_EQ(base("cropwidth"), 2.0);
    EXPECT_EQ(base("cropheight"), 3.0);
    EXPECT_EQ(m_panel->savedAspect(), QPointF(2, 3));

    // Fit with the lock off: the image's own aspect, the whole image.
    apply([](OptionList& o) { pixels(o, 1500, 1000, false); });
    m_panel->fitCrop();
    pump();
    EXPECT_EQ(hub().undoText(), QStringLiteral("Fit Crop"));
    EXPECT_EQ(m_version->cropRect().size(), QSize(3000, 2000));
    // A locked crop with a side of no length fits unlocked, nothing
    // infinite.
    apply([](OptionList& o) { pixels(o, 0, 0, true); });
    m_panel->fitCrop();
    pump();
    for (const char* name : {"cropwidth", "cropheight", "cropdpi", "croppercent"})
        EXPECT_TRUE(std::isfinite(base(name))) << name;
    EXPECT_EQ(base("cropwidth"), 3000.0);

    // Fit of a 2 : 3 aspect on a straightened image stays inside it.
    apply([](OptionList& o) {
        aspect(o, 2, 3, 100);
        o.setDouble(QStringLiteral("rotateangle"), 0, 10.0);
    });
    CropSettings upright;
    upright.width = 2;
    upright.height = 3;
    const float scale = m_panel->calcMaxCropDPI(upright);
    EXPECT_GT(scale, 0.0f);
    EXPECT_LT(scale, 2000.0f / 3.0f);
    m_panel->fitCrop();
    pump();
    EXPECT_FLOAT_EQ(float(base("cropdpi")), scale);
}

TEST_F(CropToolWidgetTest, NewPresetsAreNamedOnceAndWrittenToTheFile)
{
    apply([](OptionList& o) { aspect(o, 4, 3, 500); });
    // A name in the list in other letters, then one with a semicolon, are
    // asked again; the third is taken.
    m_answers = QStringList{QStringLiteral("16X9"), QStringLiteral("a;b"), QStringLiteral("  Four by three ")};
    m_panel->saveCropPreset();
    ASSERT_EQ(m_labels.size(), 3);
    EXPECT_EQ(m_labels[0], QStringLiteral("Enter a name for the crop preset"));
    EXPECT_EQ(m_labels[1], QStringLiteral("That name is already in the list. Please enter a different name."));
    EXPECT_EQ(m_labels[2], QStringLiteral("That name can't contain a semicolon. Please enter a different name."));
    EXPECT_EQ(m_panel->croppresets_combo->currentText(), QStringLiteral("Four by three"));
    EXPECT_EQ(presetFileBytes(), QByteArray("2x3;2;3;300;Aspect\n16x9;16;9;300;Aspect\n1200x900;1200;900;1;Size\n"
                                            "Four by three;4;3;500;Aspect\n"));
    // Cancel saves nothing.
    m_labels.clear();
    m_panel->saveCropPreset();
    EXPECT_EQ(m_labels.size(), 1);
    EXPECT_EQ(m_panel->croppresets_combo->count(), 5);

    // A second panel (the next start) lists it; reloading reads the file
    // again.
    CropToolWidget next;
    EXPECT_EQ(next.croppresets_combo->findText(QStringLiteral("Four by three")), 4);
    QFile file(m_panel->presetFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("only;1;1;1;Size\n");
    file.close();
    next.reloadSettings();
    EXPECT_EQ(next.croppresets_combo->count(), 2);

    uitest::saveScreenshot(*m_panel, QStringLiteral("crop-panel-aspect"));
    apply([](OptionList& o) { pixels(o, 1920, 1080, true); });
    uitest::saveScreenshot(*m_panel, QStringLiteral("crop-panel-pixels"));
}

TEST(CropEditDialog, NamesUnitsAndBounds)
{
    uitest::FakeRunner runner;
    const struct
    {
        double width, height;
        bool aspect;
        const char* name;
    } cases[] = {
        {4, 3, true, "4 : 3"},
        {1.5, 1, true, "1.5 : 1"},
        {1920, 1080, false, "1920x1080"},
    };
    for (const auto& c : cases) {
        CropSettings preset;
        preset.width = c.width;
        preset.height = c.height;
        preset.aspect = c.aspect;
        preset.pixels = c.aspect ? 0 : 1;
        CropEditDialog dialog(nullptr, "cropeditdlg", true);
        dialog.cropSettings(&preset);
        runner.onExec = [&](QDialog&) { dialog.m_OKButton->click(); };
        EXPECT_EQ(runner.exec(dialog), QDialog::Accepted);
        EXPECT_EQ(dialog.cropSettings()->name, QLatin1String(c.name));
        EXPECT_EQ(dialog.cropSettings()->pixelsPerUnit, 300.0f);
    }

    CropSettings preset;
    preset.fromString(QStringLiteral("Wide;1.5;1;300;Aspect"));
    CropEditDialog dialog(nullptr, "cropeditdlg", true);
    dialog.cropSettings(&preset);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Crop Size"));
    EXPECT_EQ(dialog.m_widthSpinBox->decimals(), 2);
    uitest::saveScreenshot(dialog, QStringLiteral("crop-preset-dialog"));
    // To pixels: no decimals, 1.5 reads 2.
    dialog.m_pixelsRadio->setChecked(true);
    EXPECT_EQ(dialog.m_widthSpinBox->decimals(), 0);
    EXPECT_EQ(dialog.m_widthSpinBox->value(), 2.0);
    dialog.m_widthSpinBox->setValue(0);
    dialog.m_heightSpinBox->setValue(1e7);
    EXPECT_EQ(dialog.m_widthSpinBox->value(), 1.0);
    EXPECT_EQ(dialog.m_heightSpinBox->value(), 100000.0);
    // A name that would split the preset's line cannot be accepted.
    dialog.m_nameEdit->setText(QStringLiteral("a;b"));
    EXPECT_FALSE(dialog.m_OKButton->isEnabled());
    dialog.m_nameEdit->setText(QStringLiteral("ab"));
    EXPECT_TRUE(dialog.m_OKButton->isEnabled());
    // Cancel leaves the preset passed in as it was.
    runner.onExec = [&](QDialog&) { dialog.m_cancelButton->click(); };
    EXPECT_EQ(runner.exec(dialog), QDialog::Rejected);
    EXPECT_EQ(preset.toString(), QStringLiteral("Wide;1.5;1;300;Aspect"));
}
