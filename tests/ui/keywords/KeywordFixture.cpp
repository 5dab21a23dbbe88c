#include "keywords/KeywordFixture.h"

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "common/TestSupport.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSettings>

namespace keywordtest {

FakeKeywordView::FakeKeywordView(CKeywordsController* controller)
    : m_controller(controller), m_model(std::make_unique<CKeywordModel>(controller)),
      m_tree(std::make_unique<QTreeView>())
{
    m_tree->setModel(m_model.get());
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
}

QModelIndexList FakeKeywordView::selectedKeywordRows() const
{
    QModelIndexList rows;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedIndexes()) {
        if (index.column() == 0)
            rows.append(index);
    }
    return rows;
}

void FakeKeywordView::editKeyword(const QModelIndex& index)
{
    edited.append(m_model->keywordOf(index)->path());
    m_tree->setCurrentIndex(index);
    m_tree->edit(index);
}

void FakeKeywordView::select(const QStringList& paths)
{
    m_tree->selectionModel()->clearSelection();
    for (const QString& path : paths) {
        const QModelIndex index = m_model->createModelIndex(m_controller->findKeyword(path));
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        m_tree->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

KeywordFixture::KeywordFixture() = default;

KeywordFixture::~KeywordFixture() = default;

void KeywordFixture::TearDown()
{
    m_view.reset();
    m_controller.reset();
    Commander::instance()->clear();
    m_window.reset();
    UserFolderFixture::TearDown();
}

TarvelMainWindow& KeywordFixture::window()
{
    if (!m_window)
        m_window = std::make_unique<TarvelMainWindow>();
    return *m_window;
}

CKeywordsController& KeywordFixture::open()
{
    m_view.reset();
    Commander::instance()->clear();
    m_controller.reset();
    m_controller = std::make_unique<CKeywordsController>();
    m_view = std::make_unique<FakeKeywordView>(m_controller.get());
    m_controller->setView(m_view.get());
    return *m_controller;
}

void KeywordFixture::writeKeywordFile(const std::function<void(CKeyword* root)>& build)
{
    CKeyword root(QString(), nullptr, true);
    build(&root);
    CXMLVurivodiDiziru scribe;
    ASSERT_TRUE(scribe.exportXML(&root));
    const QString file = CKeywordsController::keywordFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(scribe.saveDocument(file));
}

CKeyword* KeywordFixture::add(CKeyword* parent, const QString& name, const char* hotkey, bool isPrivate)
{
    auto* keyword = new CKeyword(name, nullptr, isPrivate);
    keyword->setHotkey(QKeySequence(QString::fromLatin1(hotkey), QKeySequence::PortableText));
    parent->addChild(keyword, -1);
    return keyword;
}

QString KeywordFixture::dump(const CKeyword* node, int depth)
{
    QString text;
    for (const CKeyword* child : node->children()) {
        text += QString(depth * 2, QLatin1Char(' ')) + child->name();
        if (child->isPrivate())
            text += QStringLiteral(" [p]");
        if (child->isExpanded())
            text += QStringLiteral(" [e]");
        if (!child->hotkey().isEmpty())
            text += QStringLiteral(" [") + child->hotkey().toString(QKeySequence::PortableText) + QLatin1Char(']');
        text += QLatin1Char('\n') + dump(child, depth + 1);
    }
    return text;
}

bool KeywordFixture::pathsStored(const CKeyword* node)
{
    for (const CKeyword* child : node->children()) {
        if (child->internalPath() != child->path() || !pathsStored(child))
            return false;
    }
    return true;
}

QByteArray KeywordFixture::document(CKeyword* root)
{
    CXMLVurivodiDiziru scribe;
    EXPECT_TRUE(scribe.exportXML(root));
    return scribe.toByteArray(1);
}

void KeywordFixture::select(const QList<DbID>& versions, const QList<DbID>& active)
{
    m_selection.beginChange();
    for (const SelectionRecord& old : m_selection.selected())
        m_selection.removeItem(old.hid);
    m_selection.endChange();
    m_selection.beginChange();
    quint64 handle = 1;
    for (const DbID& id : versions) {
        SelectionRecord record(HID(id.catalog(), handle++), DbID(id.catalog(), 1), id);
        record.flags = SelectionRecord::Visible | (active.contains(id) ? quint32(SelectionRecord::Active) : 0u);
        m_selection.addItem(record);
    }
    m_selection.endChange();
}

QStringList KeywordFixture::keywordsOf(const DbID& version) const
{
    BString text;
    EXPECT_TRUE(CatalogTables::instance().browseTable().getKeywordsForVersion(text, version, BString("keywordlist")));
    QStringList keywords = text.toQString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    keywords.sort();
    return keywords;
}

QStringList KeywordFixture::keywordsWithTool(const DbID& version) const
{
    const QString sql = QStringLiteral("ATTACH '%1' AS settingsDb; SELECT value FROM settingsDb.NewSettingsMulti WHERE "
                                       "settingsID = (SELECT settingID FROM Version WHERE id = %2) AND name = "
                                       "'keywordlist' AND value IS NOT NULL ORDER BY value;")
                            .arg(file(version.catalog(), QStringLiteral("settings")))
                            .arg(version.row());
    const testsupport::SqliteAnswer answer = testsupport::sqliteTool(file(version.catalog(), QStringLiteral("base")), sql);
    EXPECT_TRUE(answer.ok) << answer.error.toStdString();
    return answer.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void KeywordFixture::giveKeywords(const QList<DbID>& versions, const QString& list)
{
    std::unique_ptr<Settings> change = commandstest::baseChange({{QStringLiteral("keywordlist"), list}});
    QList<DbID> targets = versions;
    ASSERT_TRUE(Commander::instance()->push(new BulkSettingsChangedCmd(targets, change.get(), QStringLiteral("set"), QString())));
    Commander::instance()->clear();
}

QStringList KeywordFixture::keywordActions()
{
    QStringList texts;
    for (const QAction* action : window().actions()) {
        if (action->text().startsWith(QLatin1String("KW: ")))
            texts.append(action->text() + QLatin1Char('=') + action->shortcut().toString(QKeySequence::PortableText));
    }
    texts.sort();
    return texts;
}

} // namespace keywordtest
