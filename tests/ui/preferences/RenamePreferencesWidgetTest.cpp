#include "../UiTestSupport.h"

#include "library/output/Rename.h"
#include "library/output/RenameFormats.h"
#include "ui/dialogs/AddRenameFormat.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/output/naming/RenameFormatModel.h"
#include "ui/output/naming/SequencesModel.h"
#include "ui/preferences/PreferencesDialog.h"
#include "ui/preferences/RenamePreferencesWidget.h"
#include "ui/preferences/SequencesPreferencesWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {

class RenamingPanesTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = BString(m_dir.path());
        globals->systemHome = BString(m_dir.path());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("locale/en"))));
        writeFile(RenameFormats::fileName(), "Wedding|||[jobname]-[3jobseq]\nDate|||[date]_[oname]\n");
        m_formats = std::make_unique<RenameFormats>();
        globals->renameFormats = m_formats.get();
        m_counterFile = m_dir.filePath(QStringLiteral("sequences.txt"));
        writeFile(m_counterFile, "job:Wedding|||12\nqueue:Web|||3\nseq|||9\n");
        m_renamer = std::make_unique<Rename>(m_counterFile);
        globals->renamer = m_renamer.get();
        m_window = std::make_unique<TarvelMainWindow>();
    }
    void TearDown() override
    {
        m_window.reset();
        globals->renamer = nullptr;
        m_renamer.reset();
        globals->renameFormats = nullptr;
        m_formats.reset();
        UiFixture::TearDown();
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void openPreferences(const std::function<void(PreferencesDialog&)>& step)
    {
        int opened = 0;
        m_runner.onExec = [&](QDialog& dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(&dialog);
            ASSERT_TRUE(preferences);
            ++opened;
            m_runner.onExec = [this](QDialog& inner) { answerAddFormat(inner); };
            step(*preferences);
        };
        m_window->action(TarvelMainWindow::PreferencesAction)->trigger();
        m_runner.onExec = nullptr;
        EXPECT_EQ(opened, 1);
    }
    void answerAddFormat(QDialog& dialog)
    {
        auto* add = qobject_cast<AddRenameFormat*>(&dialog);
        ASSERT_TRUE(add);
        add->formatName_edit->setText(m_newName);
        add->format_edit->setText(m_newFormat);
        add->accept();
    }
    static QStringList column(const QAbstractItemModel& model, int col)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, col).data().toString();
        return out;
    }
    QHash<QString, int> storedCounters() const
    {
        bool opened = false;
        const QHash<QString, int> counters = Rename::readCounters(m_counterFile, &opened);
        EXPECT_TRUE(opened);
        return counters;
    }
    static void makeCurrent(QTableView* table, int row)
    {
        table->setCurrentIndex(table->model()->index(row, 0));
    }
    // Advances a counter as a batch job on another thread does.
    void advanceInBatch(const QString& key, int by)
    {
        std::thread batch([&] {
            m_renamer->sessionStart(false, false);
            m_renamer->counters[key] += by;
            m_renamer->sessionEnd();
        });
        batch.join();
    }

    std::unique_ptr<RenameFormats> m_formats;
    std::unique_ptr<Rename> m_renamer;
    std::unique_ptr<TarvelMainWindow> m_window;
    QString m_counterFile;
    QString m_newName;
    QString m_newFormat;
};

TEST_F(RenamingPanesTest, FormatsAreAddedReplacedAndRemovedOnACopyUntilApply)
{
    const QByteArray original = readFile(RenameFormats::fileName());
    openPreferences([&](PreferencesDialog& dialog) {
        dialog.setCurrentPane(PreferencesDialog::ePaneRename);
        RenamePreferencesWidget* pane = dialog.renamePane();
        ASSERT_TRUE(pane);
        ASSERT_EQ(dialog.m_widgetStack->currentWidget(), pane);
        const RenameFormatModel& model = *pane->model();
        EXPECT_EQ(column(model, 0), (QStringList{"Date", "Wedding"}));

        m_newName = QStringLiteral("   ");
        m_newFormat = QStringLiteral("[oname]");
        pane->addFormatButton->click();
        EXPECT_EQ(model.rowCount(), 2);
        m_newName = QStringLiteral(" Wedding ");
        m_newFormat = QStringLiteral(" [jobname]_[4jobseq] ");
        pane->addFormatButton->click();
        m_newName = QStringLiteral("Archive");
        m_newFormat = QStringLiteral("[oname]");
        pane->addFormatButton->click();
        EXPECT_EQ(column(model, 0), (QStringList{"Archive", "Date", "Wedding"}));
        EXPECT_EQ(column(model, 1).last(), QStringLiteral("[jobname]_[4jobseq]"));

        // No current row: nothing goes. The last row going leaves none current.
        pane->formatTableView->setCurrentIndex(QModelIndex());
        pane->removeFormatButton->click();
        EXPECT_EQ(model.rowCount(), 3);
        makeCurrent(pane->formatTableView, 0);
        pane->removeFormatButton->click();
        EXPECT_EQ(column(model, 0), (QStringList{"Date", "Wedding"}));
        EXPECT_EQ(pane->formatTableView->currentIndex().row(), 0);
        makeCurrent(pane->formatTableView, 1);
        pane->removeFormatButton->click();
        EXPECT_FALSE(pane->formatTableView->currentIndex().isValid());
        EXPECT_EQ(column(model, 0), QStringList{"Date"});
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-renaming"));
        dialog.m_cancelButton->click();
    });
    EXPECT_EQ(readFile(RenameFormats::fileName()), original);
    EXPECT_EQ(m_formats->format(QStringLiteral("Wedding")), QStringLiteral("[jobname]-[3jobseq]"));

    openPreferences([&](PreferencesDialog& dialog) {
        m_newName = QStringLiteral("Archive");
        m_newFormat = QStringLiteral("[oname]");
        dialog.renamePane()->addFormatButton->click();
        dialog.m_okButton->click();
    });
    // The program's table read the file again.
    EXPECT_EQ(m_formats->format(QStringLiteral("Archive")), QStringLiteral("[oname]"));
    EXPECT_TRUE(readFile(RenameFormats::fileName()).contains("Archive|||[oname]"));
}

TEST_F(RenamingPanesTest, ApplyKeepsWhatABatchAdvancedAndWhatTheUserEdited)
{
    openPreferences([&](PreferencesDialog& dialog) {
        dialog.setCurrentPane(PreferencesDialog::ePaneSequences);
        SequencesPreferencesWidget* pane = dialog.sequencesPane();
        ASSERT_TRUE(pane);
        ASSERT_EQ(dialog.m_widgetStack->currentWidget(), pane);
        SequencesModel& model = *pane->model();
        const QStringList names = column(model, 0);
        EXPECT_EQ(names, (QStringList{"Wedding", "Web", "seq"}));

        // The user sets Wedding to 50 and removes Web; a batch meanwhile
        // advances seq and Wedding.
        ASSERT_TRUE(model.setData(model.index(names.indexOf("Wedding"), 1), 50));
        makeCurrent(pane->sequencesTableView, names.indexOf("Web"));
        pane->removeSeqButton->click();
        advanceInBatch(QStringLiteral("seq"), 4);
        advanceInBatch(QStringLiteral("job:Wedding"), 2);
        dialog.m_applyButton->click();
        EXPECT_EQ(m_renamer->counters.value(QStringLiteral("seq")), 13);
        EXPECT_EQ(m_renamer->counters.value(QStringLiteral("job:Wedding")), 50);
        EXPECT_FALSE(m_renamer->counters.contains(QStringLiteral("queue:Web")));
        EXPECT_EQ(storedCounters().value(QStringLiteral("seq")), 13);

        // A second Apply after another advance keeps it too: the page took
        // the applied counters as its new starting point.
        advanceInBatch(QStringLiteral("job:Wedding"), 1);
        dialog.m_applyButton->click();
        EXPECT_EQ(m_renamer->counters.value(QStringLiteral("job:Wedding")), 51);
        EXPECT_EQ(column(model, 1).at(column(model, 0).indexOf("Wedding")), QStringLiteral("51"));
        dialog.show();
        QApplication::processEvents();
        uitest::saveScreenshot(dialog, QStringLiteral("preferences-sequences"));
        // Each value is drawn in the same light text as its name, never
        // dark on the dark rows.
        QTableView* table = pane->sequencesTableView;
        const QImage shot = table->viewport()->grab().toImage();
        const auto lightest = [&shot](const QRect& cell) {
            int best = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    best = std::max(best, qGray(shot.pixel(x, y)));
            return best;
        };
        for (int row = 0; row < model.rowCount(); ++row) {
            SCOPED_TRACE(row);
            const int name = lightest(table->visualRect(model.index(row, 0)).adjusted(1, 1, -1, -1));
            const int value = lightest(table->visualRect(model.index(row, 1)).adjusted(1, 1, -1, -1));
            EXPECT_GT(name, 120);
            EXPECT_GT(value, name - 40) << "name " << name << ", value " << value;
        }
        dialog.reject();
    });
}

TEST_F(RenamingPanesTest, CancelLeavesTheCountersAsTheyStoodWhenTheDialogOpened)
{
    // Live counters the file does not have yet: building the page writes them.
    advanceInBatch(QStringLiteral("seq"), 1);
    openPreferences([&](PreferencesDialog& dialog) {
        const QHash<QString, int> atOpen = storedCounters();
        EXPECT_EQ(atOpen.value(QStringLiteral("seq")), 10);
        SequencesModel& model = *dialog.sequencesPane()->model();
        ASSERT_TRUE(model.setData(model.index(column(model, 0).indexOf("seq"), 1), 99));
        dialog.m_cancelButton->click();
        EXPECT_EQ(storedCounters(), atOpen);
    });
    EXPECT_EQ(m_renamer->counters.value(QStringLiteral("seq")), 10);
}

} // namespace
