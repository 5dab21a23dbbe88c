// One undoable change. Both directions report success, so the stack can
// react to a change that could not be applied or taken back.
#pragma once

#include <QList>
#include <QString>

class BUndoCommandPrivate;

class BUndoCommand
{
public:
    explicit BUndoCommand(const QString& text, BUndoCommand* parent = nullptr);
    explicit BUndoCommand(BUndoCommand* parent = nullptr);
    virtual ~BUndoCommand();

    // A container command runs its children: undo last to first, redo first
    // to last; every child runs even after one failed.
    virtual bool undo();
    virtual bool redo();
    // -1 never merges.
    virtual int id() const;
    // Called on the newest done command with a pushed one of the same id whose
    // redo has already run; true when its change was folded in.
    virtual bool mergeWith(const BUndoCommand* command);
    // The catalogs the command writes when it runs, so that the stack can
    // refuse to run it while another program holds one of them. A
    // container command writes its children's.
    virtual QList<quint64> catalogs() const;

    QString text() const;
    void setText(const QString& text);
    int childCount() const;
    const BUndoCommand* child(int index) const;

private:
    BUndoCommand(const BUndoCommand&) = delete;
    BUndoCommand& operator=(const BUndoCommand&) = delete;

    // The stack fills an open macro with the commands pushed into it.
    void appendChild(BUndoCommand* command);
    BUndoCommand* lastChild() const;

    BUndoCommandPrivate* d;
    friend class BUndoStack;
};
