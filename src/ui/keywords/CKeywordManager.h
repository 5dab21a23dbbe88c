// The keyword manager: the object behind the "Keyword Manager" window, made
// once at start-up and kept by Globals for the whole run. It owns the
// keywords controller, the keyword-sets controller and the window, in which
// the user edits the keyword tree and the sets side by side; the keyword
// sets panel and the sets' shortcuts reach the controllers through it.
//
// The window writes both files (when they changed) each time it loses the
// activation, and start-up's shut-down step writes them once more, so an
// undo pressed in the main window after the window was hidden is kept.
#pragma once

#include "ui/keywords/CKeywordSetsController.h"
#include "ui/keywords/CKeywordSetsWidget.h"
#include "ui/keywords/IKeywordView.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class CKeyword;
class CKeywordManager;
class CKeywordModel;
class CKeywordSetModel;
class CKeywordSetsWidget;
class CKeywordsController;
class ShortcutSettingsDelegate;
class QTreeView;
class Ui_KeywordManager;

class CKeywordManagerWidget : public QWidget, public IKeywordView, public IKeywordSetView
{
    Q_OBJECT

public:
    CKeywordManagerWidget(QWidget* parent, CKeywordManager* manager);
    ~CKeywordManagerWidget() override;

    Ui_KeywordManager& form() const { return *m_form; }
    QTreeView* keywordTree() const;
    QTreeView* setsTree() const;

    // IKeywordView and IKeywordSetView
    CKeywordModel* keywordModel() const override { return m_keywordModel; }
    QModelIndexList selectedKeywordRows() const override;
    void editKeyword(const QModelIndex& index) override;
    CKeywordSetModel* keywordSetModel() const override { return m_setModel; }
    QModelIndexList selectedSetRows() const override;
    void editSet(const QModelIndex& index) override;
    QWidget* viewWidget() const override { return const_cast<CKeywordManagerWidget*>(this); }

    void dataWillChange(CKeyword* first, CKeyword* last);
    void dataChanged(CKeyword* first, CKeyword* last);
    void expandKeywords();
    void expandSets();
    void expandKeyword(CKeyword* keyword);

    virtual void readSettings();
    virtual void writeSettings();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void addKeyword();
    void addChildKeyword();
    void removeKeyword();
    void saveKeywords();
    void exportKeywords();
    void addSet();
    void removeSets();
    void expandedKeyword(const QModelIndex& index);
    void collapsedKeyword(const QModelIndex& index);
    void expandedSet(const QModelIndex& index);
    void collapsedSet(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyExpansion(CKeyword* keyword);
    void updateButtons();

    CKeywordManager* m_manager;
    std::unique_ptr<Ui_KeywordManager> m_form;
    CKeywordModel* m_keywordModel;
    CKeywordSetModel* m_setModel;
    ShortcutSettingsDelegate* m_keywordDelegate;
    ShortcutSettingsDelegate* m_setDelegate;
    bool m_firstShow = true;
};

class CKeywordManager : public QObject
{
    Q_OBJECT

public:
    CKeywordManager();
    ~CKeywordManager() override;

    CKeywordsController* keywordsController() const { return m_keywords; }
    CKeywordSetsController* setsController() const { return m_sets; }
    CKeywordManagerWidget* view() const { return m_view; }
    CKeywordSetsWidget* setsPanel() const { return m_panel; }
    void registerSetsPanel(CKeywordSetsWidget* panel) { m_panel = panel; }

    // Writes the keyword tree and the sets where they changed.
    void save();

public slots:
    void showView();

private:
    CKeywordsController* m_keywords;
    CKeywordSetsController* m_sets;
    CKeywordManagerWidget* m_view;
    QPointer<CKeywordSetsWidget> m_panel;
};

// Makes the program's keyword manager (once) and hands it to Globals.
void initKeywordManager();
