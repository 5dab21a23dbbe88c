// The additional-image page over a real presets folder: the colour-space
// combo with its one custom entry for a chosen RGB output profile (other
// profiles refused with a message), and the ordered preset list filled
// from stored relative paths and from the preset picker.
#include "../../UiTestSupport.h"
#include "../../UserFolderFixture.h"

#include "SettingsTestSupport.h"
#include "common/TestSupport.h"

#include "color/OutputColorSpaces.h"
#include "core/base/XQString.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "ui/output/pages/AdditionalImageWidget.h"
#include "ui/presets/CPresetsDataModel.h"
#include "ui/presets/CPresetsWidget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <memory>

namespace {

const QString kColordFolder = QStringLiteral("/usr/share/color/icc/colord");

class AdditionalImageWidgetTest : public uitest::UserFolderFixture
{
protected:
    void SetUp() override
    {
        UserFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        m_presets = m_config.filePath(QStringLiteral("user/Presets"));
    }
    void TearDown() override
    {
        m_font.reset();
        UserFolderFixture::TearDown();
    }
    void writePreset(const QString& relative)
    {
        Settings settings(true);
        settingstest::optionsOf(settings.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 0.5);
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        const QString path = m_presets + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    static QStringList shown(const AdditionalImageWidget& page)
    {
        QStringList names;
        const auto* list = page.findChild<QListWidget*>(QStringLiteral("m_presetList"));
        for (int row = 0; list && row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    }
    static QStringList entries(const QComboBox& combo)
    {
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        return texts;
    }
    // Picks the preset shown under `name` in the picker's tree, and accepts
    // when asked to.
    void answerPicker(AdditionalImageWidget& page, const QString& name, bool accept, const QString& shot = QString())
    {
        m_runner.onExec = [&page, name, accept, shot](QDialog& dialog) {
            ASSERT_EQ(&dialog, page.presetPicker());
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Presets"));
            SimplePresetsView* view = page.presetsView();
            const QModelIndexList found =
                view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                     Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            view->setCurrentIndex(found.first());
            if (!shot.isEmpty())
                uitest::saveScreenshot(dialog, shot);
            if (accept)
                dialog.accept();
        };
    }

    uitest::FakeRunner m_runner;
    std::unique_ptr<testsupport::ApplicationFont> m_font;
    QString m_presets;
};

TEST_F(AdditionalImageWidgetTest, TheColourSpaceTakesBuiltInSpacesAndRgbProfilesOnly)
{
    AdditionalImageWidget page(OutputFormat::eFile, nullptr);
    auto* combo = page.findChild<QComboBox*>(QStringLiteral("m_settingColor"));
    ASSERT_TRUE(combo);
    QStringList builtins;
    for (const char* const* name = OutputColorSpaces::profilesDisplay; **name; ++name)
        builtins << QString::fromLatin1(*name);
    EXPECT_EQ(entries(*combo), builtins + QStringList({"Browse..."}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("sRGB"));

    // Cancelling the file chooser returns to the space chosen before.
    combo->setCurrentIndex(combo->count() - 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("sRGB"));
    EXPECT_EQ(m_runner.fileStart, QDir(testsupport::sourceDir() + QStringLiteral("/resources/Profiles")).absolutePath());
    EXPECT_EQ(m_runner.fileFilter, QStringLiteral("Color Profiles ( *.icm *.icc )"));

    // A built-in name takes the table's file whatever path was stored.
    FileOutputFormat stored;
    stored.outputProfileName = BString(QStringLiteral("Adobe RGB (1998)"));
    stored.outputProfilePath = BString(QStringLiteral("elsewhere.icm"));
    page.SetConfig(&stored);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(page.currentProfilePath(), QStringLiteral("Adobe.icm"));
    EXPECT_EQ(combo->count(), builtins.size() + 1);

    // A grey profile and a missing file are refused with the message; the
    // space stays and no folder is remembered.
    QStringList messages;
    for (const QString& refused : {QStringLiteral("/usr/share/color/icc/Gray.icc"), m_dir.filePath("none.icc")}) {
        m_runner.onExec = [&messages, refused](QDialog& dialog) {
            for (const char* name : {"lblText", "lblInfoText"}) {
                const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
                messages << (label ? label->text() : QStringLiteral("<no label>"));
            }
            if (refused.endsWith(QStringLiteral("Gray.icc")))
                uitest::saveScreenshot(dialog, QStringLiteral("output-settings-profile-refused"));
        };
        m_runner.fileAnswer = refused;
        combo->setCurrentIndex(combo->count() - 1);
        EXPECT_EQ(combo->currentIndex(), 0) << refused.toStdString();
        EXPECT_EQ(combo->count(), builtins.size() + 1) << refused.toStdString();
    }
    EXPECT_EQ(messages, QStringList({"Not a valid output profile.", "Zandrel 2 only supports RGB color profiles.",
                                     "Not a valid output profile.", "Zandrel 2 only supports RGB color profiles."}));
    EXPECT_FALSE(globals->settings.contains(QStringLiteral("/LastPrompt/ProfileFolder")));
    m_runner.onExec = nullptr;

    // An RGB profile becomes the one custom entry before "Browse..."; a
    // second one replaces it, and the chooser starts where the last was.
    m_runner.fileAnswer = kColordFolder + QStringLiteral("/BetaRGB.icc");
    combo->setCurrentIndex(combo->count() - 1);
    EXPECT_EQ(entries(*combo), builtins + QStringList({"BetaRGB", "Browse..."}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("BetaRGB"));
    EXPECT_EQ(globals->settings.value(QStringLiteral("/LastPrompt/ProfileFolder")).toString(), kColordFolder);
    m_runner.fileAnswer = kColordFolder + QStringLiteral("/ECI-RGBv2.icc");
    combo->setCurrentIndex(combo->count() - 1);
    EXPECT_EQ(m_runner.fileStart, kColordFolder);
    EXPECT_EQ(entries(*combo), builtins + QStringList({"ECI-RGBv2", "Browse..."}));

    // Leaving for a built-in space and coming back keeps the custom file.
    combo->setCurrentIndex(1);
    EXPECT_EQ(page.currentProfilePath(), QStringLiteral("srgb.icm"));
    combo->setCurrentIndex(builtins.size());
    FileOutputFormat saved;
    page.SaveConfig(&saved);
    EXPECT_EQ(saved.outputProfileName.toQString(), QStringLiteral("ECI-RGBv2"));
    EXPECT_EQ(saved.outputProfilePath.toQString(), kColordFolder + QStringLiteral("/ECI-RGBv2.icc"));

    // A stored custom profile loads as that entry, again only one.
    AdditionalImageWidget reloaded(OutputFormat::eFile, nullptr);
    reloaded.SetConfig(&saved);
    auto* again = reloaded.findChild<QComboBox*>(QStringLiteral("m_settingColor"));
    EXPECT_EQ(entries(*again), builtins + QStringList({"ECI-RGBv2", "Browse..."}));
    EXPECT_EQ(again->currentText(), QStringLiteral("ECI-RGBv2"));
    reloaded.resize(600, 330);
    uitest::saveScreenshot(reloaded, QStringLiteral("output-settings-additional-image-page"));
}

TEST_F(AdditionalImageWidgetTest, PresetsKeepTheOrderTheyAreAppliedIn)
{
    for (const char* name : {"A.xmp", "B.xmp", "C.xmp", "D.xmp", "Looks/E.xmp"})
        writePreset(QString::fromLatin1(name));
    AdditionalImageWidget page(OutputFormat::eFile, nullptr);
    FileOutputFormat stored;
    stored.presets = QStringList{"A", "Gone", "B", "", "C"};
    page.SetConfig(&stored);
    EXPECT_EQ(shown(page), QStringList({"A", "B", "C"}));

    // A picked preset is applied first; a cancelled pick or a folder adds
    // nothing.
    answerPicker(page, QStringLiteral("D"), true, QStringLiteral("output-settings-preset-picker"));
    page.findChild<QAbstractButton*>(QStringLiteral("m_addPresetButton"))->click();
    EXPECT_EQ(shown(page), QStringList({"D", "A", "B", "C"}));
    answerPicker(page, QStringLiteral("E"), false);
    page.findChild<QAbstractButton*>(QStringLiteral("m_addPresetButton"))->click();
    answerPicker(page, QStringLiteral("Looks"), true);
    page.findChild<QAbstractButton*>(QStringLiteral("m_addPresetButton"))->click();
    EXPECT_EQ(shown(page), QStringList({"D", "A", "B", "C"}));
    answerPicker(page, QStringLiteral("E"), true);
    page.findChild<QAbstractButton*>(QStringLiteral("m_addPresetButton"))->click();
    FileOutputFormat saved;
    page.SaveConfig(&saved);
    // Stored as the batch finds them: by their path inside the presets folder.
    EXPECT_EQ(saved.presets, QStringList({"Looks/E", "D", "A", "B", "C"}));

    // The remove button takes the selected entry, a double click its own.
    auto* list = page.findChild<QListWidget*>(QStringLiteral("m_presetList"));
    page.resize(600, 330);
    page.show();
    QCoreApplication::processEvents();
    list->setCurrentRow(1);
    page.findChild<QAbstractButton*>(QStringLiteral("m_removePresetButton"))->click();
    EXPECT_EQ(shown(page), QStringList({"E", "A", "B", "C"}));
    const QRect last = list->visualItemRect(list->item(3));
    // A double click follows the press of its first click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
    EXPECT_EQ(shown(page), QStringList({"E", "A", "B"}));
    uitest::saveScreenshot(page, QStringLiteral("output-settings-additional-image-presets"));

    // No presets: a rendered output stores one empty name, a copy none; a
    // copy shows and writes no colour space.
    AdditionalImageWidget empty(OutputFormat::eFile, nullptr);
    FileOutputFormat none;
    empty.SaveConfig(&none);
    EXPECT_EQ(none.presets, QStringList(QString()));
    AdditionalImageWidget copyPage(OutputFormat::eCopy, nullptr);
    EXPECT_FALSE(copyPage.findChild<QComboBox*>(QStringLiteral("m_settingColor"))->isVisibleTo(&copyPage));
    CopyOutputFormat copy;
    copy.presets = QStringList{"B"};
    copyPage.SetConfig(&copy);
    EXPECT_EQ(shown(copyPage), QStringList({"B"}));
    copyPage.findChild<QListWidget*>(QStringLiteral("m_presetList"))->clear();
    copyPage.SaveConfig(&copy);
    EXPECT_EQ(copy.presets, QStringList());
}

} // namespace
