#include "ui/keywords/KeywordSettingsWidget.h"

#include "catalog/joined/BrowseTable.h"
#include "catalog/joined/CatalogTables.h"
#include "commands/selection/ActOnVersions.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/base/BError.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "options/StandardMetadata.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/threads/AutoUser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const char* const kKeywordGreen = "#8DB98D";
const char* const kKeywordRose = "#BC8B8D";

QStringList keywordEntries(const QString& text)
{
    QStringList entries;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        entries.append(part.simplified().replace(QStringLiteral("; "), QStringLiteral(";")));
    entries.removeAll(QString());
    return entries;
}

} // namespace

KeywordSettingsWidget::KeywordSettingsWidget(const QString& optionName, QWidget* parent, const QString& name,
                                             Qt::WindowFlags flags)
    : QWidget(parent, flags), m_edit(new QTextEdit(this)), m_optionName(optionName)
{
    setObjectName(name.isEmpty() ? optionName + QStringLiteral("_custom") : name);
    setBasePriority(kBasePriority);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_edit->setObjectName(QStringLiteral("KeywordTextEdit"));
    m_edit->setAcceptRichText(false);
    m_edit->setTabChangesFocus(true);
    m_edit->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_edit->setLineWrapMode(QTextEdit::WidgetWidth);
    m_edit->setFocusPolicy(Qt::StrongFocus);
    m_edit->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    connect(Commander::instance(), &Commander::hotnessChanged, this, &KeywordSettingsWidget::hotnessChanged);
}

KeywordSettingsWidget::~KeywordSettingsWidget()
{
    m_edit->removeEventFilter(this);
}

QSize KeywordSettingsWidget::sizeHint() const
{
    return QSize(100, 10);
}

QString KeywordSettingsWidget::shownForm(const QString& catalogText)
{
    // The catalog's text may start and end with "," (",a,b," as the rows
    // are joined) and leave empty entries between: only the keywords show,
    // ", " between them and "; " between the names of a path.
    QStringList keywords;
    for (const QString& keyword : catalogText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QStringList names;
        for (const QString& name : keyword.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!name.trimmed().isEmpty())
                names << name.trimmed();
        }
        if (!names.isEmpty())
            keywords << names.join(QStringLiteral("; "));
    }
    return keywords.join(QStringLiteral(", "));
}

int KeywordSettingsWidget::selectedCount() const
{
    const SelectionList* list = ActOnVersions::topSelection();
    return list ? list->selected().size() : 0;
}

void KeywordSettingsWidget::clearKeywordsFromEdit()
{
    m_shown = DbID();
    m_version = AssetPtr<VersionAsset>();
    m_shownText = BString();
    m_counts.clear();
    const QSignalBlocker blocker(m_edit);
    m_edit->clear();
}

void KeywordSettingsWidget::hotnessChanged(const AssetPtr<VersionAsset>& version)
{
    if (!m_singleVersion)
        showVersion(version, false);
}

void KeywordSettingsWidget::versionHover(const AssetPtr<VersionAsset>& version)
{
    if (m_singleVersion)
        showVersion(version, true);
}

void KeywordSettingsWidget::showVersion(const AssetPtr<VersionAsset>& version, bool single)
{
    if (!version) {
        clearKeywordsFromEdit();
        return;
    }
    BrowseTable& browse = CatalogTables::instance().browseTable();
    if (single) {
        QMap<QString, QStringList> values;
        if (!browse.getKeywordListsForVersion(values, version->id(), {m_optionName}))
            values.clear();
        showValues(version, values.value(m_optionName));
        return;
    }
    m_version = version;
    m_shown = version->id();
    BString text;
    if (!browse.getKeywordsForVersion(text, m_shown, BString(m_optionName)))
        text = BString();
    m_shownText = text;
    m_counts.clear();

    QList<DbID> versions;
    if (const SelectionList* list = ActOnVersions::topSelection())
        versions = list->selectedDbIDs();
    const int records = versions.size();
    const bool counted = browse.getKeywordsForVersions(m_counts, versions, BString(m_optionName));

    const QSignalBlocker blocker(m_edit);
    if (records == 1) {
        m_edit->setPlainText(shownForm(m_shownText.toQString()));
        return;
    }
    QStringList hotKeywords = m_shownText.toQString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    hotKeywords.removeAll(QStringLiteral("None"));
    QString document = QStringLiteral("<body>");
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        const QString entry = shownForm(it.key()).toHtmlEscaped();
        if (it.value() == records)
            document += entry + QStringLiteral(", ");
        else
            document += QStringLiteral("<font color='%1'>")
                            .arg(QLatin1String(it.value() == 1 && hotKeywords.contains(it.key()) ? kKeywordGreen
                                                                                                  : kKeywordRose))
                        + entry + QStringLiteral("</font>, ");
    }
    document += QStringLiteral("<font></font></body>");
    m_shownText = document;
    m_edit->clear();
    if (counted) {
        m_edit->setHtml(document);
    } else {
        m_shownText = BString();
        qDebug().noquote() << "Problem getting" << QStringLiteral("\"%1\"").arg(m_optionName) << "for"
                           << m_shown.catalog() << m_shown.row();
    }
    m_edit->moveCursor(QTextCursor::Left);
}

void KeywordSettingsWidget::showValues(const AssetPtr<VersionAsset>& version, const QStringList& values)
{
    if (!version) {
        clearKeywordsFromEdit();
        return;
    }
    m_version = version;
    m_shown = version->id();
    QString text;
    m_counts.clear();
    for (const QString& value : values) {
        text += value.simplified() + QLatin1Char(',');
        m_counts[value] += 1;
    }
    m_shownText = BString(text);
    const QString shown = shownForm(text);
    // Typing leaves an undo history that belongs to the version shown
    // before; only then is an equal text set again.
    if (!m_edit->document()->isUndoAvailable() && m_edit->toPlainText() == shown)
        return;
    const QSignalBlocker blocker(m_edit);
    m_edit->setPlainText(shown);
}

void KeywordSettingsWidget::forceClearFocus()
{
    m_edit->clearFocus();
}

void KeywordSettingsWidget::setKeywords(QString)
{
}

void KeywordSettingsWidget::commitPlainText()
{
    m_commit = true;
    const QString plain = m_edit->toPlainText();
    const QSignalBlocker blocker(m_edit);
    m_edit->setPlainText(plain);
}

bool KeywordSettingsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    m_commit = false;
    switch (event->type()) {
    case QEvent::FocusOut:
        m_commit = true;
        m_edit->clearFocus();
        commitPlainText();
        editChanged();
        return false;
    case QEvent::FocusIn:
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_edit->clearFocus();
        commitPlainText();
        editChanged();
        return true;
    }
    default:
        event->ignore();
        return false;
    }
}

void KeywordSettingsWidget::addKeyword(QString keyword)
{
    // Every caller gets the editor's rules: nothing is stored through a
    // read-only editor, and a keyword the list holds already (in either the
    // shown "a; b" or the catalog "a;b" form) is not added again.
    if (m_edit->isReadOnly()) {
        qDebug().noquote() << "KeywordSettingsWidget::addKeyword: the editor is read-only;"
                           << QStringLiteral("\"%1\"").arg(keyword) << "is not added";
        return;
    }
    const QStringList held = keywordEntries(m_edit->toPlainText());
    const QStringList entries = keywordEntries(keyword);
    if (std::all_of(entries.cbegin(), entries.cend(), [&](const QString& entry) { return held.contains(entry); }))
        return;
    const QSignalBlocker blocker(m_edit);
    m_edit->clearFocus();
    m_commit = true;
    QString text = m_edit->toPlainText().trimmed();
    if (text.isEmpty())
        text = keyword;
    else
        text += (text.endsWith(QLatin1Char(',')) ? QString() : QStringLiteral(",")) + keyword;
    m_edit->setPlainText(text);
    m_commit = true;
    editChanged();
}

void KeywordSettingsWidget::editChanged()
{
    if (!m_commit)
        return;
    m_commit = false;
    const QString typed = trimKeywordList(m_edit->toPlainText().simplified());
    if (!m_singleVersion) {
        const AssetPtr<VersionAsset>& hot = Commander::instance()->hotness();
        if ((hot && hot->id() != m_shown) || (!hot && m_shown.isComplete()))
            return;
    }
    if (typed == m_shownText.toQString())
        return;

    QStringList added = keywordEntries(typed);
    added.removeDuplicates();
    QStringList change;
    for (auto it = m_counts.begin(); it != m_counts.end();) {
        if (added.contains(it.key())) {
            added.removeAll(it.key());
            ++it;
        } else {
            change.append(QLatin1Char('-') + it.key());
            it = m_counts.erase(it);
        }
    }
    const int records = m_singleVersion ? 1 : selectedCount();
    for (const QString& keyword : qAsConst(added)) {
        change.append(keyword);
        m_counts.insert(keyword, records);
    }
    if (change.isEmpty())
        return;

    QList<DbID> versions;
    if (m_singleVersion) {
        versions.append(m_shown);
    } else {
        if (selectedCount() == 0)
            return;
        versions = ActOnVersions::versions();
    }
    if (!m_shown.isComplete() || !m_version || versions.isEmpty())
        return;
    try {
        if (const AssetPtr<SettingsAsset> settings = m_version->settingsAsset()) {
            AutoUser user;
            settings->waitBlock(user);
        }
        Settings prepared(true);
        OptionList* options = prepared.layerByID(Settings::kBaseLayerId)->options;
        options->setBool(QStringLiteral("metaDirty"), 0, true);
        options->setString(m_optionName, 0, change.join(QLatin1Char(',')).simplified());
        Commander::instance()->push(new BulkSettingsChangedCmd(
            versions, &prepared, QCoreApplication::translate("KeywordSettingsWidget", "Add/Remove MetaData"),
            QString()));
    } catch (const BError& error) {
        qDebug().noquote() << "Error doing" << QStringLiteral("\"%1\"").arg(m_optionName) << error.message();
    } catch (const std::exception& error) {
        qDebug().noquote() << "Error doing" << QStringLiteral("\"%1\"").arg(m_optionName) << error.what();
    }
}
