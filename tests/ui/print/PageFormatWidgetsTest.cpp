// The page format editors on real queues and their files: the sizes file's
// lines, the fixed-size panel's named and custom sizes, the custom panel's
// choice of layout, filling that writes nothing, edits that write at once,
// and the caption dialog.
#include "ui/print/PageFormatWidgets.h"

#include "PrintTestSupport.h"

#include "common/TestSupport.h"
#include "core/state/Globals.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/print/PrintFormat.h"
#include "ui/print/PrintQueue.h"

#include <QDir>
#include <QFile>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

class PageFormatWidgetsTest : public printtest::PrintFixture
{
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        m_queue = std::make_unique<PrintQueue>(BString(QStringLiteral("Proofs")));
        m_queue->setName(QStringLiteral("Proofs"));
        ASSERT_TRUE(m_queue->saveQueue());
    }
    void TearDown() override
    {
        m_queue.reset();
        PrintFixture::TearDown();
    }
    QString sizesPath() const { return userFolder() + QStringLiteral("/locale/en/printFixedSizes.txt"); }
    QByteArray queueFile() const
    {
        QFile file(m_queue->queueFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    FixedSizePrintFormat* fixed() const { return static_cast<FixedSizePrintFormat*>(m_queue->format(PrintQueue::eFixed)); }
    // The fixed-size panel opened as the print dialog opens it.
    std::unique_ptr<FixedSizeFormatWidget> openFixed()
    {
        auto panel = std::make_unique<FixedSizeFormatWidget>();
        panel->setQueue(m_queue.get());
        panel->setConfig();
        return panel;
    }
    // The queue as its file reads back.
    std::unique_ptr<PrintQueue> reread() const
    {
        return std::unique_ptr<PrintQueue>(PrintQueue::loadQueue(m_queue->queueFilePath()));
    }

    std::unique_ptr<PrintQueue> m_queue;
};

TEST_F(PageFormatWidgetsTest, SizeLinesReadAsTheirPartsSay)
{
    struct Case
    {
        const char* line;
        bool read;
        const char* name;
        FixedSizeData::sizeUnits units;
        double width;
        double height;
    };
    const Case cases[] = {
        {"4 x 6|in|4|6", true, "4 x 6", FixedSizeData::eInches, 4, 6},
        {" A4 | mm |210| 297 |extra", true, " A4 ", FixedSizeData::eMillimetres, 210, 297},
        {"Odd|cm|x|2.5", true, "Odd", FixedSizeData::eInches, 0, 2.5},
        {"Comma|MM|10,5|3", true, "Comma", FixedSizeData::eMillimetres, 0, 3},
        {"Empty|||", true, "Empty", FixedSizeData::eInches, 0, 0},
        // A name holding "|" does not read back as written.
        {"Big|wide|in|8|10", true, "Big", FixedSizeData::eInches, 0, 8},
        {"Short|in|4", false, "", FixedSizeData::eInches, 2, 3},
        {"", false, "", FixedSizeData::eInches, 2, 3},
    };
    for (const Case& c : cases) {
        FixedSizeData entry;
        QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(entry.fromString(line), c.read) << c.line;
        EXPECT_EQ(entry.name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(entry.units, c.units) << c.line;
        EXPECT_DOUBLE_EQ(entry.width, c.width) << c.line;
        EXPECT_DOUBLE_EQ(entry.height, c.height) << c.line;
    }
}

TEST_F(PageFormatWidgetsTest, TheSizesFileIsTheLanguagesAndBadLinesAreSkipped)
{
    FixedSizeDataController sizes;
    EXPECT_FALSE(sizes.loadData());
    writeText(sizesPath(), "4 x 6|in|4|6\n\n   \nbroken line\n4 x 6|mm|100|150\nA4|MM|210|297\n");
    ASSERT_TRUE(sizes.loadData());
    ASSERT_EQ(sizes.sizes().size(), 3);
    // The first of two entries of one name.
    ASSERT_TRUE(sizes.findByName(QStringLiteral("4 x 6")));
    EXPECT_EQ(sizes.findByName(QStringLiteral("4 x 6"))->units, FixedSizeData::eInches);
    EXPECT_FALSE(sizes.findByName(QStringLiteral("a4")));

    // Another language reads its own file; a folder where the file should
    // be is not readable.
    globals->language = 1;
    EXPECT_FALSE(sizes.loadData());
    EXPECT_TRUE(sizes.sizes().isEmpty());
    ASSERT_TRUE(QDir().mkpath(userFolder() + QStringLiteral("/locale/de/printFixedSizes.txt")));
    EXPECT_FALSE(sizes.loadData());
    globals->language = 0;
}

TEST_F(PageFormatWidgetsTest, TheFixedSizePanelFindsNamedSizesAndKeepsTheCustomOne)
{
    writeText(sizesPath(), "First 4x6|in|4|6\nSecond 4x6|in|4|6\nTwice|in|5|7\nTwice|mm|90|130\nA4|mm|210|297\n");
    fixed()->width = 4;
    fixed()->height = 6;
    fixed()->customwidth = 3.25;
    fixed()->customheight = 9;
    fixed()->customunits = 1;
    fixed()->scalemode = 1;
    std::unique_ptr<FixedSizeFormatWidget> panel = openFixed();

    // A stored size matching two entries selects the later one, and the
    // size controls are off while a named size is chosen.
    EXPECT_EQ(panel->m_sizeCombo->currentText(), QStringLiteral("Second 4x6"));
    EXPECT_EQ(panel->m_sizeCombo->itemText(0), QStringLiteral("Custom"));
    EXPECT_FALSE(panel->m_widthSpin->isEnabled());
    EXPECT_FALSE(panel->m_unitsComboBox->isEnabled());
    // Opening kept the reduce mode and wrote it.
    EXPECT_TRUE(panel->m_scaleReduceRadio->isChecked());
    EXPECT_EQ(static_cast<FixedSizePrintFormat*>(reread()->format(PrintQueue::eFixed))->scalemode, 1);
    EXPECT_EQ(panel->m_picturesSpin->text(), QStringLiteral("max"));

    // A name given twice applies its first entry.
    panel->m_sizeCombo->setCurrentIndex(panel->m_sizeCombo->findText(QStringLiteral("Twice")));
    panel->updateSizes(panel->m_sizeCombo->currentIndex());
    EXPECT_DOUBLE_EQ(fixed()->width, 5);
    EXPECT_DOUBLE_EQ(fixed()->height, 7);
    EXPECT_EQ(fixed()->units, 0);
    // The custom size was left alone and comes back with Custom.
    panel->m_sizeCombo->setCurrentIndex(0);
    panel->updateSizes(0);
    EXPECT_TRUE(panel->m_widthSpin->isEnabled());
    EXPECT_DOUBLE_EQ(fixed()->width, 3.25);
    EXPECT_DOUBLE_EQ(fixed()->height, 9);
    EXPECT_EQ(fixed()->units, 1);
    // The reread queue owns the format: it is kept while the format is read.
    const std::unique_ptr<PrintQueue> saved = reread();
    auto* stored = static_cast<FixedSizePrintFormat*>(saved->format(PrintQueue::eFixed));
    EXPECT_DOUBLE_EQ(stored->width, 3.25);
    EXPECT_EQ(stored->units, 1);

    // Under Custom, 4 x 6 in switched to mm stays 4 x 6, now millimetres.
    panel->m_unitsComboBox->setCurrentIndex(0);
    panel->m_widthSpin->setValue(4);
    panel->m_heightSpin->setValue(6);
    panel->m_unitsComboBox->setCurrentIndex(1);
    emit panel->m_unitsComboBox->activated(1);
    EXPECT_DOUBLE_EQ(fixed()->width, 4);
    EXPECT_DOUBLE_EQ(fixed()->height, 6);
    EXPECT_EQ(fixed()->units, 1);
    EXPECT_DOUBLE_EQ(fixed()->customwidth, 4);
    EXPECT_EQ(fixed()->customunits, 1);

    testsupport::ApplicationFont font(testsupport::fixtureFont());
    uitest::saveScreenshot(*panel, QStringLiteral("print-format-fixed"));
}

TEST_F(PageFormatWidgetsTest, AStoredSizeThatNoEntryHasOpensAsCustom)
{
    struct Case
    {
        bool sizesFile;
        double width, height, customWidth, customHeight;
        double shownWidth, shownHeight;
    };
    const Case cases[] = {
        // Custom shown: the custom size becomes the current one.
        {true, 4.5, 6.5, 11, 14, 11, 14},
        // Without a sizes file the stored size is edited directly, clamped
        // and rounded, and the custom size is left as it was.
        {false, 0.1, 1234.567, 11, 14, 0.5, 999.99},
    };
    for (const Case& c : cases) {
        if (c.sizesFile)
            writeText(sizesPath(), "4 x 6|in|4|6\n");
        else
            QFile::remove(sizesPath());
        fixed()->width = c.width;
        fixed()->height = c.height;
        fixed()->customwidth = c.customWidth;
        fixed()->customheight = c.customHeight;
        std::unique_ptr<FixedSizeFormatWidget> panel = openFixed();
        EXPECT_EQ(panel->m_sizeCombo->count(), c.sizesFile ? 2 : 0) << c.sizesFile;
        EXPECT_TRUE(panel->m_widthSpin->isEnabled()) << c.sizesFile;
        const std::unique_ptr<PrintQueue> saved = reread();
        auto* stored = static_cast<FixedSizePrintFormat*>(saved->format(PrintQueue::eFixed));
        EXPECT_DOUBLE_EQ(stored->width, c.shownWidth) << c.sizesFile;
        EXPECT_DOUBLE_EQ(stored->height, c.shownHeight) << c.sizesFile;
        EXPECT_DOUBLE_EQ(stored->customwidth, c.customWidth) << c.sizesFile;
    }
}

TEST_F(PageFormatWidgetsTest, TheCustomPanelStoresTheChosenLayoutFile)
{
    auto* custom = static_cast<CustomPrintFormat*>(m_queue->format(PrintQueue::eCustom));
    custom->displayNames = QStringList{"Two up", "Triptych"};
    custom->fileNames = QStringList{"two.layout", "three.layout"};
    custom->filename = QStringLiteral("gone.layout");
    CustomFormatWidget panel;
    const QByteArray before = queueFile();
    panel.setQueue(m_queue.get());
    panel.setConfig();
    // A missing file becomes the first layout, written only at a save.
    EXPECT_EQ(custom->filename, QStringLiteral("two.layout"));
    EXPECT_EQ(queueFile(), before);
    EXPECT_EQ(panel.m_customCombo->currentText(), QStringLiteral("Two up"));

    panel.m_customCombo->setCurrentIndex(1);
    emit panel.m_customCombo->activated(1);
    EXPECT_EQ(static_cast<CustomPrintFormat*>(reread()->format(PrintQueue::eCustom))->filename,
              QStringLiteral("three.layout"));

    // With no layouts the combo is empty and nothing is saved from it.
    PrintQueue other{BString(QStringLiteral("Other"))};
    other.setName(QStringLiteral("Other"));
    auto* none = static_cast<CustomPrintFormat*>(other.format(PrintQueue::eCustom));
    none->displayNames.clear();
    none->fileNames.clear();
    none->filename = QStringLiteral("kept.layout");
    CustomFormatWidget empty;
    empty.setQueue(&other);
    empty.setConfig();
    empty.saveConfig();
    EXPECT_EQ(empty.m_customCombo->count(), 0);
    EXPECT_EQ(none->filename, QStringLiteral("kept.layout"));
    EXPECT_FALSE(QFile::exists(other.queueFilePath()));
}

TEST_F(PageFormatWidgetsTest, NUpAndContactPanelsShowWithoutWritingAndWriteEveryEdit)
{
    auto* nxm = static_cast<NxMPrintFormat*>(m_queue->format(PrintQueue::eNxM));
    nxm->rows = 3;
    nxm->cols = 5;
    nxm->insets = 7;
    nxm->bestfit = false;
    nxm->scalemode = 1;
    auto* contact = static_cast<ContactPrintFormat*>(m_queue->format(PrintQueue::eContact));
    contact->fontsize = 5;
    contact->position = 3;
    contact->caption = QStringLiteral("[name]");
    contact->scalemode = 0;
    const QByteArray before = queueFile();

    NxMFormatWidget nup;
    nup.setQueue(m_queue.get());
    nup.setConfig();
    ContactFormatWidget sheet;
    sheet.setQueue(m_queue.get());
    sheet.setConfig();
    EXPECT_EQ(queueFile(), before);
    EXPECT_EQ(nup.m_rowsSpin->value(), 3);
    EXPECT_EQ(nup.m_colsSpin->value(), 5);
    EXPECT_TRUE(nup.m_scaleReduceRadio->isChecked());
    EXPECT_EQ(sheet.m_fontSpin->text(), QStringLiteral("Auto"));
    EXPECT_EQ(sheet.m_sideCombo->currentText(), QStringLiteral("Right"));
    EXPECT_TRUE(sheet.m_scaleCropRadio->isChecked());

    nup.m_colsSpin->setValue(2);
    nup.m_scaleCropRadio->setChecked(true);
    sheet.m_captionEdit->setText(QStringLiteral("[name] [date]"));
    sheet.m_scaleReduceRadio->setChecked(true);
    std::unique_ptr<PrintQueue> back = reread();
    auto* nxmBack = static_cast<NxMPrintFormat*>(back->format(PrintQueue::eNxM));
    auto* contactBack = static_cast<ContactPrintFormat*>(back->format(PrintQueue::eContact));
    EXPECT_EQ(nxmBack->cols, 2);
    EXPECT_EQ(nxmBack->rows, 3);
    EXPECT_EQ(nxmBack->scalemode, 0);
    EXPECT_EQ(contactBack->caption, QStringLiteral("[name] [date]"));
    EXPECT_EQ(contactBack->scalemode, 1);
    EXPECT_EQ(contactBack->position, 3);

    testsupport::ApplicationFont font(testsupport::fixtureFont());
    uitest::saveScreenshot(nup, QStringLiteral("print-format-nxm"));
    uitest::saveScreenshot(sheet, QStringLiteral("print-format-contact"));
}

TEST_F(PageFormatWidgetsTest, TheCaptionDialogReplacesTheCaptionOnlyWhenAccepted)
{
    ContactFormatWidget sheet;
    sheet.setQueue(m_queue.get());
    sheet.setConfig();
    sheet.m_captionEdit->setText(QStringLiteral("[name]"));
    const QByteArray before = queueFile();

    QString offered;
    m_runner.onExec = [&offered](QDialog& dialog) {
        auto* editor = qobject_cast<CaptionEditDialog*>(&dialog);
        ASSERT_TRUE(editor);
        offered = editor->m_edit->toPlainText();
        editor->m_edit->setPlainText(QStringLiteral("typed but cancelled"));
        editor->reject();
    };
    sheet.editCaption();
    EXPECT_EQ(offered, QStringLiteral("[name]"));
    EXPECT_EQ(sheet.m_captionEdit->text(), QStringLiteral("[name]"));
    EXPECT_EQ(queueFile(), before);

    m_runner.onExec = [](QDialog& dialog) {
        auto* editor = qobject_cast<CaptionEditDialog*>(&dialog);
        ASSERT_TRUE(editor);
        editor->m_edit->setPlainText(QStringLiteral("[name] on [date]"));
        editor->accept();
    };
    sheet.editCaption();
    EXPECT_EQ(sheet.m_captionEdit->text(), QStringLiteral("[name] on [date]"));
    EXPECT_EQ(static_cast<ContactPrintFormat*>(reread()->format(PrintQueue::eContact))->caption,
              QStringLiteral("[name] on [date]"));

    testsupport::ApplicationFont font(testsupport::fixtureFont());
    CaptionEditDialog shown;
    shown.m_edit->setPlainText(QStringLiteral("[name] on [date]"));
    uitest::saveScreenshot(shown, QStringLiteral("print-caption-dialog"));
}

} // namespace

namespace {

// Every language's shipped sizes file reads whole: each of its lines is a
// size with a name and a positive width and height, and the panel offers
// them all after Custom.
TEST_F(PageFormatWidgetsTest, EveryShippedSizesFileReadsWhole)
{
    for (int language = 0; language < Globals::kLanguageCount; ++language) {
        const QString code = Globals::nameForLanguage(language);
        QFile shipped(testsupport::sourceDir() + QStringLiteral("/resources/defaults/locale/") + code
                      + QStringLiteral("/printFixedSizes.txt"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << code.toStdString();
        const QByteArray text = shipped.readAll();
        writeText(userFolder() + QStringLiteral("/locale/") + code + QStringLiteral("/printFixedSizes.txt"), text);
        globals->language = language;
        FixedSizeDataController sizes;
        ASSERT_TRUE(sizes.loadData()) << code.toStdString();
        EXPECT_EQ(sizes.sizes().size(), text.trimmed().count('\n') + 1) << code.toStdString();
        for (const FixedSizeData* size : sizes.sizes()) {
            EXPECT_FALSE(size->name.trimmed().isEmpty()) << code.toStdString();
            EXPECT_GT(size->width, 0) << size->name.toStdString();
            EXPECT_GT(size->height, 0) << size->name.toStdString();
        }
        std::unique_ptr<FixedSizeFormatWidget> panel = openFixed();
        EXPECT_EQ(panel->m_sizeCombo->count(), sizes.sizes().size() + 1) << code.toStdString();
    }
    globals->language = 0;
}

} // namespace
