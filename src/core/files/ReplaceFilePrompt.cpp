#include "core/files/ReplaceFilePrompt.h"

#include <atomic>

namespace {

std::atomic<ReplaceFilePrompt*> s_prompt{nullptr};

} // namespace

ReplaceFilePrompt::~ReplaceFilePrompt() = default;

void ReplaceFilePrompt::install(ReplaceFilePrompt* prompt)
{
    s_prompt.store(prompt);
}

ReplaceFilePrompt* ReplaceFilePrompt::installed()
{
    return s_prompt.load();
}
