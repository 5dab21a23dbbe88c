// The print dialog over real queues, their files and the printers of the
// test: what it shows when it opens, every control writing into the queue
// and its file at once (resolution, printer, page setup, print to file,
// format, continuous printing, presets, profile), the page arrows, Remove,
// Print, drops of thumbnails, and the dialog going with its queue. Pages
// print into PDFs that pdfinfo and pdftoppm read back.
#include "PrintRenderFixture.h"

#include "SettingsTestSupport.h"

#include "commands/selection/SelectionList.h"
#include "core/base/XQString.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "ui/presets/CPresetsWidget.h"
#include "ui/print/PageFormatWidgets.h"
#include "ui/print/PrintPreviewWidget.h"
#include "ui/print/PrintProgressDialog.h"
#include "ui/print/PrintProgressWidget.h"
#include "ui/print/PrintQueue.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kColord = QStringLiteral("/usr/share/color/icc/colord");

class PrintProgressDialogTest : public printtest::PrintRenderFixture
{
protected:
    void SetUp() override
    {
        PrintRenderFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_printers.names = QStringList{QStringLiteral("Photo"), QStringLiteral("Proof")};
        m_photo = catalogued(QStringLiteral("wide.jpg"),
                             printtest::twoColourJpeg(400, 200, QColor(220, 40, 40), QColor(40, 40, 220)));
        ASSERT_TRUE(m_photo);
    }

    // A saved 2 × 2 N-up queue on US letter at 72 dpi.
    PrintQueue* queue(const QString& name)
    {
        PrintQueue* made = nupQueue(name, 2, 2, 72);
        EXPECT_TRUE(made->saveQueue());
        return made;
    }
    static QByteArray fileOf(PrintQueue* queue)
    {
        QFile file(queue->queueFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static std::unique_ptr<PrintQueue> reread(PrintQueue* queue)
    {
        return std::unique_ptr<PrintQueue>(PrintQueue::loadQueue(queue->queueFilePath()));
    }
    static QStringList entries(const QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    static QStringList rows(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    static QStringList statuses(const QTreeWidget* view)
    {
        QStringList texts;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            texts << view->topLevelItem(i)->text(1);
        return texts;
    }
    // The dialog laid out wider than its form's minimum, as the program
    // shows it.
    static PrintProgressDialog* opened(PrintQueue* queue)
    {
        PrintProgressDialog* dialog = queue->dialog();
        dialog->setGeometry(0, 0, 860, 600);
        return dialog;
    }
    void writePreset(const QString& relative)
    {
        Settings settings(true);
        settingstest::optionsOf(settings.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 0.5);
        XQString text;
        ASSERT_TRUE(settings.writeToString(text));
        const QString path = globals->userHome.toQString() + QStringLiteral("/Presets/") + relative;
        writeFile(path, text.toUtf8());
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    HID entryOf(const Version& version)
    {
        const qint64 hid = scalar(
            QStringLiteral("select hid from Container where childID = %1 and type = 2").arg(version->id().row()));
        return HID(m_catalog, quint64(hid));
    }
    // Shown, so the preview lays out and draws its page, then grabbed.
    void shot(PrintProgressDialog& dialog, const QString& name)
    {
        if (!dialog.isVisible())
            dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(runUntil([&] { return !dialog.form()->m_previewWidget->rendering(); }));
        uitest::saveScreenshot(dialog, name);
    }
    // Whether the preview shows the photo's red and blue halves.
    static bool previewShowsPhoto(PrintProgressDialog& dialog)
    {
        const QImage& image = dialog.form()->m_previewWidget->previewImage();
        int reds = 0, blues = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                reds += c.red() > c.blue() + 100 ? 1 : 0;
                blues += c.blue() > c.red() + 100 && c.blue() < 240 ? 1 : 0;
            }
        const int enough = image.width() * image.height() / 200;
        return reds > enough && blues > enough;
    }

    Version m_photo;
};

TEST_F(PrintProgressDialogTest, OpensOnTheQueuesSettingsAndTheResolutionStepsTo100ThenBy100)
{
    PrintQueue* proofs = queue(QStringLiteral("Proofs"));
    proofs->dpi = 72;
    QFile::remove(proofs->queueFilePath());
    PrintProgressDialog* dialog = opened(proofs);
    PrintProgressWidget* form = dialog->form();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print Settings - Proofs"));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("Print Progress"));
    EXPECT_EQ(dialog->windowType(), Qt::Tool);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->acceptDrops());
    EXPECT_EQ(form->parentWidget(), dialog);
    EXPECT_EQ(form->m_formatCombo->currentText(), QStringLiteral("N-up"));
    EXPECT_EQ(form->m_widgetStack->currentIndex(), 2);
    EXPECT_TRUE(QFileInfo::exists(proofs->queueFilePath())) << "opening saves the queue file";
    EXPECT_EQ(form->m_pauseButton->text(), QStringLiteral("Print"));
    EXPECT_TRUE(form->m_pauseButton->isEnabled()) << "the queue is paused";
    EXPECT_EQ(form->m_pageLabel->text(), QStringLiteral("no pages"));
    EXPECT_EQ(dialog->queue(), proofs);
    EXPECT_EQ(proofs->dialog(), dialog) << "one dialog per queue";

    // 72 steps by 28 to 100, then by 100.
    ASSERT_EQ(form->m_dpiSpinBox->value(), 72);
    form->m_dpiSpinBox->stepUp();
    EXPECT_EQ(form->m_dpiSpinBox->value(), 100);
    form->m_dpiSpinBox->stepUp();
    EXPECT_EQ(form->m_dpiSpinBox->value(), 200);
    EXPECT_EQ(proofs->dpi, 72) << "stored only when editing finishes";
    form->m_dpiSpinBox->setValue(150);
    emit form->m_dpiSpinBox->editingFinished();
    EXPECT_EQ(proofs->dpi, 150);
    EXPECT_EQ(proofs->printer()->resolution(), 150);
    EXPECT_EQ(reread(proofs)->dpi, 150);

    // The format list stores the format and raises its editor; continuous
    // printing stores its flag and the opposite partial-page flag.
    form->m_formatCombo->setCurrentIndex(3);
    EXPECT_EQ(proofs->formatIndex(), PrintQueue::eContact);
    EXPECT_EQ(form->m_widgetStack->currentWidget(), form->m_widgetStack->widget(3));
    EXPECT_EQ(reread(proofs)->formatIndex(), PrintQueue::eContact);
    form->m_continuousPrintingCheck->setChecked(true);
    EXPECT_TRUE(proofs->continuousPrinting());
    EXPECT_FALSE(proofs->partialPage());
    EXPECT_TRUE(reread(proofs)->continuousPrinting());
    form->m_formatCombo->setCurrentIndex(2);
    shot(*dialog, QStringLiteral("print-dialog-nup"));
    form->m_formatCombo->setCurrentIndex(1);
    shot(*dialog, QStringLiteral("print-dialog-fixed-size"));
    form->m_formatCombo->setCurrentIndex(0);
    shot(*dialog, QStringLiteral("print-dialog-custom"));

    // The built-in queue's dialog has the plain title.
    FilePrintBatch* builtin = FilePrintBatch::instance();
    EXPECT_EQ(builtin->dialog()->windowTitle(), QStringLiteral("Print Settings"));
    FilePrintBatch::shutDown();
    EXPECT_EQ(builtin->existingDialog(), nullptr);
}

TEST_F(PrintProgressDialogTest, TheProfileListHoldsSrgbOneCustomProfileAndBrowse)
{
    PrintQueue* plain = queue(QStringLiteral("Plain"));
    EXPECT_EQ(entries(opened(plain)->form()->m_profileComboBox), QStringList({"sRGB", "Browse..."}))
        << "the system's sRGB file is the sRGB entry";

    const QString paper = m_dir.filePath(QStringLiteral("Paper.icc"));
    ASSERT_TRUE(QFile::copy(kColord + QStringLiteral("/AdobeRGB1998.icc"), paper));
    PrintQueue* proofs = queue(QStringLiteral("Proofs"));
    proofs->profileFile = paper;
    QComboBox* combo = opened(proofs)->form()->m_profileComboBox;
    EXPECT_EQ(entries(combo), QStringList({"sRGB", "Paper", "Browse..."}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Paper"));
    EXPECT_EQ(combo->toolTip(), paper);

    // A cancelled chooser returns to the entry before, says nothing and
    // leaves the queue file as it was.
    const QByteArray before = fileOf(proofs);
    combo->setCurrentIndex(2);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(m_runner.execs, 0);
    EXPECT_EQ(fileOf(proofs), before);
    EXPECT_EQ(m_runner.fileStart, QStringLiteral("/usr/share/color/icc"));
    EXPECT_EQ(m_runner.fileFilter, QStringLiteral("Color Profiles (*.icc *.icm)"));
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Select a printer profile"));

    // A second valid profile replaces the custom entry.
    const QString beta = kColord + QStringLiteral("/BetaRGB.icc");
    m_runner.fileAnswer = beta;
    combo->setCurrentIndex(2);
    EXPECT_EQ(entries(combo), QStringList({"sRGB", "BetaRGB", "Browse..."}));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->toolTip(), beta);
    EXPECT_EQ(proofs->profileFile, beta);
    EXPECT_EQ(reread(proofs)->profileFile, beta);
    EXPECT_EQ(globals->settings.value(QStringLiteral("/LastPrompt/PrintProfileFolder")).toString(), kColord);

    // A grey profile and a file that is no profile are refused with the
    // warning; the queue keeps its profile.
    const QString junk = m_dir.filePath(QStringLiteral("junk.icc"));
    writeFile(junk, QByteArray("not a profile at all"));
    QStringList messages;
    m_runner.onExec = [&](QDialog& box) {
        for (const char* name : {"lblText", "lblInfoText"})
            if (const auto* label = box.findChild<QLabel*>(QLatin1String(name)))
                messages << label->text();
        uitest::saveScreenshot(box, QStringLiteral("print-dialog-profile-refused"));
    };
    const QByteArray chosen = fileOf(proofs);
    for (const QString& refused : {QStringLiteral("/usr/share/color/icc/Gray.icc"), junk}) {
        m_runner.fileAnswer = refused;
        combo->setCurrentIndex(2);
        EXPECT_EQ(combo->currentIndex(), 1) << refused.toStdString();
        EXPECT_EQ(proofs->profileFile, beta);
    }
    EXPECT_EQ(messages, QStringList({"Not a valid printer profile.", "Zandrel 2 only supports RGB color profiles.",
                                     "Not a valid printer profile.", "Zandrel 2 only supports RGB color profiles."}));
    EXPECT_EQ(fileOf(proofs), chosen);
    EXPECT_EQ(m_runner.fileStart, kColord) << "the chooser starts in the last profile's folder";
    m_runner.onExec = nullptr;

    // "sRGB" takes the system's file; the custom entry brings its own back.
    combo->setCurrentIndex(0);
    const QString srgb = QFileInfo(globals->systemHome.toQString() + QStringLiteral("/Profiles/srgb.icm")).absoluteFilePath();
    EXPECT_EQ(proofs->profileFile, srgb);
    EXPECT_EQ(reread(proofs)->profileFile, srgb);
    combo->setCurrentIndex(1);
    EXPECT_EQ(proofs->profileFile, beta);
    EXPECT_EQ(reread(proofs)->profileFile, beta);

    // Without the system's sRGB file the queue keeps its profile.
    ASSERT_TRUE(QFile::remove(srgb));
    combo->setCurrentIndex(0);
    EXPECT_EQ(proofs->profileFile, beta);
    EXPECT_EQ(opened(proofs)->lastProfileIndex(), 0);
}

TEST_F(PrintProgressDialogTest, ThePrinterListFollowsTheInstalledPrintersAndChoosingOneEndsPrintingToAFile)
{
    const struct
    {
        QStringList installed;
        QString defaultName;
        QString queuePrinter;
        QString selected; // after show()
        QString adopted;  // the queue's printer then, as its file holds it
        bool enabled;
    } cases[] = {
        {{}, {}, QStringLiteral("Photo"), QString(), QStringLiteral("Photo"), false},
        {{"Photo", "Proof"}, {}, QStringLiteral("Proof"), QStringLiteral("Proof"), QStringLiteral("Proof"), true},
        // Moving off the first entry adopts the default printer; staying
        // on it changes nothing.
        {{"Photo", "Proof"}, QStringLiteral("Proof"), QStringLiteral("Gone"), QStringLiteral("Proof"),
         QStringLiteral("Proof"), true},
        {{"Photo", "Proof"}, {}, QStringLiteral("Gone"), QStringLiteral("Photo"), QStringLiteral("Gone"), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queuePrinter.toStdString() + " among " + c.installed.join(',').toStdString());
        m_printers.names = c.installed;
        m_printers.defaultName = c.defaultName;
        PrintQueue* each = queue(QStringLiteral("Queue %1").arg(++n));
        each->printerName = c.queuePrinter;
        PrintProgressDialog* dialog = opened(each);
        dialog->show();
        PrintProgressWidget* form = dialog->form();
        EXPECT_EQ(entries(form->m_printerComboBox), c.installed);
        EXPECT_EQ(form->m_printerComboBox->currentText(), c.selected);
        EXPECT_EQ(form->m_printerComboBox->isEnabled(), c.enabled);
        EXPECT_EQ(form->m_settingsButton->isEnabled(), c.enabled);
        const QString tip = c.enabled ? QString() : QStringLiteral("No printers available.");
        EXPECT_EQ(form->m_printerComboBox->toolTip(), tip);
        EXPECT_EQ(form->m_settingsButton->toolTip(), tip);
        EXPECT_EQ(each->printerName, c.adopted);
        EXPECT_EQ(reread(each)->printerName, c.adopted);
        if (c.installed.isEmpty()) {
            shot(*dialog, QStringLiteral("print-dialog-no-printers"));
            dialog->hitPageSetup();
            EXPECT_EQ(m_runner.execs, 0) << "no page setup without a printer";
        }
        dialog->hide();
    }

    // Printing to a file keeps its check on reopening even when the
    // printer is not the first; choosing another printer ends it.
    m_printers.names = QStringList{QStringLiteral("Photo"), QStringLiteral("Proof")};
    m_printers.defaultName.clear();
    PrintQueue* files = queue(QStringLiteral("Files"));
    files->printerName = QStringLiteral("Proof");
    files->rebuildPrinter(true);
    files->fileOutput = true;
    files->fileName = m_dir.filePath(QStringLiteral("sheet.pdf"));
    PrintProgressDialog* dialog = opened(files);
    dialog->show();
    PrintProgressWidget* form = dialog->form();
    EXPECT_TRUE(form->m_printToFileCheck->isChecked());
    EXPECT_TRUE(form->m_printToFileEdit->isEnabled());
    EXPECT_EQ(form->m_printToFileEdit->text(), files->fileName);
    dialog->hide();
    dialog->show();
    EXPECT_TRUE(form->m_printToFileCheck->isChecked());
    EXPECT_TRUE(files->fileOutput);
    form->m_printerComboBox->setCurrentIndex(0);
    EXPECT_FALSE(form->m_printToFileCheck->isChecked());
    EXPECT_FALSE(form->m_printToFileButton->isEnabled());
    EXPECT_FALSE(form->m_printToFileEdit->isEnabled());
    EXPECT_FALSE(files->fileOutput);
    EXPECT_EQ(files->printerName, QStringLiteral("Photo"));
    const std::unique_ptr<PrintQueue> stored = reread(files);
    EXPECT_EQ(stored->printerName, QStringLiteral("Photo"));
    EXPECT_FALSE(stored->fileOutput);
    shot(*dialog, QStringLiteral("print-dialog-printers"));
}

TEST_F(PrintProgressDialogTest, PrintToFileNeedsAFileInAFolderThatExists)
{
    PrintQueue* files = queue(QStringLiteral("Files"));
    PrintProgressWidget* form = opened(files)->form();
    EXPECT_FALSE(form->m_printToFileButton->isEnabled());
    EXPECT_FALSE(form->m_printToFileEdit->isEnabled());

    const struct
    {
        const char* answer; // the file chooser's, "" for cancelled
        bool on;
    } cases[] = {{"", false}, {"missing/out.pdf", false}, {"out.pdf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString answer = *c.answer ? m_dir.filePath(QLatin1String(c.answer)) : QString();
        m_runner.saveAnswer = answer;
        form->m_printToFileCheck->setChecked(true);
        EXPECT_EQ(form->m_printToFileCheck->isChecked(), c.on);
        EXPECT_EQ(form->m_printToFileEdit->isEnabled(), c.on);
        EXPECT_EQ(form->m_printToFileButton->isEnabled(), c.on);
        EXPECT_EQ(files->fileOutput, c.on);
        EXPECT_EQ(files->fileName, c.on ? answer : QString());
        EXPECT_EQ(form->m_printToFileEdit->text(), c.on ? answer : QString());
        const std::unique_ptr<PrintQueue> stored = reread(files);
        EXPECT_EQ(stored->fileOutput, c.on);
        EXPECT_EQ(stored->fileName, c.on ? answer : QString());
    }
    EXPECT_EQ(form->m_printToFileEdit->toolTip(), m_dir.filePath(QStringLiteral("out.pdf")));

    // The folder went meanwhile: leaving the field drops the file.
    const QString gone = m_dir.filePath(QStringLiteral("later/out.ps"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(gone).path()));
    m_runner.saveAnswer = gone;
    form->m_printToFileButton->click();
    EXPECT_EQ(files->fileName, gone);
    ASSERT_TRUE(QDir(QFileInfo(gone).path()).removeRecursively());
    emit form->m_printToFileEdit->editingFinished();
    EXPECT_FALSE(files->fileOutput);
    EXPECT_TRUE(files->fileName.isEmpty());
    EXPECT_FALSE(form->m_printToFileCheck->isChecked());
}

TEST_F(PrintProgressDialogTest, PresetsKeepTheirOrderAndTheListReachesTheQueueAtOnce)
{
    for (const char* name : {"P1.xmp", "P2.xmp", "P3.xmp", "Looks/P4.xmp"})
        writePreset(QString::fromLatin1(name));
    PrintQueue* proofs = queue(QStringLiteral("Proofs"));
    proofs->presets = QStringLiteral("Presets/P1,Presets/Gone,,Presets/P2");
    PrintProgressDialog* dialog = opened(proofs);
    QListWidget* list = dialog->form()->m_presetList;
    EXPECT_EQ(rows(list), QStringList({"P1", "P2"}));

    auto pick = [&](const QString& name, bool accept) {
        m_runner.onExec = [=](QDialog& chooser) {
            ASSERT_EQ(&chooser, dialog->presetsChooser());
            EXPECT_EQ(chooser.windowTitle(), QStringLiteral("Presets"));
            SimplePresetsView* view = dialog->presetsView();
            const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            view->setCurrentIndex(found.first());
            if (name == QStringLiteral("P3"))
                uitest::saveScreenshot(chooser, QStringLiteral("print-dialog-presets-chooser"));
            if (accept)
                chooser.accept();
        };
        dialog->form()->m_addPresetButton->click();
    };
    pick(QStringLiteral("P3"), true);
    EXPECT_EQ(rows(list), QStringList({"P3", "P1", "P2"}));
    EXPECT_EQ(proofs->presets, QStringLiteral("Presets/P3,Presets/P1,Presets/P2"));
    EXPECT_EQ(reread(proofs)->presets, proofs->presets);
    // A cancelled pick and a folder add nothing.
    pick(QStringLiteral("P4"), false);
    pick(QStringLiteral("Looks"), true);
    EXPECT_EQ(rows(list), QStringList({"P3", "P1", "P2"}));
    EXPECT_EQ(proofs->presets, QStringLiteral("Presets/P3,Presets/P1,Presets/P2"));

    list->item(1)->setSelected(true);
    dialog->form()->m_removePresetButton->click();
    EXPECT_EQ(proofs->presets, QStringLiteral("Presets/P3,Presets/P2"));
    emit list->itemDoubleClicked(list->item(0));
    EXPECT_EQ(rows(list), QStringList({"P2"}));
    EXPECT_EQ(reread(proofs)->presets, QStringLiteral("Presets/P2"));
    m_runner.onExec = nullptr;
}

TEST_F(PrintProgressDialogTest, PageArrowsRemoveAndTheLockWhilePrinting)
{
    PrintQueue* single = nupQueue(QStringLiteral("Single"), 1, 1, 72);
    PrintProgressDialog* dialog = opened(single);
    PrintProgressWidget* form = dialog->form();
    EXPECT_EQ(form->m_pageLabel->text(), QStringLiteral("no pages"));
    EXPECT_FALSE(form->m_prevPageButton->isEnabled());
    EXPECT_FALSE(form->m_nextPageButton->isEnabled());
    for (int i = 0; i < 3; ++i)
        queueVersion(single, m_photo, QStringLiteral("photo %1").arg(i));
    single->updateDialog();

    const struct
    {
        QPushButton* press;
        const char* label;
        bool prev, next;
    } steps[] = {
        {nullptr, "Page 1  of 3", false, true},
        {form->m_nextPageButton, "Page 2  of 3", true, true},
        {form->m_nextPageButton, "Page 3  of 3", true, false},
        {form->m_prevPageButton, "Page 2  of 3", true, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        if (s.press)
            s.press->click();
        EXPECT_EQ(form->m_pageLabel->text(), QLatin1String(s.label));
        EXPECT_EQ(form->m_prevPageButton->isEnabled(), s.prev);
        EXPECT_EQ(form->m_nextPageButton->isEnabled(), s.next);
    }
    shot(*dialog, QStringLiteral("print-dialog-page-2-of-3"));
    EXPECT_TRUE(previewShowsPhoto(*dialog)) << "the arrows' page is drawn";

    // Remove takes the selected rows off the queue.
    EXPECT_EQ(statuses(form->m_listView), QStringList({"Batched", "Batched", "Batched"}));
    form->m_listView->topLevelItem(0)->setSelected(true);
    form->m_listView->topLevelItem(2)->setSelected(true);
    form->m_removeButton->click();
    EXPECT_EQ(single->totalCount(), 1);
    EXPECT_EQ(form->m_listView->topLevelItemCount(), 1);
    EXPECT_EQ(form->m_listView->topLevelItem(0)->text(0), QStringLiteral("photo 1"));
    EXPECT_EQ(form->m_pageLabel->text(), QStringLiteral("Page 1  of 1"));

    // A queue that prints locks the settings when shown; the list, Remove,
    // Close and the arrows stay.
    single->setClearedToPrint(true);
    dialog->show();
    EXPECT_FALSE(form->frameL->isEnabled());
    EXPECT_FALSE(form->frameR->isEnabled());
    EXPECT_FALSE(form->m_pauseButton->isEnabled());
    EXPECT_TRUE(form->m_listView->isEnabled());
    EXPECT_TRUE(form->m_removeButton->isEnabled());
    EXPECT_TRUE(form->m_okButton->isEnabled());
    dialog->enableDialogControls(true);
    EXPECT_TRUE(form->frameL->isEnabled());
    single->setClearedToPrint(false);
    form->m_okButton->click();
    EXPECT_FALSE(dialog->isVisible()) << "Close only hides";
    EXPECT_EQ(single->existingDialog(), dialog);
}

TEST_F(PrintProgressDialogTest, PrintAsksForThePrintSheetOnlyWhenPrintingToAPrinter)
{
    if (!printtest::havePoppler())
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are needed to read the printed pages";
    PrintQueue* sheets = queue(QStringLiteral("Sheets"));
    PrintProgressDialog* dialog = opened(sheets);
    PrintProgressWidget* form = dialog->form();
    form->m_pauseButton->click();
    EXPECT_EQ(m_runner.execs, 0) << "nothing queued: nothing happens";
    for (int i = 0; i < 3; ++i)
        queueVersion(sheets, m_photo, QStringLiteral("photo %1").arg(i));
    sheets->updateDialog();

    // To a printer the print sheet comes first; declined, nothing starts.
    QStringList shown;
    m_runner.onExec = [&](QDialog& asked) { shown << QString::fromLatin1(asked.metaObject()->className()); };
    form->m_pauseButton->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("QPrintDialog")});
    EXPECT_TRUE(sheets->isPaused());
    EXPECT_EQ(sheets->clearedToPrintCount(), 0);

    // Page setup turned to landscape is stored, and the pages follow it.
    m_runner.onExec = [&](QDialog& asked) {
        shown << QString::fromLatin1(asked.metaObject()->className());
        if (auto* setup = qobject_cast<QPageSetupDialog*>(&asked)) {
            EXPECT_EQ(setup->printer()->pageLayout().orientation(), QPageLayout::Portrait);
            setup->printer()->setPageOrientation(QPageLayout::Landscape);
            asked.setResult(QDialog::Accepted);
        }
    };
    form->m_settingsButton->click();
    EXPECT_EQ(shown.last(), QStringLiteral("QPageSetupDialog"));
    EXPECT_EQ(sheets->orientation, 1);
    EXPECT_DOUBLE_EQ(sheets->paperWidth, 8.5) << "the paper is kept upright";
    EXPECT_DOUBLE_EQ(sheets->paperHeight, 11);
    EXPECT_EQ(reread(sheets)->orientation, 1);

    // Into a file Print asks nothing and the run writes one landscape page
    // with the three images in their cells.
    m_runner.saveAnswer = m_dir.filePath(QStringLiteral("sheets.pdf"));
    form->m_printToFileCheck->setChecked(true);
    ASSERT_TRUE(sheets->fileOutput);
    shown.clear();
    form->m_pauseButton->click();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(',').toStdString();
    const QString done = QStringLiteral("Print batch \"Sheets\" complete.");
    ASSERT_TRUE(runUntil([&] { return m_messages.contains(done); }) && runUntilIdle());
    const QMap<QString, QString> info = printtest::pdfInfo(sheets->fileName);
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_TRUE(info.value(QStringLiteral("Page size")).startsWith(QStringLiteral("792 x 612 pts")))
        << info.value(QStringLiteral("Page size")).toStdString();
    const QImage page = printtest::renderPdfPage(sheets->fileName, 1, 72, m_dir.filePath(QStringLiteral("page")));
    ASSERT_EQ(page.size(), QSize(792, 612));
    const double d = 72 / 25.4;
    const QList<PrintCell> cells = sheets->layout()->cells();
    ASSERT_EQ(cells.size(), 4);
    for (const PrintCell& cell : cells) {
        const QRectF r = cell.rect;
        const QRect inner(int(r.x() * d) + 8, int(r.y() * d) + int(r.height() * d / 2) - 4, int(r.width() * d) - 16, 8);
        const QColor mean = printtest::meanColour(page, inner);
        if (cell.image < 3)
            EXPECT_NE(mean, QColor(Qt::white)) << "cell " << cell.image << " holds an image";
        else
            EXPECT_EQ(mean, QColor(Qt::white)) << "the fourth cell stays empty";
    }
    page.save(QStringLiteral(ZANDREL_SCREENSHOT_DIR) + QStringLiteral("/print-dialog-printed-page.png"));
    EXPECT_EQ(sheets->totalCount(), 0);
    EXPECT_EQ(form->m_listView->topLevelItemCount(), 0);
    EXPECT_TRUE(form->frameL->isEnabled()) << "unlocked when the work is done";
    m_runner.onExec = nullptr;
}

TEST_F(PrintProgressDialogTest, OnlyThumbnailDropsAreTakenAndTheyQueueTheirImages)
{
    PrintQueue* drops = queue(QStringLiteral("Drops"));
    PrintProgressDialog* dialog = opened(drops);
    auto enter = [&](const QMimeData& data) {
        QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &event);
        return event.isAccepted();
    };
    auto drop = [&](const QMimeData& data) {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &event);
    };
    QMimeData desktop;
    desktop.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("wide.jpg")))});
    EXPECT_FALSE(enter(desktop));
    drop(desktop);
    EXPECT_EQ(drops->totalCount(), 0);

    const HID entry = entryOf(m_photo);
    ASSERT_TRUE(entry.isComplete());
    const struct
    {
        QList<HID> records;
        int queued;
    } cases[] = {
        {{HID(m_catalog, 0), HID(0, entry.handle())}, 0},
        {{HID(m_catalog, 0), entry}, 1},
    };
    for (const auto& c : cases) {
        SelectionList list;
        list.beginChange();
        for (const HID& hid : c.records) {
            SelectionRecord record(hid, DbID(), m_photo->id());
            record.flags |= SelectionRecord::Visible;
            list.addItem(record);
        }
        list.endChange();
        SelectionMime mime(list);
        EXPECT_TRUE(enter(mime));
        const int before = drops->totalCount();
        drop(mime);
        EXPECT_EQ(drops->totalCount() - before, c.queued);
    }
    ASSERT_EQ(dialog->form()->m_listView->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->form()->m_listView->topLevelItem(0)->text(1), QStringLiteral("Batched"));
    EXPECT_EQ(m_runner.execs, 0) << "a drop asks nothing";
}

TEST_F(PrintProgressDialogTest, TheDialogGoesWithItsQueueAndAQueueOutlivesADialogItsWindowTookDown)
{
    auto* going = new PrintQueue(BString("Going"));
    going->setName(QStringLiteral("Going"));
    QPointer<PrintProgressDialog> dialog = going->dialog();
    dialog->show();
    delete going;
    EXPECT_TRUE(dialog.isNull());

    auto* kept = new PrintQueue(BString("Kept"));
    kept->setName(QStringLiteral("Kept"));
    {
        QWidget window;
        kept->dialog()->setParent(&window, Qt::Tool);
    }
    EXPECT_EQ(kept->existingDialog(), nullptr);
    kept->updateDialog();
    EXPECT_NE(kept->dialog(), nullptr) << "made again on next use";
    delete kept;
}

} // namespace
