// What the file-move tests put in place of the user and the file system: a
// prompt answering the Abort / Retry / Ignore question from a list (Abort
// once the list is empty), installed while it lives and keeping every
// question asked; and file operations failing chosen renames.
#pragma once

#include "commands/CopyMoveDBCommand.h"
#include "core/state/UserPrompt.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QStringList>

class AnsweringPrompt : public UserPrompt
{
public:
    AnsweringPrompt() { install(this); }
    ~AnsweringPrompt() override { install(nullptr); }

    void inform(Severity, const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    FileAnswer abortRetryIgnore(const QString& title, const QString& text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return answers.isEmpty() ? Abort : answers.takeFirst();
    }

    QList<FileAnswer> answers;
    QStringList questions;
};

// Fails every rename whose source file name is listed, that many times.
class FailingRenames : public CopyMoveDBCommand::FileOperations
{
public:
    bool rename(const QString& from, const QString& to) override
    {
        const QString name = QFileInfo(from).fileName();
        if (remaining.value(name) > 0) {
            remaining[name] -= 1;
            return false;
        }
        return FileOperations::rename(from, to);
    }
    QMap<QString, int> remaining;
};
