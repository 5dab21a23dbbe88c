#include "commands/undo/BUndoStack.h"

#include "commands/undo/BUndoCommand.h"
#include "commands/undo/CatalogGate.h"

#include <QDebug>

class BUndoStackPrivate
{
public:
    explicit BUndoStackPrivate(BUndoStack* owner)
        : q(owner)
    {
    }

    QList<BUndoCommand*> commands;
    QList<BUndoCommand*> macros;
    int index = 0;
    int cleanIndex = 0;
    int undoLimit = 0;
    int running = 0;
    BUndoStack* q;

    void setIndex(int idx, bool clean);
    void checkUndoLimit();
    void dropRedoTail();
    bool refuseWhileRunning(const char* operation) const;
};

// Runs a command of the stack with the Undo and Redo actions disabled, so a
// nested event loop inside the command cannot move the stack under it: the
// actions follow commandRunningChanged.
class RunningCommand
{
public:
    explicit RunningCommand(BUndoStackPrivate* d)
        : m_d(d)
    {
        if (m_d->running++ == 0)
            emit m_d->q->commandRunningChanged(true);
    }
    ~RunningCommand()
    {
        if (--m_d->running == 0)
            emit m_d->q->commandRunningChanged(false);
    }

private:
    BUndoStackPrivate* m_d;
};

bool BUndoStackPrivate::refuseWhileRunning(const char* operation) const
{
    if (running == 0)
        return false;
    qWarning().noquote() << QStringLiteral("BUndoStack::%1(): refused while a command is running")
                                .arg(QLatin1String(operation));
    return true;
}

void BUndoStackPrivate::setIndex(int idx, bool clean)
{
    const bool wasClean = index == cleanIndex;
    if (idx != index) {
        index = idx;
        emit q->indexChanged(index);
        emit q->canUndoChanged(q->canUndo());
        emit q->undoTextChanged(q->undoText());
        emit q->canRedoChanged(q->canRedo());
        emit q->redoTextChanged(q->redoText());
    }
    if (clean)
        cleanIndex = index;
    const bool isClean = index == cleanIndex;
    if (isClean != wasClean)
        emit q->cleanChanged(isClean);
}

void BUndoStackPrivate::checkUndoLimit()
{
    if (undoLimit <= 0 || !macros.isEmpty() || commands.size() <= undoLimit)
        return;
    const int excess = commands.size() - undoLimit;
    for (int i = 0; i < excess; ++i)
        delete commands.takeFirst();
    index -= excess;
    if (cleanIndex != -1)
        cleanIndex = cleanIndex < excess ? -1 : cleanIndex - excess;
}

void BUndoStackPrivate::dropRedoTail()
{
    while (commands.size() > index)
        delete commands.takeLast();
    if (cleanIndex > index)
        cleanIndex = -1;
}

BUndoStack::BUndoStack(QObject* parent)
    : QObject(parent)
    , d(new BUndoStackPrivate(this))
{
    qRegisterMetaType<const BUndoCommand*>();
}

BUndoStack::~BUndoStack()
{
    qDeleteAll(d->commands);
    delete d;
}

int BUndoStack::count() const
{
    return d->commands.size();
}

int BUndoStack::index() const
{
    return d->index;
}

int BUndoStack::cleanIndex() const
{
    return d->cleanIndex;
}

bool BUndoStack::canUndo() const
{
    return d->macros.isEmpty() && d->index > 0;
}

bool BUndoStack::canRedo() const
{
    return d->macros.isEmpty() && d->index < d->commands.size();
}

QString BUndoStack::undoText() const
{
    if (!d->macros.isEmpty() || d->index == 0)
        return QString();
    return d->commands.at(d->index - 1)->text();
}

QString BUndoStack::redoText() const
{
    if (!d->macros.isEmpty() || d->index == d->commands.size())
        return QString();
    return d->commands.at(d->index)->text();
}

bool BUndoStack::isClean() const
{
    return d->macros.isEmpty() && d->cleanIndex == d->index;
}

const BUndoCommand* BUndoStack::command(int index) const
{
    if (index < 0 || index >= d->commands.size())
        return nullptr;
    return d->commands.at(index);
}

QString BUndoStack::text(int index) const
{
    const BUndoCommand* found = command(index);
    return found ? found->text() : QString();
}

int BUndoStack::undoLimit() const
{
    return d->undoLimit;
}

bool BUndoStack::isActive() const
{
    return true;
}

void BUndoStack::setActive(bool)
{
}

bool BUndoStack::isRunningCommand() const
{
    return d->running > 0;
}

bool BUndoStack::push(BUndoCommand* command)
{
    if (d->refuseWhileRunning("push")) {
        delete command;
        return false;
    }
    // A catalog another program holds is waited for a moment, then the
    // command is refused: nothing is run, nothing pushed.
    if (!catalogGate::free(command->catalogs())) {
        delete command;
        return false;
    }
    bool done;
    {
        // Another program's lock taken after the gate is waited for as long
        // as the gate waits: then the command fails and the user is told.
        const catalogGate::Bounded bounded(command->catalogs());
        RunningCommand running(d);
        done = command->redo();
    }
    if (!done) {
        delete command;
        return false;
    }

    const bool inMacro = !d->macros.isEmpty();
    BUndoCommand* candidate = nullptr;
    if (!inMacro) {
        if (d->index > 0)
            candidate = d->commands.at(d->index - 1);
        d->dropRedoTail();
    } else {
        candidate = d->macros.last()->lastChild();
    }

    if (candidate && candidate->id() != -1 && candidate->id() == command->id()
        && (inMacro || d->index != d->cleanIndex) && candidate->mergeWith(command)) {
        delete command;
        if (!inMacro) {
            emit indexChanged(d->index);
            emit canUndoChanged(canUndo());
            emit undoTextChanged(undoText());
            emit canRedoChanged(canRedo());
            emit redoTextChanged(redoText());
        }
        return true;
    }

    if (inMacro) {
        d->macros.last()->appendChild(command);
    } else {
        d->commands.append(command);
        d->checkUndoLimit();
        d->setIndex(d->index + 1, false);
    }
    return true;
}

void BUndoStack::undo()
{
    if (d->index == 0)
        return;
    if (d->refuseWhileRunning("undo"))
        return;
    if (!d->macros.isEmpty()) {
        qWarning("BUndoStack::undo(): cannot undo in the middle of a macro");
        return;
    }
    QString message = tr("Undo: ") + undoText();
    BUndoCommand* entry = d->commands.at(d->index - 1);
    bool done = catalogGate::free(entry->catalogs());
    if (done) {
        const catalogGate::Bounded bounded(entry->catalogs());
        RunningCommand running(d);
        done = entry->undo();
    }
    if (done) {
        d->setIndex(d->index - 1, false);
    } else {
        message += tr(" Failed");
        emit undoFailed(entry);
    }
    showMessage(message, 1.0, false);
}

void BUndoStack::redo()
{
    if (d->index == d->commands.size())
        return;
    if (d->refuseWhileRunning("redo"))
        return;
    if (!d->macros.isEmpty()) {
        qWarning("BUndoStack::redo(): cannot redo in the middle of a macro");
        return;
    }
    BUndoCommand* entry = d->commands.at(d->index);
    QString message = entry->text();
    bool done = catalogGate::free(entry->catalogs());
    if (done) {
        const catalogGate::Bounded bounded(entry->catalogs());
        RunningCommand running(d);
        done = entry->redo();
    }
    if (done) {
        d->setIndex(d->index + 1, false);
    } else {
        message += tr(" Failed");
        emit redoFailed(entry);
    }
    showMessage(message, 1.0, false);
}

void BUndoStack::setIndex(int idx)
{
    if (d->refuseWhileRunning("setIndex"))
        return;
    if (!d->macros.isEmpty()) {
        qWarning("BUndoStack::setIndex(): cannot set index in the middle of a macro");
        return;
    }
    idx = qBound(0, idx, d->commands.size());
    int position = d->index;
    // Every command of the walk runs, or none while another program holds
    // one of their catalogs.
    QList<quint64> catalogs;
    for (int i = qMin(position, idx); i < qMax(position, idx); ++i) {
        for (quint64 catalog : d->commands.at(i)->catalogs()) {
            if (!catalogs.contains(catalog))
                catalogs.append(catalog);
        }
    }
    if (!catalogGate::free(catalogs))
        return;
    // The walk stops at a failing command and leaves the index just after
    // the last command that succeeded, so the position matches the state.
    BUndoCommand* failedRedo = nullptr;
    BUndoCommand* failedUndo = nullptr;
    {
        const catalogGate::Bounded bounded(catalogs);
        RunningCommand running(d);
        while (position < idx) {
            BUndoCommand* entry = d->commands.at(position);
            if (!entry->redo()) {
                failedRedo = entry;
                break;
            }
            ++position;
        }
        while (!failedRedo && position > idx) {
            BUndoCommand* entry = d->commands.at(position - 1);
            if (!entry->undo()) {
                failedUndo = entry;
                break;
            }
            --position;
        }
    }
    d->setIndex(position, false);
    if (failedRedo)
        emit redoFailed(failedRedo);
    if (failedUndo)
        emit undoFailed(failedUndo);
}

void BUndoStack::setClean()
{
    if (!d->macros.isEmpty()) {
        qWarning("BUndoStack::setClean(): cannot set clean in the middle of a macro");
        return;
    }
    d->setIndex(d->index, true);
}

void BUndoStack::clear()
{
    if (d->commands.isEmpty())
        return;
    if (d->refuseWhileRunning("clear"))
        return;
    const bool wasClean = isClean();
    d->macros.clear();
    const QList<BUndoCommand*> commands = d->commands;
    d->commands.clear();
    qDeleteAll(commands);
    d->index = 0;
    d->cleanIndex = 0;
    emit indexChanged(0);
    emit canUndoChanged(false);
    emit undoTextChanged(QString());
    emit canRedoChanged(false);
    emit redoTextChanged(QString());
    if (!wasClean)
        emit cleanChanged(true);
}

void BUndoStack::beginMacro(const QString& text)
{
    auto* macro = new BUndoCommand(text);
    if (d->macros.isEmpty()) {
        d->dropRedoTail();
        d->commands.append(macro);
    } else {
        d->macros.last()->appendChild(macro);
    }
    d->macros.append(macro);
    if (d->macros.size() == 1) {
        emit canUndoChanged(false);
        emit undoTextChanged(QString());
        emit canRedoChanged(false);
        emit redoTextChanged(QString());
    }
}

void BUndoStack::endMacro()
{
    if (d->macros.isEmpty()) {
        qWarning("BUndoStack::endMacro(): no matching beginMacro()");
        return;
    }
    d->macros.removeLast();
    if (d->macros.isEmpty()) {
        d->checkUndoLimit();
        d->setIndex(d->index + 1, false);
    }
}

void BUndoStack::setUndoLimit(int limit)
{
    if (!d->commands.isEmpty()) {
        qWarning("BUndoStack::setUndoLimit(): an undo limit can only be set when the stack is empty");
        return;
    }
    if (limit != d->undoLimit) {
        d->undoLimit = limit;
        d->checkUndoLimit();
    }
}

void BUndoStack::showMessage(const QString& text, double, bool)
{
    qInfo().noquote() << "BUndoStack:" << text;
}
