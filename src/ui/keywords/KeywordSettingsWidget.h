// The text box in which the user reads and types the keywords of versions,
// as one list ("Animals; Dogs, Sky"). A committed edit (focus left, Return,
// or a keyword added from outside) is compared with the keywords the shown
// versions carry, and exactly the added and removed keywords are applied as
// one undoable bulk change. It follows the hot version and acts on the
// selected (or active) versions, or, in single-version mode, shows and
// changes the one version its owner hands it.
//
// With several versions selected the list is coloured: plain for keywords
// every selected version has, green for those only the hot one has, rose
// for the rest. Keyword names come from imported files, so they enter that
// rich text escaped and read back as they are.
#pragma once

#include "core/base/BString.h"
#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QTextEdit;
class VersionAsset;

class KeywordSettingsWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    static constexpr int kBasePriority = 180000;

    explicit KeywordSettingsWidget(const QString& optionName, QWidget* parent = nullptr,
                                   const QString& name = QString(), Qt::WindowFlags flags = Qt::WindowFlags());
    ~KeywordSettingsWidget() override;

    void versionHover(const AssetPtr<VersionAsset>& version);
    // Single-version mode: shows the version with the values of the option
    // its owner read from the catalog (as stored, in the catalog's order),
    // so that several editors of one version share one read. The editor's
    // text is set only when it changes.
    void showValues(const AssetPtr<VersionAsset>& version, const QStringList& values);
    void clearKeywordsFromEdit();
    void addKeyword(QString keyword);
    void forceClearFocus();
    void setKeywords(QString keywords);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

    void setSingleVersion(bool single) { m_singleVersion = single; }
    bool singleVersion() const { return m_singleVersion; }
    QTextEdit* textEdit() const { return m_edit; }
    const QMap<QString, int>& keywordCounts() const { return m_counts; }
    BString shownText() const { return m_shownText; }

    // The catalog form (",a,b;c," or "a,b;c,") as shown: "a, b; c", without
    // empty entries or stray separators.
    static QString shownForm(const QString& catalogText);

public slots:
    void hotnessChanged(const AssetPtr<VersionAsset>& version);
    virtual void editChanged();

private:
    void showVersion(const AssetPtr<VersionAsset>& version, bool single);
    void commitPlainText();
    int selectedCount() const;

    QTextEdit* m_edit;
    QString m_optionName;
    BString m_shownText;
    DbID m_shown;
    AssetPtr<VersionAsset> m_version;
    QMap<QString, int> m_counts;
    bool m_singleVersion = false;
    bool m_commit = false;
};
