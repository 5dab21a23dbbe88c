#include "core/files/ReplaceFilePrompt.h"

#include <atomic>

namespace {

std::atomic<ReplaceFilePrompt*> s_replaceFilePrompt{nullptr};

} // namespace

ReplaceFilePrompt::~ReplaceFilePrompt() = default;

void ReplaceFilePrompt::install(ReplaceFilePrompt* prompt)
{
    s_replaceFilePrompt.store(prompt);
}

ReplaceFilePrompt* ReplaceFilePrompt::installed()
{
    return s_replaceFilePrompt.load();
}
