// The form files the program ships: every one loads into a settings form,
// every underscored name binds an option (or is a child the code looks
// for), every bound control's edit becomes one undoable change of its
// option, and random edits, resets, undos and redos keep every control
// showing its option's value.
#include "BoundControls.h"
#include "PanelFixture.h"

#include "SettingsTestSupport.h"

#include "library/versions/SettingsAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/widgets/BToolBox.h"
#include "ui/tools/SettingsForm.h"
#include "ui/tools/SettingsWindow.h"
#include "ui/tools/ToolLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

using namespace toolstest;

namespace {

class ShippedFormsTest : public PanelFixture
{
protected:
    // The built-in layout's panel, every form filled for the hot version.
    SettingsWindow* builtInPanel()
    {
        const ToolLayout::Layout layout = ToolLayout::builtIn(toolsFolder(), false);
        m_panel = new SettingsWindow(m_window.get(), "Default Tool Setup", layout.tabs, layout.forms);
        pump();
        return m_panel;
    }
    QList<BoundControl> allBound() const
    {
        QList<BoundControl> all;
        for (SettingsForm* form : m_panel->findChildren<SettingsForm*>())
            all += boundControls(form);
        return all;
    }
    // The hot version's current layer with absent options at their defaults.
    static std::unique_ptr<OptionList> shownOptions(const Version& version)
    {
        auto full = std::make_unique<OptionList>(false);
        full->update(&currentOptions(version), false);
        return full;
    }
    static QString mismatches(const QList<BoundControl>& controls, const OptionList& options)
    {
        QString out;
        for (const BoundControl& control : controls) {
            const QString wrong = mismatch(control, options);
            if (!wrong.isEmpty())
                out += control.widget->objectName() + QLatin1String(": ") + wrong + QLatin1Char('\n');
        }
        return out;
    }
    // One user edit of the control; false when it cannot change.
    static bool edit(const BoundControl& control, std::mt19937* random = nullptr)
    {
        QWidget* w = control.widget;
        const auto coin = [&] { return random ? (*random)() % 2 == 0 : true; };
        if (auto* slider = qobject_cast<QSlider*>(w)) {
            const bool up = slider->value() < slider->maximum() && (slider->value() == slider->minimum() || coin());
            QTest::keyClick(slider, random && (*random)() % 3 == 0 ? (up ? Qt::Key_PageUp : Qt::Key_PageDown)
                                                                     : (up ? Qt::Key_Right : Qt::Key_Left));
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            const bool up = spin->value() < spin->maximum() && (spin->value() == spin->minimum() || coin());
            QTest::keyClick(spin, up ? Qt::Key_Up : Qt::Key_Down);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            if (line->isHidden())
                return false;
            line->clear();
            QTest::keyClick(line, Qt::Key(Qt::Key_1 + (random ? (*random)() % 5 : 0)));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->count() < 2)
                return false;
            const bool down = combo->currentIndex() < combo->count() - 1 && (combo->currentIndex() == 0 || coin());
            QTest::keyClick(combo, down ? Qt::Key_Down : Qt::Key_Up);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w)) {
            QTest::keyClick(w, Qt::Key_Space);
        } else {
            return false;
        }
        return true;
    }
    static void closeHistory(const Version& version) { version->settingsAsset()->closeCurrentHistory(); }

    SettingsWindow* m_panel = nullptr;
};

TEST_F(ShippedFormsTest, EveryFormLoadsBindsItsNamesAndStartsAtTheDefaults)
{
    const ToolLayout::Layout layout = ToolLayout::builtIn(toolsFolder(), false);
    ASSERT_EQ(layout.forms.size(), 17);
    const OptionList table(true);
    for (const auto& entry : layout.forms) {
        SCOPED_TRACE(entry.second.toStdString());
        SettingsForm form(entry.second, nullptr);
        QWidget* root = form.rootWidget();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->metaObject()->className(), "SettingsWidget");
        EXPECT_FALSE(root->windowTitle().isEmpty());
        EXPECT_EQ(form.objectName(), root->windowTitle());
        QStringList unbound;
        for (QObject* child : root->findChildren<QObject*>()) {
            const QString name = child->objectName();
            const int at = name.lastIndexOf(QLatin1Char('_'));
            // Qt names the inner parts of its own widgets "qt_...".
            if (at >= 0 && !name.startsWith(QLatin1String("qt_")) && !isNamedChild(name)
                && table.idFromName(name.left(at), 0) < 0)
                unbound << name;
        }
        EXPECT_TRUE(unbound.isEmpty()) << qPrintable(unbound.join(' '));
        // Without a photo the controls keep what the file gives them: the
        // factory defaults.
        EXPECT_EQ(mismatches(boundControls(root), OptionList(false)), QString());
    }
}

TEST_F(ShippedFormsTest, EachBoundControlsEditPushesOneChangeOfItsOption)
{
    const Version version = hotVersion(QStringLiteral("scene.jpg"));
    ASSERT_TRUE(version);
    builtInPanel();
    const QList<BoundControl> controls = allBound();
    ASSERT_FALSE(controls.isEmpty());
    const OptionList table(true);
    QStringList edited;
    for (const BoundControl& control : controls) {
        if (!control.widget->isEnabled())
            continue;
        SCOPED_TRACE(control.widget->objectName().toStdString());
        closeHistory(version);
        const int before = hub().count();
        if (!edit(control))
            continue;
        pump();
        ASSERT_EQ(hub().count(), before + 1);
        EXPECT_TRUE(hub().undoText().startsWith(table.getDisplayName(control.id, 0))) << qPrintable(hub().undoText());
        EXPECT_TRUE(currentOptions(version).contains(control.id, 0));
        EXPECT_EQ(mismatch(control, *shownOptions(version)), QString());
        edited << control.widget->objectName();
    }
    // Each kind of control took part.
    for (const char* name : {"exposureval_slider", "exposureval_edit", "cont_edit", "sharpenon_check",
                             "PCNPreset_combo", "warpon_groupBox", "workingspace_combo"})
        EXPECT_TRUE(edited.contains(QLatin1String(name))) << name;
}

TEST_F(ShippedFormsTest, RandomEditsResetsUndoAndRedoKeepEveryControlShowingItsOption)
{
    const Version version = hotVersion(QStringLiteral("scene.jpg"));
    ASSERT_TRUE(version);
    builtInPanel();
    const QList<BoundControl> controls = allBound();
    QList<BoundControl> editable;
    for (const BoundControl& control : controls) {
        if (control.widget->isEnabled())
            editable << control;
    }
    ASSERT_FALSE(editable.isEmpty());
    QList<QLabel*> labels;
    for (QLabel* label : m_panel->findChildren<QLabel*>()) {
        if (label->objectName().endsWith(QLatin1String("_label")) && label->isEnabled())
            labels << label;
    }
    const QString first = settingstest::describe(version->settingsAsset()->settings);
    ASSERT_EQ(mismatches(controls, *shownOptions(version)), QString());

    const unsigned seed = 0x7001u;
    std::mt19937 random(seed);
    for (int step = 0; step < 150; ++step) {
        const unsigned pick = random() % 10;
        QString what;
        if (pick < 6) {
            const BoundControl& control = editable.at(int(random() % unsigned(editable.size())));
            what = QStringLiteral("edit ") + control.widget->objectName();
            edit(control, &random);
        } else if (pick == 6 && !labels.isEmpty()) {
            QLabel* label = labels.at(int(random() % unsigned(labels.size())));
            what = QStringLiteral("reset ") + label->objectName();
            QTest::mouseDClick(label, Qt::LeftButton);
        } else if (pick == 7) {
            what = QStringLiteral("undo");
            hub().undo();
        } else if (pick == 8) {
            what = QStringLiteral("redo");
            hub().redo();
        } else {
            what = QStringLiteral("close history");
            closeHistory(version);
        }
        pump();
        SCOPED_TRACE(QStringLiteral("seed %1 step %2: %3").arg(seed).arg(step).arg(what).toStdString());
        ASSERT_EQ(mismatches(controls, *shownOptions(version)), QString());
    }
    // The edits changed the settings, so the way back below means something.
    EXPECT_NE(settingstest::describe(version->settingsAsset()->settings), first);
    while (hub().canUndo()) {
        hub().undo();
        pump();
    }
    EXPECT_EQ(settingstest::describe(version->settingsAsset()->settings), first);
    EXPECT_EQ(mismatches(controls, *shownOptions(version)), QString());
}

} // namespace
