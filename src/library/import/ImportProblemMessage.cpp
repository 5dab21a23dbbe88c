#include "library/import/ImportProblemMessage.h"

#include "tasks/assets/Asset.h"
#include "tasks/threads/TMMangler.h"

#include <QDebug>
#include <QThread>

#include <mutex>

ImportProblemMessage::Request::Request(Asset* asker) : asker(asker), waitList(nullptr)
{
    // Owned by no task: the asker blocks on it in its own thread, and its
    // priority must not be passed on to itself. Not complete until answered.
    waitList.setComplete(false);
}

ImportProblemMessage::ImportProblemMessage(Asset* asker) : m_request(std::make_shared<Request>(asker)) {}

ImportProblemMessage::ImportProblemMessage(ImportProblemMessage& other) : m_request(other.m_request), m_posted(true) {}

ImportProblemMessage::~ImportProblemMessage() = default;

int ImportProblemMessage::exec()
{
    Request& request = *m_request;
    request.waitList.lock();
    request.title = m_title;
    request.text = m_text;
    AssetHub::instance()->send(new ImportProblemMessage(*this));
    // The answer cannot come before the asker blocks: run() needs the lock
    // that block() lets go of.
    // The hub's own thread shows the box: it must never wait for itself.
    const bool hubThread = QThread::currentThread() == AssetHub::instance()->thread();
    while (!request.answered) {
        if (hubThread || !TMMangler::instance()->block(&request.waitList)) {
            // No block permit left: answering Retry here would loop, and a
            // box shown later would be answered into nothing.
            request.abandoned = true;
            request.result = UserPrompt::Abort;
            qWarning().noquote() << "ImportProblemMessage::exec() - cannot wait for the user; answering abort:"
                                 << request.text;
            break;
        }
    }
    const int result = request.result;
    request.waitList.unlock();
    return result;
}

void ImportProblemMessage::run()
{
    Request& request = *m_request;
    QString title;
    QString text;
    {
        std::lock_guard<std::mutex> locker(request.waitList.mutex());
        if (request.abandoned || request.answered)
            return;
        title = request.title;
        text = request.text;
    }
    // The asker stays blocked while the box is up: nothing else answers.
    const int answer = UserPrompt::askAbortRetryIgnore(title, text);
    request.waitList.lock();
    request.result = answer;
    request.answered = true;
    TMMangler::instance()->wake(&request.waitList);
}
