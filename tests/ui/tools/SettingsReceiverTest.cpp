// A tool form's controls reach the hot version through the root widget and
// the form's receiver: each edit is one settings change on the command
// hub's undo stack, merged while one gesture lasts, undone and redone.
#include "FormFiles.h"
#include "ToolsFixture.h"

#include "DngTestWriter.h"

#include "cameras/base/CameraReader.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/bulk/SettingsChangedCmd.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionChangeList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/tools/SettingsForm.h"
#include "ui/tools/SettingsReceiver.h"
#include "ui/tools/SettingsWidget.h"
#include "ui/tools/SettingsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace toolstest;

namespace {

class SettingsReceiverTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        // A form of the bare root widget; the tests add its controls.
        m_form = std::make_unique<SettingsForm>(writeForm(m_dir.path(), QStringLiteral("bare.ui"), FormText()),
                                                nullptr);
        m_root = qobject_cast<SettingsWidget*>(m_form->rootWidget());
        ASSERT_TRUE(m_root);
    }
    void TearDown() override
    {
        m_form.reset();
        ToolsFixture::TearDown();
    }
    // A control of the form, named as the form files name them.
    template <typename T>
    T* control(const char* name, QWidget* parent = nullptr)
    {
        auto* widget = new T(parent ? parent : m_root);
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    }
    SettingsReceiver& receiver() { return *m_form->receiver(); }

    std::unique_ptr<SettingsForm> m_form;
    SettingsWidget* m_root = nullptr;
};

TEST_F(SettingsReceiverTest, ASliderGestureIsOneUndoEntryThroughTheRules)
{
    const Version version = hotVersion(QStringLiteral("slider.jpg"));
    ASSERT_TRUE(version);
    const int before = currentOptions(version).getInt(QStringLiteral("kelvin"));
    auto* slider = control<QSlider>("kelvin_slider");
    slider->setRange(2000, 50000);
    QObject::connect(slider, SIGNAL(valueChanged(int)), m_root, SLOT(setOption(int)));

    slider->setValue(6000);
    const OptionList& options = currentOptions(version);
    EXPECT_EQ(options.getInt(QStringLiteral("kelvin")), 6000);
    // The white-balance rules ran on the same change: the user's own balance.
    EXPECT_EQ(options.getInt(QStringLiteral("whitetype")), 7);
    EXPECT_EQ(options.getInt(QStringLiteral("ckelvin")), 6000);
    EXPECT_TRUE(options.getBool(QStringLiteral("whiteauto")));
    EXPECT_TRUE(options.getBool(QStringLiteral("optionchanged")));
    EXPECT_TRUE(options.getBool(QStringLiteral("hasSettings")));
    EXPECT_EQ(hub().count(), 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Color Temperature = 6000"));

    // The drag goes on: the same entry, labelled with the last value.
    slider->setValue(6100);
    EXPECT_EQ(hub().count(), 1);
    EXPECT_EQ(hub().undoText(), QStringLiteral("Color Temperature = 6100"));
    hub().undo();
    EXPECT_EQ(currentOptions(version).getInt(QStringLiteral("kelvin")), before);
    hub().redo();
    EXPECT_EQ(currentOptions(version).getInt(QStringLiteral("kelvin")), 6100);
}

TEST_F(SettingsReceiverTest, TheRootWidgetRelaysEachKindOfSignal)
{
    const Version version = hotVersion(QStringLiteral("relays.jpg"));
    ASSERT_TRUE(version);
    auto* box = control<QCheckBox>("curveson_check");
    QObject::connect(box, SIGNAL(toggled(bool)), m_root, SLOT(setOption(bool)));
    auto* edit = control<QLineEdit>("exposureval_edit");
    QObject::connect(edit, SIGNAL(textEdited(QString)), m_root, SLOT(setOption(QString)));
    box->setChecked(true);
    EXPECT_TRUE(currentOptions(version).getBool(QStringLiteral("curveson")));
    EXPECT_EQ(hub().undoText(), QStringLiteral("Apply Curves On"));
    emit edit->textEdited(QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(currentOptions(version).getDouble(QStringLiteral("exposureval")), 0.5);
    EXPECT_EQ(hub().count(), 2);

    // A root widget outside a settings form has no receiver to reach.
    SettingsWidget loose;
    auto* stray = control<QCheckBox>("curveson_check", &loose);
    QObject::connect(stray, SIGNAL(toggled(bool)), &loose, SLOT(setOption(bool)));
    stray->setChecked(false);
    stray->setChecked(true);
    EXPECT_EQ(hub().count(), 2);
}

TEST_F(SettingsReceiverTest, EachOverloadStoresByTheOptionsTypeAndNamesTheStep)
{
    const Version version = hotVersion(QStringLiteral("types.jpg"));
    ASSERT_TRUE(version);
    QObject exposureSlider;
    exposureSlider.setObjectName(QStringLiteral("exposureval_slider"));
    QObject exposureEdit;
    exposureEdit.setObjectName(QStringLiteral("exposureval_edit"));
    QObject curvesBox;
    curvesBox.setObjectName(QStringLiteral("curveson_check"));
    QObject kelvinWell;
    kelvinWell.setObjectName(QStringLiteral("kelvin_color"));
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        const char* option;
        QVariant stored;
        const char* text;
    };
    const Case cases[] = {
        {"int on a double: scaled by 100", [&] { receiver().setOption(1234, &exposureSlider, true); }, "exposureval",
         12.34, "Exposure Adjustment = 12"},
        {"text on a double", [&] { receiver().setOption(QStringLiteral("1.50"), &exposureEdit, true); }, "exposureval",
         1.5, "Exposure Adjustment = 1.50"},
        {"int on a bool", [&] { receiver().setOption(1, &curvesBox, true); }, "curveson", true, "Apply Curves = On"},
        {"\"True\" is not true", [&] { receiver().setOption(QStringLiteral("True"), &curvesBox, true); }, "curveson",
         false, "Apply Curves = Off"},
        {"\"TRUE\" is", [&] { receiver().setOption(QStringLiteral("TRUE"), &curvesBox, true); }, "curveson", true,
         "Apply Curves = On"},
        {"bool", [&] { receiver().setOption(false, &curvesBox, true); }, "curveson", false, "Apply Curves Off"},
        {"colour on an int", [&] { receiver().setOption(QColor(1, 2, 3), &kelvinWell, true); }, "kelvin",
         int(0xFF010203), "Set Option(QColor)"},
    };
    int entries = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        EXPECT_EQ(hub().count(), ++entries);
        EXPECT_EQ(hub().undoText(), QString::fromLatin1(c.text));
        const OptionList& options = currentOptions(version);
        const QString option = QString::fromLatin1(c.option);
        if (c.stored.type() == QVariant::Double) {
            EXPECT_DOUBLE_EQ(options.getDouble(option), c.stored.toDouble());
        } else if (c.stored.type() == QVariant::Bool) {
            EXPECT_EQ(options.getBool(option), c.stored.toBool());
        } else {
            EXPECT_EQ(options.getInt(option), c.stored.toInt());
        }
    }
    // Every step undoes back to the version's first values.
    while (hub().canUndo())
        hub().undo();
    EXPECT_EQ(currentOptions(version).getDouble(QStringLiteral("exposureval")), 0.0);
    EXPECT_FALSE(currentOptions(version).getBool(QStringLiteral("curveson")));
}

TEST_F(SettingsReceiverTest, MetadataThroughTheIntOverloadIsABulkChange)
{
    // Bulk changes keep their revisions through the root database.
    openRootDatabase();
    const Version version = hotVersion(QStringLiteral("rating.jpg"));
    ASSERT_TRUE(version);
    QObject rating;
    rating.setObjectName(QStringLiteral("rating_combo"));
    receiver().setOption(3, &rating);
    ASSERT_EQ(hub().count(), 1);
    const auto* bulk = dynamic_cast<const BulkSettingsChangedCmd*>(hub().command(0));
    ASSERT_TRUE(bulk);
    EXPECT_TRUE(bulk->applied());
    EXPECT_EQ(hub().undoText(), QStringLiteral("Rating = 3"));
    receiver().setOption(QStringLiteral("4"), &rating, true);
    ASSERT_EQ(hub().count(), 2);
    EXPECT_TRUE(dynamic_cast<const SettingsChangedCmd*>(hub().command(1)));
    EXPECT_EQ(version->settingsAsset()->settings.layerByID(0)->options->getInt(QStringLiteral("rating")), 4);
}

TEST_F(SettingsReceiverTest, EditsThatNameNoOptionChangeNothing)
{
    QObject kelvin;
    kelvin.setObjectName(QStringLiteral("kelvin_slider"));
    // No hot version yet.
    receiver().setOption(4000, &kelvin);
    EXPECT_EQ(hub().count(), 0);

    const Version version = hotVersion(QStringLiteral("ignored.jpg"));
    ASSERT_TRUE(version);
    QObject preview;
    preview.setObjectName(QStringLiteral("preview"));
    QObject unknown;
    unknown.setObjectName(QStringLiteral("nosuchoption_slider"));
    receiver().setOption(5, &preview);
    receiver().setOption(5, &unknown);
    EXPECT_FALSE(receiver().clearOption(&preview));
    EXPECT_FALSE(receiver().clearOption(&unknown));
    // A plug-in control of a group no loaded plug-in registered.
    QWidget plugin;
    plugin.setProperty("TARVEL_PLUGIN_GROUP", QStringLiteral("NoSuchGroup"));
    auto* inPlugin = control<QSlider>("kelvin_slider", &plugin);
    receiver().setOption(4000, inPlugin);
    EXPECT_FALSE(receiver().clearOption(inPlugin));
    EXPECT_EQ(hub().count(), 0);
}

TEST_F(SettingsReceiverTest, ThePanelIsWhereTheWalkStopped)
{
    const Version version = hotVersion(QStringLiteral("panel.jpg"));
    ASSERT_TRUE(version);
    OptionChangeList list;
    QObject loose;
    loose.setObjectName(QStringLiteral("exposureval_slider"));
    receiver().setOption(50, &loose);
    EXPECT_EQ(receiver().panel(), nullptr);
    EXPECT_FALSE(receiver().optionChanged(list, false));
    EXPECT_EQ(hub().count(), 1);

    SettingsWindow window;
    auto* form = new QWidget(&window);
    auto* docked = control<QSlider>("exposureval_slider", form);
    receiver().setOption(60, docked, true);
    EXPECT_EQ(receiver().panel(), &window);
    EXPECT_TRUE(receiver().optionChanged(list, false));
    EXPECT_DOUBLE_EQ(currentOptions(version).getDouble(QStringLiteral("exposureval")), 0.6);
}

TEST_F(SettingsReceiverTest, ResetsStartANewEntry)
{
    const Version version = hotVersion(QStringLiteral("reset.jpg"));
    ASSERT_TRUE(version);
    auto* label = control<QLabel>("exposureval_label");
    QObject slider;
    slider.setObjectName(QStringLiteral("exposureval_slider"));
    receiver().setOption(200, &slider);
    ASSERT_TRUE(receiver().clearOption(label));
    EXPECT_EQ(hub().count(), 2);
    EXPECT_EQ(currentOptions(version).getDouble(QStringLiteral("exposureval")), 0.0);
    hub().undo();
    EXPECT_DOUBLE_EQ(currentOptions(version).getDouble(QStringLiteral("exposureval")), 2.0);
}

TEST_F(SettingsReceiverTest, TemperatureResetsToTheCamerasOwnBalance)
{
    dngtest::DngOptions dng = dngtest::srgbCameraOptions(64, 48);
    dng.asShotNeutral = {0.5f, 1.0f, 0.7f};
    for (size_t i = 0; i < dng.samples.size(); ++i)
        dng.samples[i] = quint16(8000 + (i % 64) * 400);
    const Version version = catalogued(QStringLiteral("camera.dng"), dngtest::dngBytes(dng));
    ASSERT_TRUE(version);
    hub().setHotness(version);
    const AssetPtr<CameraReaderAsset> readerAsset = Master(version->imageMaster())->cameraReaderAsset();
    ASSERT_EQ(wait(readerAsset), 0);
    ASSERT_TRUE(readerAsset->reader);
    float red = 0, green = 0, blue = 0;
    readerAsset->reader->getWB(red, green, blue, 8);
    int temperature = 0, tint = 0;
    readerAsset->reader->calcTemp(red, green, blue, &temperature, &tint);

    auto* slider = control<QSlider>("kelvin_slider");
    auto* label = control<QLabel>("kelvin_label");
    auto* tintLabel = control<QLabel>("tint_label");
    receiver().setOption(temperature + 1500, slider);
    ASSERT_TRUE(receiver().clearOption(label));
    EXPECT_EQ(hub().count(), 2);
    EXPECT_EQ(currentOptions(version).getInt(QStringLiteral("kelvin")), temperature);
    ASSERT_TRUE(receiver().clearOption(tintLabel));
    EXPECT_EQ(currentOptions(version).getInt(QStringLiteral("tint")), tint);
    EXPECT_EQ(hub().count(), 3);
}

TEST_F(SettingsReceiverTest, TemperatureResetWithoutACameraIsDropped)
{
    const Version version = versionOf(QStringLiteral("unknown.xyz"), QByteArray("not a picture at all"));
    ASSERT_TRUE(version);
    hub().setHotness(version);
    auto* label = control<QLabel>("kelvin_label");
    EXPECT_TRUE(receiver().clearOption(label));
    EXPECT_EQ(hub().count(), 0) << hub().undoText().toStdString();
}

} // namespace
