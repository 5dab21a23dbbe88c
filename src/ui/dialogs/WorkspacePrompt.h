// The user prompt of the running program once the workspace's widgets exist:
// message boxes as DialogPrompt, labelled questions as warning dialogs (with
// their stored "do not show again" answers) and the first-run folder choice
// as the settings-location dialog. Every modal step goes through the
// ModalRunner. Start-up installs it.
#pragma once

#include "ui/dialogs/DialogPrompt.h"

class WorkspacePrompt : public DialogPrompt
{
public:
    bool chooseFolders(QString& userFolder, QString& catalogFolder) override;
    bool question(const Question& question) override;
    // A warning dialog with one OK button; suppressible under its key.
    void notice(const Question& notice) override;
};
