// How non-GUI code asks the user whether to replace an existing file, so the
// question can be answered headless (tests, batch runs without a window). The
// user interface installs an implementation that shows its replace-file
// dialog modally; without one, checkDestination keeps the file.
#pragma once

#include "core/files/FileUtils.h"

class QString;
class QWidget;

class ReplaceFilePrompt
{
public:
    virtual ~ReplaceFilePrompt();

    // Shows `label` modally over `parent` and returns the answer.
    virtual CopyState ask(const QString& label, QWidget* parent) = 0;

    // Installs `prompt` (not owned), or removes it with null. Installed from
    // the GUI thread, where the prompt is also asked.
    static void install(ReplaceFilePrompt* prompt);
    static ReplaceFilePrompt* installed();
};
