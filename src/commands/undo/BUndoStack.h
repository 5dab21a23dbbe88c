// The history of undoable commands and the position in it. A command whose
// first redo fails is never recorded; a failed Undo or Redo keeps the
// position and says so. Commands run on the GUI thread and may spin nested
// event loops, so while one runs the stack refuses to be moved or changed.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "commands/undo/BUndoCommand.h"

class BUndoStack;

Q_DECLARE_METATYPE(const BUndoCommand*)

class BUndoStackPrivate;

class BUndoStack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive)
    Q_PROPERTY(int undoLimit READ undoLimit WRITE setUndoLimit)
public:
    explicit BUndoStack(QObject* parent = nullptr);
    ~BUndoStack() override;

    int count() const;
    int index() const;
    int cleanIndex() const;
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    bool isClean() const;
    const BUndoCommand* command(int index) const;
    QString text(int index) const;
    int undoLimit() const;
    bool isActive() const;
    // True while a command of this stack is undoing or redoing.
    bool isRunningCommand() const;

    // Runs the command's redo and records it; false (command deleted) when
    // the redo failed or a command of the stack is running.
    bool push(BUndoCommand* command);
    void clear();
    void beginMacro(const QString& text);
    void endMacro();
    void setUndoLimit(int limit);

public slots:
    void setClean();
    void setIndex(int index);
    void undo();
    void redo();
    void setActive(bool active = true);

signals:
    void indexChanged(int index);
    void cleanChanged(bool clean);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void undoTextChanged(const QString& text);
    void redoTextChanged(const QString& text);
    void redoFailed(const BUndoCommand* command);
    void undoFailed(const BUndoCommand* command);
    // A command of the stack started (true) or the last one running ended
    // (false): the Undo and Redo actions are disabled meanwhile, so a nested
    // event loop inside the command cannot move the stack under it.
    void commandRunningChanged(bool running);

protected:
    // Tells the user how an Undo or Redo went; the command hub shows it.
    virtual void showMessage(const QString& text, double seconds, bool large);

private:
    BUndoStackPrivate* d;
    friend class BUndoStackPrivate;
};
