#include "commands/undo/BUndoCommand.h"
#include "commands/undo/BCommand.h"

#include <QList>

class BUndoCommandPrivate
{
public:
    QList<BUndoCommand*> children;
    QString text;
};

BUndoCommand::BUndoCommand(const QString& text, BUndoCommand* parent)
    : d(new BUndoCommandPrivate)
{
    if (parent)
        parent->d->children.append(this);
    d->text = text;
}

BUndoCommand::BUndoCommand(BUndoCommand* parent)
    : BUndoCommand(QString(), parent)
{
}

BUndoCommand::~BUndoCommand()
{
    for (BUndoCommand* child : qAsConst(d->children))
        delete child;
    delete d;
}

bool BUndoCommand::undo()
{
    bool result = true;
    for (int i = d->children.size() - 1; i >= 0; --i)
        result = d->children.at(i)->undo() && result;
    return result;
}

bool BUndoCommand::redo()
{
    bool result = true;
    for (BUndoCommand* child : qAsConst(d->children))
        result = child->redo() && result;
    return result;
}

int BUndoCommand::id() const
{
    return -1;
}

bool BUndoCommand::mergeWith(const BUndoCommand*)
{
    return false;
}

QString BUndoCommand::text() const
{
    return d->text;
}

void BUndoCommand::setText(const QString& text)
{
    d->text = text;
}

QList<quint64> BUndoCommand::catalogs() const
{
    QList<quint64> all;
    for (int i = 0; i < childCount(); ++i) {
        for (quint64 catalog : child(i)->catalogs()) {
            if (!all.contains(catalog))
                all.append(catalog);
        }
    }
    return all;
}

int BUndoCommand::childCount() const
{
    return d->children.size();
}

const BUndoCommand* BUndoCommand::child(int index) const
{
    if (index < 0 || index >= d->children.size())
        return nullptr;
    return d->children.at(index);
}

void BUndoCommand::appendChild(BUndoCommand* command)
{
    d->children.append(command);
}

BUndoCommand* BUndoCommand::lastChild() const
{
    return d->children.isEmpty() ? nullptr : d->children.last();
}

BCommand::~BCommand() = default;
