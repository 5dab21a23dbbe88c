// Lets a task on a worker thread ask the user about a problem with a file
// (Abort, Retry or Ignore) and wait for the answer. The question is shown on
// the GUI thread through the user prompt, carried there by the asset hub;
// the asker blocks meanwhile, lending its run slot to another worker.
//
// Both threads share one request on the heap, so neither side ever points
// into the other's stack frame. A worker that may not block (its resource
// has no block permit left) gets Abort at once, and the question is then
// not shown at all.
#pragma once

#include "core/state/UserPrompt.h"
#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetHub.h"
#include "tasks/threads/TMWaitList.h"

#include <QString>

#include <memory>

class Asset;

class ImportProblemMessage : public AssetNotification
{
public:
    // The question both threads share.
    struct Request
    {
        explicit Request(Asset* asker);
        BaseAssetPtr asker;
        QString title;
        QString text;
        // Guarded by waitList's lock.
        int result = UserPrompt::Retry;
        bool abandoned = false;
        bool answered = false;
        TMWaitList waitList;
    };

    // The asker's own message; set m_title and m_text, then exec().
    explicit ImportProblemMessage(Asset* asker);
    // The posted copy: shares the asker's request.
    ImportProblemMessage(ImportProblemMessage& other);
    ~ImportProblemMessage() override;

    // Worker thread: posts the question and blocks until it is answered;
    // the answer (UserPrompt::FileAnswer).
    int exec();
    // GUI thread, from the asset hub.
    void run() override;

    QString m_title;
    QString m_text;

private:
    std::shared_ptr<Request> m_request;
    bool m_posted = false;
};
