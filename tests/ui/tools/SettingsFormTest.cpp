// A tool form loaded from a generated form file over real versions: each
// control shows its option's value by the option's type and the control's
// class, follows layer switches, raw-only and missing-file rules, and turns
// double-clicks and the wheel into resets and slider moves.
#include "FormFiles.h"
#include "SettingsFormSupport.h"
#include "ToolsFixture.h"

#include "DngTestWriter.h"

#include "commands/selection/SelectionList.h"
#include "library/versions/ImageMasterAsset.h"
#include "core/base/XQString.h"
#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "options/OptionTable.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/tools/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <random>

using namespace toolstest;

namespace {

class SettingsFormTest : public ToolsFixture
{
protected:
    void TearDown() override
    {
        m_form.reset();
        ToolsFixture::TearDown();
    }
    SettingsForm& load(const QString& children, const QString& connections = QString())
    {
        FormText text;
        text.children = children;
        text.connections = connections;
        m_form = std::make_unique<SettingsForm>(writeForm(m_dir.path(), QStringLiteral("form.ui"), text), nullptr);
        m_form->resize(400, 600);
        return *m_form;
    }
    template <typename T>
    T* control(const char* name)
    {
        return m_form->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<SettingsForm> m_form;
};

QString rangeProperties(int minimum, int maximum)
{
    return formProperty(QStringLiteral("minimum"), QStringLiteral("number"), QString::number(minimum))
           + formProperty(QStringLiteral("maximum"), QStringLiteral("number"), QString::number(maximum));
}

QString comboItems(int count)
{
    QString items;
    for (int i = 0; i < count; ++i)
        items += QStringLiteral("<item><property name=\"text\"><string>item %1</string></property></item>").arg(i);
    return items;
}

TEST_F(SettingsFormTest, ControlsShowValuesByTypeAndClass)
{
    const Version version = hotVersion(QStringLiteral("values.jpg"));
    ASSERT_TRUE(version);
    const int asShot = currentOptions(version).getInt(QStringLiteral("okelvin"));
    load(formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"), rangeProperties(-500, 500))
         + formChild(QStringLiteral("QLineEdit"), QStringLiteral("exposureval_edit"))
         + formChild(QStringLiteral("QDoubleSpinBox"), QStringLiteral("exposureval_spin"),
                     rangeProperties(-5, 5) + formProperty(QStringLiteral("decimals"), QStringLiteral("number"), QStringLiteral("4")))
         + formChild(QStringLiteral("QComboBox"), QStringLiteral("whitetype_combo"), comboItems(3))
         + formChild(QStringLiteral("QSpinBox"), QStringLiteral("cont_edit"), rangeProperties(-100, 100))
         + formChild(QStringLiteral("QSpinBox"), QStringLiteral("kelvin_edit"), rangeProperties(2000, 50000))
         + formChild(QStringLiteral("QCheckBox"), QStringLiteral("curveson_check"))
         + formChild(QStringLiteral("QToolButton"), QStringLiteral("curveson_pushbutton"),
                     formProperty(QStringLiteral("checkable"), QStringLiteral("bool"), QStringLiteral("true")))
         + formChild(QStringLiteral("QLineEdit"), QStringLiteral("bnn_profile_edit"))
         + formChild(QStringLiteral("QProgressBar"), QStringLiteral("sat_bar"), rangeProperties(-100, 100))
         + formChild(QStringLiteral("QSlider"), QStringLiteral("preview")));
    ASSERT_TRUE(m_form->rootWidget());
    EXPECT_EQ(control<QSlider>("exposureval_slider")->toolTip(), QStringLiteral("Exposure Value"));

    const auto shown = [this](const char* name) -> QString {
        QWidget* widget = control<QWidget>(name);
        if (auto* w = qobject_cast<QSlider*>(widget))
            return QString::number(w->value());
        if (auto* w = qobject_cast<QLineEdit*>(widget))
            return w->text();
        if (auto* w = qobject_cast<QDoubleSpinBox*>(widget))
            return QString::number(w->value(), 'g', 6) + QLatin1Char('|') + w->styleSheet();
        if (auto* w = qobject_cast<QSpinBox*>(widget))
            return QString::number(w->value()) + QLatin1Char('|') + w->styleSheet();
        if (auto* w = qobject_cast<QComboBox*>(widget))
            return QString::number(w->currentIndex());
        if (auto* w = qobject_cast<QCheckBox*>(widget))
            return w->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        if (auto* w = qobject_cast<QToolButton*>(widget))
            return QStringLiteral("%1%2").arg(w->isDown()).arg(w->isChecked());
        if (auto* w = qobject_cast<QProgressBar*>(widget))
            return QString::number(w->value());
        return QString();
    };
    struct Case
    {
        const char* option;
        QVariant value;
        const char* control;
        QString expected;
    };
    const Case cases[] = {
        {"exposureval", 0.125, "exposureval_slider", QStringLiteral("13")},
        {"exposureval", -0.125, "exposureval_slider", QStringLiteral("-12")},
        {"exposureval", 0.125, "exposureval_edit", QStringLiteral("0.125")},
        {"exposureval", 2.5, "exposureval_spin", QStringLiteral("2.5|color:#FFFFFF")},
        {"exposureval", 0.0, "exposureval_spin", QStringLiteral("0|")},
        {"whitetype", 7, "whitetype_combo", QStringLiteral("2")},
        {"whitetype", -1, "whitetype_combo", QStringLiteral("0")},
        {"cont", 12, "cont_edit", QStringLiteral("12|color:#FFFFFF")},
        {"cont", 0, "cont_edit", QStringLiteral("0|")},
        // Temperature is judged against the version's as-shot value.
        {"kelvin", asShot, "kelvin_edit", QStringLiteral("%1|").arg(asShot)},
        {"kelvin", asShot + 100, "kelvin_edit", QStringLiteral("%1|color:#FFFFFF").arg(asShot + 100)},
        {"curveson", true, "curveson_check", QStringLiteral("on")},
        {"curveson", true, "curveson_pushbutton", QStringLiteral("11")},
        {"curveson", false, "curveson_pushbutton", QStringLiteral("00")},
        {"bnn_profile", QStringLiteral("/profiles/a.bzp"), "bnn_profile_edit", QStringLiteral("/profiles/a.bzp")},
        {"sat", 40, "sat_bar", QStringLiteral("40")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2 in %3").arg(c.option, c.value.toString(), c.control).toStdString());
        changeOption(version, QString::fromLatin1(c.option), c.value);
        pump();
        EXPECT_EQ(shown(c.control), c.expected);
    }

    // What the user typed stays as typed when it is the same number, and a
    // spin box within 0.001 of the value keeps its own.
    control<QLineEdit>("exposureval_edit")->setText(QStringLiteral("1.50"));
    changeOption(version, QStringLiteral("exposureval"), 1.5);
    pump();
    EXPECT_EQ(control<QLineEdit>("exposureval_edit")->text(), QStringLiteral("1.50"));
    control<QDoubleSpinBox>("exposureval_spin")->setValue(1.0004);
    changeOption(version, QStringLiteral("exposureval"), 1.0);
    pump();
    EXPECT_EQ(shown("exposureval_spin"), QStringLiteral("1.0004|color:#FFFFFF"));
    EXPECT_EQ(control<QSlider>("preview")->value(), 0);

    // A notice before a change is applied shows nothing.
    Settings pending(version->settingsAsset()->settings);
    pending.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 4.0);
    m_form->settingsChanged(version->settingsAsset(), version, &pending, true);
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), 100);
    // Showing a value never sends it back.
    EXPECT_EQ(hub().count(), int(std::size(cases)) + 2);
}

TEST_F(SettingsFormTest, LayersShowTheirOwnValuesAndBaseOnlyOptions)
{
    const Version version = hotVersion(QStringLiteral("layers.jpg"));
    ASSERT_TRUE(version);
    changeOption(version, QStringLiteral("exposureval"), 1.25);
    changeOption(version, QStringLiteral("kelvin"), 6500);
    load(formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"), rangeProperties(-500, 500))
         + formChild(QStringLiteral("QSlider"), QStringLiteral("kelvin_slider"), rangeProperties(2000, 50000))
         + formChild(QStringLiteral("QComboBox"), QStringLiteral("autorotate_combo"), comboItems(4))
         + formChild(QStringLiteral("QCheckBox"), QStringLiteral("BPTLreadEXIF_check")));
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), 125);
    EXPECT_EQ(control<QSlider>("kelvin_slider")->value(), 6500);

    // A new adjustment layer: neutral values, the base layer's temperature,
    // base-layer options disabled.
    addLayer(version, 2);
    pump();
    EXPECT_TRUE(m_form->showingLayer());
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), 0);
    EXPECT_EQ(control<QSlider>("kelvin_slider")->value(), 6500);
    EXPECT_FALSE(control<QComboBox>("autorotate_combo")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>("BPTLreadEXIF_check")->isEnabled());
    EXPECT_TRUE(control<QSlider>("exposureval_slider")->isEnabled());
    changeOption(version, QStringLiteral("exposureval"), -0.5);
    pump();
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), -50);

    switchLayer(version, 0);
    pump();
    EXPECT_FALSE(m_form->showingLayer());
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), 125);
    EXPECT_TRUE(control<QComboBox>("autorotate_combo")->isEnabled());
    EXPECT_TRUE(control<QCheckBox>("BPTLreadEXIF_check")->isEnabled());
    // Back on the layer, its own value shows, not a neutral one.
    switchLayer(version, 2);
    pump();
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), -50);
    // Undo all the way: the first values again.
    while (hub().canUndo())
        hub().undo();
    pump();
    EXPECT_EQ(control<QSlider>("exposureval_slider")->value(), 0);
    EXPECT_EQ(control<QSlider>("kelvin_slider")->value(), currentOptions(version).getInt(QStringLiteral("kelvin")));
}

TEST_F(SettingsFormTest, RawOnlyAndMissingFileControls)
{
    const QString children =
        formChild(QStringLiteral("QSlider"), QStringLiteral("kelvin_slider"), rangeProperties(2000, 50000))
        + formChild(QStringLiteral("QComboBox"), QStringLiteral("whitetype_combo"), comboItems(9))
        + formChild(QStringLiteral("QSlider"), QStringLiteral("rn_limit_slider"))
        + formChild(QStringLiteral("QCheckBox"), QStringLiteral("rn_enabled_check"))
        + formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"))
        + formChild(QStringLiteral("QComboBox"), QStringLiteral("rating_combo"), comboItems(6));
    struct Case
    {
        const char* file;
        bool raw;
    };
    dngtest::DngOptions dng = dngtest::srgbCameraOptions(64, 48);
    for (const Case& c : {Case{"plain.jpg", false}, Case{"camera.dng", true}}) {
        SCOPED_TRACE(c.file);
        const Version version = c.raw ? catalogued(QString::fromLatin1(c.file), dngtest::dngBytes(dng))
                                      : versionOf(QString::fromLatin1(c.file), sceneJpeg(64, 48));
        ASSERT_TRUE(version);
        ready(version);
        hub().setHotness(version);
        load(children);
        pump();
        for (const char* name : {"kelvin_slider", "whitetype_combo", "rn_limit_slider", "rn_enabled_check"})
            EXPECT_EQ(control<QWidget>(name)->isEnabled(), c.raw) << name;
        EXPECT_TRUE(control<QWidget>("exposureval_slider")->isEnabled());

        // The file goes missing: only metadata stays editable.
        Master(version->imageMaster())->fileExists = false;
        hub().setHotness(Version());
        hub().setHotness(version);
        pump();
        EXPECT_FALSE(m_form->editingEnabled());
        EXPECT_FALSE(control<QWidget>("exposureval_slider")->isEnabled());
        EXPECT_TRUE(control<QWidget>("rating_combo")->isEnabled());
        Master(version->imageMaster())->fileExists = true;
        m_form->updateHotnessVisibility();
        EXPECT_TRUE(control<QWidget>("exposureval_slider")->isEnabled());

        // The browser hides the hot version: editing goes off the same way.
        SelectionList selection;
        const HID hid(1, 7);
        SelectionRecord record(hid, DbID(1, 1), version->id());
        record.flags = SelectionRecord::Visible;
        selection.beginChange();
        selection.addItem(record);
        selection.endChange();
        selection.beginChange();
        selection.setHot(hid, true);
        selection.endChange();
        SettingsForm::setSelectionLookup([&selection] { return &selection; });
        m_form->updateHotnessVisibility();
        EXPECT_TRUE(m_form->editingEnabled());
        selection.beginChange();
        selection.setVisible(hid, false);
        selection.endChange();
        m_form->updateHotnessVisibility();
        EXPECT_FALSE(m_form->editingEnabled());
        EXPECT_FALSE(control<QWidget>("exposureval_slider")->isEnabled());
        EXPECT_TRUE(control<QWidget>("rating_combo")->isEnabled());
        SettingsForm::setSelectionLookup(nullptr);
        m_form.reset();
    }
}

TEST_F(SettingsFormTest, DoubleClicksResetAndTheWheelMovesTheSlider)
{
    const Version version = hotVersion(QStringLiteral("mouse.jpg"));
    ASSERT_TRUE(version);
    changeOption(version, QStringLiteral("exposureval"), 2.0);
    changeOption(version, QStringLiteral("cont"), 30);
    const QString horizontal = formProperty(QStringLiteral("orientation"), QStringLiteral("enum"),
                                            QStringLiteral("Qt::Horizontal"));
    load(formChild(QStringLiteral("QLabel"), QStringLiteral("exposureval_label"))
             + formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"),
                         rangeProperties(-500, 500) + horizontal)
             + formChild(QStringLiteral("QSlider"), QStringLiteral("cont_slider"), rangeProperties(-100, 100) + horizontal)
             + formChild(QStringLiteral("QLabel"), QStringLiteral("sat_label")),
         formConnection(QStringLiteral("exposureval_slider"), QStringLiteral("valueChanged(int)"),
                        QStringLiteral("setOption(int)")));
    m_form->show();
    auto* slider = control<QSlider>("exposureval_slider");
    auto* label = control<QLabel>("exposureval_label");
    slider->setGeometry(0, 0, 200, 20);
    ASSERT_EQ(slider->value(), 200);
    const int entries = hub().count();

    // The wheel over the label moves the option's slider, one push.
    QWheelEvent wheel(QPointF(5, 5), label->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(m_form->eventFilter(label, &wheel));
    EXPECT_NE(slider->value(), 200);
    EXPECT_EQ(hub().count(), entries + 1);
    // Over a label without a slider nothing moves, and the panel does not
    // scroll either.
    EXPECT_TRUE(m_form->eventFilter(control<QLabel>("sat_label"), &wheel));
    EXPECT_EQ(hub().count(), entries + 1);

    // Entering a label marks it.
    QEvent enter(QEvent::Enter);
    m_form->eventFilter(label, &enter);
    EXPECT_TRUE(label->property("MouseIn").toBool());

    // A double-click on the track away from the handle changes nothing; on
    // the handle, and on the label, it resets the option.
    auto* cont = control<QSlider>("cont_slider");
    cont->setGeometry(0, 40, 200, 20);
    const int handleX = int(9.0f + float(30 + 100) / 200.0f * float(200 - 18));
    QMouseEvent onTrack(QEvent::MouseButtonDblClick, QPointF(190, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(m_form->eventFilter(cont, &onTrack));
    EXPECT_EQ(currentOptions(version).getInt(QStringLiteral("cont")), 30);
    QMouseEvent onHandle(QEvent::MouseButtonDblClick, QPointF(handleX, 10), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
    EXPECT_TRUE(m_form->eventFilter(cont, &onHandle));
    EXPECT_EQ(currentOptions(version).getInt(QStringLiteral("cont")), 0);
    QMouseEvent onLabel(QEvent::MouseButtonDblClick, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(m_form->eventFilter(label, &onLabel));
    pump();
    EXPECT_EQ(currentOptions(version).getDouble(QStringLiteral("exposureval")), 0.0);
    EXPECT_EQ(slider->value(), 0);
}

TEST_F(SettingsFormTest, BadAndMissingFilesGiveAFormWithoutControls)
{
    const Version version = hotVersion(QStringLiteral("bad.jpg"));
    ASSERT_TRUE(version);
    QFile bad(m_dir.filePath(QStringLiteral("bad.ui")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<ui version=\"4.0\"><widget class=\"SettingsWidget\"");
    bad.close();
    for (const QString& path : {bad.fileName(), m_dir.filePath(QStringLiteral("missing.ui"))}) {
        SettingsForm form(path, nullptr);
        EXPECT_FALSE(form.rootWidget());
        EXPECT_TRUE(form.receiver());
        form.hotnessChanged(version);
        form.enableEditing(false);
        form.setupRawControls(false, false);
        EXPECT_FALSE(form.editingEnabled());
    }
}

} // namespace

namespace {

// What a control must show for the version's current layer: the layer's own
// value, else (on an adjustment layer) the neutral value or (on the base
// layer) the default; base-layer-only options the base layer's.
QVariant expectedShown(const Version& version, const QString& name)
{
    const Settings& settings = version->settingsAsset()->settings;
    const SettingsLayer* current = settings.layerByID(settings.curLayer);
    const SettingsLayer* base = settings.layerByID(0);
    const OptionList defaults(false);
    OptionList neutral(false);
    neutral = *OptionList::s_ZeroTable->constDefaultList();
    const int id = defaults.idFromName(name, 0);
    bool ok = false;
    const bool baseOnly = defaults.constTable()->node(defaults.constTable()->lookUp(id, 0))->flags & OptFromBaseLayer;
    const OptionList* source = settings.curLayer > 0 ? &neutral : &defaults;
    if (base && base->options && base->options->contains(id, 0) && (baseOnly || settings.curLayer == 0))
        source = base->options;
    if (current && current->options && current->options->contains(id, 0) && !(baseOnly && settings.curLayer > 0))
        source = current->options;
    switch (defaults.getType(id, 0, ok)) {
    case OptionTable::eDouble:
        return int(std::floor(source->getDouble(id, 0, ok) * 100.0 + 0.5));
    case OptionTable::eBool:
        return int(source->getBool(id, 0, ok));
    default:
        return source->getInt(id, 0, ok);
    }
}

TEST_F(SettingsFormTest, SeededEditsUndoAndLayersKeepEveryControlTrue)
{
    const Version version = hotVersion(QStringLiteral("random.jpg"));
    ASSERT_TRUE(version);
    XQString first;
    ASSERT_TRUE(version->settingsAsset()->settings.writeToString(first));
    load(formChild(QStringLiteral("QSlider"), QStringLiteral("exposureval_slider"), rangeProperties(-500, 500))
             + formChild(QStringLiteral("QSlider"), QStringLiteral("cont_slider"), rangeProperties(-100, 100))
             + formChild(QStringLiteral("QSpinBox"), QStringLiteral("sat_edit"), rangeProperties(-100, 100))
             + formChild(QStringLiteral("QCheckBox"), QStringLiteral("curveson_check"))
             + formChild(QStringLiteral("QSlider"), QStringLiteral("kelvin_slider"), rangeProperties(2000, 50000))
             + formChild(QStringLiteral("QLabel"), QStringLiteral("cont_label")),
         formConnection(QStringLiteral("exposureval_slider"), QStringLiteral("valueChanged(int)"),
                        QStringLiteral("setOption(int)"))
             + formConnection(QStringLiteral("cont_slider"), QStringLiteral("valueChanged(int)"),
                              QStringLiteral("setOption(int)"))
             + formConnection(QStringLiteral("sat_edit"), QStringLiteral("valueChanged(int)"),
                              QStringLiteral("setOption(int)"))
             + formConnection(QStringLiteral("curveson_check"), QStringLiteral("toggled(bool)"),
                              QStringLiteral("setOption(bool)"))
             + formConnection(QStringLiteral("kelvin_slider"), QStringLiteral("valueChanged(int)"),
                              QStringLiteral("setOption(int)")));
    const QList<QPair<const char*, const char*>> bound = {{"exposureval", "exposureval_slider"},
                                                           {"cont", "cont_slider"},
                                                           {"sat", "sat_edit"},
                                                           {"curveson", "curveson_check"},
                                                           {"kelvin", "kelvin_slider"}};
    const auto shown = [this](const char* name) -> int {
        QWidget* widget = control<QWidget>(name);
        if (auto* slider = qobject_cast<QSlider*>(widget))
            return slider->value();
        if (auto* spin = qobject_cast<QSpinBox*>(widget))
            return spin->value();
        return int(qobject_cast<QCheckBox*>(widget)->isChecked());
    };

    std::mt19937 random(20261219);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int layers = 0;
    for (int step = 0; step < 120; ++step) {
        const int action = pick(0, 9);
        QString what;
        const int layer = version->settingsAsset()->settings.curLayer;
        if (action <= 2) {
            what = QStringLiteral("move exposure");
            control<QSlider>("exposureval_slider")->setValue(pick(-500, 500));
        } else if (action == 3) {
            what = QStringLiteral("move contrast");
            control<QSlider>("cont_slider")->setValue(pick(-100, 100));
        } else if (action == 4) {
            what = QStringLiteral("type saturation");
            control<QSpinBox>("sat_edit")->setValue(pick(-100, 100));
        } else if (action == 5) {
            what = QStringLiteral("tick curves");
            control<QCheckBox>("curveson_check")->toggle();
        } else if (action == 6 && layer == 0) {
            // The temperature belongs to the base layer.
            what = QStringLiteral("move temperature");
            control<QSlider>("kelvin_slider")->setValue(pick(2000, 12000));
        } else if (action == 6) {
            what = QStringLiteral("reset contrast");
            QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            m_form->eventFilter(control<QLabel>("cont_label"), &click);
        } else if (action == 7) {
            what = QStringLiteral("undo");
            if (hub().canUndo())
                hub().undo();
        } else if (action == 8) {
            what = QStringLiteral("redo");
            if (hub().canRedo())
                hub().redo();
        } else if (layers < 2 && pick(0, 1) == 0) {
            what = QStringLiteral("add layer");
            addLayer(version, ++layers + 10 * step);
        } else {
            const QList<int> ids = version->settingsAsset()->settings.layers.keys();
            const int target = ids.at(pick(0, ids.size() - 1));
            what = QStringLiteral("switch to layer %1").arg(target);
            switchLayer(version, target);
        }
        pump();
        layers = version->settingsAsset()->settings.layers.size() - 1;
        for (const auto& b : bound) {
            ASSERT_EQ(shown(b.second), expectedShown(version, QString::fromLatin1(b.first)).toInt())
                << "step " << step << " (" << what.toStdString() << ") on layer "
                << version->settingsAsset()->settings.curLayer << ": " << b.second;
        }
    }
    while (hub().canUndo())
        hub().undo();
    pump();
    XQString last;
    ASSERT_TRUE(version->settingsAsset()->settings.writeToString(last));
    EXPECT_EQ(QString(last), QString(first));
    for (const auto& b : bound)
        EXPECT_EQ(shown(b.second), expectedShown(version, QString::fromLatin1(b.first)).toInt()) << b.second;
}

} // namespace
