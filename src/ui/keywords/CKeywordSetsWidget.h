// The keyword sets panel of the tools panel's Metadata tab: a set chosen in
// the selector in the panel's title bar, that set's keywords in a list, and
// "Manage..." to open the keyword manager. Clicking a keyword adds it to the
// versions panels act on, Ctrl+click removes it, one undoable step each. A
// change of the hot version clears the list's selection without tagging, so
// the next click on the same keyword tags the new versions.
#pragma once

#include "tasks/assets/AssetPtr.h"

#include <QItemSelection>
#include <QPointer>
#include <QWidget>

#include <memory>

class CKeywordSet;
class VersionAsset;
#include <QComboBox>
class Ui_SimpleKeywordSetsWidget;

class CKeywordSetsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CKeywordSetsWidget(QWidget* parent = nullptr);
    ~CKeywordSetsWidget() override;

    Ui_SimpleKeywordSetsWidget& form() const { return *m_form; }
    QComboBox* setSelector() const { return m_selector; }

public slots:
    void showManager();
    void updateMenu();
    void comboSelectionChanged(int index);
    void treeSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void deselect();
    void activateSet(const CKeywordSet* set);
    // Clears the list when the hot version is another one: a settings
    // change announces the same version again, which must not undo the
    // click that made it.
    void hotnessChanged(const AssetPtr<VersionAsset>& version);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list can act only while there are versions to tag.
    void updateEnabled();

    std::unique_ptr<Ui_SimpleKeywordSetsWidget> m_form;
    // Lives in the title bar of the tool-box panel, which owns it then, or
    // alone before that.
    QPointer<QComboBox> m_selector;
    AssetPtr<VersionAsset> m_hot;
    bool m_firstShow = true;
    bool m_suppress = false;
};
