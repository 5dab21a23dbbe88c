// The Undo and Redo actions of an undo stack: each shows its prefix and the
// text of the command it would undo or redo, is enabled while there is one
// and no command of the stack is running, and moves the stack when
// triggered. Its shortcut (Ctrl+Z, Ctrl+Y) works in every window.
#pragma once

#include <QAction>
#include <QString>

class BUndoStack;
class QObject;

class BUndoAction : public QAction
{
    Q_OBJECT
public:
    BUndoAction(const QString& prefix, QObject* parent);

    // The stack's actions, owned by `parent`; an empty prefix is "Undo" or
    // "Redo".
    static BUndoAction* undoOf(BUndoStack* stack, QObject* parent, const QString& prefix = QString());
    static BUndoAction* redoOf(BUndoStack* stack, QObject* parent, const QString& prefix = QString());

public slots:
    void setPrefixedText(const QString& text);

private:
    static BUndoAction* make(QObject* parent, const QString& prefix, const QString& text, const QString& shortcut);

    QString m_prefix;
};
