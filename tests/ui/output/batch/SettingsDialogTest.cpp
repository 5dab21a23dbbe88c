// The output settings dialog with its image-type and name pages, hosted in
// a tab widget as the batch dialogs host it: which pages each output type
// shows, what the pages load and store, and the tab's title and tooltip.
#include "../../UiTestSupport.h"

#include "common/TestSupport.h"
#include "library/output/BatchQueue.h"
#include "library/output/RenameFormats.h"
#include "options/StandardMetadata.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/output/pages/OutputSharpeningDialog.h"
#include "ui/output/pages/SettingsBase.h"
#include "ui/output/batch/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTextDocument>

#include <memory>
#include <random>

namespace {

class SettingsDialogTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = BString(m_dir.filePath(QStringLiteral("user")));
        globals->systemHome = BString(testsupport::sourceDir() + QStringLiteral("/resources"));
        QDir().mkpath(QFileInfo(RenameFormats::fileName()).absolutePath());
        m_formats = std::make_unique<RenameFormats>();
        globals->renameFormats = m_formats.get();
    }
    void TearDown() override
    {
        globals->renameFormats = nullptr;
        m_formats.reset();
        UiFixture::TearDown();
    }

    // A dialog of the type as the only tab of `tabs`.
    static SettingsDialog* hosted(QTabWidget& tabs, OutputFormat::types type)
    {
        auto* dialog = new SettingsDialog(type, &tabs);
        tabs.addTab(dialog, QString());
        return dialog;
    }
    template <class T> static T* child(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QStringList titles(QWidget& dialog)
    {
        auto* model = qobject_cast<QStringListModel*>(child<QListView>(dialog, "listView")->model());
        return model ? model->stringList() : QStringList();
    }
    // The tooltip as the user reads it (rich text drops leading blanks).
    static QString shownTip(const QTabWidget& tabs)
    {
        QTextDocument document;
        document.setHtml(tabs.tabToolTip(0));
        return document.toPlainText();
    }
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
    }
    QByteArray formatsFile() const
    {
        QFile file(RenameFormats::fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<RenameFormats> m_formats;
};

TEST_F(SettingsDialogTest, EachOutputTypeShowsItsPages)
{
    const struct
    {
        OutputFormat::types type;
        int mode;
        QStringList titles;
    } cases[] = {
        {OutputFormat::eFile,
         1,
         {"Image type and size", "Output Name and Location", "Additional Image Settings", "Metadata",
          "Post Processing"}},
        {OutputFormat::eGallery,
         2,
         {"Image type and size", "Output Name and Location", "Gallery Settings", "Additional Image Settings",
          "Metadata", "Post Processing"}},
        {OutputFormat::eCopy, 3, {"Output Name and Location", "Import", "Additional Image Settings"}},
        {OutputFormat::eExif, 0, {}},
        {OutputFormat::eNull, 0, {}},
    };
    for (const auto& c : cases) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, c.type);
        EXPECT_EQ(dialog->ExportMode(), c.mode) << c.type;
        EXPECT_EQ(titles(*dialog), c.titles) << c.type;
        for (int slot = 0; slot < SettingsDialog::kPageSlots; ++slot)
            EXPECT_EQ(dialog->page(slot) != nullptr, slot < c.titles.size()) << c.type << " slot " << slot;
    }

    // A dialog of no export type stores nothing and titles nothing.
    QTabWidget tabs;
    SettingsDialog* none = hosted(tabs, OutputFormat::eExif);
    tabs.setTabText(0, QStringLiteral("kept"));
    ExifOutputFormat fresh;
    ExifOutputFormat saved;
    saved.renameTemplate = BString(QStringLiteral("untouched"));
    none->SaveConfig(&saved);
    none->DoAdd();
    none->SetTabText();
    EXPECT_EQ(saved.renameTemplate.toQString(), QStringLiteral("untouched"));
    EXPECT_EQ(saved.quality, fresh.quality);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("kept"));
}

TEST_F(SettingsDialogTest, ClickingATitleShowsOnlyItsPage)
{
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
    dialog->DoNew();
    tabs.resize(900, 420);
    tabs.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->page(0)->isVisible());
    EXPECT_FALSE(dialog->page(1)->isVisible());
    auto* list = child<QListView>(*dialog, "listView");
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_FALSE(dialog->page(0)->isVisible());
    EXPECT_TRUE(dialog->page(1)->isVisible());
    uitest::saveScreenshot(tabs, QStringLiteral("output-settings-file-name-page"));
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_TRUE(dialog->page(0)->isVisible());
    EXPECT_FALSE(dialog->page(1)->isVisible());
    uitest::saveScreenshot(tabs, QStringLiteral("output-settings-file-image-page"));
}

// The tab of a file output follows the format, the quality, the rename
// choice and the resize; the user's template shows as typed.
TEST_F(SettingsDialogTest, TheTabOfAFileOutputFollowsThePages)
{
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
    FileOutputFormat output;
    output.quality = 80;
    output.renameTemplate = BString(QStringLiteral("[oname]<i>x</i>"));
    dialog->SetConfig(&output);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("JPEG (80%)"));
    EXPECT_EQ(shownTip(tabs), QStringLiteral("- Rename: [oname]<i>x</i>"));

    child<QSpinBox>(*dialog, "m_qualitySpin")->setValue(90);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("JPEG (90%)"));
    auto* format = child<QComboBox>(*dialog, "m_formatCombo");
    format->setCurrentIndex(2);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("TIFF(16 bit)"));
    child<QSpinBox>(*dialog, "m_qualitySpin")->setValue(70);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("TIFF(16 bit)"));

    child<QRadioButton>(*dialog, "m_resizeLS")->click();
    child<QSpinBox>(*dialog, "m_widthEdit")->setValue(2000);
    child<QSpinBox>(*dialog, "m_heightEdit")->setValue(1500);
    dialog->SetTabText();
    EXPECT_EQ(shownTip(tabs), QStringLiteral("- Rename: [oname]<i>x</i>\nResize: 2000x1500"));
    // The tooltip's text as a label renders it (offscreen shows no tooltip
    // windows), for a person to look at.
    QLabel rendered(tabs.tabToolTip(0));
    rendered.setTextFormat(Qt::AutoText);
    rendered.adjustSize();
    rendered.show();
    QCoreApplication::processEvents();
    uitest::saveScreenshot(rendered, QStringLiteral("output-settings-file-tab-tooltip"));
    child<QRadioButton>(*dialog, "m_fullRadio")->click();
    EXPECT_FALSE(shownTip(tabs).contains(QStringLiteral("Resize:")));

    m_formats->add(QStringLiteral("Web"), QStringLiteral("[oname]_web"), false);
    QTabWidget named;
    SettingsDialog* second = hosted(named, OutputFormat::eGallery);
    child<QComboBox>(*second, "m_renameCombo")->setCurrentText(QStringLiteral("Web"));
    EXPECT_EQ(named.tabText(0), QStringLiteral("Gallery (90%)"));
    EXPECT_TRUE(shownTip(named).startsWith(QStringLiteral("- Rename: Web\n"))) << shownTip(named).toStdString();
}

TEST_F(SettingsDialogTest, TheTabOfACopyOutputNamesMoveOrCopy)
{
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eCopy);
    CopyOutputFormat output;
    output.renameTemplate = BString(QStringLiteral("[oname][oext]"));
    dialog->SetConfig(&output);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Copy"));
    EXPECT_EQ(tabs.tabToolTip(0), QStringLiteral("<b>Copy Files</b><br>Filename Format: [oname][oext]"));
    child<QCheckBox>(*dialog, "m_removeCheck")->setChecked(true);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Move"));
    QTest::keyClicks(child<QLineEdit>(*dialog, "m_saveinEdit"), QStringLiteral("<i>x</i>/[year]"));
    EXPECT_EQ(shownTip(tabs), QStringLiteral("Move Files\nFilename Format: [oname][oext]\nFolder name Format: <i>x</i>/[year]"));

    // Importing names the catalog location, as typed, and opens the
    // additional-image page; unchecking import closes it again.
    SettingsBase* additional = dialog->page(2);
    ASSERT_TRUE(additional);
    EXPECT_FALSE(additional->isEnabled());
    child<QLabel>(*dialog, "locationLabel")->setText(QStringLiteral("/Cat<b>/Trip"));
    child<QCheckBox>(*dialog, "importCheckBox")->setChecked(true);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Move and Import"));
    EXPECT_TRUE(shownTip(tabs).startsWith(QStringLiteral("Move Files\nImport into: /Cat<b>/Trip\nFilename Format: ")))
        << shownTip(tabs).toStdString();
    EXPECT_TRUE(additional->isEnabled());
    child<QCheckBox>(*dialog, "m_removeCheck")->setChecked(false);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Copy and Import"));
    EXPECT_TRUE(shownTip(tabs).startsWith(QStringLiteral("Copy Files\nImport into: /Cat<b>/Trip\n")));
    child<QCheckBox>(*dialog, "importCheckBox")->setChecked(false);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("Copy"));
    EXPECT_FALSE(additional->isEnabled());
    child<QCheckBox>(*dialog, "m_removeCheck")->setChecked(true);

    // The tooltip's text as a label renders it (offscreen shows no tooltip
    // windows), for a person to look at.
    QLabel rendered(tabs.tabToolTip(0));
    rendered.setTextFormat(Qt::AutoText);
    rendered.adjustSize();
    rendered.show();
    QCoreApplication::processEvents();
    uitest::saveScreenshot(rendered, QStringLiteral("output-settings-copy-tab-tooltip"));
}

// The host learns whether "Ask for job name each time" changed: after one
// click, not after two.
TEST_F(SettingsDialogTest, TheAskForJobFlagCountsClicks)
{
    for (int clicks : {1, 2}) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
        dialog->DoNew();
        for (int i = 0; i < clicks; ++i)
            child<QCheckBox>(*dialog, "askForJob")->click();
        FileOutputFormat output;
        dialog->SaveConfig(&output);
        EXPECT_EQ(dialog->askForJobChanged, clicks == 1) << clicks;
        EXPECT_EQ(output.askForJob, clicks == 1) << clicks;
    }
}

TEST_F(SettingsDialogTest, NewOutputsStartFromTheirDefaults)
{
    globals->settings.setValue(QStringLiteral("/Preferences/jpeglevel"), 72);
    const struct
    {
        const char* name;
        OutputFormat::types type;
        bool add;
        int resizeMode;
        bool formatEnabled;
    } cases[] = {
        {"new", OutputFormat::eFile, false, 0, true},
        {"file", OutputFormat::eFile, true, 0, true},
        {"gallery", OutputFormat::eGallery, true, 1, false},
    };
    for (const auto& c : cases) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, c.type);
        child<QLineEdit>(*dialog, "m_saveinEdit")->setText(QStringLiteral("old"));
        child<QComboBox>(*dialog, "m_formatCombo")->setCurrentIndex(1);
        if (c.add)
            dialog->DoAdd();
        else
            dialog->DoNew();
        FileOutputFormat output;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.fileFormat, 0) << c.name;
        EXPECT_EQ(output.quality, 72) << c.name;
        EXPECT_EQ(output.resizeMode, c.resizeMode) << c.name;
        EXPECT_EQ(output.size, QSize(640, 480)) << c.name;
        EXPECT_EQ(output.renameTemplate.toQString(), QStringLiteral("[vname]")) << c.name;
        EXPECT_EQ(output.subfolder.toQString(), c.add ? QString() : QStringLiteral("old")) << c.name;
        EXPECT_EQ(child<QComboBox>(*dialog, "m_formatCombo")->isEnabled(), c.formatEnabled) << c.name;
        EXPECT_TRUE(child<QSpinBox>(*dialog, "m_qualitySpin")->isEnabled()) << c.name;
    }
    QTabWidget tabs;
    SettingsDialog* copy = hosted(tabs, OutputFormat::eCopy);
    child<QCheckBox>(*copy, "m_removeCheck")->setChecked(true);
    child<QCheckBox>(*copy, "m_allowOverwrite")->setChecked(true);
    child<QCheckBox>(*copy, "importCheckBox")->setChecked(true);
    child<QLabel>(*copy, "locationLabel")->setText(QStringLiteral("/Old/Place"));
    child<QTextEdit>(*copy, "keywordEdit")->setPlainText(QStringLiteral("old"));
    copy->DoAdd();
    CopyOutputFormat output;
    copy->SaveConfig(&output);
    EXPECT_FALSE(output.removeOriginal);
    EXPECT_FALSE(output.allowOverwrite);
    EXPECT_EQ(output.renameTemplate.toQString(), QStringLiteral("[vname]"));
    EXPECT_FALSE(output.importAfterCopy);
    EXPECT_EQ(output.importSettings.KeywordList, QString());
    EXPECT_EQ(child<QLabel>(*copy, "locationLabel")->text(), QString());
    EXPECT_FALSE(copy->page(2)->isEnabled());

    // A gallery starts with its own sizes, texts and the sRGB space.
    QTabWidget galleryTabs;
    SettingsDialog* gallery = hosted(galleryTabs, OutputFormat::eGallery);
    child<QComboBox>(*gallery, "m_settingColor")->setCurrentIndex(0);
    gallery->DoAdd();
    GalleryOutputFormat made;
    gallery->SaveConfig(&made);
    EXPECT_EQ(made.thumbSize, QSize(64, 64));
    EXPECT_EQ(made.previewSize, QSize(320, 240));
    EXPECT_EQ(made.galleryHeading.toQString(), QStringLiteral("Gallery of Photographs"));
    EXPECT_EQ(made.galleryTitle.toQString(), QStringLiteral("Zandrel 2 Web Gallery"));
    EXPECT_EQ(made.galleryStyle, int(GalleryOutputFormat::eColumns));
    EXPECT_TRUE(made.galleryOutputMetaData);
    EXPECT_TRUE(made.showThumbnailName);
    EXPECT_EQ(made.outputProfileName.toQString(), QStringLiteral("sRGB"));
    EXPECT_EQ(made.outputProfilePath.toQString(), QStringLiteral("srgb.icm"));
}

TEST_F(SettingsDialogTest, TheImageTypePageStoresSizesWithinBounds)
{
    const struct
    {
        int width;
        int height;
        QSize stored;
    } sizes[] = {
        {16, 16, {32, 32}},
        {10240, 9999, {9999, 9999}},
        {800, 600, {800, 600}},
    };
    for (const auto& s : sizes) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
        child<QSpinBox>(*dialog, "m_widthEdit")->setValue(s.width);
        child<QSpinBox>(*dialog, "m_heightEdit")->setValue(s.height);
        FileOutputFormat output;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.size, s.stored) << s.width << "x" << s.height;
    }

    // Stored formats as the page shows and saves them; a gallery is JPEG.
    const struct
    {
        OutputFormat::types type;
        int stored;
        const char* shown;
        int saved;
        bool enabled;
    } formats[] = {
        {OutputFormat::eFile, 1, "TIFF(8 bit)", 1, true},
        {OutputFormat::eFile, 3, "TIFF(8 bit)", 1, true},
        {OutputFormat::eFile, 4, "TIFF(16 bit)", 2, true},
        {OutputFormat::eGallery, 2, "JPEG", 0, false},
    };
    for (const auto& f : formats) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, f.type);
        GalleryOutputFormat output;
        output.fileFormat = f.stored;
        dialog->SetConfig(&output);
        auto* combo = child<QComboBox>(*dialog, "m_formatCombo");
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(f.shown)) << f.stored;
        EXPECT_EQ(combo->isEnabled(), f.enabled) << f.stored;
        EXPECT_EQ(child<QSpinBox>(*dialog, "m_qualitySpin")->isEnabled(), f.saved == 0) << f.stored;
        EXPECT_EQ(child<QLabel>(*dialog, "m_qualityLabel")->isEnabled(), f.saved == 0) << f.stored;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.fileFormat, f.saved) << f.stored;
    }
}

TEST_F(SettingsDialogTest, TheResizeModeEnablesAndLabelsTheSizes)
{
    const struct
    {
        int stored;
        const char* radio; // checked after loading; null: none
        bool enabled;
        const char* widthLabel;
        const char* heightLabel;
        int saved;
    } modes[] = {
        {0, "m_fullRadio", false, "Width", "Height", 0},
        {1, "m_resizeWH", true, "Width", "Height", 1},
        {2, "m_resizeLS", true, "Long", "Short", 2},
        {5, nullptr, true, "Width", "Height", 0},
    };
    for (const auto& m : modes) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
        FileOutputFormat output;
        output.resizeMode = m.stored;
        dialog->SetConfig(&output);
        for (const char* radio : {"m_fullRadio", "m_resizeWH", "m_resizeLS"}) {
            EXPECT_EQ(child<QRadioButton>(*dialog, radio)->isChecked(), m.radio && qstrcmp(radio, m.radio) == 0)
                << m.stored << radio;
        }
        for (const char* control : {"m_widthEdit", "m_heightEdit", "m_widthLabel", "m_heightLabel", "m_doNotEnlarge"})
            EXPECT_EQ(child<QWidget>(*dialog, control)->isEnabled(), m.enabled) << m.stored << control;
        EXPECT_EQ(child<QLabel>(*dialog, "m_widthLabel")->text(), QString::fromLatin1(m.widthLabel)) << m.stored;
        EXPECT_EQ(child<QLabel>(*dialog, "m_heightLabel")->text(), QString::fromLatin1(m.heightLabel)) << m.stored;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.resizeMode, m.saved) << m.stored;
    }
}

TEST_F(SettingsDialogTest, TheNamePageOffersFormatsAndMendsExtensions)
{
    m_formats->add(QStringLiteral("Numbered"), QStringLiteral("[oname]_[3rseq]"), false);
    m_formats->add(QStringLiteral("Web"), QStringLiteral("[oname]_web"), false);
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
    auto* combo = child<QComboBox>(*dialog, "m_renameCombo");
    auto* edit = child<QLineEdit>(*dialog, "m_renameEdit");
    EXPECT_EQ(combo->currentText(), QStringLiteral("default"));
    EXPECT_EQ(edit->text(), QStringLiteral("[vname]"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, QStringList({"custom", "default", "Web"}));
    EXPECT_FALSE(child<QCheckBox>(*dialog, "m_removeCheck")->isVisibleTo(dialog));
    // Any other text than "[vname]" is no longer "default", an empty one too.
    edit->clear();
    EXPECT_EQ(combo->currentText(), QStringLiteral("custom"));

    FileOutputFormat output;
    output.renameTemplate = BString(QStringLiteral("[oname]_[3rseq]"));
    dialog->SetConfig(&output);
    EXPECT_EQ(combo->currentText(), QStringLiteral("custom"));
    output.renameTemplate = BString(QStringLiteral("[oname]_web"));
    dialog->SetConfig(&output);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Web"));
    QTest::keyClicks(edit, QStringLiteral("2"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("custom"));

    // Leaving the edit: output files take the rendered extension.
    const struct
    {
        const char* typed;
        const char* left;
    } edits[] = {
        {"[oname][OEXT]", "[oname][ext]"}, {"[oname][>oext]", "[oname][>ext]"}, {"[oname][<OExt]", "[oname][<ext]"},
        {"[oname][EXT]", "[oname][EXT]"},  {"", "[vname]"},                      {"[oname]", "[oname]"},
    };
    for (const auto& e : edits) {
        typeInto(edit, QString::fromLatin1(e.typed));
        EXPECT_EQ(edit->text(), QString::fromLatin1(e.left)) << e.typed;
    }
    // The edits refuse what no file or folder name may hold.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("a/b:c|d"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
    auto* folder = child<QLineEdit>(*dialog, "m_saveinEdit");
    folder->clear();
    QTest::keyClicks(folder, QStringLiteral("web/a:b*c"));
    EXPECT_EQ(folder->text(), QStringLiteral("web/abc"));
}

TEST_F(SettingsDialogTest, ACopyStoresTheOriginalsExtension)
{
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"[vname]", "[vname]"},          {"[oname][ext]", "[oname][oext]"}, {"[oname][>EXT]", "[oname][>oext]"},
        {"[oname][<ext]", "[oname][<oext]"}, {"", "[oname][oext]"},       {" a  [ofullname] ", "a [ofullname]"},
    };
    for (const auto& c : cases) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, OutputFormat::eCopy);
        EXPECT_TRUE(child<QCheckBox>(*dialog, "m_removeCheck")->isVisibleTo(dialog));
        child<QLineEdit>(*dialog, "m_renameEdit")->setText(QString::fromLatin1(c.typed));
        CopyOutputFormat output;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.renameTemplate.toQString(), QString::fromLatin1(c.stored)) << c.typed;
    }
}

// "Save Format" stores the template under a name; a name the formats file
// cannot hold is asked again and, cancelled, stores nothing.
TEST_F(SettingsDialogTest, SavingANamedFormat)
{
    m_formats->add(QStringLiteral("Keep"), QStringLiteral("[oname]"), true);
    const QByteArray before = formatsFile();
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
    child<QLineEdit>(*dialog, "m_renameEdit")->setText(QStringLiteral("[oname]_web"));
    QStringList answers{QStringLiteral("a|||b"), QString()};
    QStringList labels;
    m_runner.onExec = [&](QDialog& shown) {
        auto* input = qobject_cast<QInputDialog*>(&shown);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("New shortcut"));
        labels << input->labelText();
        const QString answer = answers.takeFirst();
        if (answer.isEmpty())
            return;
        input->setTextValue(answer);
        input->accept();
    };
    child<QAbstractButton>(*dialog, "m_addRenameButton")->click();
    EXPECT_EQ(labels.size(), 2);
    EXPECT_EQ(formatsFile(), before);
    EXPECT_EQ(m_formats->formats.keys(), QStringList({"Keep"}));

    answers = QStringList{QStringLiteral("Web")};
    child<QAbstractButton>(*dialog, "m_addRenameButton")->click();
    EXPECT_EQ(child<QComboBox>(*dialog, "m_renameCombo")->currentText(), QStringLiteral("Web"));
    EXPECT_EQ(tabs.tabToolTip(0).contains(QStringLiteral("Rename: Web")), true);
    RenameFormats reread;
    EXPECT_EQ(reread.formats.value(QStringLiteral("Web")), QStringLiteral("[oname]_web"));
}

// Random values within the controls' ranges survive saving, loading into a
// new dialog, saving again and the queue file; fields no page binds keep a
// fresh output's values.
TEST_F(SettingsDialogTest, SeededRandomRoundTrip)
{
    std::mt19937 random(20261231);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto text = [&](const char* alphabet) {
        QString result;
        const int length = pick(0, 12);
        for (int i = 0; i < length; ++i)
            result += QLatin1Char(alphabet[pick(0, int(qstrlen(alphabet)) - 1)]);
        return result;
    };
    const char* nameAlphabet = "ab_-[]<>onamevx 1";
    const char* folderAlphabet = "ab/_[]year.";
    for (int round = 0; round < 30; ++round) {
        const OutputFormat::types type =
            OutputFormat::types(std::vector<int>{OutputFormat::eFile, OutputFormat::eGallery, OutputFormat::eCopy}[pick(0, 2)]);
        QTabWidget tabs;
        SettingsDialog* first = hosted(tabs, type);
        if (type != OutputFormat::eCopy) {
            if (type == OutputFormat::eFile)
                child<QComboBox>(*first, "m_formatCombo")->setCurrentIndex(pick(0, 2));
            child<QSpinBox>(*first, "m_qualitySpin")->setValue(pick(0, 100));
            child<QComboBox>(*first, "m_mipQuality")->setCurrentIndex(pick(0, 1));
            child<QRadioButton>(*first, std::vector<const char*>{"m_fullRadio", "m_resizeWH", "m_resizeLS"}[pick(0, 2)])
                ->click();
            child<QSpinBox>(*first, "m_widthEdit")->setValue(pick(16, 10240));
            child<QSpinBox>(*first, "m_heightEdit")->setValue(pick(16, 10240));
            child<QCheckBox>(*first, "m_doNotEnlarge")->setChecked(pick(0, 1));
            child<QSpinBox>(*first, "m_DPI")->setValue(pick(1, 3000));
            for (const char* box : {"m_settingsEmbedEXIF", "m_settingsEmbedXMP", "m_settingsEmbedIPTC",
                                    "m_settingsEmbedCopyright", "m_profileCheck", "m_viewerCheck"})
                child<QCheckBox>(*first, box)->setChecked(pick(0, 1));
            auto* sharpening = first->findChild<OutputSharpeningDialog*>();
            ASSERT_TRUE(sharpening);
            sharpening->m_amountSpin->setValue(pick(1, 500));
            sharpening->m_radiusSlider->setValue(pick(1, 30));
            sharpening->m_thresholdSpin->setValue(pick(0, 128));
            sharpening->m_enableCheck->setChecked(pick(0, 1));
            child<QComboBox>(*first, "m_settingColor")->setCurrentIndex(pick(0, 13));
            if (type == OutputFormat::eGallery) {
                child<QComboBox>(*first, "m_galleryTypeComboBox")->setCurrentIndex(pick(0, 2));
                child<QLineEdit>(*first, "m_galleryHeadingLineEdit")->setText(text(nameAlphabet));
                child<QLineEdit>(*first, "m_galleryTitleLineEdit")->setText(text(nameAlphabet));
                child<QCheckBox>(*first, "m_displayMetaDataCheckBox")->setChecked(pick(0, 1));
                child<QCheckBox>(*first, "m_showThumbNameCheckBox")->setChecked(pick(0, 1));
                for (const char* spin : {"m_thumbWidth", "m_thumbHeight", "m_previewWidth", "m_previewHeight"})
                    child<QSpinBox>(*first, spin)->setValue(pick(16, 10240));
            }
        } else {
            child<QCheckBox>(*first, "m_removeCheck")->setChecked(pick(0, 1));
            child<QCheckBox>(*first, "importCheckBox")->setChecked(pick(0, 1));
            child<QCheckBox>(*first, "askForLibrary")->setChecked(pick(0, 1));
            child<QTextEdit>(*first, "keywordEdit")->setPlainText(text(" ab;,c"));
        }
        child<QLineEdit>(*first, "m_renameEdit")->setText(text(nameAlphabet));
        child<QLineEdit>(*first, "m_saveinEdit")->setText(text(folderAlphabet));
        child<QCheckBox>(*first, "m_allowOverwrite")->setChecked(pick(0, 1));
        child<QCheckBox>(*first, "askForJob")->setChecked(pick(0, 1));

        std::unique_ptr<OutputFormat> saved;
        std::unique_ptr<OutputFormat> fresh;
        if (type == OutputFormat::eCopy) {
            saved = std::make_unique<CopyOutputFormat>();
            fresh = std::make_unique<CopyOutputFormat>();
        } else if (type == OutputFormat::eGallery) {
            saved = std::make_unique<GalleryOutputFormat>();
            fresh = std::make_unique<GalleryOutputFormat>();
        } else {
            saved = std::make_unique<FileOutputFormat>();
            fresh = std::make_unique<FileOutputFormat>();
        }
        first->SaveConfig(saved.get());
        QTabWidget otherTabs;
        SettingsDialog* second = hosted(otherTabs, type);
        second->SetConfig(saved.get());
        first->SetTabText();
        EXPECT_EQ(otherTabs.tabText(0), tabs.tabText(0)) << round;
        std::unique_ptr<OutputFormat> again(type == OutputFormat::eCopy ? static_cast<OutputFormat*>(new CopyOutputFormat)
                                            : type == OutputFormat::eGallery ? new GalleryOutputFormat
                                                                             : new FileOutputFormat);
        second->SaveConfig(again.get());

        BatchQueue queue(BString(QStringLiteral("Round")));
        queue.names = {QStringLiteral("Round")};
        queue.outputs.append(again.release());
        ASSERT_TRUE(queue.saveQueue()) << round;
        BatchQueue back(BString(QStringLiteral("Back")));
        BatchQueue::loadQueue(queue.queueFilePath(), &back);
        ASSERT_EQ(back.outputs.size(), 1) << round;
        const OutputFormat& loaded = *back.outputs.first();
        ASSERT_EQ(loaded.getType(), int(type)) << round;
        for (const OutputFormat* out : {static_cast<const OutputFormat*>(queue.outputs.first()), &loaded}) {
            const bool copy = type == OutputFormat::eCopy;
            EXPECT_EQ(out->renameTemplate.toQString(), saved->renameTemplate.toQString()) << round;
            EXPECT_EQ(out->subfolder.toQString(), saved->subfolder.toQString()) << round;
            EXPECT_EQ(out->allowOverwrite, saved->allowOverwrite) << round;
            EXPECT_EQ(out->askForJob, saved->askForJob) << round;
            EXPECT_EQ(out->fileFormat, copy ? fresh->fileFormat : saved->fileFormat) << round;
            EXPECT_EQ(out->quality, copy ? fresh->quality : saved->quality) << round;
            EXPECT_EQ(out->mipQuality, copy ? fresh->mipQuality : saved->mipQuality) << round;
            EXPECT_EQ(out->size, copy ? fresh->size : saved->size) << round;
            EXPECT_EQ(out->resizeMode, copy ? fresh->resizeMode : saved->resizeMode) << round;
            EXPECT_EQ(out->dontEnlarge, copy ? fresh->dontEnlarge : saved->dontEnlarge) << round;
            EXPECT_EQ(out->dpi, copy ? fresh->dpi : saved->dpi) << round;
            EXPECT_EQ(out->saveProfile, copy ? fresh->saveProfile : saved->saveProfile) << round;
            // Fields no page binds keep a fresh output's values.
            EXPECT_EQ(out->scaleMode, fresh->scaleMode) << round;
            if (copy) {
                const auto* copied = static_cast<const CopyOutputFormat*>(out);
                const auto* first = static_cast<const CopyOutputFormat*>(saved.get());
                EXPECT_EQ(copied->removeOriginal, first->removeOriginal) << round;
                EXPECT_EQ(copied->importAfterCopy, first->importAfterCopy) << round;
                // No catalog is mounted: a loaded copy asks for its location.
                EXPECT_TRUE(copied->promptForLibrary) << round;
                EXPECT_EQ(copied->importSettings.KeywordList, first->importSettings.KeywordList) << round;
                EXPECT_EQ(first->importSettings.KeywordList,
                          trimKeywordList(first->importSettings.KeywordList)) << round;
                // A copy saves no presets as an empty list (the queue file
                // reads that back as one empty name).
                if (out != &loaded) {
                    EXPECT_EQ(copied->presets, QStringList()) << round;
                }
            } else {
                const auto* file = static_cast<const FileOutputFormat*>(out);
                const auto* first = static_cast<const FileOutputFormat*>(saved.get());
                const auto* clean = static_cast<const FileOutputFormat*>(fresh.get());
                EXPECT_EQ(file->embedExif, first->embedExif) << round;
                EXPECT_EQ(file->embedXMP, first->embedXMP) << round;
                EXPECT_EQ(file->embedIPTC, first->embedIPTC) << round;
                EXPECT_EQ(file->embedCopyright, first->embedCopyright) << round;
                EXPECT_EQ(file->embedProfile, first->embedProfile) << round;
                EXPECT_EQ(file->openExternal, first->openExternal) << round;
                EXPECT_EQ(file->outputSharpenAmt, first->outputSharpenAmt) << round;
                EXPECT_FLOAT_EQ(file->outputSharpRad, first->outputSharpRad) << round;
                EXPECT_EQ(file->outputSharpThresh, first->outputSharpThresh) << round;
                EXPECT_EQ(file->outputSharpOn, first->outputSharpOn) << round;
                EXPECT_EQ(file->outputProfileName.toQString(), first->outputProfileName.toQString()) << round;
                EXPECT_EQ(file->outputProfilePath.toQString(), first->outputProfilePath.toQString()) << round;
                EXPECT_FALSE(file->outputProfilePath.toQString().isEmpty()) << round;
                // No presets chosen: one empty name, as the queue file reads it.
                EXPECT_EQ(file->presets, QStringList(QString())) << round;
                EXPECT_EQ(file->externalViewer.toQString(), clean->externalViewer.toQString()) << round;
                if (type == OutputFormat::eGallery) {
                    const auto* gallery = static_cast<const GalleryOutputFormat*>(out);
                    const auto* made = static_cast<const GalleryOutputFormat*>(saved.get());
                    EXPECT_EQ(gallery->galleryStyle, made->galleryStyle) << round;
                    EXPECT_EQ(gallery->galleryHeading.toQString(), made->galleryHeading.toQString()) << round;
                    EXPECT_EQ(gallery->galleryTitle.toQString(), made->galleryTitle.toQString()) << round;
                    EXPECT_EQ(gallery->galleryOutputMetaData, made->galleryOutputMetaData) << round;
                    EXPECT_EQ(gallery->thumbSize, made->thumbSize) << round;
                    EXPECT_EQ(gallery->previewSize, made->previewSize) << round;
                    EXPECT_TRUE(made->thumbSize.width() >= 32 && made->thumbSize.width() <= 512) << round;
                    EXPECT_TRUE(made->thumbSize.height() >= 32 && made->thumbSize.height() <= 512) << round;
                    // Kept in memory only; the queue file does not hold it.
                    if (out != &loaded) {
                        EXPECT_EQ(gallery->showThumbnailName, made->showThumbnailName) << round;
                    }
                }
            }
        }
        queue.deleteQueue();
    }
}

TEST_F(SettingsDialogTest, TheMetadataPageBindsEmbedsAndDpi)
{
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
    const char* boxes[] = {"m_settingsEmbedEXIF", "m_settingsEmbedXMP", "m_settingsEmbedIPTC",
                           "m_settingsEmbedCopyright", "m_profileCheck"};
    for (const char* box : boxes)
        EXPECT_FALSE(child<QCheckBox>(*dialog, box)->isChecked()) << box;
    EXPECT_EQ(child<QSpinBox>(*dialog, "m_DPI")->value(), 300);

    // Each box alone off: only its field is false; the profile box writes
    // both profile fields.
    for (const char* off : boxes) {
        for (const char* box : boxes)
            child<QCheckBox>(*dialog, box)->setChecked(qstrcmp(box, off) != 0);
        child<QSpinBox>(*dialog, "m_DPI")->setValue(240);
        FileOutputFormat output;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.embedExif, qstrcmp(off, "m_settingsEmbedEXIF") != 0) << off;
        EXPECT_EQ(output.embedXMP, qstrcmp(off, "m_settingsEmbedXMP") != 0) << off;
        EXPECT_EQ(output.embedIPTC, qstrcmp(off, "m_settingsEmbedIPTC") != 0) << off;
        EXPECT_EQ(output.embedCopyright, qstrcmp(off, "m_settingsEmbedCopyright") != 0) << off;
        EXPECT_EQ(output.embedProfile, qstrcmp(off, "m_profileCheck") != 0) << off;
        EXPECT_EQ(output.saveProfile, qstrcmp(off, "m_profileCheck") != 0) << off;
        EXPECT_EQ(output.dpi, 240) << off;
        QTabWidget again;
        SettingsDialog* loaded = hosted(again, OutputFormat::eFile);
        loaded->SetConfig(&output);
        for (const char* box : boxes)
            EXPECT_EQ(child<QCheckBox>(*loaded, box)->isChecked(), qstrcmp(box, off) != 0) << off << box;
    }
}

// The sharpening label follows the dialog; a cancelled dialog leaves the
// values and the label as they were.
TEST_F(SettingsDialogTest, ThePostProcessingPageAdjustsSharpening)
{
    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eGallery);
    FileOutputFormat output;
    output.outputSharpOn = true;
    output.outputSharpenAmt = 200;
    output.outputSharpRad = 1.5f;
    output.outputSharpThresh = 0;
    dialog->SetConfig(&output);
    auto* label = child<QLabel>(*dialog, "m_outputSharpeningLabel");
    EXPECT_EQ(label->text(), QStringLiteral("200 / 1.5 / 0"));

    auto* adjust = child<QPushButton>(*dialog, "m_outputSharpeningAdjust");
    m_runner.onExec = [](QDialog& shown) {
        auto& sharpening = static_cast<OutputSharpeningDialog&>(shown);
        sharpening.m_amountSpin->setValue(350);
        sharpening.buttonBox->button(QDialogButtonBox::Cancel)->click();
    };
    emit adjust->pressed();
    EXPECT_EQ(label->text(), QStringLiteral("200 / 1.5 / 0"));
    dialog->SaveConfig(&output);
    EXPECT_EQ(output.outputSharpenAmt, 200);

    m_runner.onExec = [](QDialog& shown) {
        auto& sharpening = static_cast<OutputSharpeningDialog&>(shown);
        sharpening.m_thresholdSpin->setValue(4);
        sharpening.buttonBox->button(QDialogButtonBox::Ok)->click();
    };
    emit adjust->pressed();
    EXPECT_EQ(label->text(), QStringLiteral("200 / 1.5 / 4"));
    m_runner.onExec = [](QDialog& shown) {
        auto& sharpening = static_cast<OutputSharpeningDialog&>(shown);
        sharpening.m_enableCheck->click();
        sharpening.show();
        QCoreApplication::processEvents();
        uitest::saveScreenshot(sharpening, QStringLiteral("output-sharpening-from-page"));
        sharpening.buttonBox->button(QDialogButtonBox::Ok)->click();
    };
    emit adjust->pressed();
    EXPECT_EQ(label->text(), QStringLiteral("None"));
    dialog->SaveConfig(&output);
    EXPECT_FALSE(output.outputSharpOn);
    EXPECT_EQ(output.outputSharpThresh, 4);
    EXPECT_FLOAT_EQ(output.outputSharpRad, 1.5f);
}

// The application that opens each image: kept only while it is an
// executable file, chosen in the chooser with its arguments.
TEST_F(SettingsDialogTest, ThePostProcessingPageChoosesTheApplication)
{
    const QString viewer = m_dir.filePath(QStringLiteral("viewer <b>"));
    {
        QFile file(viewer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    ASSERT_TRUE(QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const struct
    {
        QString stored;
        const char* arguments;
        QString application;
        const char* savedArguments;
        const char* label;
    } cases[] = {
        {viewer, "%1 --x", viewer, "%1 --x", "viewer <b>"},
        {m_dir.filePath(QStringLiteral("gone")), "--y %1", QString(), "%1", "<none selected>"},
        {m_dir.path(), "%1", QString(), "%1", "<none selected>"},
    };
    for (const auto& c : cases) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
        FileOutputFormat output;
        output.openExternal = true;
        output.externalViewer = BString(c.stored);
        output.externalViewerArgs = BString(QString::fromLatin1(c.arguments));
        dialog->SetConfig(&output);
        EXPECT_EQ(child<QLabel>(*dialog, "m_viewerLabel")->text(), QString::fromLatin1(c.label)) << c.label;
        EXPECT_TRUE(child<QCheckBox>(*dialog, "m_viewerCheck")->isChecked());
        FileOutputFormat saved;
        dialog->SaveConfig(&saved);
        EXPECT_EQ(saved.externalViewer.toQString(), c.application) << c.label;
        EXPECT_EQ(saved.externalViewerArgs.toQString(), QString::fromLatin1(c.savedArguments)) << c.label;
        EXPECT_TRUE(saved.openExternal);
    }

    QTabWidget tabs;
    SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
    m_runner.onExec = [&](QDialog& shown) {
        auto* chooser = qobject_cast<ExternalAppDialog*>(&shown);
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->m_argsEdit->text(), QStringLiteral("%1"));
        chooser->m_appLabel->setText(viewer);
        chooser->m_argsEdit->setText(QStringLiteral("-a %1"));
        chooser->accept();
    };
    emit child<QPushButton>(*dialog, "m_selectButton")->pressed();
    auto* label = child<QLabel>(*dialog, "m_viewerLabel");
    EXPECT_EQ(label->text(), QStringLiteral("viewer <b>"));
    QTextDocument tip;
    tip.setHtml(label->toolTip());
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("viewer <b> -a %1"));
    FileOutputFormat saved;
    dialog->SaveConfig(&saved);
    EXPECT_EQ(saved.externalViewer.toQString(), viewer);
    EXPECT_EQ(saved.externalViewerArgs.toQString(), QStringLiteral("-a %1"));
    tabs.resize(900, 420);
    tabs.show();
    auto* list = child<QListView>(*dialog, "listView");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(3, 0)).center());
    uitest::saveScreenshot(tabs, QStringLiteral("output-settings-post-processing-page"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(2, 0)).center());
    uitest::saveScreenshot(tabs, QStringLiteral("output-settings-metadata-page"));
}

// New rendered outputs: the profile is embedded, the viewer comes from the
// preferences, sharpening is off; only a new batch's first output gets 150
// DPI.
TEST_F(SettingsDialogTest, NewRenderedOutputsEmbedTheProfileAndTakeTheViewer)
{
    const QString viewer = m_dir.filePath(QStringLiteral("viewer"));
    {
        QFile file(viewer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(viewer, QFile::ReadOwner | QFile::ExeOwner));
    globals->settings.setValue(QStringLiteral("/Preferences/externalviewer"), viewer);
    globals->settings.setValue(QStringLiteral("/Preferences/externalviewerArgs"), QStringLiteral("%1 -q"));
    for (bool add : {false, true}) {
        QTabWidget tabs;
        SettingsDialog* dialog = hosted(tabs, OutputFormat::eFile);
        child<QCheckBox>(*dialog, "m_viewerCheck")->setChecked(true);
        if (add)
            dialog->DoAdd();
        else
            dialog->DoNew();
        FileOutputFormat output;
        dialog->SaveConfig(&output);
        EXPECT_EQ(output.dpi, add ? 300 : 150) << add;
        EXPECT_TRUE(output.embedProfile) << add;
        EXPECT_FALSE(output.embedExif) << add;
        EXPECT_FALSE(output.openExternal) << add;
        EXPECT_EQ(output.externalViewer.toQString(), viewer) << add;
        EXPECT_EQ(output.externalViewerArgs.toQString(), QStringLiteral("%1 -q")) << add;
        EXPECT_FALSE(output.outputSharpOn) << add;
        EXPECT_EQ(output.outputSharpenAmt, 100) << add;
        EXPECT_FLOAT_EQ(output.outputSharpRad, 0.8f) << add;
        EXPECT_EQ(child<QLabel>(*dialog, "m_outputSharpeningLabel")->text(), QStringLiteral("None")) << add;
    }
}

} // namespace
