// The user prompt of the running program: modal message boxes, and for the
// first run a small dialog that asks where the user folder and the catalog
// folder go (it stands in for the workspace's settings-location dialog until
// the workspace is built). Needs a widget application.
#pragma once

#include "core/state/UserPrompt.h"

class DialogPrompt : public UserPrompt
{
public:
    void inform(Severity severity, const QString& title, const QString& text) override;
    bool confirm(const QString& title, const QString& text) override;
    bool chooseFolders(QString& userFolder, QString& catalogFolder) override;
    // The update check's dialog.
    UpdateDisplay* newUpdateDisplay() override;
};
