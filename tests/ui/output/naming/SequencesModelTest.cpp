// The counters page's table and its editor: what it shows and keeps of the
// engine's counters, and what saving does to the engine and its file.
#include "../../UiTestSupport.h"

#include "library/output/Rename.h"
#include "ui/output/naming/SequencesModel.h"
#include "ui/widgets/SpinBoxDelegate.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionViewItem>

namespace {

class SequencesModelTest : public uitest::UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        QFile file(m_dir.filePath(QStringLiteral("sequences.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("job:Wedding|||12\nqueue:Web|||3\nseq|||9\ncseq|||4\nrseq|||5\njob:Old|||0\n");
        file.close();
        m_engine = std::make_unique<Rename>(file.fileName());
        globals->renamer = m_engine.get();
    }
    void TearDown() override
    {
        globals->renamer = nullptr;
        m_engine.reset();
        UiFixture::TearDown();
    }

    static QStringList column(const SequencesModel& model, int column)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.index(row, column).data().toString();
        return values;
    }
    int rowOf(const SequencesModel& model, const QString& name)
    {
        return column(model, 0).indexOf(name);
    }

    std::unique_ptr<Rename> m_engine;
};

TEST_F(SequencesModelTest, ShowsNamedCountersAndEditsAllButTheGeneralOne)
{
    SequencesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Key order; cseq, rseq and the counter at 0 are left out.
    EXPECT_EQ(column(model, 0), (QStringList{"Wedding", "Web", "seq"}));
    EXPECT_EQ(column(model, 1), (QStringList{"12", "3", "9"}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Sequence Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Next Value"));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());

    const QModelIndex wedding = model.index(rowOf(model, "Wedding"), 1);
    EXPECT_TRUE(model.setData(wedding, 0));
    EXPECT_EQ(wedding.data(Qt::EditRole).toInt(), 0);
    EXPECT_FALSE(model.setData(wedding, 5, Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), 5));
    EXPECT_FALSE(model.setData(wedding, QVariant()));
    const QModelIndex general = model.index(rowOf(model, "seq"), 1);
    EXPECT_TRUE(model.setData(general, 77)) << "accepted, yet without effect";
    EXPECT_EQ(general.data().toInt(), 9);

    // Saving: the zero is written and used; cseq and rseq start again at 1.
    ASSERT_TRUE(m_engine->sessionStart(false, false));
    model.saveChanges();
    m_engine->sessionEnd();
    EXPECT_EQ(m_engine->counters.value(QStringLiteral("job:Wedding"), -1), 0);
    EXPECT_EQ(m_engine->counters.value(QStringLiteral("cseq")), 1);
    EXPECT_EQ(m_engine->counters.value(QStringLiteral("rseq")), 1);
    EXPECT_EQ(m_engine->counters.value(QStringLiteral("seq")), 9);
    QFile file(m_engine->counterFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("job:Wedding|||0\n"));
    file.close();
    // The engine drops a counter at 0 from its file; its next use makes it 1.
    m_engine->saveHash();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Wedding"));
}

TEST_F(SequencesModelTest, RemovingTheGeneralRowResetsItWhenSaved)
{
    SequencesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(model.removeRows(rowOf(model, "seq"), 1));
    EXPECT_EQ(column(model, 0), (QStringList{"Wedding", "Web"}));
    EXPECT_TRUE(model.removeRows(0, 2));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.removeRows(0, 1));
    m_engine->sessionStart(false, false);
    model.saveChanges();
    m_engine->sessionEnd();
    EXPECT_EQ(m_engine->counters, (QHash<QString, int>{{"seq", 1}, {"cseq", 1}, {"rseq", 1}}));

    // A fresh model always offers the general counter.
    SequencesModel again;
    EXPECT_EQ(column(again, 0), QStringList{"seq"});
}

TEST_F(SequencesModelTest, TheSpinBoxEditsTheNextValue)
{
    SequencesModel model;
    SpinBoxDelegate delegate;
    QWidget parent;
    const QModelIndex web = model.index(rowOf(model, "Web"), 1);
    QStyleOptionViewItem option;
    option.rect = QRect(3, 4, 120, 22);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, web));
    auto* spinBox = qobject_cast<QSpinBox*>(editor.get());
    ASSERT_TRUE(spinBox);
    EXPECT_EQ(spinBox->minimum(), 0);
    EXPECT_EQ(spinBox->maximum(), 10000000);
    delegate.setEditorData(spinBox, web);
    EXPECT_EQ(spinBox->value(), 3);
    delegate.updateEditorGeometry(spinBox, option, web);
    EXPECT_EQ(spinBox->geometry(), option.rect);

    // Typed text that the spin box has not taken yet still counts.
    auto* edit = spinBox->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->setText(QStringLiteral("42"));
    delegate.setModelData(spinBox, &model, web);
    EXPECT_EQ(web.data().toInt(), 42);
}

} // namespace
