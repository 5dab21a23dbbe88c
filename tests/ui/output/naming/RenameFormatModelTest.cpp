// The renaming page's table of rename formats and its add dialog: rows in
// name order through edits, renames, additions and removals, a private copy
// until saved, and what saving does to the program's table.
#include "../../UiTestSupport.h"

#include "library/output/RenameFormats.h"
#include "ui/dialogs/AddRenameFormat.h"
#include "ui/output/naming/RenameFormatModel.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include <random>

namespace {

class RenameFormatModelTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        globals->userHome = BString(m_dir.path());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("locale/en"))));
        QFile file(RenameFormats::fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Wedding|||[jobname]-[3jobseq]\nDate|||[date]_[oname]\nBlank|||\n");
        file.close();
        m_shared = std::make_unique<RenameFormats>();
        globals->renameFormats = m_shared.get();
    }
    void TearDown() override
    {
        globals->renameFormats = nullptr;
        m_shared.reset();
        UiFixture::TearDown();
    }

    static QStringList column(const RenameFormatModel& model, int column)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.index(row, column).data().toString();
        return values;
    }

    std::unique_ptr<RenameFormats> m_shared;
};

TEST_F(RenameFormatModelTest, ShowsAndEditsTheFormatsInNameOrder)
{
    RenameFormatModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(model, 0), (QStringList{"Blank", "Date", "Wedding"}));
    EXPECT_EQ(column(model, 1), (QStringList{"", "[date]_[oname]", "[jobname]-[3jobseq]"}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Format Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Format"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.index(1, 1).data(Qt::EditRole).toString(), QStringLiteral("[date]_[oname]"));
    EXPECT_FALSE(model.index(1, 1).data(Qt::ToolTipRole).isValid());

    // Only edits with a value are taken.
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("[seq]"), Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(1, 1), QVariant()));
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("x")));

    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("  [date] [seq] ")));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("[date] [seq]"));
    // Renaming moves the row to its place; to a blank name it loses the
    // format, to an existing name it replaces that one's template.
    EXPECT_TRUE(model.setData(model.index(2, 0), QStringLiteral(" Alpha ")));
    EXPECT_EQ(column(model, 0), (QStringList{"Alpha", "Blank", "Date"}));
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("[jobname]-[3jobseq]"));
    EXPECT_TRUE(model.setData(model.index(1, 0), QStringLiteral("   ")));
    EXPECT_EQ(column(model, 0), (QStringList{"Alpha", "Date"}));
    EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("Date")));
    EXPECT_EQ(column(model, 0), QStringList{"Date"});
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("[jobname]-[3jobseq]"));

    // Nothing reached the file.
    EXPECT_EQ(RenameFormats().formats.size(), 3);
}

TEST_F(RenameFormatModelTest, AddsAndRemovesRowsWhereTheyBelong)
{
    RenameFormatModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(model.addRenameFormat(QStringLiteral("  "), QStringLiteral("[oname]")));
    EXPECT_TRUE(model.addRenameFormat(QStringLiteral("Catalog"), QStringLiteral("[oname]")));
    EXPECT_TRUE(model.addRenameFormat(QStringLiteral("Wedding"), QStringLiteral("[vname]")));
    EXPECT_EQ(column(model, 0), (QStringList{"Blank", "Catalog", "Date", "Wedding"}));
    EXPECT_EQ(model.index(3, 1).data().toString(), QStringLiteral("[vname]"));

    // Removal takes the rows whatever their templates.
    EXPECT_TRUE(model.removeRows(0, 2));
    EXPECT_EQ(column(model, 0), (QStringList{"Date", "Wedding"}));
    EXPECT_FALSE(model.removeRows(1, 2));
    EXPECT_EQ(model.rowCount(), 2);
}

// Random edits through the model keep its rows in step with its table: the
// model checker sees every announced change, and the rows read back in name
// order after each step.
TEST_F(RenameFormatModelTest, RandomEditsKeepRowsAndTableInStep)
{
    RenameFormatModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::mt19937 random(118u);
    const QStringList names{"a", "B", "c", " d ", "", "\u00e9", "Z"};
    for (int step = 0; step < 400; ++step) {
        const QString name = names.at(int(random() % unsigned(names.size())));
        const QString format = QStringLiteral("[seq]_%1").arg(step);
        const int rows = model.rowCount();
        switch (random() % 4) {
        case 0:
            model.addRenameFormat(name, format);
            break;
        case 1:
            if (rows > 0)
                model.removeRows(int(random() % unsigned(rows)), 1);
            break;
        default:
            if (rows > 0)
                model.setData(model.index(int(random() % unsigned(rows)), int(random() % 2)), name);
            break;
        }
        ASSERT_EQ(column(model, 0), QStringList(model.formats.formats.keys())) << step;
        ASSERT_EQ(column(model, 1), QStringList(model.formats.formats.values())) << step;
        ASSERT_FALSE(column(model, 0).contains(QString())) << step;
    }
}

TEST_F(RenameFormatModelTest, SavingWritesTheCopyAndReloadsTheProgramsTable)
{
    RenameFormatModel model;
    model.addRenameFormat(QStringLiteral("Proof"), QStringLiteral("proof_[oname]"));
    model.removeRows(3, 1); // Wedding
    EXPECT_EQ(m_shared->formats.size(), 3) << "the program's table waits for the save";
    model.saveChanges();
    EXPECT_EQ(m_shared->formats.keys(), (QStringList{"Blank", "Date", "Proof"}));
    EXPECT_EQ(m_shared->format(QStringLiteral("Proof")), QStringLiteral("proof_[oname]"));
}

TEST_F(RenameFormatModelTest, TheAddDialogHandsBackBothTexts)
{
    RenameFormatModel model;
    AddRenameFormat dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AddRenameFormat"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New Renaming Format"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(338, 98));
    EXPECT_EQ(dialog.formatName_label->text(), QStringLiteral("Format Name"));
    EXPECT_EQ(dialog.format_label->text(), QStringLiteral("Format"));
    uitest::saveScreenshot(dialog, QStringLiteral("AddRenameFormat"));

    // The renaming page: run it, and on OK add what was typed.
    auto run = [&](const QString& name, const QString& format, QDialogButtonBox::StandardButton button) {
        m_runner.onExec = [&](QDialog&) {
            dialog.formatName_edit->setText(name);
            dialog.format_edit->setText(format);
            dialog.buttonBox->button(button)->click();
        };
        if (m_runner.exec(dialog) == QDialog::Accepted)
            model.addRenameFormat(dialog.formatName_edit->text(), dialog.format_edit->text());
    };
    run(QStringLiteral("Skipped"), QStringLiteral("[oname]"), QDialogButtonBox::Cancel);
    run(QStringLiteral(" "), QStringLiteral("[oname]"), QDialogButtonBox::Ok);
    run(QStringLiteral("Catalog"), QStringLiteral("[oname]_[4seq]"), QDialogButtonBox::Ok);
    EXPECT_EQ(model.formats.formats.keys(), (QStringList{"Blank", "Catalog", "Date", "Wedding"}));
    EXPECT_EQ(model.formats.format(QStringLiteral("Catalog")), QStringLiteral("[oname]_[4seq]"));

    dialog.formatName_label->setText(QStringLiteral("changed"));
    dialog.languageChange();
    EXPECT_EQ(dialog.formatName_label->text(), QStringLiteral("Format Name"));
}

} // namespace
