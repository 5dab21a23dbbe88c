// A user prompt that answers the Abort / Retry / Ignore question from a
// list (Abort once the list is empty) and keeps every question asked;
// installed while it lives.
#pragma once

#include "core/state/UserPrompt.h"

#include <QList>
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
