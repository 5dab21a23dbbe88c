// Editing keyboard shortcuts: the Keyboard page of the preferences (a sorted
// table of every action and its key with Save, Load and Default), the item
// delegate that edits a key cell (also used by other hotkey columns), and
// the cell editor, a line edit that captures key chords.
#pragma once

#include "ui_ShortcutSettingsWidget.h"

#include <QItemDelegate>
#include <QKeySequence>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QWidget>

class QSortFilterProxyModel;
class QTreeView;
class ShortcutSettingsModel;

// A line edit that shows the chord pressed in it instead of typed text.
class ShortcutSettingsEditor : public QLineEdit
{
public:
    ShortcutSettingsEditor(QWidget* parent, bool captureWithoutFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString modifierString() const;

    bool m_shift = false;
    bool m_ctrl = false;
    bool m_alt = false;
    bool m_regular = false;
    bool m_captureWithoutFocus;
    QString m_lastText;
};

// The cell editor: the capturing line edit, an accept button inside tree
// views, and a clear button.
class CShortcutWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CShortcutWidget(QWidget* parent);

    virtual void setText(const QString& text);
    virtual QString text() const;
    ShortcutSettingsEditor* editor() const { return m_editor; }
    bool hasAcceptButton() const { return m_view != nullptr; }

public slots:
    virtual void clear();
    virtual void acceptButton();

private:
    ShortcutSettingsEditor* m_editor;
    QTreeView* m_view = nullptr;
};

// Edits column 1 (the key) of a model that answers its user role there
// with a key sequence and takes portable key text through setData.
class ShortcutSettingsDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ShortcutSettingsDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// The Keyboard page. It edits a working copy whose entries hold the live
// actions, so an accepted edit changes the action at once; cancel gives
// every action back the key it had when the page was made.
class ShortcutWidget : public QWidget, public Ui_ShortcutSettingsWidget
{
    Q_OBJECT

public:
    explicit ShortcutWidget(QWidget* parent = nullptr);
    ~ShortcutWidget() override;

    ShortcutSettingsModel* pageModel() const { return m_model; }
    QSortFilterProxyModel* proxy() const { return m_proxy; }
    static QString backupPath();

public slots:
    void on_defaultButton_clicked();
    void on_loadButton_clicked();
    void on_saveButton_clicked();
    void saveSettings();
    void cancelChanges();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ShortcutSettingsModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QPointer<ShortcutSettingsDelegate> m_delegate;
    bool m_backupWritten = false;
    // The keys at creation, for a cancel when the backup could not be
    // written.
    QMap<QString, QKeySequence> m_keysAtStart;
};
