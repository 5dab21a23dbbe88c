#include "ui/base/BUndoAction.h"

#include "commands/undo/BUndoStack.h"

#include <QCoreApplication>
#include <QKeySequence>

BUndoAction::BUndoAction(const QString& prefix, QObject* parent)
    : QAction(parent)
    , m_prefix(prefix)
{
}

void BUndoAction::setPrefixedText(const QString& text)
{
    if (!m_prefix.isEmpty() && !text.isEmpty())
        setText(m_prefix + QLatin1Char(' ') + text);
    else
        setText(m_prefix + text);
}

BUndoAction* BUndoAction::make(QObject* parent, const QString& prefix, const QString& text, const QString& shortcut)
{
    auto* action = new BUndoAction(prefix, parent);
    action->setEnabled(false);
    action->setPrefixedText(text);
    action->setShortcut(QKeySequence(shortcut));
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

BUndoAction* BUndoAction::undoOf(BUndoStack* stack, QObject* parent, const QString& prefix)
{
    BUndoAction* action = make(parent, prefix.isEmpty() ? QCoreApplication::translate("BUndoStack", "Undo") : prefix,
                               stack->undoText(), QCoreApplication::translate("QObject", "Ctrl+Z"));
    connect(stack, &BUndoStack::canUndoChanged, action, &QAction::setEnabled);
    connect(stack, &BUndoStack::undoTextChanged, action, &BUndoAction::setPrefixedText);
    connect(stack, &BUndoStack::commandRunningChanged, action,
            [action, stack](bool running) { action->setEnabled(!running && stack->canUndo()); });
    connect(action, &QAction::triggered, stack, &BUndoStack::undo);
    return action;
}

BUndoAction* BUndoAction::redoOf(BUndoStack* stack, QObject* parent, const QString& prefix)
{
    BUndoAction* action = make(parent, prefix.isEmpty() ? QCoreApplication::translate("BUndoStack", "Redo") : prefix,
                               stack->redoText(), QCoreApplication::translate("QObject", "Ctrl+Y"));
    connect(stack, &BUndoStack::canRedoChanged, action, &QAction::setEnabled);
    connect(stack, &BUndoStack::redoTextChanged, action, &BUndoAction::setPrefixedText);
    connect(stack, &BUndoStack::commandRunningChanged, action,
            [action, stack](bool running) { action->setEnabled(!running && stack->canRedo()); });
    connect(action, &QAction::triggered, stack, &BUndoStack::redo);
    return action;
}
