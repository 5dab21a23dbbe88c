// The registry of every keyboard-triggered action: name, display text, key
// sequence and the action carrying it. A flat item model ("Action",
// "Shortcut" and an unnamed third column) so the Keyboard preferences page
// can show and edit it; it finds the entry using a key, pushes keys into the
// actions and reads and writes the user's "hotkeys.xml".
//
// The user role is the copy protocol between models: column 0 the name,
// 1 the key sequence, 2 the action pointer as a 64-bit integer, 3 the
// display name.
#pragma once

#include "core/base/BString.h"

#include <QAbstractItemModel>
#include <QKeySequence>
#include <QMap>
#include <QPointer>
#include <QStringList>

class QAction;

class ShortcutSettingsItem
{
public:
    ShortcutSettingsItem() = default;
    ShortcutSettingsItem(int row, const QString& name, const QKeySequence& key, const QString& displayName,
                         QAction* action);

    // Stores the sequence and gives it to the action, if any: the only way
    // the model changes an action's shortcut.
    void setKey(const QKeySequence& key);

    int row = 0;
    QAction* action = nullptr;
    QString name;
    QKeySequence key;
    QString displayName;
};

class ShortcutSettingsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ShortcutSettingsModel(QObject* parent = nullptr);
    ~ShortcutSettingsModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Column 1, edit role: a new key for the row, after asking the main
    // window whether another holder has it (and offering to replace it).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A new name gets an entry with the action's current shortcut; a known
    // name takes the action and gives it the entry's key.
    void addAction(QAction* action, const QString& name, const QString& displayName);
    QAction* getAction(const QString& name) const;
    // -1 for an unknown name, else 0 (the action's shortcut changes too).
    int setKeyforAction(const QString& name, const QKeySequence& key);
    // The name of the entry holding `key` while an action of the main
    // window carries it; empty otherwise (and always for an empty key).
    QString keyInUse(const QKeySequence& key) const;
    void copyFrom(const ShortcutSettingsModel* source);

    // The user's file: userHome + "/hotkeys.xml".
    static QString userFile();
    void readKeys();
    void readKeys(const BString& path);
    // False when the file could not be written (the old one is kept). A
    // model without entries writes nothing and succeeds.
    bool writeKeys();
    bool writeKeys(const BString& path);

    bool isModified() const { return m_modified; }
    // The preferences' apply sets it (the file is written at exit); their
    // cancel clears it.
    void setModified(bool modified) { m_modified = modified; }
    QStringList names() const { return m_rows; }

private:
    // The entry of row `row`, or null.
    const ShortcutSettingsItem* itemAt(int row) const;

    bool m_modified = false;
    QMap<QString, ShortcutSettingsItem> m_items;
    QStringList m_rows;
};
