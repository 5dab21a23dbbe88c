#include "ExternalEditorFixture.h"

#include "common/TestSupport.h"

#include "ui/preferences/ExternalEditorWidget.h"
#include "ui/widgets/CIconButton.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

class ExternalEditorWidgetTest : public uitest::ExternalEditorFixture
{
protected:
    void SetUp() override
    {
        ExternalEditorFixture::SetUp();
        globals->systemHome = testsupport::sourceDir() + QStringLiteral("/resources");
        m_zedit = makeRecorder(QStringLiteral("zedit"));
        writeEntry(m_dataHome, QStringLiteral("zedit.desktop"), QStringLiteral("Zed Editor"), m_zedit);
        m_pinta = makeRecorder(QStringLiteral("pinta"));
        writeEntry(m_dataHome, QStringLiteral("pinta.desktop"), QStringLiteral("Pinta"), m_pinta);
        m_defaults = {{m_zedit, QStringLiteral("zedit.desktop"), QString(), QString()},
                      {m_pinta, QStringLiteral("pinta.desktop"), QString(), QString()}};
        m_registry = std::make_unique<ExternalEditor>(&prefs());
        m_registry->setEditor({m_zedit, QStringLiteral("zedit.desktop"), QStringLiteral("-a"), QStringLiteral("-f")});
        m_registry->setSettings({1, 5, 15000});
    }
    void TearDown() override
    {
        m_registry.reset();
        ExternalEditorFixture::TearDown();
    }
    std::unique_ptr<ExternalEditorWidget> pane(const QList<ExternalEditor::EditorData>& defaults)
    {
        auto made = std::make_unique<ExternalEditorWidget>(nullptr, *m_registry, defaults);
        made->loadSettings();
        return made;
    }
    static QStringList rows(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << (box->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                        ? QStringLiteral("-")
                        : box->itemText(i));
        return out;
    }
    static void activate(QComboBox* box, int row)
    {
        box->setCurrentIndex(row);
        emit box->activated(row);
    }

    QString m_zedit, m_pinta;
    QList<ExternalEditor::EditorData> m_defaults;
    std::unique_ptr<ExternalEditor> m_registry;
};

TEST_F(ExternalEditorWidgetTest, TheEditorListAndValuesFollowTheRegistry)
{
    auto page = pane(m_defaults);
    EXPECT_EQ(rows(page->cbbEditor), (QStringList{"Zed Editor", "-", "Zed Editor", "Pinta", "-", "Choose..."}));
    EXPECT_EQ(page->cbbEditor->currentIndex(), 0);
    EXPECT_EQ(page->cbbFileFormat->currentIndex(), 0);
    EXPECT_EQ(page->cbbColorSpace->currentIndex(), 5);
    EXPECT_EQ(page->cbbColorSpace->count(), 14);
    EXPECT_EQ(page->cbbColorSpace->itemText(13), QStringLiteral("RIMM"));
    EXPECT_EQ(page->spinDpi->value(), 10000) << "shown within the box's range";
    page->resize(460, 368);
    page->show();
    uitest::saveScreenshot(*page, QStringLiteral("preferences-external-editor"));
    auto bare = pane({});
    EXPECT_EQ(rows(bare->cbbEditor), (QStringList{"Zed Editor", "-", "Choose..."}));

    // Saving writes what is shown: 10000 dpi, and 0 entered becomes 1.
    page->cbbFileFormat->setCurrentIndex(1);
    page->saveSettings();
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/dpi")).toInt(), 10000);
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/fileFormat")).toInt(), 2);
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/colorSpace")).toInt(), 5);
    page->spinDpi->setValue(0);
    page->saveSettings();
    EXPECT_EQ(m_registry->settings().dpi, 1);
    EXPECT_EQ(m_registry->editor().appParams, QStringLiteral("-a")) << "row 0 keeps the editor and its parameters";
}

TEST_F(ExternalEditorWidgetTest, ADefaultEditorComesWithoutParametersAChosenOneKeepsThem)
{
    auto page = pane(m_defaults);
    activate(page->cbbEditor, 3); // Pinta
    page->saveSettings();
    EXPECT_EQ(m_registry->editor().identifier, QStringLiteral("pinta.desktop"));
    EXPECT_EQ(m_registry->editor().applicationPath, m_pinta);
    EXPECT_TRUE(m_registry->editor().appParams.isEmpty() && m_registry->editor().fileParams.isEmpty());
    EXPECT_EQ(m_registry->action()->text(), QStringLiteral("Edit with Pinta..."));
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/identifier")).toString(), QStringLiteral("pinta.desktop"));

    // Chosen through the button: a program without an entry, and an entry file.
    const QString loose = makeRecorder(QStringLiteral("loose"));
    auto again = pane(m_defaults);
    m_registry->setEditor({m_zedit, QStringLiteral("zedit.desktop"), QStringLiteral("-a"), QStringLiteral("-f")});
    again->loadSettings();
    m_runner.fileAnswer = loose;
    again->btnChoose->click();
    EXPECT_EQ(m_runner.fileCaption, QStringLiteral("Select External Editor"));
    EXPECT_EQ(again->cbbEditor->itemText(0), QStringLiteral("loose"));
    again->saveSettings();
    EXPECT_EQ(m_registry->editor().applicationPath, loose);
    EXPECT_EQ(m_registry->editor().identifier, loose);
    EXPECT_EQ(m_registry->editor().appParams, QStringLiteral("-a"));
    EXPECT_EQ(m_registry->editor().fileParams, QStringLiteral("-f"));

    m_runner.fileAnswer = m_dataHome + QStringLiteral("/zedit.desktop");
    again->btnChoose->click();
    again->saveSettings();
    EXPECT_EQ(m_registry->editor().identifier, QStringLiteral("zedit.desktop"));
    EXPECT_EQ(m_registry->editor().applicationPath, m_zedit);
    EXPECT_EQ(m_registry->editor().appParams, QStringLiteral("-a"));
}

TEST_F(ExternalEditorWidgetTest, CancelledOrUnusableChoicesChangeNothing)
{
    auto page = pane(m_defaults);
    const QString notAProgram = makeFile(QStringLiteral("notes.txt"));
    for (const QString& answer : {QString(), notAProgram, m_dir.filePath(QStringLiteral("gone"))}) {
        SCOPED_TRACE(answer.toStdString());
        m_runner.fileAnswer = answer;
        // From the "Choose..." row the list returns to the current editor...
        activate(page->cbbEditor, 5);
        EXPECT_EQ(page->cbbEditor->currentIndex(), 0);
        // ...from the button it stays where it was.
        page->cbbEditor->setCurrentIndex(2);
        page->btnChoose->click();
        EXPECT_EQ(page->cbbEditor->currentIndex(), 2);
        EXPECT_EQ(page->paneEditor().applicationPath, m_zedit);
    }
}

TEST_F(ExternalEditorWidgetTest, RemovingTheEditorStoresNoneAndRenamesTheAction)
{
    auto page = pane(m_defaults);
    page->btnClear->click();
    EXPECT_EQ(page->cbbEditor->itemText(0), QString());
    EXPECT_EQ(page->cbbEditor->currentIndex(), 0);
    page->saveSettings();
    EXPECT_TRUE(m_registry->editor().isEmpty());
    EXPECT_EQ(prefs().value(QStringLiteral("ExternalEditor/identifier")).toString(), QString());
    EXPECT_EQ(m_registry->action()->text(), QStringLiteral("Edit with External Editor..."));
}

} // namespace
