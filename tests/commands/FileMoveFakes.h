// What the file-move tests put in place of the user and the file system: a
// prompt answering the Abort / Retry / Ignore question from a list (Abort
// once the list is empty), installed while it lives and keeping every
// question asked, whose file-pass progress stops the pass once it reached
// a chosen value; and file operations failing chosen renames.
#pragma once

#include "commands/catalog/CopyMoveDBCommand.h"
#include "core/state/UserPrompt.h"

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>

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

    // Each progress asked for, as "label/maximum", and the values handed in.
    class StoppingProgress : public Progress
    {
    public:
        explicit StoppingProgress(AnsweringPrompt& prompt) : m_prompt(prompt) {}
        void setValue(int value) override
        {
            m_last = value;
            m_prompt.values.append(value);
            if (m_prompt.onStep)
                m_prompt.onStep();
        }
        bool cancelled() override { return m_prompt.stopAt >= 0 && m_last >= m_prompt.stopAt; }

    private:
        AnsweringPrompt& m_prompt;
        int m_last = 0;
    };
    std::unique_ptr<Progress> newProgress(const QString& label, int maximum) override
    {
        progresses.append(label + QLatin1Char('/') + QString::number(maximum));
        return std::make_unique<StoppingProgress>(*this);
    }

    // The value at which a pass's progress says the user stopped it; -1:
    // never.
    int stopAt = -1;
    // Called at each step of a pass, after its value is kept.
    std::function<void()> onStep;
    QStringList progresses;
    QList<int> values;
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
