// What the file-move tests put in place of the user and the file system: a
// prompt answering the Abort / Retry / Ignore question from a list (Abort
// once the list is empty), installed while it lives and keeping every
// question asked; and file operations failing chosen renames.
#pragma once

#include "commands/catalog/CopyMoveDBCommand.h"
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

    void inform(Severity, const QString&, const QString& text) override { messages.append(text); }
    void notice(const Question& notice) override
    {
        notices.append(notice.warningKey + QLatin1Char('|') + notice.text + QLatin1Char('|') + notice.infoText);
    }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    FileAnswer abortRetryIgnore(const QString& title, const QString& text) override
    {
        questions.append(title + QLatin1Char('|') + text);
        return answers.isEmpty() ? Abort : answers.takeFirst();
    }

    QList<FileAnswer> answers;
    QStringList questions;
    QStringList messages;
    QStringList notices;
};

// Fails every rename or copy whose source file name is listed, that many
// times, and the creation of files while `refuseCreate` is set.
class FailingRenames : public CopyMoveDBCommand::FileOperations
{
public:
    bool rename(const QString& from, const QString& to) override
    {
        return !fails(from) && FileOperations::rename(from, to);
    }
    bool copy(const QString& from, const QString& to) override { return !fails(from) && FileOperations::copy(from, to); }
    bool create(const QString& path) override { return !refuseCreate && FileOperations::create(path); }
    QMap<QString, int> remaining;
    bool refuseCreate = false;

private:
    bool fails(const QString& from)
    {
        const QString name = QFileInfo(from).fileName();
        if (remaining.value(name) <= 0)
            return false;
        remaining[name] -= 1;
        return true;
    }
};
